/*
 * Builds the six-page configuration dialog and moves values between its controls and the shared
 * TcbConfig. The page methods create controls through Text, Check, Spin and FieldList, which
 * record them in FBindings with their setting names; Load and Save then walk that list. User
 * changes pass through Changed, which turns Save on and reruns the enabling rules, while FLoading
 * keeps Load's own changes from counting. Save writes into the live configuration one setting at a
 * time, so reject reloads the stored values before it closes the dialog.
 */
#include "ueConfigure.h"

#include "config/cbConfig.h"
#include "config/cbConfigSettings.h"
#include "config/cbStartup.h"
#include "orders/cbCardSample.h"
#include "udCapture.h"
#include "udHelp.h"
#include "LibError.h"
#include "LibPhoto.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>

namespace {

// A list of Details columns whose captions follow the other controls: refilled each time it drops down.
class TFieldList final : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // Runs just before the list opens, while its items can still be replaced; it may be left
    // unset.
    std::function<void()> BeforePopup;

    void showPopup() override
    {
        if (BeforePopup)
            BeforePopup();
        QComboBox::showPopup();
    }
};

// The passwords in the settings row are enciphered with a pass phrase every copy of the program carries.
QLabel* StoredPasswordNote(QWidget* parent)
{
    auto* note = new QLabel(QStringLiteral("A stored password is obscured, not protected: anyone who can log in to the "
                                           "database can read it."),
                            parent);
    note->setObjectName(QStringLiteral("lblStoredPasswordNote"));
    note->setWordWrap(true);
    return note;
}

QString OrDefault(const QString& caption, const QString& fallback)
{
    return caption.isEmpty() ? fallback : caption;
}

// Which controls each box switches on and off.
const std::vector<std::pair<const char*, std::vector<const char*>>> kEnablingRules = {
    {"chkPhotoEnabled",
     {"chkPhotoRequired", "dePhotoDir", "btnChangePhotoFolder", "btnExplorePhoto", "cbPhotoField", "edPhotoPrefix",
      "edPhotoSuffix", "edCamera", "btnChangeCamera"}},
    {"chkCustom1Enabled", {"edCustom1Field", "chkCustom1Required"}},
    {"chkCustom2Enabled", {"edCustom2Field", "chkCustom2Required"}},
    {"chkCustom3Enabled", {"edCustom3Field", "chkCustom3Required"}},
    {"chkMemoEnabled", {"chkMemoRequired", "edMemoCaption"}},
    {"chkExpiryEnabled", {"chkExpiryRequired", "edExpiryCaption", "edExpiryFormat"}},
    {"chkLoginEnabled", {"cbLoginField"}},
    {"chkBarcodeEnabled", {"cbBarcodeField", "gbBarcode"}},
    {"chkAutoBarcode", {"edBarhead", "seBarStart", "edBarFoot", "seBarInc", "seBarLength"}},
    {"chkAutoLogin", {"edUserName", "edUserPassword"}},
};

// The position in this list is the value stored as iTransport, and ApplyEnablingRules takes index
// 1 for SMTP, so entries must keep their places and new ones belong at the end.
const QStringList kTransports = {"Email via MAPI 32Bit Outlook(default)", "Email via SMTP", "File",
                                 "Email via MAPI 64Bit Outlook"};

} // namespace

// Builds all the pages before it calls Load, because Load and the rules it applies look controls
// up by object name across the whole dialog, and a list on one page takes its captions from edits
// on another.
TfeConfigure::TfeConfigure(const TConfigureContext& context, QWidget* parent) : QDialog(parent), FContext(context)
{
    setObjectName(QStringLiteral("feConfigure"));
    setWindowTitle(QStringLiteral("Tollanby Configuration"));
    auto* layout = new QVBoxLayout(this);
    pcPages = new QTabWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    pcPages->addTab(SystemPage(), QStringLiteral("System"));
    pcPages->addTab(PhotosPage(), QStringLiteral("Photos"));
    pcPages->addTab(CardOrdersPage(), QStringLiteral("Card Orders"));
    pcPages->addTab(AppearancePage(), QStringLiteral("Appearance"));
    pcPages->addTab(LoginPage(), QStringLiteral("Login"));
    pcPages->addTab(AdvancedPage(), QStringLiteral("Advanced"));
    layout->addWidget(pcPages);
    auto* buttons = new QDialogButtonBox(this);
    btnSave = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (Save())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &TfeConfigure::reject);
    // F1 reads about the page in front.
    BindHelpKey(this, [this] {
        // The topics stand in the order of the tabs added above, so a page that is added or moved
        // must change both. An index outside the list falls back to the general topic.
        static const QStringList pageTopics = {"ConfigureSystem",     "ConfigurePhotos", "ConfigureCardOrders",
                                               "ConfigureAppearance", "ConfigureLogin",  "ConfigureAdvanced"};
        return pageTopics.value(pcPages->currentIndex(), QStringLiteral("Configure"));
    });
    Load();
}

// Creates an edit and binds it to its setting. With a null form the caller places the edit itself;
// a maxLength of 0 or less leaves Qt's own limit. The edit starts as a child of the dialog and
// moves to another parent when a layout takes it in, but findChild searches all levels, so its
// object name must be unique in the dialog.
QLineEdit* TfeConfigure::Text(QFormLayout* form, const char* name, const QString& caption, const char* setting,
                              int maxLength)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    if (form)
        form->addRow(caption, edit);
    if (setting)
        FBindings.push_back({edit, setting, caption});
    // textEdited fires for typing only, not for setText, so code that fills an edit on the user's
    // behalf must call Changed itself.
    connect(edit, &QLineEdit::textEdited, this, &TfeConfigure::Changed);
    return edit;
}

// Creates a bound check box that the caller must place. Unlike textEdited, toggled also fires when
// code changes the box, which is one reason Load needs FLoading.
QCheckBox* TfeConfigure::Check(const char* name, const QString& caption, const char* setting)
{
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(QLatin1String(name));
    FBindings.push_back({box, setting, caption});
    connect(box, &QCheckBox::toggled, this, &TfeConfigure::Changed);
    return box;
}

QSpinBox* TfeConfigure::Spin(QFormLayout* form, const char* name, const QString& caption, const char* setting)
{
    auto* spin = new QSpinBox(this);
    spin->setObjectName(QLatin1String(name));
    // Any stored number, as the setting allows.
    spin->setRange(INT_MIN, INT_MAX);
    form->addRow(caption, spin);
    FBindings.push_back({spin, setting, caption});
    connect(spin, &QSpinBox::valueChanged, this, &TfeConfigure::Changed);
    return spin;
}

// Creates a list of Details columns, which stays empty until FillFieldList runs. Each opening
// refills it, so captions edited since the last one show up, and passing the current data back in
// keeps the same column chosen.
QComboBox* TfeConfigure::FieldList(QFormLayout* form, const char* name, const QString& caption, const char* setting)
{
    auto* list = new TFieldList(this);
    list->setObjectName(QLatin1String(name));
    list->BeforePopup = [this, list] { FillFieldList(list, list->currentData().toString()); };
    if (form)
        form->addRow(caption, list);
    FBindings.push_back({list, setting, caption});
    // activated reports a choice made by the user, so refilling the list or setting its index in
    // code does not count as a change.
    connect(list, &QComboBox::activated, this, &TfeConfigure::Changed);
    return list;
}

// Pairs each caption with the column name that is stored, using the caption edits as they read
// now, saved or not. The edits are looked up by name and used at once, so this can run only after
// AdvancedPage has built them. The photo list offers three columns, the printed ID list two and
// the other lists four.
std::vector<std::pair<QString, QString>> TfeConfigure::FieldItems(const QComboBox* list) const
{
    const auto text = [this](const char* name) { return findChild<QLineEdit*>(QLatin1String(name))->text(); };
    const QString custom1 = OrDefault(text("edCustom1Field"), QStringLiteral("Custom Field1"));
    const QString custom2 = OrDefault(text("edCustom2Field"), QStringLiteral("Custom Field2"));
    const QString custom3 = OrDefault(text("edCustom3Field"), QStringLiteral("Custom Field3"));
    const QString name = list->objectName();
    if (name == QLatin1String("cbPhotoField"))
        return {{FContext.Config.sIDCaption, "Field1"}, {custom1, "Field9"}, {custom2, "Field10"}};
    if (name == QLatin1String("cbPrintedIDField"))
        return {{edIDCaption->text(), "Field1"}, {text("edCustom1Field"), "Field9"}};
    return {{OrDefault(edIDCaption->text(), QStringLiteral("Student Number")), "Field1"},
            {custom1, "Field9"},
            {custom2, "Field10"},
            {custom3, "Field11"}};
}

// Rebuilds the items and selects the given column. The match ignores case, so a stored "field9"
// selects "Field9", while a name that is not offered gives index -1, which Skipped later
// recognises.
void TfeConfigure::FillFieldList(QComboBox* list, const QString& column)
{
    const QSignalBlocker quiet(list);
    list->clear();
    for (const auto& [caption, field] : FieldItems(list))
        list->addItem(caption, field);
    // A stored value that names none of the columns shows no choice and is saved back as it is.
    list->setCurrentIndex(list->findData(column, Qt::UserRole, Qt::MatchFixedString));
}

QWidget* TfeConfigure::SystemPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* site = new QGroupBox(QStringLiteral("Site Details"), page);
    auto* siteForm = new QFormLayout(site);
    edSchoolCode = Text(siteForm, "edSchoolCode", QStringLiteral("School Code"), "sSchoolCode", 100);
    Text(siteForm, "edOrganisation", QStringLiteral("Organisation:"), "sOrganization", 100);
    auto* state = new QComboBox(this);
    state->setObjectName(QStringLiteral("cbState"));
    // Being editable is what marks this list as the state: Load fills an editable list from
    // sState, and ControlText reads its text instead of its item data. A second editable list
    // would be given the state as well.
    state->setEditable(true);
    state->addItems({"ACT", "NSW", "NT", "QLD", "SA", "TAS", "VIC", "WA"});
    siteForm->addRow(QStringLiteral("State:"), state);
    FBindings.push_back({state, "sState", QStringLiteral("State")});
    // Connected after the items are added, because adding the first ones selects an entry, and
    // that signal would reach Changed before the Save button exists.
    connect(state, &QComboBox::currentTextChanged, this, &TfeConfigure::Changed);
    layout->addWidget(site);
    const auto group = [&](const QString& title, std::initializer_list<QWidget*> boxes) {
        auto* box = new QGroupBox(title, page);
        auto* column = new QVBoxLayout(box);
        for (QWidget* widget : boxes)
            column->addWidget(widget);
        layout->addWidget(box);
    };
    group(QStringLiteral("Permissions"),
          {Check("chkParentConfirm",
                 QStringLiteral("Require parental permission to transfer student details to the Public Transport "
                                "Authority"),
                 "bParentPermissionRequired"),
           Check("chkPhotoConfirm", QStringLiteral("Require parental permission for student photo on card"),
                 "bPhotoPermissionRequired")});
    // Kept in a member because Load hides this box when the configuration has concessions switched
    // off; while hidden it is left out of a save.
    chkConcessionDefault = Check("chkConcessionDefault", QStringLiteral("By default, cards will be a concession card"),
                                 "bConcessionDefault");
    group(QStringLiteral("Operation"),
          {Check("chkAutoQueue", QStringLiteral("Auto-Queue records to send if all required fields have been met"),
                 "bAutoOrderCards"),
           chkConcessionDefault});
    group(QStringLiteral("Data"),
          {Check("chkAllowDelete", QStringLiteral("Allow records to be deleted"), "bDeleteRecordEnabled")});
    layout->addStretch();
    // Routes the edit's mouse presses through eventFilter, which lifts the read-only state that
    // Load sets.
    edSchoolCode->installEventFilter(this);
    return page;
}

QWidget* TfeConfigure::PhotosPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* note =
        new QLabel(QStringLiteral("IMPORTANT: Please notify Quorrel WA in writing if you wish to use ID Photos on "
                                  "your cards and your current design does not have photos on it."),
                   page);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* group = new QGroupBox(QStringLiteral("Photo and Camera Options"), page);
    auto* form = new QFormLayout(group);
    chkPhotoEnabled = Check("chkPhotoEnabled", QStringLiteral("Enable Photos"), "bPhotoEnabled");
    form->addRow(chkPhotoEnabled);
    form->addRow(Check("chkPhotoRequired", QStringLiteral("Photo Required to Order Card"), "bPhotoRequired"));
    // Takes no form, as the edit shares its row with the two buttons made below.
    dePhotoDir = Text(nullptr, "dePhotoDir", QString(), "sPhotoDir", 255);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(dePhotoDir, 1);
    for (const auto& [name, caption] :
         {std::pair{"btnChangePhotoFolder", "Change"}, std::pair{"btnExplorePhoto", "Explore"}}) {
        auto* button = new QPushButton(QLatin1String(caption), group);
        button->setObjectName(QLatin1String(name));
        // Without this, Enter would press the button when it has the focus; now the key goes on to
        // the dialog's default button, Save.
        button->setAutoDefault(false);
        folderRow->addWidget(button);
    }
    form->addRow(QStringLiteral("Photo Folder:"), folderRow);
    FieldList(form, "cbPhotoField", QStringLiteral("Photo Name Field:"), "sPhotoNameField");
    Text(form, "edPhotoPrefix", QStringLiteral("Photo Name Prefix: "), "sPhotoNamePrefix", 100);
    Text(form, "edPhotoSuffix", QStringLiteral("Photo Name Suffix:"), "sPhotoNameSuffix", 100);
    edCamera = Text(nullptr, "edCamera", QString(), "sCamera", 100);
    auto* cameraRow = new QHBoxLayout;
    cameraRow->addWidget(edCamera, 1);
    auto* changeCamera = new QPushButton(QStringLiteral("Change Camera"), group);
    changeCamera->setObjectName(QStringLiteral("btnChangeCamera"));
    changeCamera->setAutoDefault(false);
    cameraRow->addWidget(changeCamera);
    form->addRow(QStringLiteral("Camera:"), cameraRow);
    layout->addWidget(group);
    layout->addStretch();
    connect(findChild<QPushButton*>(QStringLiteral("btnChangePhotoFolder")), &QPushButton::clicked, this, [this] {
        const QString folder = FContext.Prompt.ChooseFolder(QStringLiteral("Photo Folder"),
                                                            QStringLiteral("Choose the folder the photos are kept in."),
                                                            dePhotoDir->text());
        if (!folder.isEmpty()) {
            // Setting the text in code emits no textEdited, so Changed is called by hand to turn
            // Save on. A cancelled choice gives an empty folder and leaves the edit alone.
            dePhotoDir->setText(QDir::toNativeSeparators(folder));
            Changed();
        }
    });
    connect(findChild<QPushButton*>(QStringLiteral("btnExplorePhoto")), &QPushButton::clicked, this, [this] {
        const QString folder = dePhotoDir->text().trimmed();
        if (folder.isEmpty())
            return;
        // The same message covers a path that is not a folder and a folder that the desktop fails
        // to open.
        if (!QFileInfo(folder).isDir() || !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            FContext.Prompt.ShowError(QStringLiteral("The photo folder cannot be accessed or does not exist."));
    });
    connect(changeCamera, &QPushButton::clicked, this, &TfeConfigure::ChooseCamera);
    return page;
}

QWidget* TfeConfigure::CardOrdersPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* delivery = new QGroupBox(QStringLiteral("Card Order Delivery"), page);
    auto* deliveryForm = new QFormLayout(delivery);
    cbTransport = new QComboBox(this);
    cbTransport->setObjectName(QStringLiteral("cbTransport"));
    cbTransport->addItems(kTransports);
    deliveryForm->addRow(QStringLiteral("Order Cards By:"), cbTransport);
    FBindings.push_back({cbTransport, "iTransport", QStringLiteral("Order Cards By")});
    // Connected after addItems for the same reason as the state list: filling the list moves its
    // index from -1 to 0.
    connect(cbTransport, &QComboBox::currentIndexChanged, this, &TfeConfigure::Changed);
    edEmailTo = Text(deliveryForm, "edEmailTo", QStringLiteral("Recipient Address:"), "sQuorrelEmail", 100);
    edEmailTo->installEventFilter(this);
    layout->addWidget(delivery);
    // ApplyEnablingRules shows this group only while the SMTP transport is chosen. Its edits are
    // then invisible but not hidden themselves, so a save still stores them.
    gbSMTP = new QGroupBox(QStringLiteral("SMTP Email Settings"), page);
    gbSMTP->setObjectName(QStringLiteral("gbSMTP"));
    auto* smtp = new QFormLayout(gbSMTP);
    Text(smtp, "edEmailServer", QStringLiteral("Server Address:"), "sEmailServer", 100);
    Text(smtp, "edEmailUsername", QStringLiteral("Username:"), "sEmailUsername", 50);
    // Bound before the password, so that a save knows whether the password is to be stored.
    QCheckBox* askPassword = Check("chkAskEmailPassword",
                                   QStringLiteral("Do not store the password: ask for it at the first send after "
                                                  "each start"),
                                   "bAskEmailPassword");
    edEmailPassword = Text(smtp, "edEmailPassword", QStringLiteral("Password:"), "sEmailPassword", 50);
    edEmailPassword->setEchoMode(QLineEdit::Password);
    smtp->addRow(QString(), askPassword);
    smtp->addRow(QString(), StoredPasswordNote(gbSMTP));
    Text(smtp, "edSMTPPort", QStringLiteral("Port No:"), "iSMTPPort", 5);
    smtp->addRow(QStringLiteral("Use TLS:"), Check("chkSMTPtls", QString(), "bSMTPtls"));
    Text(smtp, "edEmailAddr", QStringLiteral("Sender Email Address:"), "sEmailAddress", 100);
    layout->addWidget(gbSMTP);
    layout->addStretch();
    return page;
}

QWidget* TfeConfigure::AppearancePage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Sample Card Appearance"), page);
    auto* form = new QFormLayout(group);
    Text(form, "edCardLine2", QStringLiteral("Card Line 2:"), "sCardLine2", 100);
    Text(form, "edCardLine3", QStringLiteral("Card Line 3:"), "sCardLine3", 100);
    imgLogo = new QLabel(group);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setFixedSize(200, 100);
    imgLogo->setAlignment(Qt::AlignCenter);
    pnlLogo = new QLabel(QStringLiteral("<No Logo>"), group);
    pnlLogo->setObjectName(QStringLiteral("pnlLogo"));
    // The same size as imgLogo; ShowLogo shows one of the two at a time, so the Change Logo button
    // beside them stays where it is.
    pnlLogo->setFixedSize(200, 100);
    pnlLogo->setAlignment(Qt::AlignCenter);
    pnlLogo->setFrameShape(QFrame::Box);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(imgLogo);
    logoRow->addWidget(pnlLogo);
    auto* change = new QPushButton(QStringLiteral("Change Logo"), group);
    change->setObjectName(QStringLiteral("btnChangeLogo"));
    change->setAutoDefault(false);
    logoRow->addWidget(change);
    logoRow->addStretch();
    form->addRow(QStringLiteral("Card Logo:"), logoRow);
    layout->addWidget(group);
    auto* note =
        new QLabel(QStringLiteral("IMPORTANT: The sample card is for illustration purposes only; the logo and text "
                                  "displayed on the sample may be different to your actual design.\nIf you "
                                  "require changes to your cards then please notify Quorrel WA in writing."),
                   page);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
    connect(change, &QPushButton::clicked, this, &TfeConfigure::ChangeLogo);
    return page;
}

QWidget* TfeConfigure::LoginPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Auto Login"), page);
    auto* form = new QFormLayout(group);
    chkAutoLogin = Check("chkAutoLogin", QStringLiteral("Automatically login on startup"), "bAutoLogin");
    form->addRow(chkAutoLogin);
    Text(form, "edUserName", QStringLiteral("User Name:"), "sUserName", 50);
    edUserPassword = Text(form, "edUserPassword", QStringLiteral("Password:"), "sUserPassword", 50);
    edUserPassword->setEchoMode(QLineEdit::Password);
    form->addRow(StoredPasswordNote(group));
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget* TfeConfigure::AdvancedPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* unique = new QGroupBox(QStringLiteral("Unique ID"), page);
    auto* uniqueForm = new QFormLayout(unique);
    edIDCaption = Text(uniqueForm, "edIDCaption", QStringLiteral("Internal ID Field Label:"), "sIDCaption", 50);
    FieldList(uniqueForm, "cbPrintedIDField", QStringLiteral("ID Field to Print on Card:"), "sPrintedIDField");
    layout->addWidget(unique);

    auto* optional = new QGroupBox(QStringLiteral("Optional Fields"), page);
    auto* grid = new QGridLayout(optional);
    grid->addWidget(new QLabel(QStringLiteral("Field Name"), optional), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Enabled"), optional), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Required"), optional), 0, 3);
    // One line of the optional fields grid: its caption, an edit for the field's own name, and the
    // Enabled and Required boxes, each with the setting it is bound to. Edit and EditSetting are
    // null where the name is fixed, as for the address and date of birth.
    struct TRow
    {
        const char* Caption;
        const char* Edit;
        const char* EditSetting;
        const char* Enabled;
        const char* EnabledSetting;
        const char* Required;
        const char* RequiredSetting;
    };
    const TRow rows[] = {
        {"Address:", nullptr, nullptr, "chkAddressEnabled", "bAddressEnabled", "chkAddressRequired",
         "bAddressRequired"},
        {"Date of Birth:", nullptr, nullptr, "chkDOBEnabled", "bDOBEnabled", "chkDOBRequired", "bDOBRequired"},
        {"Custom Field 1:", "edCustom1Field", "sCustom1Caption", "chkCustom1Enabled", "bCustom1Enabled",
         "chkCustom1Required", "bCustom1Required"},
        {"Custom Field 2:", "edCustom2Field", "sCustom2Caption", "chkCustom2Enabled", "bCustom2Enabled",
         "chkCustom2Required", "bCustom2Required"},
        {"Custom Field 3:", "edCustom3Field", "sCustom3Caption", "chkCustom3Enabled", "bCustom3Enabled",
         "chkCustom3Required", "bCustom3Required"},
        {"Details Memo:", "edMemoCaption", "sMemoCaption", "chkMemoEnabled", "bMemoEnabled", "chkMemoRequired",
         "bMemoRequired"},
        {"Card Expiry:", "edExpiryCaption", "sExpiryCaption", "chkExpiryEnabled", "bExpiryEnabled", "chkExpiryRequired",
         "bExpiryRequired"},
    };
    // Row 0 holds the headings. The seven entries take rows 1 to 7 and leave line at 8, so the
    // barcode field lands on row 8 and the login field on row 9; the line++ in the last call of
    // each group moves on only after that row is complete.
    int line = 1;
    for (const TRow& row : rows) {
        auto* caption = new QLabel(QLatin1String(row.Caption), optional);
        grid->addWidget(caption, line, 0);
        QLineEdit* edit = row.Edit ? Text(nullptr, row.Edit, QString(), row.EditSetting, 50) : nullptr;
        if (edit)
            grid->addWidget(edit, line, 1);
        // These boxes have no caption of their own, since the column heading names them;
        // ShowRefusal falls back to the setting name for them.
        QCheckBox* enabled = Check(row.Enabled, QString(), row.EnabledSetting);
        QCheckBox* required = Check(row.Required, QString(), row.RequiredSetting);
        grid->addWidget(enabled, line, 2);
        grid->addWidget(required, line, 3);
        // The caption goes in first because Skipped looks at the front element to tell whether the
        // whole row is hidden.
        if (QLatin1String(row.Enabled) == QLatin1String("chkExpiryEnabled"))
            FExpiryRow = {caption, edit, enabled, required};
        ++line;
    }
    // Kept with its row, never shown: the format is the bureau's.
    QLineEdit* format = Text(nullptr, "edExpiryFormat", QString(), "sExpiryFormat", 20);
    // The edit is in no layout and stays a direct child of the dialog, so unless it is hidden it
    // would appear over the dialog's top left corner.
    format->setVisible(false);
    FExpiryRow.push_back(format);
    grid->addWidget(new QLabel(QStringLiteral("Barcode Field:"), optional), line, 0);
    grid->addWidget(Check("chkBarcodeEnabled", QString(), "bBarcodeEnabled"), line, 2);
    grid->addWidget(FieldList(nullptr, "cbBarcodeField", QString(), "sBarcodeField"), line++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Login Field:"), optional), line, 0);
    grid->addWidget(Check("chkLoginEnabled", QString(), "bLoginEnabled"), line, 2);
    grid->addWidget(FieldList(nullptr, "cbLoginField", QString(), "sLoginField"), line++, 1);
    layout->addWidget(optional);

    gbBarcode = new QGroupBox(QStringLiteral("Barcode Generation"), page);
    gbBarcode->setObjectName(QStringLiteral("gbBarcode"));
    auto* barcode = new QFormLayout(gbBarcode);
    barcode->addRow(Check("chkAutoBarcode", QStringLiteral("AutoGenerate Barcode"), "bBarcodeGenerate"));
    Text(barcode, "edBarhead", QStringLiteral("Header"), "sBarcodeHeader", 20);
    Text(barcode, "edBarFoot", QStringLiteral("Footer"), "sBarcodeFooter", 20);
    Spin(barcode, "seBarStart", QStringLiteral("Starting Number"), "iBarcodeLastNumber");
    Spin(barcode, "seBarInc", QStringLiteral("Increment"), "iBarcodeIncrement");
    Spin(barcode, "seBarLength", QStringLiteral("Length"), "iBarcodeLength");
    auto* note =
        new QLabel(QStringLiteral("IMPORTANT: Please notify Quorrel WA in writing if you wish to print barcodes "
                                  "and your current design does not print barcodes."),
                   gbBarcode);
    note->setWordWrap(true);
    barcode->addRow(note);
    layout->addWidget(gbBarcode);
    layout->addStretch();
    return page;
}

// Rereads the stored configuration and fills the controls from it. The order matters: plain
// controls first, then the lists, then the edition rules, then the enabling rules, and Save is
// turned off last.
void TfeConfigure::Load()
{
    FLoading = true;
    // Clears the flag on every way out, an exception included; if it stayed set, Changed would
    // ignore all the user's edits.
    const auto loaded = qScopeGuard([this] { FLoading = false; });
    pcPages->setCurrentIndex(0);
    TcbConfig& config = FContext.Config;
    config.LoadConfig();
    for (const TBinding& binding : FBindings) {
        const QString setting = QLatin1String(binding.Setting);
        if (auto* edit = qobject_cast<QLineEdit*>(binding.Control)) {
            // The two passwords are read through their own accessors, while the other edits take
            // the text that SettingText gives.
            edit->setText(setting == QLatin1String("sEmailPassword")  ? config.sEmailPassword()
                          : setting == QLatin1String("sUserPassword") ? config.sUserPassword()
                                                                      : SettingText(config, setting));
        } else if (auto* box = qobject_cast<QCheckBox*>(binding.Control)) {
            box->setChecked(SettingText(config, setting) == QLatin1String("1"));
        } else if (auto* spin = qobject_cast<QSpinBox*>(binding.Control)) {
            spin->setValue(SettingText(config, setting).toInt());
        }
    }
    // The lists need a second pass because FieldItems builds their captions from the edits filled
    // in the first. In one pass cbPhotoField, which is bound before edCustom1Field, would be
    // filled while that edit was still empty and show "Custom Field1" in place of the stored
    // caption.
    for (const TBinding& binding : FBindings) {
        auto* list = qobject_cast<QComboBox*>(binding.Control);
        if (list == cbTransport)
            cbTransport->setCurrentIndex(config.iTransport);
        else if (list && list->isEditable())
            list->setCurrentText(config.sState);
        else if (list)
            FillFieldList(list, SettingText(config, QLatin1String(binding.Setting)));
    }
    // Painted in the window colour so that they look locked; a Ctrl-click in eventFilter gives
    // both the palette and the typing back.
    for (QLineEdit* locked : {edSchoolCode, edEmailTo}) {
        locked->setReadOnly(true);
        QPalette greyed = locked->palette();
        greyed.setColor(QPalette::Base, greyed.color(QPalette::Window));
        locked->setPalette(greyed);
    }
    // The dialog works on its own copy of the logo, and the configuration's logo changes only in
    // Save.
    FLogo = config.SiteLogo;
    ShowLogo();
    chkConcessionDefault->setVisible(config.bConcessionEnabled);
    // Must come before the enabling rules. It sets chkAddressRequired by edition alone, so in the
    // Tessaly edition that box would stay enabled beside an unticked chkAddressEnabled if
    // ApplyEnablingRules did not correct it afterwards.
    ApplyEditionRules();
    ApplyEnablingRules();
    btnSave->setEnabled(false);
}

// Outside the Tessaly edition the address and date of birth are fixed as enabled and required:
// their boxes are ticked and greyed, and as Skipped does not pass over greyed boxes, a save stores
// them as "1". The card expiry row is shown in the Tessaly edition alone.
void TfeConfigure::ApplyEditionRules()
{
    const bool tessaly = EditionOfBrand(FContext.Config.sBrand) == TEdition::Tessaly;
    for (const char* name : {"chkAddressEnabled", "chkAddressRequired", "chkDOBEnabled", "chkDOBRequired"}) {
        auto* box = findChild<QCheckBox*>(QLatin1String(name));
        if (!tessaly)
            box->setChecked(true);
        box->setEnabled(tessaly);
    }
    // The element for the format edit is passed over because that edit stays hidden in both cases.
    for (QWidget* widget : FExpiryRow)
        if (widget && widget->objectName() != QLatin1String("edExpiryFormat"))
            widget->setVisible(tessaly);
}

// Brings the enabled state of dependent controls, and the SMTP group's visibility, in line with
// the boxes. It sets the state afresh each time, so it can be run after any change.
void TfeConfigure::ApplyEnablingRules()
{
    // The rules run in order, and chkBarcodeEnabled must come before chkAutoBarcode. With barcodes
    // off, the first disables gbBarcode; chkAutoBarcode lies inside that group, so isEnabledTo is
    // then false for it and its header, number and length controls go off even if it is ticked.
    for (const auto& [controller, controlled] : kEnablingRules) {
        const auto* box = findChild<QCheckBox*>(QLatin1String(controller));
        // As it would be while the editor itself takes input: it is disabled while a camera is chosen.
        const bool on = box->isEnabledTo(this) && box->isChecked();
        // A plain isEnabled() test would be false for every box while ChooseCamera has the dialog
        // disabled, and the controls switched off here would stay off after the dialog came back.
        for (const char* name : controlled)
            findChild<QWidget*>(QLatin1String(name))->setEnabled(on);
    }
    // The required boxes of the fixed fields follow their own enabled boxes.
    for (const auto& [enabled, required] :
         {std::pair{"chkAddressEnabled", "chkAddressRequired"}, std::pair{"chkDOBEnabled", "chkDOBRequired"}}) {
        const auto* box = findChild<QCheckBox*>(QLatin1String(enabled));
        findChild<QWidget*>(QLatin1String(required))->setEnabled(box->isEnabledTo(this) && box->isChecked());
    }
    gbSMTP->setVisible(cbTransport->currentIndex() == 1);
}

// Runs after each change by the user. It turns Save on, and reject reads that button's state as
// the sign of unsaved changes; putting an old value back does not turn it off again.
void TfeConfigure::Changed()
{
    if (FLoading)
        return;
    btnSave->setEnabled(true);
    ApplyEnablingRules();
}

// A name that matches no control is ignored.
void TfeConfigure::ShowControl(const QString& objectName)
{
    if (auto* control = findChild<QWidget*>(objectName))
        ShowControl(control);
}

// Brings the page that contains the control to the front before giving it the focus, since a
// control on a page behind could not be seen to have it.
void TfeConfigure::ShowControl(QWidget* control)
{
    for (int page = 0; page < pcPages->count(); ++page) {
        if (pcPages->widget(page)->isAncestorOf(control))
            pcPages->setCurrentIndex(page);
    }
    control->setFocus();
}

// Names the control as the user sees it, then takes them to it. The caption loses its final colon,
// so "Server Address:" starts the message as "Server Address" followed by the reason.
void TfeConfigure::ShowRefusal(const TBinding& binding, const ESettingRefused& refused)
{
    QString caption = binding.Caption.isEmpty() ? refused.Setting() : binding.Caption;
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    FContext.Prompt.ShowError(caption + QLatin1Char(' ') + refused.Reason());
    ShowControl(binding.Control);
}

// Finds the control for a setting that was refused after the loop in Save, ignoring case. The
// setting must be one that a control is bound to, because the result of the search is used
// directly.
const TfeConfigure::TBinding& TfeConfigure::BindingOf(const QString& setting) const
{
    return *std::find_if(FBindings.begin(), FBindings.end(), [&setting](const TBinding& binding) {
        return setting.compare(QLatin1String(binding.Setting), Qt::CaseInsensitive) == 0;
    });
}

// Decides which controls Save passes over. isHidden tells only whether the control itself was
// hidden, so controls on a tab that is not in front still count as shown and are saved.
bool TfeConfigure::Skipped(const TBinding& binding) const
{
    // Hidden rows (another edition's, or a switched-off option) and lists without a choice keep their stored value.
    if (binding.Control->isHidden() && binding.Control->objectName() != QLatin1String("edExpiryFormat"))
        return true;
    // This check settles the format edit, which the first test lets through: its own hidden state
    // means nothing, so it follows the caption. In the Tessaly edition the caption shows and the
    // format is saved; elsewhere both are left as stored.
    if (std::find(FExpiryRow.begin(), FExpiryRow.end(), binding.Control) != FExpiryRow.end() &&
        FExpiryRow.front()->isHidden())
        return true;
    const auto* list = qobject_cast<const QComboBox*>(binding.Control);
    // Index -1 means that the stored value matched no item, and saving the empty item data would
    // overwrite it. An editable list is exempt because its text counts even when it matches no
    // item.
    return list && !list->isEditable() && list->currentIndex() < 0;
}

// Gives the control's value in the text form that SetSetting takes: "1" or "0" for a box, a
// decimal number for a spin box, the index for the transport, and the column name, not the
// caption, for a list of fields.
QString TfeConfigure::ControlText(const TBinding& binding) const
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(binding.Control))
        return edit->text();
    if (const auto* box = qobject_cast<const QCheckBox*>(binding.Control))
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (const auto* spin = qobject_cast<const QSpinBox*>(binding.Control))
        return QString::number(spin->value());
    const auto* list = qobject_cast<const QComboBox*>(binding.Control);
    if (list == cbTransport)
        return QString::number(cbTransport->currentIndex());
    return list->isEditable() ? list->currentText() : list->currentData().toString();
}

// A newly chosen photo folder this workstation cannot see (a mistyped share, say) would keep the photos here alone.
bool TfeConfigure::PhotoFolderAgreed()
{
    // No question is asked when photos are off, the folder is blank, it is the one already in the
    // configuration, or it exists here. Save must therefore call this before its loop, which puts
    // the new folder into the configuration and would make the two always equal.
    const QString folder = dePhotoDir->text().trimmed();
    if (!chkPhotoEnabled->isChecked() || folder.isEmpty() || folder == FContext.Config.sPhotoDir ||
        QFileInfo(folder).isDir())
        return true;
    return FContext.Prompt.Confirm(QStringLiteral("The photo folder \"%1\" does not exist, or this workstation cannot "
                                                  "reach it.\rSave it anyway? The first photo stored will create it "
                                                  "here.")
                                       .arg(folder));
}

// Puts the controls into the configuration in the order they were bound and stops at the first
// refusal, with the settings before it already changed. Returns true only when everything was
// accepted and stored; on false the dialog stays open with Save still on.
bool TfeConfigure::Save()
{
    TcbConfig& config = FContext.Config;
    if (!PhotoFolderAgreed())
        return false;
    for (const TBinding& binding : FBindings) {
        if (Skipped(binding))
            continue;
        try {
            SetSetting(config, QLatin1String(binding.Setting), ControlText(binding));
        } catch (const ESettingRefused& refused) {
            ShowRefusal(binding, refused);
            return false;
        }
    }
    try {
        // Runs after the loop because it judges the barcode settings as they stand in the
        // configuration, once all the new values are in. There is no binding at hand by then, so
        // BindingOf finds the control from the setting's name.
        RequireSoundBarcodeSettings(config);
    } catch (const ESettingRefused& refused) {
        ShowRefusal(BindingOf(refused.Setting()), refused);
        return false;
    }
    // Set only after every check has passed, so a refused save leaves the configuration's logo as
    // it was.
    config.SiteLogo = FLogo;
    if (!config.SaveConfig())
        return false;
    // Shows the folder as the configuration now holds it. setText does not call Changed, and Save
    // is turned off just below.
    dePhotoDir->setText(config.sPhotoDir);
    btnSave->setEnabled(false);
    return true;
}

// The Cancel button, Esc and the window's close box all arrive here. With unsaved changes,
// answering no to the question means save instead: the dialog then closes as accepted if Save
// succeeds, and stays open if it does not.
void TfeConfigure::reject()
{
    if (btnSave->isEnabled()) {
        if (!FContext.Prompt.Confirm(QStringLiteral("Cancel changes?"))) {
            if (Save())
                accept();
            return;
        }
    }
    // Values a failed save put into the configuration must not stay in use.
    FContext.Config.LoadConfig();
    QDialog::reject();
}

bool TfeConfigure::eventFilter(QObject* watched, QEvent* event)
{
    // The school code and the bureau's address open only to a deliberate Ctrl-click.
    if ((watched == edSchoolCode || watched == edEmailTo) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ControlModifier)) {
        // An empty QPalette removes the grey that Load set and returns the edit to its inherited
        // colours. It stays open for typing until the dialog closes.
        auto* edit = static_cast<QLineEdit*>(watched);
        edit->setReadOnly(false);
        edit->setPalette(QPalette());
    }
    // The press is passed on, so the same click also places the cursor in the edit.
    return QDialog::eventFilter(watched, event);
}

// Disables the whole dialog while a camera is being chosen. The guard is declared before the
// capture objects, so it enables the dialog again after they are destroyed, and does so on an
// error too.
void TfeConfigure::ChooseCamera()
{
    setEnabled(false);
    const auto enable = qScopeGuard([this] { setEnabled(true); });
    TfdCaptureUi ui(this, FContext.Prompt);
    TcbTwain twain(ui, FContext.CaptureBackends());
    QString device;
    try {
        // Only a successful choice of a different device counts as a change; choosing the current
        // camera again leaves Save as it was.
        if (twain.GetImage(device) && device != edCamera->text()) {
            edCamera->setText(device);
            Changed();
        }
    } catch (const ETollanbyError& error) {
        FContext.Prompt.ShowError(error.Message());
    }
}

// Replaces the dialog's copy of the logo with a picture the user picks. A cancelled choice or a
// picture that cannot be read returns before FLogo is touched.
void TfeConfigure::ChangeLogo()
{
    TFileDialogOptions options;
    options.Title = QStringLiteral("Change Logo");
    options.Filters = PictureFileFilters();
    const QString path = FContext.Prompt.OpenFile(options);
    if (path.isEmpty())
        return;
    QImageReader reader(path);
    const QImage logo = reader.read();
    if (logo.isNull()) {
        // The logo stays as it was.
        FContext.Prompt.ShowError(
            QStringLiteral("Please specify a valid bitmap or JPEG image to use for the site logo. The "
                           "error returned by the system was: %1")
                .arg(reader.errorString()));
        return;
    }
    // Keeps the picture in the form StoredLogo gives it, so the preview shows the same image that
    // Save hands to the configuration.
    FLogo = StoredLogo(logo);
    ShowLogo();
    Changed();
}

// Shows either the logo or the "<No Logo>" panel, never both. The picture is scaled to fit 200 by
// 100 with its proportions kept, so one of 400 by 400 appears as 100 by 100; FLogo itself keeps
// its size.
void TfeConfigure::ShowLogo()
{
    imgLogo->setPixmap(FLogo.isNull() ? QPixmap()
                                      : QPixmap::fromImage(FLogo.scaled(imgLogo->size(), Qt::KeepAspectRatio,
                                                                        Qt::SmoothTransformation)));
    imgLogo->setVisible(!FLogo.isNull());
    pnlLogo->setVisible(FLogo.isNull());
}
