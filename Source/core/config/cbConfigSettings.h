#pragma once

#include "LibError.h"

#include <QString>
#include <QStringList>

#include <climits>
#include <vector>

class TcbConfig;

// The settings a user may change (the configuration editor's, and tollanby-admin config's), each with the rules
// both apply.
enum class TSettingKind { Text, Flag, Number, Choice, Password };

struct TSettingRule
{
    const char* Name;
    TSettingKind Kind;
    // Texts: the longest allowed; 0 for no limit.
    int MaxLength = 0;
    // Choices: the values allowed (compared without regard to case; stored as written here).
    QStringList Choices = {};
    // Numbers: the range allowed.
    int Least = INT_MIN;
    int Most = INT_MAX;
};

// In the editor's page order.
const std::vector<TSettingRule>& EditableSettings();

// The names of the editable settings, in order.
QStringList EditableSettingNames();

// The setting's value as text. Throws ETollanbyError for an unknown name or a password (never shown).
QString SettingText(const TcbConfig& config, const QString& name);

// A value that a setting's rules refuse: the setting's name and why, as in "iSMTPPort" and "takes a whole number from 0
// to 65535, not 70000."; the message is the two together.
class ESettingRefused : public ETollanbyError
{
public:
    ESettingRefused(const QString& setting, const QString& reason)
        : ETollanbyError(setting + QLatin1Char(' ') + reason), FSetting(setting), FReason(reason)
    {
    }
    const QString& Setting() const { return FSetting; }
    const QString& Reason() const { return FReason; }

private:
    QString FSetting;
    QString FReason;
};

// Checks the value by the setting's rules and puts it into the configuration (not yet saved); a password goes
// through its property, so it is stored enciphered. Throws ESettingRefused saying what is wrong, ETollanbyError for a
// name that is no setting.
void SetSetting(TcbConfig& config, const QString& name, const QString& value);

// Checks that automatic barcodes can be issued soundly: each number setting within its range (a stored value may
// come from an older version or another workstation), and header, padded number and footer within the barcode
// column. Throws ESettingRefused naming the setting to mend. Nothing is checked while barcodes are not generated.
void RequireSoundBarcodeSettings(const TcbConfig& config);
