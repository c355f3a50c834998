/*
 * Exercises TcbQuery and TcbStatements on a database created afresh for each test. A query holds a
 * current row and a state: Edit or Insert opens a change, SetValue fills it, and Post writes it or
 * Cancel drops it, which returns the query to Browse. Tests that write read the result back
 * through a separate query, so they see what the table holds. Two cases depend on the engine: the
 * lost session needs a server and is skipped without one, and refused rows rely on the table's
 * constraints.
 */
#include "database/cbQuery.h"

#include "FakeClock.h"
#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "database/cbSettings.h"
#include "database/dmMain.h"
#include "LibError.h"

#include <gtest/gtest.h>

namespace {

// The order of the members matters: settings and dm are constructed from folder, prompt and clock,
// so those are declared first and destroyed last.
class QueryTest : public ::testing::Test
{
protected:
    QueryTest() : settings(folder.Path(), prompt, nullptr), dm(settings, prompt, clock)
    {
        // The file has to be set before OpenDatabase, which opens what the settings name.
        settings.SetDatabaseFile(folder.CreateDatabase());
        EXPECT_TRUE(dm.OpenDatabase());
        // Inserted out of order, so that sorted results come from the query and not from the order
        // of insertion.
        for (const char* id : {"1003", "1001", "1002"})
            dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2) VALUES (?, ?)"),
                          {QString::fromLatin1(id), QStringLiteral("Name ") + QString::fromLatin1(id)});
    }

    // Opens with 1001 as the current row, followed by 1002 and 1003.
    std::unique_ptr<TcbQuery> Details()
    {
        return dm.CreateQuery(QStringLiteral("select * from details order by field1"), true);
    }

    TTestFolder folder;
    TScriptedPrompt prompt;
    TFakeClock clock;
    TcbSettings settings;
    Tdm dm;
};

} // namespace

TEST_F(QueryTest, ScrollsAndLocates)
{
    auto query = Details();
    EXPECT_EQ(query->RecordCount(), 3);
    // Field names are matched without regard to case; the tests use FIELD1, Field1 and field1
    // alike.
    EXPECT_EQ(query->Value(QStringLiteral("FIELD1")).toString(), QStringLiteral("1001"));
    query->Next();
    // Two steps reach the last row, and that is not yet the end. The third sets Eof but leaves
    // 1003 as the current row, so its values can still be read.
    query->Next();
    EXPECT_FALSE(query->Eof());
    query->Next();
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(query->Value(QStringLiteral("Field1")).toString(), QStringLiteral("1003"));
    // Positions count from zero: 1 is the second row, 1002.
    query->MoveTo(1);
    EXPECT_EQ(query->Value(QStringLiteral("Field1")).toString(), QStringLiteral("1002"));

    // Locate ignores case in the value too: NAME 1003 finds Name 1003.
    EXPECT_TRUE(query->Locate(QStringLiteral("field2"), QStringLiteral("NAME 1003")));
    EXPECT_EQ(query->Value(QStringLiteral("Field1")).toString(), QStringLiteral("1003"));
    // A value that is not found is an ordinary false, while a field that does not exist is an
    // error and throws.
    EXPECT_FALSE(query->Locate(QStringLiteral("field2"), QStringLiteral("nobody")));
    EXPECT_THROW(query->Value(QStringLiteral("NoSuchField")), ETollanbyError);
}

TEST_F(QueryTest, EditInsertAndDeleteReachTheTable)
{
    auto query = Details();
    // Edit and Delete act on the current row, so the row is located first.
    ASSERT_TRUE(query->Locate(QStringLiteral("Field1"), QStringLiteral("1002")));
    query->Edit();
    // The apostrophe would end a quoted SQL literal, so this also shows that values are not pasted
    // into the statement.
    query->SetValue(QStringLiteral("Field2"), QStringLiteral("O'Hara"));
    query->SetValue(QStringLiteral("Queued"), true);
    query->Post();

    query->Insert();
    query->SetValue(QStringLiteral("Field1"), QStringLiteral("1004"));
    query->Post();
    // RecordNo was never set here: after Post the query has to carry the number the database gave
    // the row, or a later edit could not address it.
    EXPECT_FALSE(query->Value(QStringLiteral("RecordNo")).isNull());
    EXPECT_EQ(query->RecordCount(), 4);

    ASSERT_TRUE(query->Locate(QStringLiteral("Field1"), QStringLiteral("1001")));
    query->Delete();

    // Three rows, one inserted and one deleted, leave three again, so the IDs are checked as well
    // as the count.
    auto reread = Details();
    ASSERT_EQ(reread->RecordCount(), 3);
    ASSERT_TRUE(reread->Locate(QStringLiteral("Field1"), QStringLiteral("1002")));
    EXPECT_EQ(reread->Value(QStringLiteral("Field2")).toString(), QStringLiteral("O'Hara"));
    EXPECT_TRUE(reread->Value(QStringLiteral("Queued")).toBool());
    EXPECT_TRUE(reread->Locate(QStringLiteral("Field1"), QStringLiteral("1004")));
    EXPECT_FALSE(reread->Locate(QStringLiteral("Field1"), QStringLiteral("1001")));
}

TEST_F(QueryTest, CancelDropsTheChangesAndAFailedPostKeepsThem)
{
    auto query = Details();
    query->Edit();
    query->SetValue(QStringLiteral("Field2"), QStringLiteral("Changed"));
    // The row must show its stored value again without being read anew.
    query->Cancel();
    EXPECT_EQ(query->Value(QStringLiteral("Field2")).toString(), QStringLiteral("Name 1001"));

    // Concession is NOT NULL: the engine refuses the row, and the edit stays open for another try.
    query->Edit();
    query->SetValue(QStringLiteral("Concession"), QVariant());
    EXPECT_THROW(query->Post(), ETollanbyError);
    EXPECT_EQ(query->State(), TcbQuery::TState::Edit);
    // Correcting the refused value is enough; the edit does not have to be started again.
    query->SetValue(QStringLiteral("Concession"), false);
    query->Post();
    EXPECT_EQ(query->State(), TcbQuery::TState::Browse);
}

TEST_F(QueryTest, EditingAnEmptyTableStartsItsFirstRow)
{
    auto query = dm.CreateQuery(QStringLiteral("SELECT * FROM tblSettings"), true);
    EXPECT_TRUE(query->IsEmpty());
    // With no row to edit, Edit turns into Insert. A settings table that holds one row can thus be
    // written the same way whether or not that row exists yet.
    query->Edit();
    EXPECT_EQ(query->State(), TcbQuery::TState::Insert);
    query->SetValue(QStringLiteral("sBrand"), QStringLiteral("Tessaly"));
    query->Post();
    auto reread = dm.CreateQuery(QStringLiteral("SELECT * FROM tblSettings"), true);
    ASSERT_EQ(reread->RecordCount(), 1);
    EXPECT_EQ(reread->Value(QStringLiteral("sbrand")).toString(), QStringLiteral("Tessaly"));
}

TEST_F(QueryTest, JoinsAndCountsAreReadOnly)
{
    auto count = dm.CreateQuery(QStringLiteral("SELECT count(*) FROM details"), true);
    // The name of a count(*) column is up to the engine, so it is taken from the result.
    EXPECT_EQ(count->Value(count->FieldNames().first()).toInt(), 3);
    // Refused on Edit already, before a value could be typed that has nowhere to go.
    EXPECT_THROW(count->Edit(), ETollanbyError);
    auto joined = dm.CreateQuery(
        QStringLiteral("SELECT * FROM tblUser LEFT JOIN tblUserType ON tblUser.UserTypeID = tblUserType.UserTypeID"),
        true);
    // The two users come with the newly created database; the fixture adds none.
    EXPECT_EQ(joined->RecordCount(), 2);
    EXPECT_THROW(joined->Delete(), ETollanbyError);
}

TEST_F(QueryTest, ParametersAreBoundNotFormattedIn)
{
    // Pasted into the statement, this text would read field1 = '1001' OR '1'='1' and return all
    // three people. Bound, it is one odd ID that nobody has.
    auto query = dm.CreateQuery(QStringLiteral("SELECT * FROM details WHERE field1 = ?"), true,
                                {QStringLiteral("1001' OR '1'='1")});
    EXPECT_TRUE(query->IsEmpty());
    // The same query object is opened again with another value, and its old result is replaced.
    dm.OpenQuery(*query, QStringLiteral("SELECT * FROM details WHERE field1 = ?"), {QStringLiteral("1003")});
    EXPECT_EQ(query->RecordCount(), 1);
}

// After the server lost the session, the first row read can be written: its table's key is read on the new session.
TEST_F(QueryTest, ARowReadAfterALostSessionCanBeWritten)
{
    if (TestServerFolder().isEmpty())
        GTEST_SKIP() << "a session that is lost belongs to a server";
    // Ends the session without telling dm, which finds out at its next statement.
    EndServerSession(dm.dbcMain());
    // The statement that meets the lost session fails; the next one opens a new session.
    EXPECT_THROW(dm.ExecuteSQL(QStringLiteral("UPDATE Details SET Field3 = 'x' WHERE 1 = 0")), ETollanbyError);
    auto row = dm.CreateQuery(QStringLiteral("SELECT * FROM Details WHERE Field1 = ?"), true, {QStringLiteral("1002")});
    row->Edit();
    row->SetValue(QStringLiteral("Field2"), QStringLiteral("Written"));
    row->Post();
    EXPECT_EQ(dm.CreateQuery(QStringLiteral("SELECT Field2 FROM Details WHERE Field1 = '1002'"), true)
                  ->Value(QStringLiteral("Field2"))
                  .toString(),
              QStringLiteral("Written"));
}

// What the repeated statements write reads back as the driver's own statements wrote it: a null text as NULL, an
// empty one as empty text, a flag as 1; and a refused run leaves the statement ready for the next one.
TEST_F(QueryTest, RepeatedStatementsWriteAndReadAsTheDriverDoes)
{
    TcbStatements statements(dm.dbcMain());
    const QString insert = QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Queued) VALUES (?, ?, ?, ?)");
    // The same text runs twice, so the second run meets a statement that has been used before and
    // must take the new values.
    for (int run = 0; run < 2; ++run)
        statements.Execute(insert, {QStringLiteral("Zoë %1").arg(run), QString(), QStringLiteral(""), true});
    // The same row written through the ordinary path, as the reference for the two above.
    dm.ExecuteSQL(insert, {QStringLiteral("Driver"), QString(), QStringLiteral(""), true});

    // The IS NULL columns are needed because a null and an empty text both come out of toString()
    // as an empty string.
    const QString read = QStringLiteral("SELECT Field1, Field2 IS NULL, Field3 IS NULL, Field3, Queued FROM Details "
                                        "WHERE Field1 IN (?, ?, ?) ORDER BY RecordNo");
    const QVariantList keys{QStringLiteral("Zoë 0"), QStringLiteral("Zoë 1"), QStringLiteral("Driver")};
    QStringList rows;
    // Called once for each row of the result, with columns counted from zero.
    statements.Execute(read, keys, [&rows](const TcbResultRow& row) {
        rows << QStringLiteral("%1 %2 %3 '%4' %5")
                    .arg(row.Value(0).toString())
                    .arg(row.Value(1).toInt())
                    .arg(row.Value(2).toInt())
                    .arg(row.Value(3).toString())
                    .arg(row.Value(4).toInt());
    });
    // Read the first entry as Field1 "Zoë 0", Field2 null (1), Field3 not null (0), Field3 as
    // empty quotes, and the flag as 1.
    EXPECT_EQ(rows, QStringList({QStringLiteral("Zoë 0 1 0 '' 1"), QStringLiteral("Zoë 1 1 0 '' 1"),
                                 QStringLiteral("Driver 1 0 '' 1")}));

    EXPECT_THROW(statements.Execute(QStringLiteral("INSERT INTO Details (RecordNo) VALUES (?)"), {1}), EDatabaseError);
    const QString count = QStringLiteral("SELECT COUNT(*) FROM Details WHERE Field1 = ?");
    // Starts at -1, so a callback that never ran is not mistaken for a count of zero.
    int people = -1;
    // Finds Zoë 1 although the key is written in lower case, right after the refused insert.
    statements.Execute(count, {QStringLiteral("zoë 1")},
                       [&people](const TcbResultRow& row) { people = row.Value(0).toInt(); });
    EXPECT_EQ(people, 1);
}
