// A synchronisation of 5,000 students from an SIS behind the ODBC data source "Tollanby" (the SQLite ODBC driver):
// the first one adds everybody, the next ones find everybody unchanged. Connecting, reading the SIS, finding the
// date format and writing the people are all timed. A sync that finds everybody unchanged is set beside its floor in
// the same run: isql reading the same query's rows through the same data source, and sqlite3 reading the Details
// table; a full run fails when it takes more than twice as long.

#include "BenchDatabase.h"
#include "BenchRun.h"
#include "import/cbSISSync.h"
#include "interfaces/cbProgress.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int kStudents = WorkSize(5000, 100);
constexpr double kAllowedRatio = 2.0;

// The synchronisation's own query.
const char* const kSISQuery =
    "SELECT   st.stulegalsurname,   st.stufirstname,   st.stusecondname,   st.stuthirdname,   st.studob,   "
    "st.stureference,   st.stuexamcandno,   ud.quintrelphoto,   ad.addline1,   ad.addline2,   ad.addline3,   "
    "ad.addline4,   ad.addtown,   ad.addpostcode,   yr.yrgdesc,   st.stuemail FROM fStudent st, faddress ad, "
    "fstudentudi ud, fyeargroup yr WHERE (st.sturollstatus in ('C', 'E'))   AND ad.addrecid = st.stuaddrecid   AND "
    "ud.quintrelpermission = -1   AND ud.stuusturecid = st.sturecid   AND yr.yrgrecid = st.stuyrgrecid";

// How long the program takes to print every row; negative when it fails or prints too few.
double ReadingMilliseconds(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    const TProgramRun run = RunProgram(program, arguments, input);
    // Counts line ends, one per row. Headings or messages may add lines, so more than kStudents is
    // accepted and only fewer is a failure.
    return run.Succeeded && run.Output.count('\n') >= kStudents ? run.Milliseconds : -1;
}

void WriteSIS(const QString& path)
{
    {
        // The inner block makes the connection and its query go out of scope before
        // removeDatabase, which must not be called while either is still in use.
        QSqlDatabase sis = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-sis"));
        sis.setDatabaseName(path);
        sis.open();
        QSqlQuery query(sis);
        // The list ends with BEGIN, so the inserts below share one transaction until the COMMIT.
        for (const char* statement :
             {"CREATE TABLE fStudent (sturecid INTEGER PRIMARY KEY, stulegalsurname TEXT, stufirstname TEXT, "
              "stusecondname TEXT, stuthirdname TEXT, studob TEXT, stureference TEXT, stuexamcandno TEXT, "
              "sturollstatus TEXT, stuaddrecid INTEGER, stuyrgrecid INTEGER, stuemail TEXT)",
              "CREATE TABLE faddress (addrecid INTEGER PRIMARY KEY, addline1 TEXT, addline2 TEXT, addline3 TEXT, "
              "addline4 TEXT, addtown TEXT, addpostcode TEXT)",
              "CREATE TABLE fstudentudi (stuusturecid INTEGER, quintrelphoto INTEGER, quintrelpermission INTEGER)",
              "CREATE TABLE fyeargroup (yrgrecid INTEGER PRIMARY KEY, yrgdesc TEXT)", "BEGIN"})
            query.exec(QLatin1String(statement));
        for (int i = 1; i <= 12; ++i)
            query.exec(QStringLiteral("INSERT INTO fyeargroup VALUES (%1, 'Year %1')").arg(i));
        // Each student's address and permission row carry the same number, so the joins of
        // kSISQuery give exactly one row per student. Status 'C' and permission -1 pass its
        // conditions, which makes the result kStudents rows.
        for (int i = 1; i <= kStudents; ++i) {
            query.exec(QStringLiteral("INSERT INTO faddress VALUES (%1, '%1 Long Street', NULL, NULL, NULL, 'Perth', "
                                      "'6%2')")
                           .arg(i)
                           .arg(i % 1000, 3, 10, QLatin1Char('0')));
            // Student 30 is born on '03/07/2010', has the reference 'S30' and the number
            // 'C0000030' and is in year group 7. Days stay within 1 to 28, so each date exists in
            // any month, and days above 12 occur that can only be read as day first. The year
            // group lies within 1 to 12 and always finds its row.
            query.exec(QStringLiteral("INSERT INTO fStudent VALUES (%1, 'Surname%1', 'Given%1', 'Second', '', "
                                      "'%2/%3/2010', 'S%1', 'C%4', 'C', %1, %5, 'given%1@school.wa.edu.au')")
                           .arg(i)
                           .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                           .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                           .arg(i, 7, 10, QLatin1Char('0'))
                           .arg(1 + i % 12));
            // Every fifth student gets 0 instead of -1 for quintrelphoto. The query only reads
            // that column and does not filter by it, so the number of rows stays the same.
            query.exec(QStringLiteral("INSERT INTO fstudentudi VALUES (%1, %2, -1)").arg(i).arg(i % 5 ? -1 : 0));
        }
        query.exec(QStringLiteral("COMMIT"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-sis"));
}

// Sets up a student database, the ODBC files that lead to it and an empty program database to sync
// into. Each object points the process's ODBC settings at its own folder, so only the one made
// last can be reached through the name "Tollanby".
struct TSISBench
{
    TSISBench()
    {
        const QString sis = Db.Folder.filePath(QStringLiteral("sis.sqlite"));
        WriteSIS(sis);
        QFile drivers(Db.Folder.filePath(QStringLiteral("odbcinst.ini")));
        drivers.open(QIODevice::WriteOnly);
        drivers.write("[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
        drivers.close();
        QFile sources(Db.Folder.filePath(QStringLiteral("odbc.ini")));
        sources.open(QIODevice::WriteOnly);
        sources.write(QStringLiteral("[Tollanby]\nDriver=SQLite3\nDatabase=%1\n").arg(sis).toUtf8());
        sources.close();
        // ODBCSYSINI names the folder in which odbcinst.ini is looked up, ODBCINI the file of data
        // sources itself. Both must be set before the first connection, and isql needs them as
        // well to find the same source.
        qputenv("ODBCSYSINI", Db.Folder.path().toLocal8Bit());
        qputenv("ODBCINI", sources.fileName().toLocal8Bit());
        Db.Config->bBarcodeGenerate = true;
        Db.Config->sBarcodeField = QStringLiteral("Field10");
    }

    // One sum serves both benchmarks: the first sync gives 5000 added and 0 unchanged, a later one
    // 0 and 5000. A student counted as neither makes it fall short of kStudents.
    int Sync()
    {
        TcbNoProgress progress;
        TcbSISSync sync(Db.Dm, *Db.Config, Db.Prompt, Db.Settings.DatabaseDir(), Db.Clock, progress);
        sync.RunSync();
        return sync.Counts().Added + sync.Counts().Unchanged;
    }

    TBenchDatabase Db{true};
};

void FirstSync(benchmark::State& state)
{
    TSISBench bench;
    for (auto _ : state) {
        state.PauseTiming();
        // Empties the table outside the timing, so each pass adds all students again instead of
        // finding those of the pass before.
        bench.Db.Dm.ExecuteSQL(QStringLiteral("DELETE FROM Details"));
        state.ResumeTiming();
        if (bench.Sync() != kStudents)
            state.SkipWithError("not every student was added");
    }
    state.counters["students"] = kStudents;
}

void NextSync(benchmark::State& state)
{
    TSISBench bench;
    // Fills the table before the loop, so that the first timed sync already finds everybody
    // stored.
    bench.Sync();
    std::vector<double> syncs;
    std::vector<double> floors;
    for (auto _ : state) {
        state.PauseTiming();
        // Delimited: isql's table layout pads every value to its column's width.
        const double isql = ReadingMilliseconds(
            QStringLiteral("isql"), {QStringLiteral("Tollanby"), QStringLiteral("-b"), QStringLiteral("-d,")},
            QByteArray(kSISQuery) + '\n');
        // Reads the table the sync compares with, from the same file that the program has open.
        // The floor is taken anew in each pass, just before the sync it is set beside.
        const double sqlite = ReadingMilliseconds(QStringLiteral("sqlite3"), {bench.Db.Settings.DatabaseFile()},
                                                  "SELECT * FROM Details;\n");
        if (isql < 0 || sqlite < 0)
            state.SkipWithError("isql or sqlite3 could not read the rows");
        // The two readings run one after the other and are added; each includes the start of its
        // program.
        floors.push_back(isql + sqlite);
        QElapsedTimer clock;
        state.ResumeTiming();
        clock.start();
        if (bench.Sync() != kStudents)
            state.SkipWithError("not every student was found unchanged");
        syncs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    PrintSpread("unchanged sync", syncs);
    PrintSpread("isql and sqlite3 floor", floors);
    // With medians, one slow pass out of seven does not decide the ratio.
    const double sync = Median(syncs);
    const double floor = Median(floors);
    state.counters["students"] = kStudents;
    state.counters["sync_ms"] = sync;
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = sync / floor;
    // A smoke run has too few students and passes for a meaningful ratio: the start of the two
    // programs would weigh too much in the floor.
    if (!SmokeRun() && sync > kAllowedRatio * floor)
        state.SkipWithError("the unchanged sync takes more than twice as long as reading its rows");
}

} // namespace

// Runs for a minimum time, with as many passes as that takes, since nothing is collected per pass.
BENCHMARK(FirstSync)->Unit(benchmark::kMillisecond)->MinTime(WorkSize(2.0, 0.001));
// The fixed number of passes gives the medians seven values each in a full run and one in a smoke
// run.
BENCHMARK(NextSync)->Unit(benchmark::kMillisecond)->Iterations(WorkSize(7, 1))->UseRealTime();
