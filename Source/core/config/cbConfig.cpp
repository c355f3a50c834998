/*
 * Holds the settings row as typed fields and keeps them in step with the database. The table in
 * Fields drives loading, saving and lookup by column name, so these paths share one list; only the
 * site logo is handled beside it. Defaults are put in the fields first, LoadConfig overlays the
 * stored values, and RememberStored notes the result in FStored and FStoredLogo. SaveConfig writes
 * only what differs from that note and updates it after the commit. The barcode counter has its
 * own path straight to the row, because several workstations count it up.
 */
#include "cbConfig.h"

#include "cbConfigSettings.h"
#include "cbInstallSettings.h"
#include "database/cbEngine.h"
#include "database/cbSettings.h"
#include "database/cbTransaction.h"
#include "database/dmMain.h"
#include "interfaces/cbPrompt.h"
#include "person/cbPerson.h"
#include "LibEncrypt.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibString.h"

#include <QBuffer>

namespace {

// Left without a general body on purpose of the three specialisations below: they match the three
// member types of TMember, and a fourth type would fail to build until it gets its own conversion.
template <class T>
T Converted(const QVariant& value);

template <>
QString Converted<QString>(const QVariant& value)
{
    return value.toString();
}

template <>
bool Converted<bool>(const QVariant& value)
{
    return value.toBool();
}

template <>
int Converted<int>(const QVariant& value)
{
    return value.toInt();
}

} // namespace

// Being a member, this can list the private FEmailPassword and FUserPassword, which gives the rest
// of the code a way to them by column name. Both hold enciphered text, so the load and the save
// move the passwords without deciphering them. A new setting needs an entry here as well as its
// field, or it is neither loaded nor saved.
const std::vector<TcbConfig::TField>& TcbConfig::Fields()
{
    using T = TcbConfig;
    // Built once, at the first call, and shared by all configuration objects: the entries are
    // pointers to members, not values, and need an object to be read through.
    static const std::vector<TField> fields = {
        {"sInstallDir", &T::sInstallDir},
        {"sPhotoDir", &T::sPhotoDir},
        {"sBrand", &T::sBrand},
        {"sQuorrelEmail", &T::sQuorrelEmail},
        {"sSchoolCode", &T::sSchoolCode},
        {"sOrganization", &T::sOrganization},
        {"sState", &T::sState},
        {"sTheme", &T::sTheme},
        {"sCardLine2", &T::sCardLine2},
        {"sCardLine3", &T::sCardLine3},
        {"bShowCard", &T::bShowCard},
        {"bShowFilter", &T::bShowFilter},
        {"bDeleteRecordEnabled", &T::bDeleteRecordEnabled},
        {"bAutoOrderCards", &T::bAutoOrderCards},
        {"sIDCaption", &T::sIDCaption},
        {"sPrintedIDField", &T::sPrintedIDField},
        {"bAddressEnabled", &T::bAddressEnabled},
        {"bAddressRequired", &T::bAddressRequired},
        {"bDOBEnabled", &T::bDOBEnabled},
        {"bDOBRequired", &T::bDOBRequired},
        {"bCustom1Enabled", &T::bCustom1Enabled},
        {"bCustom1Required", &T::bCustom1Required},
        {"sCustom1Caption", &T::sCustom1Caption},
        {"bCustom2Enabled", &T::bCustom2Enabled},
        {"bCustom2Required", &T::bCustom2Required},
        {"sCustom2Caption", &T::sCustom2Caption},
        {"bCustom3Enabled", &T::bCustom3Enabled},
        {"bCustom3Required", &T::bCustom3Required},
        {"sCustom3Caption", &T::sCustom3Caption},
        {"bMemoEnabled", &T::bMemoEnabled},
        {"bMemoRequired", &T::bMemoRequired},
        {"sMemoCaption", &T::sMemoCaption},
        {"bExpiryEnabled", &T::bExpiryEnabled},
        {"bExpiryRequired", &T::bExpiryRequired},
        {"sExpiryCaption", &T::sExpiryCaption},
        {"sExpiryFormat", &T::sExpiryFormat},
        {"bLoginEnabled", &T::bLoginEnabled},
        {"sLoginField", &T::sLoginField},
        {"bBarcodeEnabled", &T::bBarcodeEnabled},
        {"sBarcodeField", &T::sBarcodeField},
        {"bBarcodeGenerate", &T::bBarcodeGenerate},
        {"sBarcodeHeader", &T::sBarcodeHeader},
        {"sBarcodeFooter", &T::sBarcodeFooter},
        {"iBarcodeLastNumber", &T::iBarcodeLastNumber},
        {"iBarcodeIncrement", &T::iBarcodeIncrement},
        {"iBarcodeLength", &T::iBarcodeLength},
        {"bPhotoEnabled", &T::bPhotoEnabled},
        {"bPhotoRequired", &T::bPhotoRequired},
        {"sCamera", &T::sCamera},
        {"sPhotoFormat", &T::sPhotoFormat},
        {"sPhotoNameField", &T::sPhotoNameField},
        {"sPhotoNamePrefix", &T::sPhotoNamePrefix},
        {"sPhotoNameSuffix", &T::sPhotoNameSuffix},
        {"bConcessionEnabled", &T::bConcessionEnabled},
        {"bConcessionDefault", &T::bConcessionDefault},
        {"bParentPermissionRequired", &T::bParentPermissionRequired},
        {"bPhotoPermissionRequired", &T::bPhotoPermissionRequired},
        {"iTransport", &T::iTransport},
        {"sEmailServer", &T::sEmailServer},
        {"sEmailAddress", &T::sEmailAddress},
        {"sEmailUsername", &T::sEmailUsername},
        {"sEmailPassword", &T::FEmailPassword},
        {"iSMTPPort", &T::iSMTPPort},
        {"bSMTPtls", &T::bSMTPTls},
        {"bAskEmailPassword", &T::bAskEmailPassword},
        {"bAutoLogin", &T::bAutoLogin},
        {"sUserName", &T::sUserName},
        {"sUserPassword", &T::FUserPassword},
    };
    return fields;
}

namespace {

template <class T>
T TcbConfig::*MemberOf(const QString& column)
{
    for (const TcbConfig::TField& field : TcbConfig::Fields()) {
        // get_if gives null when the entry holds a member of another type, so a column is found
        // only under its own type: asking for bShowCard as text finds nothing, and TextField then
        // returns an empty string.
        const auto member = std::get_if<T TcbConfig::*>(&field.Member);
        if (member && SameName(column, QLatin1String(field.Column)))
            return *member;
    }
    return nullptr;
}

} // namespace

QString TcbConfig::TextField(const QString& column) const
{
    const auto member = MemberOf<QString>(column);
    return member ? this->*member : QString();
}

bool TcbConfig::FlagField(const QString& column) const
{
    const auto member = MemberOf<bool>(column);
    // The null test has to come first, as reading through a null member pointer is undefined; an
    // unknown column therefore counts as false.
    return member && this->*member;
}

// The defaults cannot be set from here: during base construction a virtual call does not reach the
// derived class. Create calls SetDefaultValues once the whole object exists.
TcbConfig::TcbConfig(const TcbConfigContext& context)
    : FContext(context), qryConfig(context.Dm.CreateQuery(QStringLiteral("SELECT * FROM tblSettings"), false))
{
}

TcbConfig::~TcbConfig()
{
    Tdm::FreeQuery(qryConfig);
}

void TcbConfig::SetCommonDefaults()
{
    sInstallDir = GetExecutableFolder();
    // Depends on the database file in the settings at this moment, so that file has to be chosen
    // before the configuration is created.
    sPhotoDir = DatabasePhotoDir();
    SiteLogo = QImage();
    sSchoolCode.clear();
    sOrganization.clear();
    sCardLine2.clear();
    sCardLine3.clear();
    bShowCard = true;
    bShowFilter = false;
    bDeleteRecordEnabled = true;
    bAutoOrderCards = true;
    sPrintedIDField = QStringLiteral("Field9");
    bCustom1Enabled = bCustom1Required = false;
    bCustom2Enabled = bCustom2Required = false;
    bCustom3Enabled = bCustom3Required = false;
    bMemoEnabled = bMemoRequired = false;
    sMemoCaption = QStringLiteral("Details");
    bExpiryEnabled = bExpiryRequired = false;
    sExpiryCaption = QStringLiteral("Expiry");
    sExpiryFormat = QStringLiteral("dd/mm/yyyy");
    bBarcodeEnabled = false;
    sBarcodeField = QStringLiteral("Field1");
    bBarcodeGenerate = false;
    sBarcodeHeader.clear();
    sBarcodeFooter.clear();
    iBarcodeLastNumber = 0;
    iBarcodeIncrement = 1;
    iBarcodeLength = 10;
    bPhotoEnabled = bPhotoRequired = true;
    sCamera.clear();
    sPhotoFormat = QStringLiteral("jpg");
    sPhotoNameSuffix.clear();
    bConcessionEnabled = bConcessionDefault = false;
    iTransport = 0;
    sEmailServer.clear();
    sEmailAddress.clear();
    sEmailUsername.clear();
    FEmailPassword.clear();
    bAutoLogin = true;
}

void TcbConfig::SetEditionDefaults(const TEditionDefaults& edition)
{
    // The shared defaults go first, and the edition's values then fill the fields that
    // SetCommonDefaults leaves alone.
    SetCommonDefaults();
    sBrand = edition.Brand;
    sQuorrelEmail = edition.OrderAddress;
    sState = edition.State;
    sTheme = edition.Theme;
    sIDCaption = edition.IDCaption;
    // One edition value sets both flags, so by default an address or date of birth that is enabled
    // is also required.
    bAddressEnabled = bAddressRequired = edition.AddressAndDOB;
    bDOBEnabled = bDOBRequired = edition.AddressAndDOB;
    sCustom1Caption = edition.Custom1Caption;
    sCustom2Caption = edition.Custom2Caption;
    sCustom3Caption = edition.Custom3Caption;
    sPhotoNameField = edition.PhotoNameField;
    sPhotoNamePrefix = edition.PhotoNamePrefix;
    bParentPermissionRequired = bPhotoPermissionRequired = edition.PermissionsRequired;
    sUserName = edition.UserName;
    SetUserPassword(edition.UserPassword);
}

QString TcbConfig::DatabasePhotoDir() const
{
    if (IsServerAddress(FContext.Settings.DatabaseFile()))
        return QString();
    return FContext.Settings.DatabaseDir() + QStringLiteral("Photos/");
}

QString TcbConfig::sEmailPassword() const
{
    // Tests whether a session password was given, not whether it has text: an empty one given for
    // the session still hides the stored one.
    if (FSessionEmailPassword)
        return *FSessionEmailPassword;
    return bAskEmailPassword ? QString() : FContext.Cipher.DecryptString(FEmailPassword);
}

void TcbConfig::SetEmailPassword(const QString& plain)
{
    if (bAskEmailPassword) {
        SetSessionEmailPassword(plain);
        return;
    }
    // A password kept for the session would otherwise go on hiding the newly stored one in
    // sEmailPassword.
    FSessionEmailPassword.reset();
    FEmailPassword = FContext.Cipher.EncryptString(plain);
}

void TcbConfig::SetSessionEmailPassword(const QString& plain)
{
    FSessionEmailPassword = plain;
}

QString TcbConfig::sUserPassword() const
{
    return FContext.Cipher.DecryptString(FUserPassword);
}

void TcbConfig::SetUserPassword(const QString& plain)
{
    FUserPassword = FContext.Cipher.EncryptString(plain);
}

// Gives the stored value, or defaultValue when the column is NULL. After a column has been added
// the query is opened again, since the result already read does not contain it.
QVariant TcbConfig::ReadSetting(const QString& column, const QVariant& defaultValue)
{
    // Columns that later versions introduced are added to an older database; any other missing column fails.
    if (!qryConfig->HasField(column) && FContext.Dm.AddDBField(column))
        qryConfig->Open();
    const QVariant value = qryConfig->Value(column);
    return value.isNull() ? defaultValue : value;
}

QVariant TcbConfig::StoredForm(const QVariant& value)
{
    // An empty text is stored as empty, not NULL: a NULL would read back as the edition's default.
    const bool emptyText = value.typeId() == QMetaType::QString && value.toString().isEmpty();
    return emptyText ? QVariant(QStringLiteral("")) : value;
}

void TcbConfig::LoadPictureField(QImage& picture, const QString& column)
{
    const QByteArray image = qryConfig->Value(column).toByteArray();
    // Cleared before decoding, so an empty column leaves no picture instead of the previous one.
    // Only bytes that are present but cannot be decoded raise an error.
    picture = QImage();
    if (!image.isEmpty() && !picture.loadFromData(image, "BMP"))
        throw ETollanbyError(QStringLiteral("The picture in column %1 is not a readable bitmap").arg(column));
}

// Writes the same BMP format that LoadPictureField reads. A null picture gives an empty array,
// which loads as a null picture again.
QByteArray TcbConfig::PictureBytes(const QImage& picture)
{
    QByteArray image;
    if (!picture.isNull()) {
        QBuffer buffer(&image);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "BMP"))
            throw ETollanbyError(
                QStringLiteral("The picture for column %1 could not be stored").arg(QLatin1String(SiteLogoColumn)));
    }
    return image;
}

bool TcbConfig::LoadConfig(bool askSiteDetails)
{
    try {
        qryConfig->Open();
        for (const TField& field : Fields()) {
            std::visit(
                [this, &field](auto member) {
                    using TValue = std::remove_reference_t<decltype(this->*member)>;
                    // The field's present value is passed as the default, so a NULL column leaves
                    // the edition's default standing. This is why the defaults must be set before
                    // the load.
                    this->*member = Converted<TValue>(ReadSetting(QLatin1String(field.Column), this->*member));
                },
                field.Member);
        }
        LoadPictureField(SiteLogo, QLatin1String(SiteLogoColumn));
    } catch (const ETollanbyError& error) {
        qryConfig->Close();
        FContext.Prompt.ShowError(QStringLiteral("Config failed to load (%1)").arg(error.Message()));
        return false;
    }
    // Has to come before the site details are asked for: CheckRequiredFields may save, and
    // SaveConfig then finds the new answers by comparing with these notes. It also reads the query
    // for NULLs, so the query must still be open.
    RememberStored();
    if (askSiteDetails && !CheckRequiredFields(true))
        return false;
    qryConfig->Close();
    return true;
}

bool TcbConfig::SaveConfig()
{
    // A password that is asked for is not left behind in the row either.
    if (bAskEmailPassword)
        FEmailPassword.clear();
    // Only what changed since the load: other workstations share the row and may have changed the rest.
    std::vector<std::pair<QString, QVariant>> changes;
    // Compares each field with its note. If sTheme was loaded as Blue and is now Gold, the only
    // entry is sTheme with Gold, and the statement sets that one column. A column without a note
    // counts as changed.
    for (const TField& field : Fields()) {
        const QString column = QLatin1String(field.Column);
        const QVariant value = std::visit([this](auto member) { return StoredForm(this->*member); }, field.Member);
        const auto stored = FStored.find(column);
        if (stored == FStored.end() || stored->second != value)
            changes.emplace_back(column, value);
    }
    // Without a note the logo counts as changed even when it is null, so the first save into an
    // empty table writes that column too.
    const bool logoChanged = !FStoredLogo || *FStoredLogo != SiteLogo;
    if (changes.empty() && !logoChanged)
        return true;
    try {
        // Lives inside the try block, so a failure rolls it back before the handler shows its
        // message; no transaction stays open while the user reads it. The notes are untouched
        // then, and the next save tries the same changes again.
        TcbTransaction transaction(FContext.Dm.dbcMain());
        QStringList assignments;
        QVariantList values;
        // Assignments and values grow in the same order, because the question marks are filled by
        // position.
        for (const auto& [column, value] : changes) {
            assignments << column + QStringLiteral(" = ?");
            values << value;
        }
        if (logoChanged) {
            assignments << QLatin1String(SiteLogoColumn) + QStringLiteral(" = ?");
            values << PictureBytes(SiteLogo);
        }
        // An UPDATE on an empty table changes nothing and reports no error, so the row is made
        // first. Both steps share the transaction: a failed update leaves no bare row behind.
        if (FContext.Dm.CreateQuery(QStringLiteral("SELECT count(*) AS n FROM tblSettings"), true)
                ->Value(QStringLiteral("n"))
                .toInt() == 0)
            FContext.Dm.ExecuteSQL(QStringLiteral("INSERT INTO tblSettings DEFAULT VALUES"));
        FContext.Dm.ExecuteSQL(QStringLiteral("UPDATE tblSettings SET ") + assignments.join(QStringLiteral(", ")),
                               values);
        transaction.Commit();
    } catch (const ETollanbyError& error) {
        FContext.Prompt.ShowError(QStringLiteral("Config failed to save (%1)").arg(error.Message()));
        return false;
    }
    // Done only after the commit, so the notes never claim a value that the database refused.
    for (auto& [column, value] : changes)
        FStored[column] = std::move(value);
    FStoredLogo = SiteLogo;
    return true;
}

// Notes the converted field values, not the raw column values, so that SaveConfig compares like
// with like: a flag the database returns as the number 1 is noted as true.
void TcbConfig::RememberStored()
{
    FStored.clear();
    FStoredLogo.reset();
    // A row that is not stored yet (an empty table) has nothing to remember: its first save writes every field.
    if (qryConfig->IsEmpty())
        return;
    for (const TField& field : Fields()) {
        const QString column = QLatin1String(field.Column);
        // A NULL stands for the default, which the next save writes down.
        if (!qryConfig->Value(column).isNull())
            std::visit([this, &column](auto member) { FStored[column] = StoredForm(this->*member); }, field.Member);
    }
    FStoredLogo = SiteLogo;
}

int TcbConfig::IssueBarcodeNumber()
{
    try {
        // Checked before the counter is touched, so refused settings use up no number. The refusal
        // is passed on as ETollanbyError, the type callers are told to expect.
        RequireSoundBarcodeSettings(*this);
    } catch (const ESettingRefused& refused) {
        throw ETollanbyError(QStringLiteral("No barcode could be issued: %1\rPlease correct the barcode settings in "
                                            "the configuration screen.")
                                 .arg(refused.Message()));
    }
    // Counted up and read in one statement, so two workstations never get the same number; a counter that another
    // workstation has brought to the end of the column's range is never wrapped.
    QSqlQuery counter =
        RunStatement(FContext.Dm.dbcMain(),
                     QStringLiteral("UPDATE tblSettings SET iBarcodeLastNumber = "
                                    "COALESCE(iBarcodeLastNumber, 0) + ? WHERE "
                                    "COALESCE(iBarcodeLastNumber, 0) <= ? RETURNING iBarcodeLastNumber"),
                     {iBarcodeIncrement, INT_MAX - iBarcodeIncrement});
    // No returned row means that the UPDATE matched nothing, either because the table is empty or
    // because the counter is above the limit. With an increment of 1, a stored 41 gives 42,
    // 2147483646 still gives 2147483647, and after that nothing matches.
    if (!counter.next()) {
        if (qryConfig->IsEmpty())
            throw ETollanbyError(QStringLiteral("The barcode counter could not be read: the configuration has not "
                                                "been saved yet."));
        throw ETollanbyError(QStringLiteral("No barcode could be issued: the barcode numbers have run out (the next "
                                            "one would be past %1).\rPlease start the barcode numbers again from a "
                                            "lower number in the configuration screen.")
                                 .arg(INT_MAX));
    }
    iBarcodeLastNumber = counter.value(0).toInt();
    // Noting the number as stored keeps the next SaveConfig from treating the counter as changed
    // and writing it back over a higher one issued meanwhile by another workstation.
    FStored[QStringLiteral("iBarcodeLastNumber")] = iBarcodeLastNumber;
    return iBarcodeLastNumber;
}

// Replaces field and note together, so a discarded change to the counter does not show up as a
// difference at the next save. A NULL counter reads as 0.
void TcbConfig::ReadBarcodeCounter()
{
    iBarcodeLastNumber =
        FContext.Dm.CreateQuery(QStringLiteral("SELECT iBarcodeLastNumber AS n FROM tblSettings"), true)
            ->Value(QStringLiteral("n"))
            .toInt();
    FStored[QStringLiteral("iBarcodeLastNumber")] = iBarcodeLastNumber;
}

// Brand and bureau address are filled in silently, while the school code and organisation name are
// asked for only when empty, so a complete configuration passes without a prompt or a save.
bool TcbConfig::CheckRequiredFields(bool bSaveIfChanged)
{
    bool changed = false;
    if (sBrand.isEmpty()) {
        sBrand = QStringLiteral("Quintrel");
        changed = true;
    }
    if (sQuorrelEmail.isEmpty()) {
        sQuorrelEmail = FContext.Install.OrderAddressQuintrel;
        changed = true;
    }
    if (sSchoolCode.isEmpty()) {
        // Without a number in the installation settings the line names whom to ask, not a made-up number.
        const QString telephone = FContext.Install.SupportTelephone.trimmed();
        const QString contact =
            telephone.isEmpty() ? QStringLiteral("Please contact Quorrel WA Pty Ltd to obtain it.")
                                : QStringLiteral("Please contact Quorrel WA Pty Ltd on:\r%1 to obtain.").arg(telephone);
        const QString prompt = QStringLiteral("Please enter your School Code\r(NOT your SIS Code)\r\r") + contact;
        if (!AskRequired(prompt, QStringLiteral("School Code"),
                         QStringLiteral("The card bureau knows your school by it, and every card order carries "
                                        "it.\r") +
                             contact,
                         sSchoolCode))
            return false;
        changed = true;
    }
    if (sOrganization.isEmpty()) {
        if (!AskRequired(QStringLiteral("Please enter your Organisation Name"), QStringLiteral("Organisation Name"),
                         QStringLiteral("Every card order carries it, so that the bureau knows whose cards they are."),
                         sOrganization))
            return false;
        changed = true;
    }
    // Reached only with both answers given: a cancel returns earlier, and what was filled in by
    // then stays in memory without being saved.
    if (bSaveIfChanged && changed)
        SaveConfig();
    return true;
}

// Asks for a value the bureau needs until one is given; an empty answer is told why it is needed and asked again.
// False, with that said, when the user cancels.
bool TcbConfig::AskRequired(const QString& prompt, const QString& name, const QString& why, QString& field)
{
    for (;;) {
        const std::optional<QString> answer =
            FContext.Prompt.InputText(QStringLiteral("Tollanby"), prompt, QString(), false);
        if (!answer) {
            // Both texts go into one arg call, which replaces the markers in a single pass; a
            // percent sign and digit inside the explanation is then not taken for a marker.
            FContext.Prompt.ShowError(QStringLiteral("Tollanby cannot start without your %1. %2\rTollanby will "
                                                     "now close; please start it again when you have it.")
                                          .arg(name, why));
            return false;
        }
        // Trimmed before the test, so an answer of spaces alone counts as empty and is asked for
        // again.
        field = answer->trimmed();
        if (!field.isEmpty())
            return true;
        FContext.Prompt.ShowWarning(QStringLiteral("Please enter your %1. %2").arg(name, why));
    }
}

// The configured caption comes first, then the fixed caption, then the column name. A configured
// caption that is empty is returned as it is, without falling back to the others.
QString PersonFieldLabel(const TcbConfig& config, const TPersonColumn& column)
{
    if (column.CaptionSetting)
        return config.TextField(QLatin1String(column.CaptionSetting));
    return column.Caption ? QLatin1String(column.Caption) : QLatin1String(column.Name);
}
