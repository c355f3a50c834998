#include "ConfigFixture.h"

#include "database/cbEngine.h"
#include "database/cbQuery.h"
#include "records/cbPersonList.h"
#include "records/cbPersonRecords.h"
#include "records/cbPersonSearch.h"
#include "LibError.h"

#include <QProcess>
#include <QSqlQuery>

#include <tuple>
#include <vector>

namespace {

class PersonSearchTest : public ConfigFixture
{
protected:
    PersonSearchTest()
    {
        for (const char* row : {"('1001', 'Smith', 'Zoe', 0)", "('1002', 'O''Brien', 'Pat', 1)",
                                "('1003', 'smith', 'Adam', 1)", "('1004', NULL, 'Nameless', 0)"})
            dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Queued) VALUES ") +
                          QLatin1String(row));
    }

    // The IDs of the people the search finds, in its order.
    QStringList Ids(const TPersonSearch& search)
    {
        QStringList ids;
        for (const qint64 recordNo : FindPeople(dm.dbcMain(), search, clock))
            ids << dm.CreateQuery(QStringLiteral("SELECT Field1 FROM Details WHERE RecordNo = ?"), true, {recordNo})
                       ->Value(QStringLiteral("Field1"))
                       .toString();
        return ids;
    }

    // The keys in the search's order as the statement without sort keys gives them.
    std::vector<qint64> Unkeyed(const TPersonSearch& search)
    {
        const TStatement statement = PersonKeysQuery(search, TListPlan());
        QSqlQuery rows = RunStatement(dm.dbcMain(), statement.Sql, statement.Parameters);
        std::vector<qint64> keys;
        while (rows.next())
            keys.push_back(rows.value(0).toLongLong());
        return keys;
    }

    // The list read as the window reads it, by its sort keys where the engine has them, against the same search without.
    void ExpectOrderAsWithoutKeys(TPersonSearch search)
    {
        for (const bool descending : {false, true}) {
            search.Descending = descending;
            EXPECT_EQ(FindPeople(dm.dbcMain(), search, clock), Unkeyed(search))
                << search.FindValue.toStdString() << (descending ? " descending" : "");
        }
    }

    bool OnFile() { return EngineOf(dm.dbcMain()) == TEngine::SQLite; }

    // What another program does to the records: the sqlite3 shell to a file, without the program's collation or
    // functions; another connection to the server.
    void OtherWriter(const QString& statements)
    {
        if (OnFile()) {
            Shell(statements);
            return;
        }
        const QString failure = OnOwnConnection(QStringLiteral("QPSQL"), [&](QSqlDatabase& other) {
            OpenServerConnection(other, ParseServerAddress(settings.DatabaseFile()));
            for (const QString& statement : statements.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                RunStatement(other, statement);
        });
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    void Shell(const QString& statements)
    {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {settings.DatabaseFile(), statements});
        ASSERT_TRUE(shell.waitForFinished());
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    }
};

} // namespace

TEST_F(PersonSearchTest, TheDefaultListIsBySurnameThenGivenNames)
{
    const TPersonSearch search;
    EXPECT_EQ(PersonQuery(search).Sql,
              QStringLiteral("SELECT * FROM Details  ORDER BY Field2 COLLATE TOLLANBY_NOCASE ASC NULLS "
                             "FIRST, Field3 COLLATE TOLLANBY_NOCASE ASC NULLS FIRST, RecordNo ASC"));
    EXPECT_EQ(Ids(search), QStringList({"1004", "1002", "1003", "1001"}));

    TPersonSearch descending;
    descending.Descending = true;
    EXPECT_EQ(Ids(descending), QStringList({"1001", "1003", "1002", "1004"}));
}

TEST_F(PersonSearchTest, SearchValuesAreBoundAndMatchWithoutCase)
{
    TPersonSearch equals;
    equals.Match = TFindMatch::Equals;
    equals.FindValue = QStringLiteral("o'brien");
    EXPECT_TRUE(PersonQuery(equals).Sql.startsWith(QStringLiteral("SELECT * FROM Details WHERE Field2 = ? ORDER BY ")));
    EXPECT_EQ(Ids(equals), QStringList{"1002"});

    TPersonSearch anything;
    anything.FindValue = QStringLiteral("%");
    EXPECT_EQ(Ids(anything), QStringList({"1002", "1003", "1001"}));

    TPersonSearch contains;
    contains.Match = TFindMatch::Contains;
    contains.FindColumn = QStringLiteral("field3");
    contains.FindValue = QStringLiteral("A");
    contains.SortColumn = QStringLiteral("Field1");
    EXPECT_EQ(Ids(contains), QStringList({"1002", "1003", "1004"}));
}

TEST_F(PersonSearchTest, ABackslashIsAsPlainACharacterAsAnyOther)
{
    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES ('3001', 'A\\B', 'x'), "
                                 "('3002', 'AB', 'y'), ('3003', 'É\\Z', 'z'), ('3004', 'A%', 'w')"));
    for (const auto& [match, text, ids] :
         std::vector<std::tuple<TFindMatch, const char*, QStringList>>{{TFindMatch::StartsWith, "a\\", {"3001"}},
                                                                       {TFindMatch::StartsWith, "a\\%", {"3001"}},
                                                                       {TFindMatch::Contains, "\\", {"3001", "3003"}},
                                                                       {TFindMatch::StartsWith, "é\\", {"3003"}},
                                                                       {TFindMatch::Equals, "a\\b", {"3001"}}}) {
        TPersonSearch search;
        search.Match = match;
        search.FindValue = QString::fromUtf8(text);
        EXPECT_EQ(Ids(search), ids) << text;
    }
}

TEST_F(PersonSearchTest, CaseIsFoldedBeyondAsciiForEqualsStartsWithAndOrder)
{
    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES ('2001', 'Zoë', 'Élodie'), "
                                 "('2002', 'zoe', 'eloise'), ('2003', 'ÉLAN', 'x')"));
    TPersonSearch equals;
    equals.Match = TFindMatch::Equals;
    equals.FindValue = QStringLiteral("ZOË");
    EXPECT_EQ(Ids(equals), QStringList{"2001"});

    TPersonSearch startsWith;
    startsWith.FindColumn = QStringLiteral("Field3");
    startsWith.FindValue = QStringLiteral("élo");
    EXPECT_EQ(Ids(startsWith), QStringList{"2001"});

    TPersonSearch ordered;
    ordered.FindValue = QStringLiteral("é");
    EXPECT_EQ(Ids(ordered), QStringList{"2003"});
}

TEST_F(PersonSearchTest, DatesOfBirthSortByDate)
{
    dm.ExecuteSQL(QStringLiteral("UPDATE Details SET Field4 = CASE Field1 WHEN '1001' THEN '02/01/2011' WHEN '1002' "
                                 "THEN '25/12/2009' WHEN '1003' THEN '01/06/2011' ELSE '15/03/2010' END"));
    TPersonSearch search;
    search.SortColumn = QStringLiteral("Field4");
    EXPECT_EQ(Ids(search), QStringList({"1002", "1004", "1001", "1003"}));
}

// Every date column sorts by the day its text names, in whatever form it was stored; blanks come first and text that is
// no date last.
TEST_F(PersonSearchTest, EveryDateColumnSortsByTheDayItNames)
{
    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2) VALUES ('1005', 'E'), ('1006', 'F')"));
    for (const char* column : {"DateOrdered", "Field8", "Field4"}) {
        SCOPED_TRACE(column);
        dm.ExecuteSQL(
            QStringLiteral("UPDATE Details SET %1 = CASE Field1 WHEN '1001' THEN '02/11/2025' WHEN '1002' THEN "
                           "'15/03/2024' WHEN '1003' THEN '28/01/2023' WHEN '1004' THEN '1/2/2027' WHEN '1005' "
                           "THEN 'unknown' ELSE NULL END")
                .arg(QLatin1String(column)));
        TPersonSearch search;
        search.SortColumn = QLatin1String(column);
        EXPECT_EQ(Ids(search), QStringList({"1006", "1003", "1002", "1001", "1004", "1005"}));
        search.Descending = true;
        EXPECT_EQ(Ids(search), QStringList({"1005", "1004", "1001", "1002", "1003", "1006"}));
    }
}

TEST_F(PersonSearchTest, TheShowConditionComesFirst)
{
    TPersonSearch search;
    search.Show = TShowPeople::WithCardOrders;
    search.FindValue = QStringLiteral("sm");
    const TStatement statement = PersonQuery(search);
    EXPECT_TRUE(statement.Sql.startsWith(
        QStringLiteral("SELECT * FROM Details WHERE (Queued <> 0) AND (Field2 LIKE ?) ORDER BY ")));
    EXPECT_EQ(statement.Parameters, QVariantList{QStringLiteral("sm%")});
    EXPECT_EQ(Ids(search), QStringList{"1003"});

    search.Show = TShowPeople::WithoutCards;
    search.FindValue.clear();
    EXPECT_EQ(Ids(search).size(), 4);
    search.Show = TShowPeople::WithoutCardOrders;
    EXPECT_EQ(Ids(search), QStringList({"1004", "1001"}));
}

TEST_F(PersonSearchTest, OnlyPersonFieldsReachTheStatement)
{
    TPersonSearch search;
    search.SortColumn = QStringLiteral("Field1; DROP TABLE Details");
    EXPECT_THROW(PersonQuery(search), ETollanbyError);
}

TEST_F(PersonSearchTest, TheFieldListFollowsTheConfiguration)
{
    auto config = MakeConfig(TEdition::Tessaly);
    config->bCustom2Enabled = true;
    config->sCustom2Caption = QStringLiteral("Locker");
    QStringList labels;
    for (const TPersonField& field : PersonFields(*config))
        labels << field.Label;
    EXPECT_EQ(labels, QStringList({"ID", "Surname", "Given Names", "State", "Locker", "Queued", "Last Ordered"}));
}

// The list reads the ID and the names of the rows a view shows a page at a time, and keeps them until it is read again.
TEST_F(PersonSearchTest, TheListReadsIdsAndNamesByThePageUntilItIsReadAgain)
{
    auto config = MakeConfig();
    TcbPersonRecords records(dm, *config, clock);
    records.ApplySearch(TPersonSearch());
    dm.ExecuteSQL(QStringLiteral("DELETE FROM Details WHERE Field1 = '1003'"));
    const auto row = [&records](int row) {
        const TPersonValues& values = records.ListValuesAt(row);
        return QStringList({values.StuNo, values.Surname, values.GivenNames});
    };
    EXPECT_EQ(row(0), QStringList({"1004", "", "Nameless"}));
    EXPECT_EQ(row(1), QStringList({"1002", "O'Brien", "Pat"}));
    // Gone before its page was read: an empty row, not an error.
    EXPECT_EQ(row(2), QStringList({"", "", ""}));
    EXPECT_EQ(records.IdAt(3), QStringLiteral("1001"));
    EXPECT_EQ(row(4), QStringList({"", "", ""}));

    dm.ExecuteSQL(QStringLiteral("UPDATE Details SET Field3 = 'Patrick' WHERE Field1 = '1002'"));
    EXPECT_EQ(row(1).value(2), QStringLiteral("Pat"));
    records.Reopen();
    EXPECT_EQ(row(1), QStringList({"1002", "O'Brien", "Patrick"}));
    EXPECT_EQ(records.RowCount(), 3);
}

// The list takes its order by surname from an index of folded names where the engine needs one: the answers must be
// the collation's, letter case, accents, scripts, blanks and names beyond the Basic Multilingual Plane included.
TEST_F(PersonSearchTest, TheNameIndexGivesTheCollationsOrderAndMatches)
{
    dm.ExecuteSQL(QStringLiteral(
        "INSERT INTO Details (Field1, Field2, Field3) VALUES ('5001', 'Zoë', 'Élodie'), ('5002', 'zoe', NULL), "
        "('5003', 'ÉLAN', 'b'), ('5004', 'élan', 'A'), ('5005', 'Straße', 'x'), ('5006', 'STRASSE', 'x'), "
        "('5007', 'ΣΊΣΥΦΟΣ', 'y'), ('5008', 'σίσυφος', 'y'), ('5009', 'İpek', ''), ('5010', 'ipek', ' '), "
        "('5011', '𝒜lpha', 'z'), ('5012', 'Ａlpha', 'z'), ('5013', '', 'empty'), ('5014', 'a b', 'c'), "
        "('5015', 'ab', NULL), ('5016', 'A', 'é'), ('5017', 'a', 'É'), ('5018', 'Zoë', 'élodie')"));
    for (const auto& [match, column, text] : std::vector<std::tuple<TFindMatch, const char*, const char*>>{
             {TFindMatch::StartsWith, "Field2", ""},
             {TFindMatch::StartsWith, "Field2", "zo"},
             {TFindMatch::StartsWith, "Field2", "ÉL"},
             {TFindMatch::StartsWith, "Field3", "élo"},
             {TFindMatch::Contains, "Field2", "σ"},
             {TFindMatch::Contains, "Field2", "ß"},
             {TFindMatch::Equals, "Field2", "ZOË"},
             {TFindMatch::Equals, "Field3", "É"},
         }) {
        TPersonSearch search;
        search.Match = match;
        search.FindColumn = QLatin1String(column);
        search.FindValue = QString::fromUtf8(text);
        ExpectOrderAsWithoutKeys(search);
    }
    EXPECT_EQ(Ids([] {
                  TPersonSearch search;
                  search.Match = TFindMatch::Equals;
                  search.FindValue = QStringLiteral("zoë");
                  return search;
              }()),
              QStringList({"5001", "5018"}));
}

// Whoever writes the records, the list stays right: the sqlite3 shell can still write to the file, and what another
// program changes, or a trigger it drops, is found and put right before the list is read again, by a list kept open
// meanwhile too.
TEST_F(PersonSearchTest, OtherWritersLeaveNoStaleOrder)
{
    auto config = MakeConfig();
    const auto listed = [&](TcbPersonRecords& records, const TPersonSearch& search) {
        records.ApplySearch(search);
        std::vector<qint64> keys;
        for (int row = 0; row < records.RowCount(); ++row)
            keys.push_back(records.RecordNoAt(row).toLongLong());
        EXPECT_EQ(keys, Unkeyed(search)) << search.FindValue.toStdString();
    };
    TPersonSearch startsWithZ;
    startsWithZ.FindValue = QStringLiteral("z");
    TcbPersonRecords open(dm, *config, clock);
    listed(open, TPersonSearch());
    OtherWriter(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES ('6001', 'Aardvark', 'Ann'); "
                               "UPDATE Details SET Field2 = 'Zwick' WHERE Field1 = '1002'; "
                               "UPDATE Details SET Queued = 1 WHERE Field1 = '1001'; "
                               "DELETE FROM Details WHERE Field1 = '1003';"));
    EXPECT_EQ(Ids(TPersonSearch()), QStringList({"1004", "6001", "1001", "1002"}));
    listed(open, TPersonSearch());
    listed(open, startsWithZ);
    OtherWriter(QStringLiteral("UPDATE Details SET Field2 = 'zwick' WHERE Field1 = '1002'; UPDATE Details SET Field3 = "
                               "'Émile' WHERE Field1 = '6001';"));
    listed(open, TPersonSearch());
    listed(open, startsWithZ);
    if (!OnFile())
        return;

    Shell(QStringLiteral("DROP TRIGGER DetailsSortKeyUpdate; UPDATE Details SET Field2 = 'Baker' WHERE Field1 = "
                         "'1002'; UPDATE DetailsSortKey SET SortSurname = 'wrong';"));
    listed(open, TPersonSearch());
    TcbPersonRecords reopened(dm, *config, clock);
    listed(reopened, TPersonSearch());
    EXPECT_EQ(Ids(TPersonSearch()), QStringList({"1004", "6001", "1002", "1001"}));

    // An index made by another version of Qt's case folding is made anew.
    Shell(QStringLiteral("UPDATE DetailsSortKeyVersion SET Version = 'older'; UPDATE DetailsSortKey SET SortSurname "
                         "= NULL;"));
    EXPECT_EQ(Ids(TPersonSearch()), QStringList({"1004", "6001", "1002", "1001"}));
}

// A keystroke reads the count and the first page; the rest is read as rows are asked for, and what changes meanwhile
// neither lists a person twice nor loses the row count the views were given.
TEST_F(PersonSearchTest, TheListIsReadAsFarAsItIsAskedFor)
{
    dm.ExecuteSQL(QStringLiteral("BEGIN"));
    for (int i = 0; i < 300; ++i)
        dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES (?, ?, 'Pat')"),
                      {QString::number(7000 + i), QStringLiteral("Name%1").arg(i, 3, 10, QLatin1Char('0'))});
    dm.ExecuteSQL(QStringLiteral("COMMIT"));
    auto config = MakeConfig();
    TcbPersonRecords records(dm, *config, clock);
    records.ApplySearch(TPersonSearch());
    ASSERT_EQ(records.RowCount(), 304);
    EXPECT_EQ(records.IdAt(1), QStringLiteral("7000"));

    // Two people go and one comes before the later pages are read.
    dm.ExecuteSQL(QStringLiteral("DELETE FROM Details WHERE Field1 IN ('7000', '7250')"));
    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2) VALUES ('8000', 'Name150b')"));
    QStringList ids;
    for (int row = 0; row < records.RowCount(); ++row)
        ids << records.IdAt(row);
    EXPECT_EQ(records.RowCount(), 304);
    EXPECT_EQ(ids.filter(QStringLiteral("7100")).size(), 1);
    ids.removeAll(QString());
    EXPECT_EQ(ids.size(), QSet<QString>(ids.begin(), ids.end()).size());

    // A person far down is found without reading the list a row at a time.
    records.Reopen();
    const QVariant far = records.RecordNoAt(280);
    records.MoveToRecord(QVariant(), 0);
    records.Reopen();
    records.MoveToRecord(far, 0);
    EXPECT_EQ(records.CurrentRow(), 280);
    EXPECT_EQ(records.CurrentRecordNo(), far);
}
