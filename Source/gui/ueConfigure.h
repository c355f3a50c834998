#pragma once

#include "capture/cbTwain.h"
#include "config/cbConfigSettings.h"
#include "interfaces/cbPrompt.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TcbConfig;

struct TConfigureContext
{
    TcbConfig& Config;
    TcbPrompt& Prompt;
    // The scanners and cameras Change Camera may choose from.
    std::function<TCaptureBackends()> CaptureBackends;
};

// "Tollanby Configuration": every setting a user may change, on six pages. It re-reads the stored configuration
// when it opens, checks each value by the same rules as tollanby-admin config, and writes what changed.
class TfeConfigure final : public QDialog
{
    Q_OBJECT

public:
    TfeConfigure(const TConfigureContext& context, QWidget* parent);

    // Copies the controls into the configuration and saves it; false (the editor stays open) when a value is
    // refused or the save fails.
    bool PhotoFolderAgreed();
    bool Save();
    // Opens on the page of the control with that object name, with the focus in it.
    void ShowControl(const QString& objectName);
    void ShowControl(QWidget* control);
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A control, the setting it edits, and the caption the user knows it by (empty beside a row's own label).
    struct TBinding
    {
        QWidget* Control;
        const char* Setting;
        QString Caption;
    };

    QWidget* SystemPage();
    QWidget* PhotosPage();
    QWidget* CardOrdersPage();
    QWidget* AppearancePage();
    QWidget* LoginPage();
    QWidget* AdvancedPage();

    QLineEdit* Text(QFormLayout* form, const char* name, const QString& caption, const char* setting, int maxLength);
    QCheckBox* Check(const char* name, const QString& caption, const char* setting);
    QSpinBox* Spin(QFormLayout* form, const char* name, const QString& caption, const char* setting);
    QComboBox* FieldList(QFormLayout* form, const char* name, const QString& caption, const char* setting);
    // The list's captions and the columns they stand for, as the other controls show them now.
    std::vector<std::pair<QString, QString>> FieldItems(const QComboBox* list) const;
    void FillFieldList(QComboBox* list, const QString& column);

    void Load();
    void ApplyEditionRules();
    void ApplyEnablingRules();
    void Changed();
    bool Skipped(const TBinding& binding) const;
    QString ControlText(const TBinding& binding) const;
    // Says why the setting's value was refused, by the name the editor shows it with, and puts the focus on it.
    void ShowRefusal(const TBinding& binding, const ESettingRefused& refused);
    const TBinding& BindingOf(const QString& setting) const;
    void ChooseCamera();
    void ChangeLogo();
    void ShowLogo();

    TConfigureContext FContext;
    std::vector<TBinding> FBindings;
    QImage FLogo;
    bool FLoading = false;
    QTabWidget* pcPages = nullptr;
    QPushButton* btnSave = nullptr;
    QLineEdit* edSchoolCode = nullptr;
    QLineEdit* edEmailTo = nullptr;
    QCheckBox* chkConcessionDefault = nullptr;
    QCheckBox* chkPhotoEnabled = nullptr;
    QLineEdit* dePhotoDir = nullptr;
    QLineEdit* edCamera = nullptr;
    QComboBox* cbTransport = nullptr;
    QGroupBox* gbSMTP = nullptr;
    QLineEdit* edEmailPassword = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* pnlLogo = nullptr;
    QCheckBox* chkAutoLogin = nullptr;
    QLineEdit* edUserPassword = nullptr;
    QLineEdit* edIDCaption = nullptr;
    QGroupBox* gbBarcode = nullptr;
    std::vector<QWidget*> FExpiryRow;
};
