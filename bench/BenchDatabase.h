#pragma once

#include "NoPrompt.h"
#include "cbConfig.h"
#include "cbInstallSettings.h"
#include "cbOrderTransport.h"
#include "cbSchema.h"
#include "cbSettings.h"
#include "cbStartup.h"
#include "dmMain.h"
#include "LibClock.h"
#include "LibEncrypt.h"

#include <QTemporaryDir>

#include <memory>

// A database of its own in a temporary folder, with everything the runs need.
struct TBenchDatabase
{
    // Summaries: work that ends with an information box may show it.
    explicit TBenchDatabase(bool summaries = false)
        : Prompt(summaries), Cipher(Install.StringPassPhrase, Install.FilePassPhrase), Settings(Folder.path(), Prompt, nullptr),
          Dm(Settings, Prompt, Clock)
    {
        const QString database = Folder.filePath(QStringLiteral("Tollanby.db"));
        CreateTollanbyDatabase(database, QString(), TPasswordCost::Minimal);
        Settings.SetDatabaseFile(database);
        Dm.OpenDatabase();
        Config = CreateConfig(TEdition::Tessaly, {Dm, Prompt, Settings, Install, Cipher});
        Config->sPrintedIDField = QStringLiteral("Field1");
        Config->iTransport = static_cast<int>(TTransport::File);
    }

    QTemporaryDir Folder;
    TNoPrompt Prompt;
    TcbSystemClock Clock;
    const TcbInstallSettings Install;
    const TcbCipher Cipher;
    TcbSettings Settings;
    Tdm Dm;
    std::unique_ptr<TcbConfig> Config;
};
