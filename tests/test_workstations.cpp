// Two workstations on one database: what one does must not undo, repeat or lose what the other does.
#include "ConfigFixture.h"

#include "database/cbTransaction.h"
#include "interfaces/cbProgress.h"
#include "orders/cbCardOrder.h"
#include "orders/cbOrderTransport.h"

#include <QDir>
#include <QProcess>

namespace {

// The fixture's own dm plays one workstation and otherDm the other. Each has its own session and
// prompt, while the folder and the clock are shared.
class WorkstationsTest : public ConfigFixture
{
protected:
    // The database file is set before OpenDatabase, so that both sessions open the same one. The
    // check is an EXPECT because a fatal ASSERT cannot be used in a constructor.
    WorkstationsTest()
        : other(otherPrompt, clock, {.DataFolder = folder.Path(), .PasswordCost = TPasswordCost::Minimal}),
          otherSettings(other.Settings()), otherDm(other.Dm())
    {
        otherSettings.SetDatabaseFile(settings.DatabaseFile());
        EXPECT_TRUE(otherDm.OpenDatabase());
    }

    // People who can be ordered: a Tessaly school whose cards need no photo.
    void QueuePeople(int count)
    {
        auto config = MakeConfig(TEdition::Tessaly);
        config->sSchoolCode = QStringLiteral("S1");
        config->sOrganization = QStringLiteral("Hillside College");
        config->sPrintedIDField = QStringLiteral("Field9");
        config->bPhotoRequired = false;
        ASSERT_TRUE(config->SaveConfig());
        TcbTransaction transaction(dm.dbcMain());
        // For i = 1 the row is '1', 'Surname1', 'Given', '9001', queued. The tests look people up
        // as RecordNo 1 and 2, so they count on an empty table that numbers its rows from 1.
        for (int i = 1; i <= count; ++i)
            dm.ExecuteSQL(
                QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field9, Queued) VALUES (?, ?, ?, ?, 1)"),
                {QString::number(i), QStringLiteral("Surname%1").arg(i), QStringLiteral("Given"),
                 QString::number(9000 + i)});
        transaction.Commit();
    }

    // The condition goes into the statement as it stands, so callers pass finished SQL with its
    // literals quoted.
    int Count(const QString& condition)
    {
        auto query = dm.CreateQuery(QStringLiteral("SELECT count(*) AS n FROM Details WHERE ") + condition, true);
        return query->Value(QStringLiteral("n")).toInt();
    }

    // A fresh query on each call gives the stored name, not the one a row read earlier still
    // holds.
    QString Surname(int recordNo)
    {
        auto query = dm.CreateQuery(QStringLiteral("SELECT Field2 FROM Details WHERE RecordNo = ?"), true, {recordNo});
        return query->Value(QStringLiteral("Field2")).toString();
    }

    // The row of each workstation, read before either changes it.
    std::pair<std::unique_ptr<TcbQuery>, std::unique_ptr<TcbQuery>> BothRead(int recordNo)
    {
        const QString statement = QStringLiteral("SELECT * FROM Details WHERE RecordNo = ?");
        return {dm.CreateQuery(statement, true, {recordNo}), otherDm.CreateQuery(statement, true, {recordNo})};
    }

    // EStaleRecord passes through to the caller, which is how the tests see a refused edit.
    static void Change(TcbQuery& row, const QString& field, const QString& value)
    {
        row.Edit();
        row.SetValue(field, value);
        row.Post();
    }

    // Members are built in the order declared: the prompt before the session that is given it, and
    // the session before the two references taken from it.
    TScriptedPrompt otherPrompt;
    // Another workstation's session on the same database.
    TcbSession other;
    TcbSettings& otherSettings;
    Tdm& otherDm;
};

class TSilentProgress : public TcbProgress
{
public:
    void SetStatus(const QString&) override {}
    void Start(const QString&, int) override {}
    void SetPosition(int) override {}
    void Finish() override {}
};

} // namespace

TEST_F(WorkstationsTest, AnEditOverAnotherWorkstationsChangeIsRefusedAndTheirsStays)
{
    QueuePeople(2);
    auto [mine, theirs] = BothRead(1);
    Change(*theirs, QStringLiteral("Field2"), QStringLiteral("Theirs"));
    // mine still holds 'Surname1' from before the other change, and both sides edit the same
    // field.
    EXPECT_THROW(Change(*mine, QStringLiteral("Field2"), QStringLiteral("Mine")), EStaleRecord);
    EXPECT_EQ(Surname(1), QStringLiteral("Theirs"));

    // A field the other workstation left alone is saved, and keeps their change.
    auto [mine2, theirs2] = BothRead(2);
    Change(*theirs2, QStringLiteral("Field2"), QStringLiteral("Theirs"));
    mine2->Cancel();
    // mine2 still holds the old 'Surname2'. A post that wrote back every column would restore it,
    // which the surname check below would catch.
    Change(*mine2, QStringLiteral("Field3"), QStringLiteral("Mine"));
    EXPECT_EQ(Surname(2), QStringLiteral("Theirs"));
    EXPECT_EQ(Count(QStringLiteral("Field3 = 'Mine'")), 1);

    // A record the other workstation deleted is not brought back.
    auto [mine3, theirs3] = BothRead(1);
    theirs3->Delete();
    EXPECT_THROW(Change(*mine3, QStringLiteral("Field2"), QStringLiteral("Mine")), EStaleRecord);
    // The count also catches a post that inserts the row again when it finds nothing to update.
    EXPECT_EQ(Count(QStringLiteral("RecordNo = 1")), 0);
}

TEST_F(WorkstationsTest, AChangeOfLetterCaseMadeElsewhereIsNotOverwritten)
{
    QueuePeople(1);
    auto [mine, theirs] = BothRead(1);
    // 'Surname1' and 'SURNAME1' differ in case alone, so a comparison that ignores case would take
    // the row as unchanged and let the next edit through.
    Change(*theirs, QStringLiteral("Field2"), QStringLiteral("SURNAME1"));
    EXPECT_THROW(Change(*mine, QStringLiteral("Field2"), QStringLiteral("Surname One")), EStaleRecord);
    EXPECT_EQ(Surname(1), QStringLiteral("SURNAME1"));
}

TEST_F(WorkstationsTest, EachWorkstationGetsItsOwnBarcodeNumber)
{
    StoreSiteDetails();
    auto mine = MakeConfig();
    auto theirs = other.CreateConfig(TEdition::Quintrel);
    mine->iBarcodeIncrement = theirs->iBarcodeIncrement = 1;
    QList<int> issued;
    // Operands of << are evaluated left to right, so the rounds give 1 and 2, 3 and 4, 5 and 6.
    // Two configurations that each counted for themselves would give 1, 1, 2, 2, 3, 3.
    for (int i = 0; i < 3; ++i)
        issued << mine->IssueBarcodeNumber() << theirs->IssueBarcodeNumber();
    EXPECT_EQ(issued, QList<int>({1, 2, 3, 4, 5, 6}));
}

TEST_F(WorkstationsTest, ARunIsRefusedWhileAnotherWorkstationSends)
{
    QueuePeople(1);
    auto config = MakeConfig(TEdition::Tessaly);
    ASSERT_TRUE(config->LoadConfig());
    const QString out = folder.FilePath(QStringLiteral("out/"));
    QDir().mkpath(out);
    TSilentProgress progress;
    // The other workstation may reach the file by another name: a link, or a share mounted elsewhere.
    if (EngineOf(dm.dbcMain()) == TEngine::SQLite) {
        const QString linked = folder.FilePath(QStringLiteral("elsewhere/Tollanby.db"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(linked).absolutePath()));
        ASSERT_TRUE(QFile::link(settings.DatabaseFile(), linked));
        // otherDm stays open from the constructor; only the file name in its settings changes, and
        // it must change before the lock is taken below.
        otherSettings.SetDatabaseFile(linked);
    }
    {
        // The lock lasts as long as this pointer. It is released at the end of the block, which
        // lets the second run through.
        const std::unique_ptr<TOrderRunLock> otherRun = otherDm.TryLockOrderRun();
        ASSERT_TRUE(otherRun);
        TcbFileTransport transport(prompt, out, TcbFileTransport::TExisting::Append);
        prompt.AnswerMessage(TAnswer::Ok);
        const auto refused =
            TcbCardOrder(dm, *config, settings.DatabaseDir(), cipher, prompt, clock).ProcessOrders(transport, progress);
        EXPECT_EQ(refused.Ordered, 0);
        EXPECT_TRUE(prompt.Texts().value(0).startsWith(QStringLiteral("Card orders are being sent from another")));
        // The refused run must leave the person queued, since the run after the block expects to
        // order exactly that one.
        EXPECT_EQ(Count(QStringLiteral("Queued <> 0")), 1);
    }
    TcbFileTransport transport(prompt, out, TcbFileTransport::TExisting::Append);
    EXPECT_EQ(TcbCardOrder(dm, *config, settings.DatabaseDir(), cipher, prompt, clock)
                  .ProcessOrders(transport, progress)
                  .Ordered,
              1);
}

// Two tollanby-admin processes send the same queue at once, each into a folder of its own.
TEST_F(WorkstationsTest, TwoProcessesSendingAtOnceDeliverEveryQueuedRecordOnce)
{
    constexpr int kPeople = 300;
    QueuePeople(kPeople);
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QString& name : {QStringLiteral("one"), QStringLiteral("two")}) {
        // Creating the data folder also creates its parent, the folder the orders are sent to.
        QDir().mkpath(folder.FilePath(name + QStringLiteral("/data")));
        auto run = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With a data folder each, the two processes have only the database in common.
        environment.insert(QStringLiteral("TOLLANBY_DATA_DIR"), folder.FilePath(name + QStringLiteral("/data")));
        run->setProcessEnvironment(environment);
        run->start(QStringLiteral(TOLLANBY_ADMIN),
                   {QStringLiteral("send-orders"), QStringLiteral("--folder"), folder.FilePath(name),
                    QStringLiteral("--database"), settings.DatabaseFile()});
        // The vector keeps each process alive past its loop pass, as destroying a running QProcess
        // kills it. Both are started before either is waited for, so they can overlap.
        runs.push_back(std::move(run));
    }
    int lines = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_TRUE(runs[i]->waitForFinished(120000));
        const QString err = QString::fromUtf8(runs[i]->readAllStandardError());
        const QString out = QString::fromUtf8(runs[i]->readAllStandardOutput());
        const bool sent = runs[i]->exitCode() == 0;
        const bool refused = err.contains(QStringLiteral("Card orders are being sent from another"));
        // One process may be refused, or both may succeed if their runs do not collide. Two
        // refusals would pass here but fail on the line total.
        EXPECT_TRUE(sent || refused) << out.toStdString() << err.toStdString();
        lines += folder.ReadFile(QStringLiteral("%1/data.txt").arg(i == 0 ? "one" : "two")).count('\n');
    }
    // The total covers both folders, so 300 and 0 is as good as any other split. Fewer than 300
    // lines means a lost record, more means one sent twice.
    EXPECT_EQ(lines, kPeople);
    EXPECT_EQ(Count(QStringLiteral("Queued <> 0")), 0);
    EXPECT_EQ(Count(QStringLiteral("DateOrdered IS NOT NULL")), kPeople);
}
