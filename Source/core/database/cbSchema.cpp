/*
 * Builds the SQL text for a Tollanby database's tables and indexes; nothing here runs a statement,
 * so order and errors are the caller's concern. The person table is derived from PersonColumns(),
 * while the index lists name its fields literally, so a field renamed there must be renamed here
 * too. TextColumnType supplies the case-blind text type to the person, user and configuration
 * columns alike.
 */
#include "cbSchema.h"

#include "person/cbPerson.h"
#include "LibString.h"

namespace {

// Text and Date both leave the switch and share the text type: width 40 gives "Varchar(40) COLLATE
// NOCASE", width 0 an unbounded TEXT. A flag left out of an insert reads 0, not null.
QString DetailsColumnDefinition(const TPersonColumn& column)
{
    const QString name = QLatin1String(column.Name);
    switch (column.Kind) {
    case TPersonColumnKind::Number: return name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    case TPersonColumnKind::Flag: return name + QStringLiteral(" INTEGER NOT NULL DEFAULT 0");
    case TPersonColumnKind::Text:
    case TPersonColumnKind::Date: break;
    }
    return name + QLatin1Char(' ') +
           (column.Width > 0 ? TextColumnType(column.Width) : QStringLiteral("TEXT COLLATE NOCASE"));
}

} // namespace

QStringList TollanbyTables()
{
    return {QStringLiteral("Details"), QStringLiteral("tblSettings"), QStringLiteral("tblUser"),
            QStringLiteral("tblUserType")};
}

// IF NOT EXISTS looks at the index name alone: a definition changed under its old name never
// reaches databases that already have that index.
QStringList IndexStatements(TEngine engine)
{
    // The record list sorts and searches on any of these, at each keystroke.
    QStringList statements = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsName ON Details (Field2, Field3)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsState ON Details (State)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsQueued ON Details (Queued)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsDateOrdered ON Details (DateOrdered)"),
    };
    // Field2 is left out because DetailsName begins with it and so serves searches on it alone.
    for (const int field : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11})
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsField%1 ON Details (Field%1)").arg(field);
    // The server sorts by a folded key (blanks first, as SQLite does), which the indexes above cannot give in order.
    if (engine != TEngine::PostgreSQL)
        return statements;
    statements << QStringLiteral(
                      "CREATE INDEX IF NOT EXISTS DetailsSortName ON Details (%1 NULLS FIRST, %2 NULLS FIRST)")
                      .arg(FoldedSortKey(QStringLiteral("Field2")), FoldedSortKey(QStringLiteral("Field3")));
    // A search for part of an ID or a name ("contains") finds its people by their trigrams, not by reading them all.
    statements << QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm");
    // These must follow the extension, which supplies gin_trgm_ops. A search uses them only if it
    // writes the same lower(...::text) expression.
    for (const int field : {1, 2, 3})
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsField%1Trigrams ON Details USING gin "
                                     "(lower(Field%1::text) gin_trgm_ops)")
                          .arg(field);
    return statements;
}

// Without IF NOT EXISTS, this fails where Details already exists.
QString DetailsTableStatement()
{
    QStringList columns;
    for (const TPersonColumn& column : PersonColumns())
        columns << DetailsColumnDefinition(column);
    return QStringLiteral("CREATE TABLE Details (%1)").arg(columns.join(QStringLiteral(", ")));
}

// The order matters: tblUser refers to tblUserType, so the types are created first.
QStringList UserTableStatements()
{
    return {
        QStringLiteral("CREATE TABLE tblUserType (UserTypeID INTEGER PRIMARY KEY, Name %1)").arg(TextColumnType(40)),
        QStringLiteral("CREATE TABLE tblUser (UserID INTEGER PRIMARY KEY AUTOINCREMENT, Login %1, "
                       "UserTypeID INTEGER REFERENCES tblUserType (UserTypeID), Passwd VARCHAR(128), "
                       "LastLogin DATETIME)")
            .arg(TextColumnType(40))};
}

QString OrderJournalStatement()
{
    // RecordNo as the key allows one row per record; a second plain insert for it is refused.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS tblOrderJournal (RecordNo INTEGER NOT NULL PRIMARY KEY, "
                          "Transport INTEGER NOT NULL, Destination TEXT, StartOffset BIGINT, OrderLine TEXT, "
                          "OrderDate VARCHAR(20), Workstation TEXT, OrderFile TEXT)");
}

QString TextColumnType(int width)
{
    return QStringLiteral("Varchar(%1) COLLATE NOCASE").arg(width);
}

// For example, "sLoginField" matches SLOGINFIELD and gives "Varchar(20) COLLATE NOCASE".
std::optional<QString> LaterConfigColumnType(const QString& columnName)
{
    static const std::vector<std::pair<QString, QString>> later = {
        {QStringLiteral("ISMTPPORT"), QStringLiteral("integer")},
        {QStringLiteral("BSMTPTLS"), QStringLiteral("bit")},
        {QStringLiteral("BCUSTOM3ENABLED"), QStringLiteral("bit")},
        {QStringLiteral("BCUSTOM3REQUIRED"), QStringLiteral("bit")},
        {QStringLiteral("SCUSTOM3CAPTION"), TextColumnType(20)},
        {QStringLiteral("BLOGINENABLED"), QStringLiteral("bit")},
        {QStringLiteral("SLOGINFIELD"), TextColumnType(20)},
        {QStringLiteral("BASKEMAILPASSWORD"), QStringLiteral("bit")},
    };
    for (const auto& [name, type] : later) {
        if (SameName(name, columnName))
            return type;
    }
    return std::nullopt;
}
