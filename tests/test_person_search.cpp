#include "ConfigFixture.h"

#include "records/cbPersonRecords.h"
#include "records/cbPersonSearch.h"
#include "LibError.h"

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
};

} // namespace

TEST_F(PersonSearchTest, TheDefaultListIsBySurnameThenGivenNames)
{
    const TPersonSearch search;
    EXPECT_EQ(PersonQuery(search).Sql,
              QStringLiteral("SELECT * FROM Details  ORDER BY Field2 COLLATE TOLLANBY_NOCASE ASC NULLS "
                             "FIRST, Field3 COLLATE TOLLANBY_NOCASE ASC NULLS FIRST"));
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
