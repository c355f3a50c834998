/*
 * Copies the tables of an SQLite file into an empty PostgreSQL database. MigrateToServer checks
 * the file, then nests two connections, so the file stays open for reading while CopyAll works on
 * the server. CopyAll makes the tables, copies them, moves the key sequences on and compares row
 * counts inside one transaction; a throw at one of these steps leaves before Commit. An error
 * within a connection comes back as the text OnOwnConnection returns, and MigrateToServer throws
 * it again with the file and the address.
 */
#include "cbMigrate.h"

#include "cbNewDatabase.h"
#include "database/cbEngine.h"
#include "database/cbQuery.h"
#include "database/cbSchema.h"
#include "database/cbTransaction.h"
#include "interfaces/cbProgress.h"
#include "LibError.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {

// In the order the references between them need.
const QStringList& CopiedTables()
{
    static const QStringList tables = {QStringLiteral("tblUserType"), QStringLiteral("tblUser"),
                                       QStringLiteral("tblSettings"), QStringLiteral("Details"),
                                       QStringLiteral("tblOrderJournal")};
    return tables;
}

// The tables whose keys the server counts, and the key column.
const std::vector<std::pair<QString, QString>>& CountedKeys()
{
    // tblUserType is not listed, since its UserTypeID is given by the program when a row is
    // inserted, not counted by the server.
    static const std::vector<std::pair<QString, QString>> keys = {
        {QStringLiteral("tblUser"), QStringLiteral("UserID")},
        {QStringLiteral("tblSettings"), QStringLiteral("SettingsID")},
        {QStringLiteral("Details"), QStringLiteral("RecordNo")}};
    return keys;
}

// This sets how often the progress moves, not how much is committed: 1200 rows report at 500, at
// 1000 and once more at the end.
constexpr int kRowsPerStep = 500;

int RowCount(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery count = RunStatement(db, QStringLiteral("SELECT count(*) FROM %1").arg(table));
    return count.next() ? count.value(0).toInt() : 0;
}

// The server table's columns that the file's table has too, as the server names them: a file from an older
// version lacks some, which keep their defaults; the names come from the program's own schema.
QStringList SharedColumns(const QSqlDatabase& source, const QSqlDatabase& target, const QString& table)
{
    const QSqlRecord from = source.record(table);
    // PostgreSQL folds unquoted names to lower case, so the table made as "Details" is found there
    // as "details".
    const QSqlRecord to = target.record(table.toLower());
    QStringList columns;
    for (int i = 0; i < to.count(); ++i) {
        // QSqlRecord compares field names without regard to case, so the server's "recordno" finds
        // the file's "RecordNo".
        if (from.indexOf(to.fieldName(i)) >= 0)
            columns << to.fieldName(i);
    }
    return columns;
}

// SQLite keeps whatever a column is given. Bytes in a text column are text to the program, read as UTF-8, and go over
// as that text: bound as they are, the server would store their hexadecimal spelling.
std::vector<bool> TextColumns(const QSqlDatabase& target, const QString& table, const QStringList& columns)
{
    const QSqlRecord record = target.record(table.toLower());
    std::vector<bool> text;
    for (const QString& column : columns)
        text.push_back(record.field(column).metaType().id() != QMetaType::QByteArray);
    return text;
}

int CopyTable(const QSqlDatabase& source, const QSqlDatabase& target, const QString& table, TcbProgress& progress)
{
    // This one list gives the columns of the SELECT and of the INSERT and the order of the text
    // flags, so index i means the same column in all three.
    const QStringList columns = SharedColumns(source, target, table);
    const std::vector<bool> text = TextColumns(target, table, columns);
    const int total = RowCount(source, table);
    progress.Start(QStringLiteral("Copying %1").arg(table), total);
    QSqlQuery rows =
        RunStatement(source, QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table));
    TcbStatements statements(target);
    // With the columns usertypeid and name this becomes "INSERT INTO tblUserType (usertypeid,
    // name) VALUES (?, ?)". Keys are copied like other columns, so references between the tables
    // still fit.
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, columns.join(QStringLiteral(", ")),
                                    QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    int copied = 0;
    while (rows.next()) {
        QVariantList values;
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant value = rows.value(i);
            values << (text[i] && value.typeId() == QMetaType::QByteArray ? QVariant(value.toString()) : value);
        }
        try {
            statements.Run(insert, values);
        } catch (const ETollanbyError& error) {
            // The counter still holds the rows stored so far, so after 41 good rows the message
            // names row 42, counted in reading order and not by key.
            throw ETollanbyError(QStringLiteral("row %1 of %2: %3").arg(copied + 1).arg(table, error.Message()));
        }
        if (++copied % kRowsPerStep == 0)
            progress.SetPosition(copied);
    }
    progress.SetPosition(copied);
    return copied;
}

void AdvanceKeys(const QSqlDatabase& target)
{
    // Rows inserted with their own keys do not move a sequence, so without this the next new
    // record would ask for a key already taken. The false makes the given value itself the next
    // one: a highest key of 41 gives 42, and an empty table gives 1. The server matches the key
    // column's name letter for letter here, hence the lower case.
    for (const auto& [table, key] : CountedKeys())
        RunStatement(target,
                     QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), COALESCE((SELECT max(%1) FROM "
                                    "%2), 0) + 1, false)")
                         .arg(key, table),
                     {table.toLower(), key.toLower()});
}

void CheckIsTollanbyFile(const QSqlDatabase& source)
{
    for (const QString& table : TollanbyTables()) {
        if (!source.tables().contains(table, Qt::CaseInsensitive))
            throw ETollanbyError(QStringLiteral("it is not a Tollanby database"));
    }
}

std::vector<TMigratedTable> CopyAll(const QSqlDatabase& source, QSqlDatabase& target, const TServerAddress& address,
                                    TcbProgress& progress)
{
    OpenServerConnection(target, address);
    // Checked before the transaction and MakeTables, which would otherwise run into the existing
    // tables.
    if (target.tables().contains(QStringLiteral("details"), Qt::CaseInsensitive))
        throw ETollanbyError(QStringLiteral("the server database already holds Tollanby's tables; give an empty one"));
    TcbTransaction transaction(target);
    MakeTables(target);
    std::vector<TMigratedTable> copied;
    for (const QString& table : CopiedTables()) {
        // An older file has no order journal: there is nothing of it to carry.
        if (source.tables().contains(table, Qt::CaseInsensitive))
            copied.push_back({table, CopyTable(source, target, table, progress)});
    }
    // Must follow the copying, because it reads the highest key from the rows just stored.
    AdvanceKeys(target);
    for (const TMigratedTable& table : copied) {
        const int stored = RowCount(target, table.Name);
        // The file is counted again as well: if another program added a row to it during the copy,
        // 120 copied rows meet 121 in the file, and the throw comes before the commit.
        if (stored != table.Rows || RowCount(source, table.Name) != table.Rows)
            throw ETollanbyError(QStringLiteral("%1 has %2 row(s) in the file but %3 on the server")
                                     .arg(table.Name)
                                     .arg(RowCount(source, table.Name))
                                     .arg(stored));
    }
    transaction.Commit();
    return copied;
}

} // namespace

std::vector<TMigratedTable> MigrateToServer(const QString& file, const QString& address, TcbProgress& progress)
{
    const QString shown = QDir::toNativeSeparators(file);
    if (!QFileInfo(file).isFile())
        throw ETollanbyError(QStringLiteral("The file \"%1\" does not exist.").arg(shown));
    const TServerAddress server = ParseServerAddress(address);
    std::vector<TMigratedTable> copied;
    const QString error = OnOwnConnection(QStringLiteral("QSQLITE"), [&](QSqlDatabase& source) {
        source.setDatabaseName(file);
        // Read only: nothing of the file may change, not even its journal.
        source.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!source.open())
            throw ETollanbyError(source.lastError().text().trimmed());
        CheckIsTollanbyFile(source);
        // The inner connection reports its failure as text; throwing it again inside the outer one
        // brings it out through the source's error text too.
        const QString failure = OnOwnConnection(
            QStringLiteral("QPSQL"), [&](QSqlDatabase& target) { copied = CopyAll(source, target, server, progress); });
        if (!failure.isEmpty())
            throw ETollanbyError(failure);
    });
    // The three texts go in with one arg call, so a "%1" within a file name is not taken for a
    // place to fill.
    if (!error.isEmpty())
        throw ETollanbyError(
            QStringLiteral("\"%1\" could not be copied to \"%2\" (%3).\rNothing was stored on the server, "
                           "and the file is unchanged.")
                .arg(shown, address, error));
    progress.Finish();
    return copied;
}
