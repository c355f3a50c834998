#include "cbConfigSettings.h"

#include "cbConfig.h"
#include "cbStartup.h"
#include "person/cbPerson.h"
#include "LibEnvironment.h"
#include "LibError.h"

#include <QDir>

namespace {

using K = TSettingKind;

const QStringList kPhotoFields = {"Field1", "Field9", "Field10"};
const QStringList kPrintedFields = {"Field1", "Field9"};
// The columns any configuration field may name: the barcode's and the login's.
QStringList ConfigurableColumns()
{
    QStringList names;
    for (const TPersonColumn& column : PersonColumns()) {
        if (column.Configurable)
            names << QLatin1String(column.Name);
    }
    return names;
}
// The widest column a barcode may be kept in: no padding beyond it can be stored.
int WidestConfigurableColumn()
{
    int widest = 0;
    for (const QString& name : ConfigurableColumns())
        widest = std::max(widest, FindPersonColumn(name)->Width);
    return widest;
}
const QStringList kTransports = {"0", "1", "2", "3"};

// Settings that editions other than Tessaly fix: the address and date of birth are always asked.
const QStringList kFixedOutsideTessaly = {"bAddressEnabled", "bAddressRequired", "bDOBEnabled", "bDOBRequired"};
// The card expiry row, which only Tessaly has.
const QStringList kTessalyOnly = {"sExpiryCaption", "bExpiryEnabled", "bExpiryRequired", "sExpiryFormat"};

const TSettingRule& RuleOf(const QString& name)
{
    for (const TSettingRule& rule : EditableSettings())
        if (name.compare(QLatin1String(rule.Name), Qt::CaseInsensitive) == 0)
            return rule;
    throw ETollanbyError(QStringLiteral("There is no setting \"%1\". The settings are: %2.")
                             .arg(name, EditableSettingNames().join(QStringLiteral(", "))));
}

const TcbConfig::TField& FieldOf(const TSettingRule& rule)
{
    for (const TcbConfig::TField& field : TcbConfig::Fields())
        if (qstrcmp(field.Column, rule.Name) == 0)
            return field;
    throw ETollanbyError(QStringLiteral("The setting \"%1\" has no column.").arg(QLatin1String(rule.Name)));
}

bool FlagOf(const QString& name, const QString& value)
{
    const QString word = value.trimmed().toLower();
    if (word == QLatin1String("1") || word == QLatin1String("true") || word == QLatin1String("yes"))
        return true;
    if (word == QLatin1String("0") || word == QLatin1String("false") || word == QLatin1String("no"))
        return false;
    throw ESettingRefused(
        name, QStringLiteral("is a yes-or-no setting: give 1 or 0 (or true/false, yes/no), not \"%1\".").arg(value));
}

void RequireInRange(const TSettingRule& rule, qint64 number)
{
    if (number < rule.Least || number > rule.Most)
        throw ESettingRefused(QLatin1String(rule.Name), QStringLiteral("takes a whole number from %1 to %2, not %3.")
                                                            .arg(rule.Least)
                                                            .arg(rule.Most)
                                                            .arg(number));
}

int NumberOf(const TSettingRule& rule, const QString& value)
{
    // Read wide, so that a number past the column's range is refused rather than wrapped.
    bool whole = false;
    const qint64 number = value.trimmed().toLongLong(&whole);
    if (!whole)
        throw ESettingRefused(QLatin1String(rule.Name), QStringLiteral("takes a whole number, not \"%1\".").arg(value));
    RequireInRange(rule, number);
    return static_cast<int>(number);
}

// Photo names are made of prefix, key and suffix: none of them may lead out of the photo folder.
void CheckPhotoNamePart(const QString& name, const QString& value)
{
    if (value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\')) || value.contains(QStringLiteral("..")))
        throw ESettingRefused(name, QStringLiteral("may not contain a path separator or \"..\"."));
}

QString TextOf(const TSettingRule& rule, const QString& value)
{
    const QString name = QLatin1String(rule.Name);
    if (rule.MaxLength > 0 && value.size() > rule.MaxLength)
        throw ESettingRefused(name, QStringLiteral("takes at most %1 characters.").arg(rule.MaxLength));
    if (name == QLatin1String("sPhotoNamePrefix") || name == QLatin1String("sPhotoNameSuffix"))
        CheckPhotoNamePart(name, value);
    if (name == QLatin1String("sPhotoDir")) {
        if (value.trimmed().isEmpty())
            throw ESettingRefused(name, QStringLiteral("may not be empty: give the folder the photos are kept in."));
        return IncludeTrailingSeparator(value);
    }
    return value;
}

QString ChoiceOf(const TSettingRule& rule, const QString& value)
{
    for (const QString& choice : rule.Choices)
        if (choice.compare(value.trimmed(), Qt::CaseInsensitive) == 0)
            return choice;
    throw ESettingRefused(
        QLatin1String(rule.Name),
        QStringLiteral("takes one of %1, not \"%2\".").arg(rule.Choices.join(QStringLiteral(", ")), value));
}

void CheckEdition(const TcbConfig& config, const QString& name, const QString& value)
{
    const bool tessaly = EditionOfBrand(config.sBrand) == TEdition::Tessaly;
    if (!tessaly && kTessalyOnly.contains(name))
        throw ESettingRefused(name, QStringLiteral("is used only in the Tessaly edition."));
    if (!tessaly && kFixedOutsideTessaly.contains(name) && !FlagOf(name, value))
        throw ESettingRefused(name, QStringLiteral("is always on in the %1 edition.").arg(config.sBrand));
}

} // namespace

const std::vector<TSettingRule>& EditableSettings()
{
    static const std::vector<TSettingRule> rules = {
        // System
        {"sSchoolCode", K::Text, 100},
        {"sOrganization", K::Text, 100},
        {"sState", K::Text},
        {"bParentPermissionRequired", K::Flag},
        {"bPhotoPermissionRequired", K::Flag},
        {"bAutoOrderCards", K::Flag},
        {"bConcessionDefault", K::Flag},
        {"bDeleteRecordEnabled", K::Flag},
        // Photos
        {"bPhotoEnabled", K::Flag},
        {"bPhotoRequired", K::Flag},
        {"sPhotoDir", K::Text, 255},
        {"sPhotoNameField", K::Choice, 0, kPhotoFields},
        {"sPhotoNamePrefix", K::Text, 100},
        {"sPhotoNameSuffix", K::Text, 100},
        {"sCamera", K::Text, 100},
        // Card Orders
        {"iTransport", K::Choice, 0, kTransports},
        {"sQuorrelEmail", K::Text, 100},
        {"sEmailServer", K::Text, 100},
        {"sEmailUsername", K::Text, 50},
        {"bAskEmailPassword", K::Flag},
        {"sEmailPassword", K::Password, 50},
        {"iSMTPPort", K::Number, 0, {}, 0, 65535},
        {"bSMTPtls", K::Flag},
        {"sEmailAddress", K::Text, 100},
        // Appearance
        {"sCardLine2", K::Text, 100},
        {"sCardLine3", K::Text, 100},
        // Login
        {"bAutoLogin", K::Flag},
        {"sUserName", K::Text, 50},
        {"sUserPassword", K::Password, 50},
        // Advanced
        {"sIDCaption", K::Text, 50},
        {"sPrintedIDField", K::Choice, 0, kPrintedFields},
        {"bAddressEnabled", K::Flag},
        {"bAddressRequired", K::Flag},
        {"bDOBEnabled", K::Flag},
        {"bDOBRequired", K::Flag},
        {"sCustom1Caption", K::Text, 50},
        {"bCustom1Enabled", K::Flag},
        {"bCustom1Required", K::Flag},
        {"sCustom2Caption", K::Text, 50},
        {"bCustom2Enabled", K::Flag},
        {"bCustom2Required", K::Flag},
        {"sCustom3Caption", K::Text, 50},
        {"bCustom3Enabled", K::Flag},
        {"bCustom3Required", K::Flag},
        {"sMemoCaption", K::Text, 50},
        {"bMemoEnabled", K::Flag},
        {"bMemoRequired", K::Flag},
        {"sExpiryCaption", K::Text, 50},
        {"bExpiryEnabled", K::Flag},
        {"bExpiryRequired", K::Flag},
        {"sExpiryFormat", K::Text, 20},
        {"bBarcodeEnabled", K::Flag},
        {"sBarcodeField", K::Choice, 0, ConfigurableColumns()},
        {"bLoginEnabled", K::Flag},
        {"sLoginField", K::Choice, 0, ConfigurableColumns()},
        {"bBarcodeGenerate", K::Flag},
        {"sBarcodeHeader", K::Text, 20},
        {"sBarcodeFooter", K::Text, 20},
        {"iBarcodeLastNumber", K::Number, 0, {}, 0},
        // Zero would give every person the same barcode.
        {"iBarcodeIncrement", K::Number, 0, {}, 1},
        {"iBarcodeLength", K::Number, 0, {}, 0, WidestConfigurableColumn()},
    };
    return rules;
}

QStringList EditableSettingNames()
{
    QStringList names;
    for (const TSettingRule& rule : EditableSettings())
        names << QLatin1String(rule.Name);
    return names;
}

QString SettingText(const TcbConfig& config, const QString& name)
{
    const TSettingRule& rule = RuleOf(name);
    if (rule.Kind == K::Password)
        throw ETollanbyError(QStringLiteral("%1 is a password and is never shown.").arg(QLatin1String(rule.Name)));
    return std::visit(
        [&config](auto member) -> QString {
            using TValue = std::remove_cvref_t<decltype(config.*member)>;
            if constexpr (std::is_same_v<TValue, bool>)
                return QString::number(config.*member ? 1 : 0);
            else if constexpr (std::is_same_v<TValue, int>)
                return QString::number(config.*member);
            else
                return config.*member;
        },
        FieldOf(rule).Member);
}

void SetSetting(TcbConfig& config, const QString& name, const QString& value)
{
    const TSettingRule& rule = RuleOf(name);
    const QString canonical = QLatin1String(rule.Name);
    CheckEdition(config, canonical, value);
    switch (rule.Kind) {
    case K::Password:
        if (rule.MaxLength > 0 && value.size() > rule.MaxLength)
            throw ESettingRefused(canonical, QStringLiteral("takes at most %1 characters.").arg(rule.MaxLength));
        if (canonical == QLatin1String("sEmailPassword"))
            config.SetEmailPassword(value);
        else
            config.SetUserPassword(value);
        return;
    case K::Flag: config.*std::get<bool TcbConfig::*>(FieldOf(rule).Member) = FlagOf(canonical, value); return;
    case K::Number: config.*std::get<int TcbConfig::*>(FieldOf(rule).Member) = NumberOf(rule, value); return;
    case K::Choice: {
        const QString choice = ChoiceOf(rule, value);
        std::visit(
            [&config, &choice](auto member) {
                using TValue = std::remove_cvref_t<decltype(config.*member)>;
                if constexpr (std::is_same_v<TValue, int>)
                    config.*member = choice.toInt();
                else if constexpr (std::is_same_v<TValue, QString>)
                    config.*member = choice;
            },
            FieldOf(rule).Member);
        return;
    }
    case K::Text: config.*std::get<QString TcbConfig::*>(FieldOf(rule).Member) = TextOf(rule, value); return;
    }
}

void RequireSoundBarcodeSettings(const TcbConfig& config)
{
    if (!config.bBarcodeGenerate)
        return;
    for (const char* name : {"iBarcodeLastNumber", "iBarcodeIncrement", "iBarcodeLength"}) {
        const TSettingRule& rule = RuleOf(QLatin1String(name));
        RequireInRange(rule, config.*std::get<int TcbConfig::*>(FieldOf(rule).Member));
    }
    if (qint64(config.iBarcodeLastNumber) + config.iBarcodeIncrement > INT_MAX)
        throw ESettingRefused(QStringLiteral("iBarcodeLastNumber"),
                              QStringLiteral("is %1: the barcode numbers have run out, since the next one would be "
                                             "past %2. Please start again from a lower number.")
                                  .arg(config.iBarcodeLastNumber)
                                  .arg(INT_MAX));
    const TPersonColumn* column = FindPersonColumn(config.sBarcodeField);
    if (!column)
        return;
    const qsizetype digits =
        std::max<qsizetype>(config.iBarcodeLength,
                            QString::number(qint64(config.iBarcodeLastNumber) + config.iBarcodeIncrement).size());
    const qsizetype whole = config.sBarcodeHeader.size() + digits + config.sBarcodeFooter.size();
    if (column->Width > 0 && whole > column->Width)
        throw ESettingRefused(QStringLiteral("iBarcodeLength"),
                              QStringLiteral("is %1: with the header and footer the next barcode would be %2 "
                                             "characters long, and the %3 holds at most %4.")
                                  .arg(config.iBarcodeLength)
                                  .arg(whole)
                                  .arg(PersonFieldLabel(config, *column))
                                  .arg(column->Width));
}
