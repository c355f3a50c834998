#include "udMain.h"

#include "cbConfig.h"
#include "cbInstallSettings.h"
#include "cbSettings.h"
#include "cbStartup.h"
#include "udImportWizard.h"
#include "udSISQuery.h"

#include <QAction>

void TfdMain::ConnectImportControls()
{
    const auto context = [this] {
        return TImportWizardContext{Fdm, *FcConfig, FPrompt, FSettings.DatabaseDir(), FSettings.GetDataFolder()};
    };
    connect(actImportWizard, &QAction::triggered, this,
            [this, context] { RunImport([&] { TfdImportWizard::ShowWizard(context(), this); }); });
    connect(actImportWizardQuick, &QAction::triggered, this,
            [this, context] { RunImport([&] { TfdImportWizard::ShowWizardQuick(context(), this); }); });
    connect(actImportWizardMaze, &QAction::triggered, this,
            [this, context] { RunImport([&] { TfdImportWizard::ShowWizardMaze(context(), this); }); });
    connect(actImportSync, &QAction::triggered, this, [this, context] {
        if (EditionOfBrand(FcConfig->sBrand) == TEdition::FarrowbyDET)
            RunImport([&] { TfdImportWizard::RunWizardFarrowby(context(), FInstall.NetworkRoot); });
        else
            RunImport([&] { TfdSISQuery::ShowData({Fdm, *FcConfig, FPrompt, FSettings.DatabaseDir()}, this); });
    });
}

void TfdMain::RunImport(const std::function<void()>& import)
{
    if (!CheckSave())
        return;
    import();
    // What the import changed shows at once.
    Attempt([this] { FRecords->Reopen(); });
    DisplayRecord();
}
