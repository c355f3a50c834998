#include "ConfigFixture.h"

#include "cbMaintenance.h"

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
        EXPECT_EQ(RepairedDateOfBirth(QLatin1String(text), 2026), repaired) << text;
    }
}

using MaintenanceTest = ConfigFixture;

TEST_F(MaintenanceTest, ARepairRemovesRecordsWithoutAnIdRewritesDatesAndKeepsOtherConnectionsWrites)
{
    for (const char* row : {"('1', '5/6/04')", "(NULL, '1/1/2001')", "('  ', '')", "('3', 'unknown')"})
        Execute(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ") + QLatin1String(row));
    {
        // Another copy of the program writing to the same file.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(settings.DatabaseFile());
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ('4', '2005-02-01')")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    EXPECT_EQ(RecordsWithoutId(dm), 2);

    const TRepairResult result = CompactAndRepair(dm, 2026);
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
    EXPECT_TRUE(RepairReport(failed).startsWith(QStringLiteral("The database could not be compacted (database is locked).")));
}
