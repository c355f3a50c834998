#include "udMain.h"

#include "cbSettings.h"
#include "dmMain.h"
#include "Lib/LibClock.h"
#include "Lib/LibEnvironment.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QStatusBar>

TfdMain::TfdMain(TcbSettings& settings, Tdm& dm, TcbPrompt& prompt, const TcbInstallSettings& install,
                 const TcbClock& clock, QWidget* parent)
    : QMainWindow(parent), FSettings(settings), Fdm(dm), FPrompt(prompt), FInstall(install), FClock(clock)
{
    setObjectName(QStringLiteral("fdMain"));
    BuildWindow();
}

TfdMain::~TfdMain() = default;

void TfdMain::BuildWindow()
{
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

    cbDOBYear->clear();
    cbDOBYear->addItems(DateOfBirthYears(FClock.Today()));

    setWindowTitle(QStringLiteral("Quorrel WA - Tollanby v%1 for %2").arg(GetAppVersion(), EditionBrand(FEdition)));
    lblDatabase->setText(QDir::toNativeSeparators(FSettings.DatabaseFile()));
    return true;
}

void TfdMain::BringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}
