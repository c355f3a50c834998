#pragma once

#include "FakeClock.h"
#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "cbConfig.h"
#include "cbInstallSettings.h"
#include "cbSettings.h"
#include "cbStartup.h"
#include "dmMain.h"
#include "LibEncrypt.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

// An open test database with everything a configuration object needs.
class ConfigFixture : public ::testing::Test
{
protected:
    ConfigFixture()
        : cipher(install.StringPassPhrase, install.FilePassPhrase), settings(folder.Path(), prompt, nullptr),
          dm(settings, prompt, clock)
    {
        install.NetworkRoot = folder.FilePath(QStringLiteral("net/"));
        settings.SetDatabaseFile(folder.CreateDatabase());
        EXPECT_TRUE(dm.OpenDatabase());
    }

    std::unique_ptr<TcbConfig> MakeConfig(TEdition edition = TEdition::Quintrel)
    {
        return CreateConfig(edition, TcbConfigContext{dm, prompt, settings, install, cipher});
    }

    // One value of the stored configuration row.
    QVariant Stored(const QString& column)
    {
        QSqlQuery query(dm.dbcMain());
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT %1 FROM tblSettings").arg(column)));
        return query.next() ? query.value(0) : QVariant();
    }

    void Execute(const QString& statement) { dm.ExecuteSQL(statement); }

    // The IDs of the queued people, in order.
    QStringList QueuedIds()
    {
        auto query = dm.CreateQuery(QStringLiteral("SELECT Field1 FROM Details WHERE Queued <> 0 ORDER BY Field1"), true);
        QStringList ids;
        for (int row = 0; row < query->RecordCount(); ++row)
            ids << query->ValueAt(row, QStringLiteral("Field1")).toString();
        return ids;
    }

    // A configuration row as a finished installation has it, so that loading asks nothing.
    void StoreSiteDetails(TEdition edition = TEdition::Quintrel)
    {
        auto config = MakeConfig(edition);
        config->sSchoolCode = QStringLiteral("S100");
        config->sOrganization = QStringLiteral("Hillside College");
        ASSERT_TRUE(config->SaveConfig());
    }

    TTestFolder folder;
    TScriptedPrompt prompt;
    TFakeClock clock;
    TcbInstallSettings install;
    TcbCipher cipher;
    TcbSettings settings;
    Tdm dm;
};
