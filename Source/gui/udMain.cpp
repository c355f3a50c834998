#include "udMain.h"

#include "database/cbEngine.h"
#include "database/cbFolderPrivacy.h"
#include "database/cbSettings.h"
#include "database/dmMain.h"
#include "interfaces/cbPrompt.h"
#include "orders/cbCardPainter.h"
#include "orders/cbCardSample.h"
#include "orders/cbOrderSheet.h"
#include "orders/cbOrders.h"
#include "photos/cbPhotoFiles.h"
#include "session/cbSession.h"
#include "users/cbUsers.h"
#include "udCapture.h"
#include "udCardPreview.h"
#include "udLasso.h"
#include "udPeopleModel.h"
#include "udPhotoBatch.h"
#include "udUser.h"
#include "ueConfigure.h"
#include "ueDatabase.h"
#include "ueUserLogin.h"
#include "ueUserPassword.h"
#include "LibClock.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibPhoto.h"
#include "LibString.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfdMain::TfdMain(TcbSession& session, QWidget* parent)
    : QMainWindow(parent), FSession(session), FProductLogoFolders(ProgramFileFolders())
{
    setObjectName(QStringLiteral("fdMain"));
    OpenUrl = &QDesktopServices::openUrl;
}

void TfdMain::BuildAndConnect()
{
    BuildWindow();
    connect(actShowCard, &QAction::triggered, this, &TfdMain::actShowCardExecute);
    ConnectDetailControls();
    ConnectSearchControls();
    ConnectOrderControls();
    ConnectImportControls();
    connect(actLogout, &QAction::triggered, this, &TfdMain::actLogoutExecute);
    connect(actChangePass, &QAction::triggered, this, &TfdMain::actChangePassExecute);
    connect(actUsers, &QAction::triggered, this, &TfdMain::actUsersExecute);
    connect(actImportPhoto, &QAction::triggered, this, &TfdMain::actImportPhotoExecute);
    connect(actImportPhotos, &QAction::triggered, this, &TfdMain::actImportPhotosExecute);
    connect(actTakePhoto, &QAction::triggered, this, &TfdMain::actTakePhotoExecute);
    connect(actConfigure, &QAction::triggered, this, &TfdMain::actConfigureExecute);
    connect(actDatabase, &QAction::triggered, this, &TfdMain::actDatabaseExecute);
    connect(actAbout, &QAction::triggered, this, &TfdMain::actAboutExecute);
    connect(actUpdate, &QAction::triggered, this, &TfdMain::actUpdateExecute);
    connect(actHelp, &QAction::triggered, this, &TfdMain::actHelpExecute);
    connect(actExit, &QAction::triggered, this, &QWidget::close);
}

TfdMain::~TfdMain()
{
    for (const QString& sheet : std::as_const(FReviewSheets))
        QFile::remove(sheet);
    // The list goes before the widgets that show it.
    if (FPeopleModel)
        FPeopleModel->SetRecords(nullptr);
}

bool TfdMain::FormCreate(const QStringList& arguments)
{
    bLoadingData = false;
    bControlsDisabled = false;

    const TCommandLine commandLine = ReadCommandLine(arguments, FSession.Settings(), FSession.Install());
    FEdition = commandLine.Edition;
    FSession.Settings().LoadSettings();
    if (!FSession.Dm().ConnectDatabase())
        return false;

    // After the connection: the edition defaults derive the photo folder from the database folder.
    FcConfig = FSession.CreateConfig(FEdition);
    if (!LoadConfiguration(commandLine.SwitchGiven))
        return false;

    // The automatic login's password comparison takes one core for tens of milliseconds: it starts as soon as the
    // configuration names the login, and meanwhile the window is built and gets ready on this one, shown only once
    // the login has succeeded.
    std::optional<TPendingLogin> automatic = TfeUserLogin::StartAutomaticLogin(*FcConfig, FSession.Users());
    FRecords = std::make_unique<TcbPersonRecords>(FSession.Dm(), *FcConfig, FSession.Clock());
    setWindowTitle(QStringLiteral("Quorrel WA - Tollanby v%1 for %2").arg(GetAppVersion(), FcConfig->sBrand));
    ApplySkin(ThemeSkinName(FcConfig->sTheme));
    BuildAndConnect();
    FPeopleModel->SetRecords(FRecords.get());
    cbDOBYear->clear();
    cbDOBYear->addItems(DateOfBirthYears(FSession.Clock().Today()));
    cbDOBYear->setCurrentIndex(-1);
    if (automatic) {
        PrepareScreen();
        // The record's photo waits for the login: one that cannot be read is said in a message, under its name.
        FillWindow(false);
        // Painted once out of sight while the password is still being compared: the fonts, glyphs and layouts of
        // its first paint on the screen are then ready.
        if (automatic->Comparing())
            static_cast<void>(grab());
    }
    if (!LoginUser(automatic ? &*automatic : nullptr))
        return false;
    if (automatic && automatic->LoggedIn())
        AfterFirstPaint(
            [this, user = FSession.User()->UserID] { Attempt([&] { FSession.Users().StampLogin(user); }); });
    TcbFolderPrivacy privacy(FSession.Settings(), FSession.Prompt());
    if (!IsServerAddress(FSession.Settings().DatabaseFile()))
        privacy.Check(QStringLiteral("database folder"), FSession.Settings().DatabaseDir());
    privacy.Check(QStringLiteral("photo folder"), FcConfig->sPhotoDir);

    if (!automatic) {
        PrepareScreen();
    } else {
        // What the window got ready before the login and depends on who logged in.
        ApplyUserRights();
        UpdateFirstSteps();
        if (FcConfig->bPhotoEnabled)
            DisplayPhoto();
    }
    FLasso = std::make_unique<TfdLasso>(
        FSession.Prompt(), [this] { return FcConfig->sPhotoFormat; },
        [this](const QVariant& recordNo) { PhotoSaved(recordNo); });
    return true;
}

// A photo needs a photo folder, and is stored under the saved record's key: a new record, or one whose key was just
// changed, is saved first.
bool TfdMain::ReadyForPhoto()
{
    if (const std::optional<QString> missing = MissingPhotoFolder(*FcConfig)) {
        FSession.Prompt().ShowError(*missing);
        return false;
    }
    const QString& keyColumn = FcConfig->sPhotoNameField;
    if (!FRecords->InsertMode() &&
        ColumnValue(ReadControls(), keyColumn) == ColumnValue(FRecords->Current(), keyColumn))
        return true;
    if (!FSession.Prompt().Confirm(
            QStringLiteral("The record has to be saved before its photo can be stored.\rDo you want to "
                           "save it now?")))
        return false;
    return actDataSaveExecute() && !FRecords->PhotoFile().isEmpty();
}

void TfdMain::actImportPhotoExecute()
{
    if (!ReadyForPhoto())
        return;
    TFileDialogOptions options;
    options.Title = QStringLiteral("Import Photo");
    // Before the first photo is stored the photo folder may not exist yet.
    options.StartFolder =
        QFileInfo(FcConfig->sPhotoDir).isDir() ? FcConfig->sPhotoDir : FSession.Settings().DatabaseDir();
    options.Filters = PictureFileFilters();
    const QString path = FSession.Prompt().OpenFile(options);
    if (path.isEmpty())
        return;
    TPhotoSource picture;
    try {
        picture = TPhotoSource::FromFile(path);
    } catch (const ETollanbyError& error) {
        FSession.Prompt().ShowError(error.Message());
        return;
    }
    FLasso->CropImage(picture, FRecords->PhotoFile(), FRecords->CurrentRecordNo());
}

// Photo day: the photographer's batch, reviewed and stored; afterwards the list shows the photos and the queue.
void TfdMain::actImportPhotosExecute()
{
    if (!CheckSave())
        return;
    if (const std::optional<QString> missing = MissingPhotoFolder(*FcConfig)) {
        FSession.Prompt().ShowError(*missing);
        return;
    }
    std::vector<QVariant> people;
    for (int row = 0; row < FRecords->RowCount(); ++row)
        people.push_back(FRecords->RecordNoAt(row));
    TfdPhotoBatch dialog(
        {FSession.Dm(), *FcConfig, FSession.Clock(), FSession.Prompt(), people,
         [this](const QVariant& recordNo) { Attempt([&] { QueueAfterPhoto(FSession.Dm(), *FcConfig, recordNo); }); }},
        this);
    dialog.exec();
    if (dialog.StoredAny()) {
        RequeryKeepingRecord(0);
        DisplayPhoto();
        Attempt([this] { UpdateRecordCounts(); });
    }
}

void TfdMain::actConfigureExecute()
{
    OpenConfiguration(QString());
}

bool TfdMain::MayConfigure() const
{
    return FSession.User() && FSession.User()->UserTypeID == AdministratorType;
}

void TfdMain::OpenConfiguration(const QString& control)
{
    // The editor is an administrator's, however it is reached.
    if (!MayConfigure() || !CheckSave())
        return;
    TfeConfigure editor({*FcConfig, FSession.Prompt(), CaptureBackends}, this);
    if (!control.isEmpty())
        editor.ShowControl(control);
    editor.exec();
    // Whichever way it closed, the window follows the stored configuration, on the record and the search it had; a
    // record that is gone meanwhile gives way to the first one. The search panel stays as the user left it: the
    // stored state is this window's only at start-up, and another workstation may have stored its own meanwhile.
    SetupScreen();
    FillFieldLists();
    RequeryKeepingRecord(0);
}

void TfdMain::actDatabaseExecute()
{
    // A pending edit is settled first: the tools change the records and may change the connection.
    if (!CheckSave())
        return;
    const auto refresh = [this] {
        Attempt([this] { FRecords->Reopen(); });
        if (FcConfig->bPhotoEnabled)
            DisplayPhoto();
        DisplayDetails();
        Attempt([this] { UpdateRecordCounts(); });
    };
    TfeDatabase dialog(
        {FSession.Dm(), FSession.Settings(), FSession.Prompt(), FSession.Clock(), FcConfig->sPhotoDir, refresh}, this);
    dialog.exec();
    if (dialog.ExitRequested())
        close();
}

void TfdMain::actTakePhotoExecute()
{
    if (!ReadyForPhoto())
        return;
    const QImage picture = CapturePicture();
    // A device may deliver an empty picture: there is nothing to crop then.
    if (!picture.isNull())
        FLasso->CropImage(TPhotoSource::FromImage(picture), FRecords->PhotoFile(), FRecords->CurrentRecordNo());
}

QImage TfdMain::CapturePicture()
{
    QString device = FcConfig->sCamera;
    pnlDetails->setFocus();
    // The window waits for the device; it comes back in every case.
    setEnabled(false);
    const auto enable = qScopeGuard([this] { setEnabled(true); });
    TfdCaptureUi ui(this, FSession.Prompt());
    TcbTwain twain(ui, CaptureBackends());
    QImage picture;
    connect(&twain, &TcbTwain::OnReceiveImage, this, [&picture](const QImage& image) { picture = image; });
    try {
        if (twain.GetImage(device) && device != FcConfig->sCamera) {
            FcConfig->sCamera = device;
            FcConfig->SaveConfig();
        }
    } catch (const ETollanbyError& error) {
        FSession.Prompt().ShowError(error.Message());
    }
    return picture;
}

void TfdMain::PhotoSaved(const QVariant& recordNo)
{
    Attempt([this, &recordNo] { FRecords->CheckAutoOrderOf(recordNo, ReadControls()); });
    DisplayPhoto();
    SetupOrder();
    Attempt([this] { UpdateRecordCounts(); });
}

// A start with an edition switch replaces the stored configuration with the edition's defaults.
bool TfdMain::LoadConfiguration(bool switchGiven)
{
    if (!switchGiven)
        return FcConfig->LoadConfig();
    return FcConfig->CheckRequiredFields(false) && FcConfig->SaveConfig() && FcConfig->LoadConfig();
}

void TfdMain::ApplySkin(const QString& skinName)
{
    FSkinName = skinName;
    const bool golden = skinName == QLatin1String("Golden (internal)");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = QApplication::style()->standardPalette();
    const QColor window = golden ? QColor(0xF1, 0xE3, 0xBA) : QColor(0xDD, 0xE5, 0xEE);
    const QColor button = golden ? QColor(0xF7, 0xEC, 0xCF) : QColor(0xE9, 0xEF, 0xF5);
    const QColor highlight = golden ? QColor(0xA8, 0x74, 0x0A) : QColor(0x2F, 0x5F, 0x96);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::Base, Qt::white);
    // A box that cannot be typed into must not look as if it could.
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::AlternateBase, window.lighter(108));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QApplication::setPalette(palette);
}

void TfdMain::SetupScreen()
{
    const TcbConfig& config = *FcConfig;
    // A custom field that the card prints, or that names the photo, is on the form even when it is switched off:
    // without it a record typed by hand could never be sent or photographed.
    const auto customShown = [&config](const char* column, bool enabled) {
        const QString name = QLatin1String(column);
        return enabled || SameName(config.sPrintedIDField, name) ||
               (config.bPhotoEnabled && SameName(config.sPhotoNameField, name));
    };
    const QList<std::pair<QWidget*, bool>> panels = {
        {pnlDetailsStuNo, true},
        {pnlDetailsName, true},
        {pnlDetailsAddress, config.bAddressEnabled},
        {pnlDetailsDOB, config.bDOBEnabled},
        {pnlDetailsCustom1, customShown("Field9", config.bCustom1Enabled)},
        {pnlDetailsCustom2, customShown("Field10", config.bCustom2Enabled)},
        {pnlDetailsCustom3, customShown("Field11", config.bCustom3Enabled)},
        {pnlDetailsMemo, config.bMemoEnabled},
        {pnlDetailsConcession, config.bConcessionEnabled},
        {pnlDetailsParent, config.bParentPermissionRequired},
        {pnlDetailsPhoto, config.bPhotoPermissionRequired},
        {pnlDetailsExpiry, config.bExpiryEnabled},
        {pnlDetailsOrdered, true},
    };
    for (int i = 0; i < panels.size(); ++i) {
        DetailPanelsLayout->insertWidget(i, panels[i].first);
        panels[i].first->setVisible(panels[i].second);
    }

    const TEdition edition = EditionOfBrand(config.sBrand);
    const bool quintrel = edition == TEdition::Quintrel;
    const bool farrowbyDet = edition == TEdition::FarrowbyDET;
    actImportSync->setEnabled(true);
    if (quintrel)
        SetCaption(actImportSync, QStringLiteral("SIS S&ync"));
    else if (farrowbyDet)
        SetCaption(actImportSync, QStringLiteral("S&ync"));
    actImportSync->setVisible(quintrel || farrowbyDet);
    btnImportDataItem->setVisible(!farrowbyDet);

    btnTakePhotoItem->setVisible(config.bPhotoEnabled);
    tbSpacer1->setVisible(config.bPhotoEnabled);
    actTakePhoto->setVisible(config.bPhotoEnabled);
    actImportPhoto->setVisible(config.bPhotoEnabled);
    actImportPhotos->setVisible(config.bPhotoEnabled);
    actDataDelete->setVisible(config.bDeleteRecordEnabled);

    lblStuNo->setText(config.sIDCaption);
    lblCustom1->setText(config.sCustom1Caption);
    lblCustom2->setText(config.sCustom2Caption);
    lblCustom3->setText(config.sCustom3Caption);
    lblMemo->setText(config.sMemoCaption);
    lblExpiry->setText(config.sExpiryCaption);
    // The card's lines, switches and logo follow the configuration too, shown or not.
    UpdateCardSample(true);
}

void TfdMain::PrepareScreen()
{
    SetupScreen();
    SetupFields();
    RestoreShowCard();
    // What showing would work out first: the style's look and the layout's sizes, and the fonts the text is drawn in.
    ensurePolished();
    if (layout())
        layout()->activate();
    QSet<QString> loaded;
    for (const QWidget* widget : findChildren<QWidget*>()) {
        if (!loaded.contains(widget->font().key())) {
            loaded.insert(widget->font().key());
            QFontMetrics(widget->font()).horizontalAdvance(QStringLiteral("Ag"));
        }
    }
}

bool TfdMain::LoginUser(TPendingLogin* automatic)
{
    const std::optional<TLoggedInUser> user =
        TfeUserLogin::LoginUser(this, isVisible(), *FcConfig, FSession.Users(), FSession.Prompt(), automatic);
    if (!user)
        return false;
    FSession.SetUser(*user);
    return true;
}

void TfdMain::actLogoutExecute()
{
    if (!CheckSave() || !LoginUser())
        return;
    SetupScreen();
    DisplayDetails();
}

void TfdMain::actChangePassExecute()
{
    if (const std::optional<QString> stored =
            TfeUserPassword::ChangePassword(this, FSession.User()->UserID, FSession.Users(), FSession.Prompt()))
        FSession.SetUserPassword(*stored);
}

void TfdMain::actUsersExecute()
{
    TfdUser::ShowData(this, FSession.Users(), FSession.Prompt());
}

void TfdMain::ApplyUserRights()
{
    const bool administrator = MayConfigure();
    for (QAction* action : {actUsers, actConfigure, actDatabase}) {
        action->setVisible(administrator);
        action->setEnabled(administrator);
    }
    // Everybody may change their own password.
    actChangePass->setVisible(true);
    actChangePass->setEnabled(true);
    btnSetupSplit1->setVisible(actConfigure->isVisible() || actDatabase->isVisible());
    btnSetupSplit2->setVisible(actUsers->isVisible() || actChangePass->isVisible());
}

void TfdMain::UpdateCardSample(bool hidden)
{
    if (!hidden && !actShowCard->isChecked())
        return;
    pnlCardData->SetFace(CardFace(
        *FcConfig, {edGivenNames->text(), edSurname->text(),
                    CardDateOfBirth(cbDOBDay->currentText(), cbDOBMonth->currentText(), cbDOBYear->currentText()),
                    edStuNo->text(), edCustom1->text(), GetBarcodeValue()}));
}

void TfdMain::SetOrderStatus(const QString& text)
{
    pnlOrder->setText(text);
    pnlOrder->setToolTip(text);
    pnlOrder->setAutoFillBackground(!text.isEmpty());
    QPalette palette = pnlOrder->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, text.isEmpty() ? palette.color(QPalette::Text) : QColor(Qt::red));
    pnlOrder->setPalette(palette);
    QFont font = pnlOrder->font();
    font.setBold(!text.isEmpty());
    pnlOrder->setFont(font);
}

void TfdMain::SetShowCard(bool on)
{
    actShowCard->setChecked(on);
    setUpdatesEnabled(false);
    pnlCardSample->setVisible(on);
    setUpdatesEnabled(true);
    UpdateCardSample();
}

void TfdMain::RestoreShowCard()
{
    SetShowCard(FcConfig->bShowCard);
}

void TfdMain::actShowCardExecute()
{
    // The action has already toggled itself.
    SetShowCard(actShowCard->isChecked());
}

void TfdMain::sTabControl1Change(int index)
{
    setUpdatesEnabled(false);
    tbMaintain->setVisible(index == 0);
    tbSetup->setVisible(index == 1);
    setUpdatesEnabled(true);
}

void TfdMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FShown && FcConfig) {
        FShown = true;
        FormShow();
    }
}

void TfdMain::AfterFirstPaint(std::function<void()> work)
{
    FAfterFirstPaint.push_back(std::move(work));
}

void TfdMain::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (FAfterFirstPaint.empty())
        return;
    // Once this paint and the children's that follow it are on the screen, and what they asked for next has run.
    QTimer::singleShot(0, this, [this] {
        QTimer::singleShot(0, this, [this] {
            for (const std::function<void()>& work : std::exchange(FAfterFirstPaint, {}))
                work();
        });
    });
}

void TfdMain::FormShow()
{
    if (!FFilled)
        FillWindow(true);
}

void TfdMain::FillWindow(bool photo)
{
    if (photo && FcConfig->bPhotoEnabled)
        DisplayPhoto();
    DisplayDetails();
    LoadProductLogo();
    // Where the screen has room, the list gets it: names read better wider than the smallest window allows.
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        resize(std::clamp(available.width() - 80, minimumWidth(), PreferredWidth), height());
        move(available.center() - rect().center());
    }
    FFilled = true;
}

void TfdMain::SetProductLogoFolder(const QString& folder)
{
    FProductLogoFolders = {folder};
    // The start-up may have shown one already.
    if (FFilled)
        LoadProductLogo();
}

void TfdMain::LoadProductLogo()
{
    const QString path = FindProductLogo(FProductLogoFolders);
    imgProductLogo->setPixmap(path.isEmpty() ? QPixmap() : QPixmap(path));
    imgProductLogo->setProperty("productLogoFile", path);
}

void TfdMain::closeEvent(QCloseEvent* event)
{
    // Unsaved edits the user wants kept and that could not be saved keep the window open.
    if (FcConfig && !CheckSave()) {
        event->ignore();
        return;
    }
    // Storing the panel states must never keep the program from ending.
    if (FcConfig) {
        FcConfig->bShowCard = actShowCard->isChecked();
        FcConfig->bShowFilter = actShowFilter->isChecked();
        FcConfig->SaveConfig();
    }
    event->accept();
}

void TfdMain::BringToFront()
{
    // Until start-up has finished (the login above all), only the dialog that is open comes forward: nothing of the
    // records may show before somebody has logged in.
    if (!FShown) {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->raise();
            dialog->activateWindow();
        }
        return;
    }
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}
