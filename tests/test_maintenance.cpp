#include "ConfigFixture.h"

#include "maintenance/cbMaintenance.h"

#include <QDir>
#include <QFileInfo>

TEST(Maintenance, DatesOfBirthAreRewrittenDayFirstWithFourDigitYears)
{
    for (const auto& [text, repaired] : std::vector<std::pair<const char*, std::optional<QString>>>{
             {"5/6/04", "05/06/2004"},
             {"05-06-2004", "05/06/2004"},
             {"5 6 2004", "05/06/2004"},
             {"5\\6\\2004", "05/06/2004"},
             {"12/03/98", "12/03/1998"},
             {"12/03/26", "12/03/2026"},
             {"2005/02/01", "01/02/2005"},
             {"2005-02-01", "01/02/2005"},
             {"05/06/2004", std::nullopt},
             {"2004", std::nullopt},
             {"", std::nullopt},
             {"a/b/c", std::nullopt},
             {"0/6/2004", std::nullopt},
         }) {
        EXPECT_EQ(RepairedDateOfBirth(QLatin1String(text), TFakeClock()), repaired) << text;
    }
}

using MaintenanceTest = ConfigFixture;

TEST_F(MaintenanceTest, ARepairRemovesRecordsWithoutAnIdRewritesDatesAndKeepsOtherConnectionsWrites)
{
    for (const char* row : {"('1', '5/6/04')", "(NULL, '1/1/2001')", "('  ', '')", "('3', 'unknown')"})
        Execute(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ") + QLatin1String(row));
    {
        // Another copy of the program writing to the same database.
        Tdm other(settings, prompt, clock);
        ASSERT_TRUE(other.OpenDatabase());
        other.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ('4', '2005-02-01')"));
    }
    EXPECT_EQ(RecordsWithoutId(dm), 2);

    const TRepairResult result = CompactAndRepair(dm, clock);
    EXPECT_TRUE(result.CompactionFailure.isEmpty()) << result.CompactionFailure.toStdString();
    EXPECT_EQ(result.Integrity, QStringLiteral("ok"));
    EXPECT_EQ(std::tuple(result.Removed, result.DatesRewritten), std::tuple(2, 2));
    auto rows = dm.CreateQuery(QStringLiteral("SELECT Field1, Field4 FROM Details ORDER BY Field1"), true);
    ASSERT_EQ(rows->RecordCount(), 3);
    EXPECT_EQ(rows->ValueAt(0, QStringLiteral("Field4")).toString(), QStringLiteral("05/06/2004"));
    EXPECT_EQ(rows->ValueAt(1, QStringLiteral("Field4")).toString(), QStringLiteral("unknown"));
    EXPECT_EQ(rows->ValueAt(2, QStringLiteral("Field4")).toString(), QStringLiteral("01/02/2005"));
    EXPECT_TRUE(RepairReport(result).startsWith(QStringLiteral("Done! The database has been compacted and repaired.")));

    // A compaction that cannot run is said to have failed, and the repair still runs.
    TRepairResult failed{QStringLiteral("database is locked"), QStringLiteral("ok"), 0, 0};
    EXPECT_TRUE(
        RepairReport(failed).startsWith(QStringLiteral("The database could not be compacted (database is locked).")));
}

TEST_F(MaintenanceTest, AMovedDatabaseIsWorkedOnAtOnceAndNothingIsOverwrittenUnasked)
{
    Execute(QStringLiteral("INSERT INTO Details (Field1) VALUES ('1')"));
    const QString original = settings.DatabaseFile();
    const QString server = folder.FilePath(QStringLiteral("server"));
    QDir().mkpath(server);
    const QByteArray occupied("someone else's file");
    folder.WriteFile(QStringLiteral("server/") + QFileInfo(original).fileName(), occupied);

    EXPECT_THROW(MoveDatabase(dm, settings, folder.Path(), true), ETollanbyError);
    EXPECT_THROW(MoveDatabase(dm, settings, server, false), ETollanbyError);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("server/") + QFileInfo(original).fileName()), occupied);
    EXPECT_EQ(settings.DatabaseFile(), original);

    const QString moved = MoveDatabase(dm, settings, server, true);
    EXPECT_EQ(settings.DatabaseFile(), moved);
    Execute(QStringLiteral("INSERT INTO Details (Field1) VALUES ('2')"));
    const auto people = [](const QString& file) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery query(db);
        query.exec(QStringLiteral("SELECT count(*) FROM Details"));
        const int count = query.next() ? query.value(0).toInt() : -1;
        db.close();
        return count;
    };
    const int inCopy = people(moved);
    const int inOriginal = people(original);
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    EXPECT_EQ(std::tuple(inCopy, inOriginal), std::tuple(2, 1));
}

TEST_F(MaintenanceTest, ACompactionThatCannotRunIsReportedAndTheRepairStillRuns)
{
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ('1', '5/6/04')"));
    Execute(QStringLiteral("INSERT INTO Details (Field1) VALUES ('')"));
    // A read still under way on the connection: the engine refuses to compact then.
    QSqlQuery reading(dm.dbcMain());
    ASSERT_TRUE(reading.exec(QStringLiteral("SELECT RecordNo FROM Details")));
    ASSERT_TRUE(reading.next());
    const TRepairResult result = CompactAndRepair(dm, clock);
    reading.finish();
    EXPECT_FALSE(result.CompactionFailure.isEmpty());
    EXPECT_EQ(std::tuple(result.Removed, result.DatesRewritten), std::tuple(1, 1));
    EXPECT_TRUE(RepairReport(result).startsWith(QStringLiteral("The database could not be compacted (")));
}
