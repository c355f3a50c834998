/*
 * Connects the import actions to the wizard and the query, and runs whichever is chosen. Every
 * handler goes through RunImport, which asks CheckSave first, runs the import, reopens the records
 * and displays the record again. The sync action picks its importer by the brand's edition at the
 * click, not when it is connected.
 */
#include "udMain.h"

#include "config/cbConfig.h"
#include "config/cbInstallSettings.h"
#include "config/cbStartup.h"
#include "database/cbSettings.h"
#include "session/cbSession.h"
#include "udImportWizard.h"
#include "udSISQuery.h"

#include <QAction>

void TfdMain::ConnectImportControls()
{
    // Called at each click, so an import gets the database, folders and configuration of that
    // moment. The handlers keep a copy of the lambda, because this local is gone once the method
    // returns.
    const auto context = [this] {
        return TImportWizardContext{FSession.Dm(),
                                    *FcConfig,
                                    FSession.Prompt(),
                                    FSession.Clock(),
                                    FSession.Settings().DatabaseDir(),
                                    FSession.Settings().GetDataFolder()};
    };
    connect(actImportWizard, &QAction::triggered, this,
            [this, context] { RunImport([&] { TfdImportWizard::ShowWizard(context(), this); }); });
    connect(actImportWizardQuick, &QAction::triggered, this,
            [this, context] { RunImport([&] { TfdImportWizard::ShowWizardQuick(context(), this); }); });
    connect(actImportWizardMaze, &QAction::triggered, this,
            [this, context] { RunImport([&] { TfdImportWizard::ShowWizardMaze(context(), this); }); });
    connect(actImportSync, &QAction::triggered, this, [this, context] {
        if (EditionOfBrand(FcConfig->sBrand) == TEdition::FarrowbyDET)
            RunImport([&] { TfdImportWizard::RunWizardFarrowby(context(), FSession.Install().NetworkRoot); });
        else
            RunImport([&] {
                TfdSISQuery::ShowData(
                    {FSession.Dm(), *FcConfig, FSession.Prompt(), FSession.Clock(), FSession.Settings().DatabaseDir()},
                    this);
            });
    });
}

void TfdMain::RunImport(const std::function<void()>& import)
{
    // On false neither the import nor the reload runs.
    if (!CheckSave())
        return;
    import();
    // What the import changed shows at once.
    Attempt([this] { FRecords->Reopen(); });
    DisplayRecord();
}
