/*
 * Builds the main window and carries the program's start through to a window ready to show. The
 * constructor only lays out the widgets; FormCreate does the work that can fail, and ends early
 * with false when the database or the configuration is not available. It goes from the command
 * line and settings to the connection, then the queries and the configuration, whose brand and
 * theme decide the title and colours at the end.
 */
#include "udMain.h"

#include "cbSettings.h"
#include "dmMain.h"
#include "Lib/LibClock.h"
#include "Lib/LibEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>

// The settings, database, prompt, cipher and clock are kept as references, so they must outlive
// the window.
TfdMain::TfdMain(TcbSettings& settings, Tdm& dm, TcbPrompt& prompt, const TcbInstallSettings& install,
                 const TcbCipher& cipher, const TcbClock& clock, QWidget* parent)
    : QMainWindow(parent), FSettings(settings), Fdm(dm), FPrompt(prompt), FInstall(install), FCipher(cipher),
      FClock(clock)
{
    setObjectName(QStringLiteral("fdMain"));
    BuildWindow();
}

TfdMain::~TfdMain() = default;

void TfdMain::BuildWindow()
{
    // Parents own the widgets made here, and Qt deletes them with the window; the members are
    // plain pointers to them.
    auto* central = new QWidget(this);
    auto* layout = new QFormLayout(central);
    cbDOBYear = new QComboBox(central);
    cbDOBYear->setObjectName(QStringLiteral("cbDOBYear"));
    layout->addRow(QStringLiteral("Year of birth"), cbDOBYear);
    setCentralWidget(central);

    lblDatabase = new QLabel(this);
    lblDatabase->setObjectName(QStringLiteral("lblDatabase"));
    statusBar()->addWidget(lblDatabase);
    resize(900, 640);
}

bool TfdMain::FormCreate(const QStringList& arguments)
{
    bLoadingData = false;
    bControlsDisabled = false;

    const TCommandLine commandLine = ReadCommandLine(arguments, FSettings, FInstall);
    FEdition = commandLine.Edition;
    FSettings.LoadSettings();
    if (!Fdm.ConnectDatabase())
        return false;

    FqryDetails = Fdm.CreateQuery(QStringLiteral("select * from details order by field1"), true);
    qryPeopleTotal = Fdm.CreateQuery(QStringLiteral("SELECT count(*) FROM details"), false);
    qryPeopleQueued = Fdm.CreateQuery(QStringLiteral("SELECT count(*) FROM details WHERE queued = TRUE"), false);

    // After the connection: the edition defaults derive the photo folder from the database folder.
    FcConfig = CreateConfig(FEdition, TcbConfigContext{Fdm, FPrompt, FSettings, FInstall, FCipher});

    // Cleared first because addItems appends, and a second call would list the years twice.
    cbDOBYear->clear();
    cbDOBYear->addItems(DateOfBirthYears(FClock.Today()));

    // Must come before the title and the skin, which read the brand and theme from the loaded
    // configuration.
    if (!LoadConfiguration(commandLine.SwitchGiven))
        return false;

    setWindowTitle(QStringLiteral("Quorrel WA - Tollanby v%1 for %2").arg(GetAppVersion(), FcConfig->sBrand));
    ApplySkin(ThemeSkinName(FcConfig->sTheme));
    lblDatabase->setText(QDir::toNativeSeparators(FSettings.DatabaseFile()));
    return true;
}

// A start with an edition switch replaces the stored configuration with the edition's defaults.
bool TfdMain::LoadConfiguration(bool switchGiven)
{
    if (!switchGiven)
        return FcConfig->LoadConfig();
    // The order matters: a failed check stops before SaveConfig, so the stored configuration is
    // not replaced by an incomplete one.
    return FcConfig->CheckRequiredFields(false) && FcConfig->SaveConfig() && FcConfig->LoadConfig();
}

// Any name but the golden one gets the blue colours.
void TfdMain::ApplySkin(const QString& skinName)
{
    FSkinName = skinName;
    const bool golden = skinName == QLatin1String("Golden (internal)");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Asked of the style just set, so roles not changed below keep Fusion's own colours.
    QPalette palette = QApplication::style()->standardPalette();
    const QColor window = golden ? QColor(0xF3, 0xE7, 0xC4) : QColor(0xE4, 0xEC, 0xF7);
    const QColor highlight = golden ? QColor(0xB8, 0x86, 0x0B) : QColor(0x2F, 0x6E, 0xBA);
    palette.setColor(QPalette::Window, window);
    // Four per cent brighter than the window: the golden 243 in red becomes about 253.
    palette.setColor(QPalette::Button, window.lighter(104));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(palette);
}

void TfdMain::BringToFront()
{
    // show() alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}
