#pragma once

#include "cbConfig.h"
#include "cbInstallSettings.h"
#include "cbSchema.h"
#include "cbSettings.h"
#include "cbStartup.h"
#include "dmMain.h"
#include "LibClock.h"
#include "LibEncrypt.h"

#include <QTemporaryDir>

#include <memory>
#include <utility>

// A Tollanby database of its own in a temporary folder, open, with a Tessaly configuration and everything imports,
// syncs and order runs need. The prompt answers as the kind of run requires (benchmarks and fuzz targets differ).
template <class TPrompt>
struct TScratchDatabase
{
    template <class... TPromptArguments>
    explicit TScratchDatabase(TPromptArguments&&... promptArguments)
        : Prompt(std::forward<TPromptArguments>(promptArguments)...),
          Cipher(Install.StringPassPhrase, Install.FilePassPhrase), Settings(Folder.path(), Prompt, nullptr),
          Dm(Settings, Prompt, Clock)
    {
        const QString database = Folder.filePath(QStringLiteral("Tollanby.db"));
        CreateTollanbyDatabase(database, QString(), TPasswordCost::Minimal);
        Settings.SetDatabaseFile(database);
        Dm.OpenDatabase();
        Config = CreateConfig(TEdition::Tessaly, {Dm, Prompt, Settings, Install, Cipher});
    }

    QTemporaryDir Folder;
    TPrompt Prompt;
    TcbSystemClock Clock;
    const TcbInstallSettings Install;
    const TcbCipher Cipher;
    TcbSettings Settings;
    Tdm Dm;
    std::unique_ptr<TcbConfig> Config;
};
