/*
 * Checks that ReadOdbcRows returns complete values of the right type, and that a query the driver
 * refuses ends in an error naming the cause. The fixture first writes three rows through Qt's
 * SQLite driver, closes that connection, and then opens the same data through ODBC. The rows are
 * one with ordinary values, one all null and one with very long values, and the tests rely on that
 * order.
 */
#include "SISDataSource.h"
#include "TestFolder.h"

#include "database/cbOdbcRows.h"
#include "LibError.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// An SQLite database behind the data source "Tollanby", read through the SQLite ODBC driver.
class OdbcRowsTest : public ::testing::Test
{
protected:
    OdbcRowsTest()
    {
        {
            // The inner scope ends the life of this connection object and its query before
            // removeDatabase is called on their name.
            QSqlDatabase source = OpenNewDataSource(QStringLiteral("source"));
            // EXPECT is used throughout because the ASSERT macros return from the function, which
            // a constructor does not allow.
            EXPECT_TRUE(source.isOpen());
            QSqlQuery query(source);
            EXPECT_TRUE(query.exec(QStringLiteral(
                "CREATE TABLE t (n INTEGER, r REAL, s TEXT, d DATE, ts TIMESTAMP, b BLOB, big INTEGER)")));
            EXPECT_TRUE(query.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)")));
            // The values are bound by position, in the order of the table's columns. The byte
            // array is given its length of 3 because it starts with a zero byte, where a plain C
            // string would end.
            for (const QVariant& value :
                 {QVariant(-42), QVariant(2.5), QVariant(QStringLiteral("Zoë Ł 😀")),
                  QVariant(QStringLiteral("2005-01-25")), QVariant(QStringLiteral("2005-01-25 10:11:12")),
                  QVariant(QByteArray("\0\xff\x01", 3)), QVariant(Q_INT64_C(1) << 40)})
                query.addBindValue(value);
            EXPECT_TRUE(query.exec());
            // The columns not named here are filled with NULL too, so the whole second row is
            // null.
            EXPECT_TRUE(query.exec(QStringLiteral("INSERT INTO t (s) VALUES (NULL)")));
            // Longer than one read of the driver's data, so that it comes in parts.
            EXPECT_TRUE(query.prepare(QStringLiteral("INSERT INTO t (s, b) VALUES (?, ?)")));
            query.addBindValue(kLongText);
            query.addBindValue(kLongText.toUtf8());
            EXPECT_TRUE(query.exec());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("source"));
        odbc = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("odbc"));
        odbc.setDatabaseName(QStringLiteral("Tollanby"));
        EXPECT_TRUE(odbc.open());
    }
    ~OdbcRowsTest() override
    {
        odbc.close();
        // The member must let go of the connection before its name is removed, hence the
        // assignment of an empty object.
        odbc = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("odbc"));
    }

    // Each repeat is 5 UTF-16 units or 10 bytes of UTF-8, so the text has 60,000 units and the
    // blob 120,000 bytes. Characters of different widths would show a part that was cut or joined
    // in the wrong place.
    const QString kLongText = QStringLiteral("ä€😀-").repeated(12000);
    QSqlDatabase odbc;
};

TEST_F(OdbcRowsTest, EveryValueComesWholeAndTypedAsTheColumnIsDeclared)
{
    // The alias on the last column checks that the name comes from the query and not from the
    // table.
    const TQueryRows rows = ReadOdbcRows(odbc, QStringLiteral("SELECT n, r, s, d, ts, b, big AS wide FROM t"));
    EXPECT_EQ(rows.Columns, QStringList({"n", "r", "s", "d", "ts", "b", "wide"}));
    ASSERT_EQ(rows.Rows.size(), 3u);

    const QVariantList& first = rows.Rows[0];
    EXPECT_EQ(first[0], QVariant(Q_INT64_C(-42)));
    EXPECT_EQ(first[1], QVariant(2.5));
    EXPECT_EQ(first[2], QVariant(QStringLiteral("Zoë Ł 😀")));
    EXPECT_EQ(first[3], QVariant(QDate(2005, 1, 25)));
    EXPECT_EQ(first[4], QVariant(QDateTime(QDate(2005, 1, 25), QTime(10, 11, 12))));
    EXPECT_EQ(first[5], QVariant(QByteArray("\0\xff\x01", 3)));
    // 2 to the power of 40 does not fit in 32 bits, so a narrower read would lose it.
    EXPECT_EQ(first[6], QVariant(Q_INT64_C(1) << 40));

    // Nulls are null values of their column's type, as Qt's driver gives them.
    for (const QVariant& value : rows.Rows[1]) {
        EXPECT_TRUE(value.isNull());
        // A valid null still carries a type, unlike an empty QVariant; the type checks below
        // depend on it.
        EXPECT_TRUE(value.isValid());
    }
    EXPECT_EQ(rows.Rows[1][2].metaType(), QMetaType::fromType<QString>());
    EXPECT_EQ(rows.Rows[1][3].metaType(), QMetaType::fromType<QDate>());

    EXPECT_EQ(rows.Rows[2][2].toString(), kLongText);
    EXPECT_EQ(rows.Rows[2][5].toByteArray(), kLongText.toUtf8());
}

TEST_F(OdbcRowsTest, AQueryTheDriverRefusesSaysWhy)
{
    try {
        ReadOdbcRows(odbc, QStringLiteral("SELECT a FROM nowhere"));
        FAIL() << "the query was read";
    } catch (const ETollanbyError& error) {
        // The missing table's name must reach the message, so that the user learns what the driver
        // objected to.
        EXPECT_TRUE(error.Message().contains(QStringLiteral("nowhere"))) << error.Message().toStdString();
    }
}

} // namespace
