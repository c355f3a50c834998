#pragma once

#include <QImage>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class TcbCipher;
class TcbInstallSettings;
class TcbPrompt;
class TcbQuery;
class TcbSettings;
class Tdm;
struct TPersonColumn;

// What a configuration object needs from the program around it.
struct TcbConfigContext
{
    Tdm& Dm;
    TcbPrompt& Prompt;
    const TcbSettings& Settings;
    const TcbInstallSettings& Install;
    const TcbCipher& Cipher;
};

// The installation's configuration: the one row of tblSettings held as typed fields. Each edition derives
// from it and supplies its defaults; make one with TcbConfig::Create.
class TcbConfig
{
public:
    using TMember = std::variant<QString TcbConfig::*, bool TcbConfig::*, int TcbConfig::*>;
    struct TField
    {
        const char* Column;
        TMember Member;
    };
    static constexpr const char* SiteLogoColumn = "SiteLogo";

    // Every column and the field it fills, in load and save order (the site logo comes after them).
    static const std::vector<TField>& Fields();
    // A text or yes/no field by its column's name (any case): what another table names it by. Empty, or false, for a
    // name that is no such field.
    QString TextField(const QString& column) const;
    bool FlagField(const QString& column) const;

    template <class TEditionConfig>
    static std::unique_ptr<TcbConfig> Create(const TcbConfigContext& context)
    {
        std::unique_ptr<TcbConfig> config(new TEditionConfig(context));
        config->SetDefaultValues();
        return config;
    }

    explicit TcbConfig(const TcbConfigContext& context);
    virtual ~TcbConfig();
    TcbConfig(const TcbConfig&) = delete;
    TcbConfig& operator=(const TcbConfig&) = delete;

    // Reads the stored configuration; unless told otherwise, asks for the site details the bureau needs
    // (CheckRequiredFields). False when it cannot be read or a site detail is left empty.
    bool LoadConfig(bool askSiteDetails = true);
    bool SaveConfig();
    // Fills in the edition and bureau address when missing and asks for the school code and organisation name;
    // false when the user leaves one of them empty.
    bool CheckRequiredFields(bool bSaveIfChanged);

    // The two passwords in the clear; the fields keep them enciphered with the installation's pass phrase, which
    // obscures them but does not protect them from anyone who can read the settings row.
    // The SMTP password: the one given for this session when there is one, else the stored one (none with
    // bAskEmailPassword).
    QString sEmailPassword() const;
    // Stores it; with bAskEmailPassword, keeps it for this session only.
    void SetEmailPassword(const QString& plain);
    // Keeps it in memory for this session only, whatever bAskEmailPassword says.
    void SetSessionEmailPassword(const QString& plain);
    QString sUserPassword() const;
    void SetUserPassword(const QString& plain);

    QString sInstallDir;
    QString sPhotoDir;
    QString sBrand;
    QString sQuorrelEmail;
    QString sSchoolCode;
    QString sOrganization;
    QString sState;
    QString sTheme;
    QString sCardLine2;
    QString sCardLine3;
    bool bShowCard = false;
    bool bShowFilter = false;
    bool bDeleteRecordEnabled = false;
    bool bAutoOrderCards = false;
    QString sIDCaption;
    QString sPrintedIDField;
    bool bAddressEnabled = false;
    bool bAddressRequired = false;
    bool bDOBEnabled = false;
    bool bDOBRequired = false;
    bool bCustom1Enabled = false;
    bool bCustom1Required = false;
    QString sCustom1Caption;
    bool bCustom2Enabled = false;
    bool bCustom2Required = false;
    QString sCustom2Caption;
    bool bCustom3Enabled = false;
    bool bCustom3Required = false;
    QString sCustom3Caption;
    bool bMemoEnabled = false;
    bool bMemoRequired = false;
    QString sMemoCaption;
    bool bExpiryEnabled = false;
    bool bExpiryRequired = false;
    QString sExpiryCaption;
    QString sExpiryFormat;
    bool bLoginEnabled = false;
    QString sLoginField;
    bool bBarcodeEnabled = false;
    QString sBarcodeField;
    bool bBarcodeGenerate = false;
    QString sBarcodeHeader;
    QString sBarcodeFooter;
    int iBarcodeLastNumber = 0;
    int iBarcodeIncrement = 0;
    int iBarcodeLength = 0;
    bool bPhotoEnabled = false;
    bool bPhotoRequired = false;
    QString sCamera;
    QString sPhotoFormat;
    QString sPhotoNameField;
    QString sPhotoNamePrefix;
    QString sPhotoNameSuffix;
    bool bConcessionEnabled = false;
    bool bConcessionDefault = false;
    bool bParentPermissionRequired = false;
    bool bPhotoPermissionRequired = false;
    int iTransport = 0;
    QString sEmailServer;
    QString sEmailAddress;
    QString sEmailUsername;
    int iSMTPPort = 0;
    bool bSMTPTls = false;
    // The SMTP password is not stored: it is asked for at the first send of a session and kept in memory.
    bool bAskEmailPassword = false;
    bool bAutoLogin = false;
    QString sUserName;
    QImage SiteLogo;

    // The next barcode number, counted up in the stored row by the increment and read back; the loaded counter
    // follows. Throws ETollanbyError.
    int IssueBarcodeNumber();
    // The counter as stored, after a change to it was taken back.
    void ReadBarcodeCounter();

protected:
    // The values in which the editions' defaults differ.
    struct TEditionDefaults
    {
        QString Brand;
        QString OrderAddress;
        QString State;
        QString Theme;
        QString IDCaption;
        bool AddressAndDOB = false;
        QString Custom1Caption;
        QString Custom2Caption;
        QString Custom3Caption;
        QString PhotoNameField;
        QString PhotoNamePrefix;
        bool PermissionsRequired = false;
        QString UserName;
        QString UserPassword;
    };

    virtual void SetDefaultValues() = 0;
    // Every field's default: those all editions share, then the edition's own.
    void SetEditionDefaults(const TEditionDefaults& edition);
    // The photo folder of most editions: "Photos" in the database folder. A server database has no folder that every
    // workstation reaches, so there it is empty until someone chooses a shared one.
    QString DatabasePhotoDir() const;
    const TcbInstallSettings& Install() const { return FContext.Install; }

private:
    QVariant ReadSetting(const QString& column, const QVariant& defaultValue);
    static QVariant StoredForm(const QVariant& value);
    void SetCommonDefaults();
    void LoadPictureField(QImage& picture, const QString& column);
    static QByteArray PictureBytes(const QImage& picture);
    // Notes the values as loaded, against which a save finds what changed.
    void RememberStored();
    bool AskRequired(const QString& prompt, const QString& name, const QString& why, QString& field);

    TcbConfigContext FContext;
    std::unique_ptr<TcbQuery> qryConfig;
    QString FEmailPassword;
    std::optional<QString> FSessionEmailPassword;
    QString FUserPassword;
    std::map<QString, QVariant> FStored;
    std::optional<QImage> FStoredLogo;
};

// The label a person field is shown with: its fixed caption, or the one the configuration gives it.
QString PersonFieldLabel(const TcbConfig& config, const TPersonColumn& column);
