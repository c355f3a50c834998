/*
 * Drives repair, compaction and relocation of a database through the functions that do the work,
 * without any window. The first test checks the rewriting of a date of birth on its own; the
 * others store rows in Details, call CompactAndRepair or MoveDatabase, then compare the returned
 * counts and the report's wording with what a fresh query reads back. Several tests bring in a
 * second connection or another program at a chosen moment, so the order of their steps is part of
 * what they test. In the repair's counts, a record without an ID is one to remove, whatever its
 * date holds.
 */
#include "ConfigFixture.h"
#include "OtherPrograms.h"

#include "database/cbTransaction.h"
#include "interfaces/cbProgress.h"
#include "maintenance/cbMaintenance.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <utility>

TEST(Maintenance, DatesOfBirthAreRewrittenDayFirstWithFourDigitYears)
{
    // An empty optional means there is nothing to rewrite: the text is already in the wanted form,
    // or it cannot be read as a date. Day comes before month unless the year leads, so "5/6/04" is
    // 5 June 2004 and "2005/02/01" is 1 February 2005. Two-digit years fall in either century: 98
    // gives 1998, 26 gives 2026.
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

namespace {

// Records what the repair reports; the work's own steps can be made to coincide with a report.
class TRecordedProgress final : public TcbProgress
{
public:
    void Start(const QString& status, int total) override
    {
        Statuses << status;
        // A step announced with a total of 0 leaves the callback waiting. Exchanging it for an
        // empty function before the call makes it run once only, even if Start is reached again
        // later or from within the callback.
        if (total > 0 && OnRepairStart)
            std::exchange(OnRepairStart, {})();
    }
    void SetPosition(int position) override { Position = position; }
    void SetStatus(const QString& status) override { Statuses << status; }
    void Finish() override {}

    // Runs once the repair has read what it is to change, before it writes.
    std::function<void()> OnRepairStart;
    // Texts from Start and SetStatus share this list, in the order they were reported, so a test
    // can look for a message without knowing which call brought it.
    QStringList Statuses;
    int Position = 0;
};

} // namespace

using MaintenanceTest = ConfigFixture;

TEST_F(MaintenanceTest, ARepairRemovesRecordsWithoutAnIdRewritesDatesAndKeepsOtherConnectionsWrites)
{
    // Of these four rows the second and third have no usable ID, one being NULL and the other only
    // blanks. The last has an ID and a date that cannot be read, so it must come through
    // unchanged.
    for (const char* row : {"('1', '5/6/04')", "(NULL, '1/1/2001')", "('  ', '')", "('3', 'unknown')"})
        Execute(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ") + QLatin1String(row));
    {
        // Another copy of the program writing to the same database.
        Tdm other(settings, prompt, clock);
        ASSERT_TRUE(other.OpenDatabase());
        other.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ('4', '2005-02-01')"));
    }
    TcbNoProgress progress;
    // Counting changes nothing: the repair below still finds the same two records to remove.
    EXPECT_EQ(RecordsWithoutId(dm, progress), 2);

    const TRepairResult result = CompactAndRepair(dm, clock, progress);
    EXPECT_TRUE(result.Sound()) << RepairReport(result).toStdString();
    EXPECT_EQ(result.Integrity, QStringLiteral("ok"));
    // The two dates are '5/6/04' and the '2005-02-01' written by the other connection. The
    // '1/1/2001' belongs to a removed record and is not counted as rewritten.
    EXPECT_EQ(std::tuple(result.Removed, result.DatesRewritten), std::tuple(2, 2));
    auto rows = dm.CreateQuery(QStringLiteral("SELECT Field1, Field4 FROM Details ORDER BY Field1"), true);
    // IDs 1, 3 and 4 are left, so with the ordering by Field1 the row at index 2 is the one the
    // other connection wrote.
    ASSERT_EQ(rows->RecordCount(), 3);
    EXPECT_EQ(rows->ValueAt(0, QStringLiteral("Field4")).toString(), QStringLiteral("05/06/2004"));
    EXPECT_EQ(rows->ValueAt(1, QStringLiteral("Field4")).toString(), QStringLiteral("unknown"));
    EXPECT_EQ(rows->ValueAt(2, QStringLiteral("Field4")).toString(), QStringLiteral("01/02/2005"));
    EXPECT_TRUE(RepairReport(result).startsWith(QStringLiteral("Done! The database has been compacted and repaired.")));

    // A compaction that cannot run is said to have failed, and the repair still runs.
    TRepairResult failed;
    // This result is filled in by hand, to test the wording without a disk that is really full.
    // The failure text has a line break of its own, and the report must carry both of its lines
    // before it goes on to the repair.
    failed.CompactionFailure = QStringLiteral("The disk is full.\rPlease free some space.");
    failed.Integrity = QStringLiteral("ok");
    EXPECT_TRUE(RepairReport(failed).startsWith(
        QStringLiteral("The database could not be compacted.\rThe disk is full.\rPlease free some space.\rThe records "
                       "were repaired: ")));
}

TEST_F(MaintenanceTest, AMovedDatabaseIsWorkedOnAtOnceAndNothingIsOverwrittenUnasked)
{
    Execute(QStringLiteral("INSERT INTO Details (Field1) VALUES ('1')"));
    const QString original = settings.DatabaseFile();
    const QString server = folder.FilePath(QStringLiteral("server"));
    QDir().mkpath(server);
    const QByteArray occupied("someone else's file");
    // A file with the database's own name already stands in the target folder, so the move below
    // has something it could overwrite.
    folder.WriteFile(QStringLiteral("server/") + QFileInfo(original).fileName(), occupied);

    // The first call is refused although its last argument allows overwriting; the second is
    // refused because that argument is false and the name is taken. After both, the other file and
    // the setting must be as they were.
    EXPECT_THROW(MoveDatabase(dm, settings, folder.Path(), true), ETollanbyError);
    EXPECT_THROW(MoveDatabase(dm, settings, server, false), ETollanbyError);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("server/") + QFileInfo(original).fileName()), occupied);
    EXPECT_EQ(settings.DatabaseFile(), original);

    const QString moved = MoveDatabase(dm, settings, server, true);
    EXPECT_EQ(settings.DatabaseFile(), moved);
    // The same dm is used without being reopened here, so this row shows which file it works on
    // after the move.
    Execute(QStringLiteral("INSERT INTO Details (Field1) VALUES ('2')"));
    // Counts the people in a file through a connection of its own, so that the answer does not
    // depend on where dm points. A count of -1 means the query gave no row, which keeps a failure
    // apart from an empty table.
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
    // The connection can be removed only now, when the database and query objects inside the
    // lambda are gone; Qt warns of a connection still in use otherwise.
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    // The copy holds the first person and the one added after the move. The original still exists
    // and holds only the first.
    EXPECT_EQ(std::tuple(inCopy, inOriginal), std::tuple(2, 1));
}

TEST_F(MaintenanceTest, ACompactionThatCannotRunIsReportedAndTheRepairStillRuns)
{
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ('1', '5/6/04')"));
    Execute(QStringLiteral("INSERT INTO Details (Field1) VALUES ('')"));
    // A read still under way on the connection: the engine refuses to compact then.
    QSqlQuery reading(dm.dbcMain());
    ASSERT_TRUE(reading.exec(QStringLiteral("SELECT RecordNo FROM Details")));
    // Only the first of the two rows is fetched, so the SELECT stays active until finish() is
    // called after the repair.
    ASSERT_TRUE(reading.next());
    TcbNoProgress progress;
    const TRepairResult result = CompactAndRepair(dm, clock, progress);
    reading.finish();
    EXPECT_FALSE(result.CompactionFailure.isEmpty());
    // The failed compaction does not stop the repair: the record with the empty ID is removed and
    // '5/6/04' is rewritten.
    EXPECT_EQ(std::tuple(result.Removed, result.DatesRewritten), std::tuple(1, 1));
    // The cause found is said on its own lines, with no advice that belongs to another cause.
    EXPECT_EQ(
        RepairReport(result).section(QLatin1Char('\r'), 0, 1),
        QStringLiteral("The database could not be compacted.\rThe database reported an error (cannot VACUUM - SQL "
                       "statements in progress)."));
    EXPECT_FALSE(RepairReport(result).contains(QStringLiteral("nobody else")));
}

namespace {

// People the repair changes: every third without a student number, the others with a date of birth to rewrite.
void AddPeopleToRepair(Tdm& dm, int count)
{
    // A single transaction around the loop means one commit for all the rows instead of one for
    // each.
    TcbTransaction transaction(dm.dbcMain());
    // With a count of 600, persons 3, 6, 9 and so on get a null ID, which makes 200 to remove and
    // 400 whose date is to be rewritten.
    for (int person = 1; person <= count; ++person)
        dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES (?, '5/6/04')"),
                      {person % 3 == 0 ? QString() : QString::number(person)});
    transaction.Commit();
}

// The people left, and those among them whose date of birth is written day first.
std::tuple<int, int> PeopleAndRepairedDates(Tdm& dm)
{
    // '05/06/2004' is what the repair makes of the '5/6/04' that AddPeopleToRepair stores, so the
    // sum counts rewritten dates only.
    auto counts = dm.CreateQuery(QStringLiteral("SELECT count(*) AS people, sum(CASE WHEN Field4 = '05/06/2004' THEN 1 "
                                                "ELSE 0 END) AS repaired FROM Details"),
                                 true);
    return {counts->Value(QStringLiteral("people")).toInt(), counts->Value(QStringLiteral("repaired")).toInt()};
}

} // namespace

TEST_F(MaintenanceTest, AReaderHoldsTheRepairUpNoLongerThanTheBusyTimeOutAndAThirdProgramReadsThroughout)
{
    AddPeopleToRepair(dm, 600);
    {
        // The reader lives until the end of this block. The repair inside must therefore give up
        // by itself, and the one after the block finds the database free.
        THoldingProgram reader(settings.DatabaseFile(), THoldingProgram::THold::Reading);
        TThirdProgram third(settings.DatabaseFile());
        TRecordedProgress progress;
        // A repair that waited for the reader would never return here, the reader being held until it does.
        const TRepairResult held = CompactAndRepair(dm, clock, progress);
        // The third program is stopped before its counts are compared, so that they cover the time
        // of the repair and no longer change.
        third.Stop();
        // A writer waiting for its lock keeps new readers out: the repair's attempts are only moments.
        EXPECT_LT(third.Refused(), third.Reads() / 10) << third.Reads() << " reads";
        EXPECT_FALSE(progress.Statuses.filter(QStringLiteral("Waiting for another program")).isEmpty());

        // What holds it up is named, once for the compaction and the repair alike; nothing was changed.
        const QString holder = reader.ServerSession() != 0
                                   ? QStringLiteral("session %1 of tollanby (Tollanby on ").arg(reader.ServerSession())
                                   : QStringLiteral("Another program has the database file open");
        EXPECT_TRUE(held.RepairFailure.contains(holder)) << held.RepairFailure.toStdString();
        EXPECT_EQ(held.CompactionFailure, held.RepairFailure);
        EXPECT_EQ(RepairReport(held),
                  QStringLiteral("The database could not be compacted or repaired.\r") + held.RepairFailure);
        // The 600 are 200 records to remove and 400 dates to rewrite. They were counted although
        // no change could be made, and the query after this finds every row still there with its
        // old date.
        EXPECT_EQ(std::tuple(held.ToRepair, held.Removed, held.DatesRewritten), std::tuple(600, 0, 0));
        EXPECT_EQ(PeopleAndRepairedDates(dm), std::tuple(600, 0));
    }
    // Once the reader has let go, the repair goes through.
    TRecordedProgress progress;
    const TRepairResult repaired = CompactAndRepair(dm, clock, progress);
    EXPECT_TRUE(repaired.Sound()) << RepairReport(repaired).toStdString();
    EXPECT_EQ(std::tuple(repaired.Removed, repaired.DatesRewritten), std::tuple(200, 400));
    // Removals and rewritten dates advance the same position: 200 + 400 = 600.
    EXPECT_EQ(progress.Position, 600);
    EXPECT_EQ(PeopleAndRepairedDates(dm), std::tuple(400, 400));
}

TEST_F(MaintenanceTest, WhatAClerkChangesWhileTheRepairRunsIsLeftAsTheClerkWroteIt)
{
    for (const char* row : {"('1', '5/6/04')", "('2', '1/2/03')", "('', '3/3/03')", "(NULL, '4/4/04')"})
        Execute(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ") + QLatin1String(row));
    TRecordedProgress progress;
    // The callback runs between the repair's reading and its writing. The clerk has a connection
    // of its own, which goes out of scope before the repair continues.
    progress.OnRepairStart = [this] {
        Tdm clerk(settings, prompt, clock);
        ASSERT_TRUE(clerk.OpenDatabase());
        clerk.ExecuteSQL(QStringLiteral("UPDATE Details SET Field4 = '7/8/2005' WHERE Field1 = '2'"));
        // The record is found by its date, since its ID is still empty. Once it has an ID, it must
        // no longer be removed.
        clerk.ExecuteSQL(QStringLiteral("UPDATE Details SET Field1 = '3' WHERE Field4 = '3/3/03'"));
    };
    const TRepairResult result = CompactAndRepair(dm, clock, progress);
    EXPECT_TRUE(result.Sound()) << RepairReport(result).toStdString();
    // Four records were read as needing repair. The one with the NULL ID is removed, person 1 gets
    // the new date, and person 2 is counted as changed meanwhile. The fourth, now with ID 3,
    // appears in none of the three counts.
    EXPECT_EQ(std::tuple(result.ToRepair, result.Removed, result.DatesRewritten, result.DatesChangedMeanwhile),
              std::tuple(4, 1, 1, 1));
    EXPECT_TRUE(RepairReport(result).contains(QStringLiteral("1 date(s) of birth that were changed elsewhere while the "
                                                             "repair ran were left as they were written there.")));
    auto rows = dm.CreateQuery(QStringLiteral("SELECT Field1, Field4 FROM Details ORDER BY Field1"), true);
    QStringList people;
    for (int row = 0; row < rows->RecordCount(); ++row)
        people << rows->ValueAt(row, QStringLiteral("Field1")).toString() + QLatin1Char(' ') +
                      rows->ValueAt(row, QStringLiteral("Field4")).toString();
    // Person 3 keeps '3/3/03' as it stands: the repair had read that record as one to remove, not
    // as one with a date to rewrite.
    EXPECT_EQ(people, QStringList({"1 05/06/2004", "2 7/8/2005", "3 3/3/03"}));
}
