#pragma once

#include "FakeClock.h"
#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "config/cbConfig.h"
#include "database/cbEngine.h"
#include "session/cbSession.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

// An open test database with everything a configuration object needs.
class ConfigFixture : public ::testing::Test
{
protected:
    ConfigFixture()
        : session(prompt, clock, {.DataFolder = folder.Path(), .PasswordCost = TPasswordCost::Minimal}),
          install(session.Install()), cipher(session.Cipher()), settings(session.Settings()), dm(session.Dm())
    {
        install.NetworkRoot = folder.FilePath(QStringLiteral("net/"));
        settings.SetDatabaseFile(folder.CreateDatabase());
        // A file database is the data folder's default; a server's address is found in Settings.ini, as users set it.
        if (!TestServerFolder().isEmpty()) {
            EXPECT_TRUE(settings.SaveSettings());
        }
        EXPECT_TRUE(dm.OpenDatabase());
    }

    // With a server database the school chooses a shared photo folder; here it is the test's folder, as with a file.
    std::unique_ptr<TcbConfig> MakeConfig(TEdition edition = TEdition::Quintrel)
    {
        auto config = session.CreateConfig(edition);
        if (config->sPhotoDir.isEmpty())
            config->sPhotoDir = folder.FilePath(QStringLiteral("Photos/"));
        return config;
    }

    // One value of the stored configuration row.
    QVariant Stored(const QString& column)
    {
        QSqlQuery query(dm.dbcMain());
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT %1 FROM tblSettings").arg(column)));
        return query.next() ? query.value(0) : QVariant();
    }

    void Execute(const QString& statement) { dm.ExecuteSQL(statement); }

    // From now on every write on the connection is refused, as by a read-only database; or accepted again.
    void RefuseWrites(bool refuse)
    {
        if (EngineOf(dm.dbcMain()) == TEngine::PostgreSQL)
            Execute(QStringLiteral("SET default_transaction_read_only = %1").arg(refuse ? "on" : "off"));
        else
            Execute(QStringLiteral("PRAGMA query_only = %1").arg(refuse ? "ON" : "OFF"));
    }

    // The database refuses a change of Details (event "INSERT" or "UPDATE") when the condition holds for the new row
    // ("NEW.Field2 = ..."), with the message, as a database may refuse any row.
    void RefuseRows(const QString& event, const QString& condition, const QString& message)
    {
        if (EngineOf(dm.dbcMain()) == TEngine::PostgreSQL) {
            Execute(
                QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF %1 THEN RAISE "
                               "EXCEPTION '%2'; END IF; RETURN NEW; END $$")
                    .arg(condition, message));
            Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON Details FOR EACH ROW EXECUTE FUNCTION refuse()")
                        .arg(event));
        } else {
            Execute(QStringLiteral(
                        "CREATE TRIGGER refuse BEFORE %1 ON Details WHEN %2 BEGIN SELECT RAISE(ABORT, '%3'); END")
                        .arg(event, condition, message));
        }
    }

    // The IDs of the queued people, in order.
    QStringList QueuedIds()
    {
        auto query =
            dm.CreateQuery(QStringLiteral("SELECT Field1 FROM Details WHERE Queued <> 0 ORDER BY Field1"), true);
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
    TcbSession session;
    // The session's parts, by the names the tests use.
    TcbInstallSettings& install;
    const TcbCipher& cipher;
    TcbSettings& settings;
    Tdm& dm;
};
