#pragma once

#include "config/cbConfig.h"
#include "maintenance/cbNewDatabase.h"
#include "session/cbSession.h"
#include "LibClock.h"

#include <QTemporaryDir>

#include <memory>
#include <utility>

// A Tollanby database of its own in a temporary folder, open, with a stored Tessaly configuration and everything
// imports, syncs and order runs need. The prompt answers as the kind of run requires (benchmarks and fuzz targets
// differ).
template <class TPrompt>
struct TScratchDatabase
{
    template <class... TPromptArguments>
    explicit TScratchDatabase(TPromptArguments&&... promptArguments)
        : Prompt(std::forward<TPromptArguments>(promptArguments)...),
          Session(Prompt, Clock, {.DataFolder = Folder.path(), .PasswordCost = TPasswordCost::Minimal}),
          Install(Session.Install()), Cipher(Session.Cipher()), Settings(Session.Settings()), Dm(Session.Dm())
    {
        const QString database = Folder.filePath(QStringLiteral("Tollanby.db"));
        CreateTollanbyDatabase(database, QString(), TPasswordCost::Minimal);
        Settings.SetDatabaseFile(database);
        Dm.OpenDatabase();
        Config = Session.CreateConfig(TEdition::Tessaly);
        // Stored, as an installation's is: the barcode counter lives in the stored row.
        Config->sSchoolCode = QStringLiteral("S100");
        Config->sOrganization = QStringLiteral("Scratch College");
        Config->SaveConfig();
    }

    QTemporaryDir Folder;
    TPrompt Prompt;
    const TcbSystemClock Clock;
    TcbSession Session;
    // The session's parts, by the names the runs use.
    const TcbInstallSettings& Install;
    const TcbCipher& Cipher;
    TcbSettings& Settings;
    Tdm& Dm;
    std::unique_ptr<TcbConfig> Config;
};
