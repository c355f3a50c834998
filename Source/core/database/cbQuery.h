#pragma once

#include "cbEngine.h"
#include "person/cbPerson.h"
#include "LibError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QSqlError;
class TcbSqliteStatement;

// A statement the database refused, with what kind of refusal it was; the message speaks to the user, the statement
// itself goes to the log.
class EDatabaseError : public ETollanbyError
{
public:
    enum class TKind { Locked, ReadOnly, DiskFull, CannotOpen, Other };
    EDatabaseError(TKind kind, const QString& message) : ETollanbyError(message), FKind(kind) {}
    TKind Kind() const { return FKind; }
    // The database as a whole refuses, not the statement: every further write would fail as well.
    bool RefusesEverything() const { return FKind != TKind::Other; }

private:
    TKind FKind;
};

// A row that another workstation changed or deleted after it was read: the change was not written.
class EStaleRecord : public ETollanbyError
{
public:
    EStaleRecord()
        : ETollanbyError(QStringLiteral("This record was changed or deleted on another workstation after you opened "
                                        "it, so your changes were not saved.\rThe list will be reloaded: please "
                                        "check the record and make your changes again."))
    {
    }
};

// The error for a failed statement: its kind and a message in words; the statement is logged.
EDatabaseError SqlFailure(TEngine engine, const QSqlError& error, const QString& statement);

// The one way statements run: prepared, the values bound to the "?" placeholders in order, executed forward only.
// Throws SqlFailure's EDatabaseError.
QSqlQuery RunStatement(const QSqlDatabase& database, const QString& statement, const QVariantList& values = {});

// A row of a statement's result, its columns by position.
class TcbResultRow
{
public:
    explicit TcbResultRow(const TcbSqliteStatement& statement) : FStatement(&statement) {}
    explicit TcbResultRow(const QSqlQuery& query) : FQuery(&query) {}
    QVariant Value(int column) const;

private:
    const TcbSqliteStatement* FStatement = nullptr;
    const QSqlQuery* FQuery = nullptr;
};

// Statements prepared once and run many times, for work that repeats a few statements over many rows.
class TcbStatements
{
public:
    explicit TcbStatements(const QSqlDatabase& database);
    ~TcbStatements();
    TcbStatements(const TcbStatements&) = delete;
    TcbStatements& operator=(const TcbStatements&) = delete;

    // Runs the statement as RunStatement does, prepared the first time it is seen. The result stays valid until the
    // same statement runs again; call finish() on it once its rows are read.
    QSqlQuery& Run(const QString& statement, const QVariantList& values = {});
    // Runs the statement, prepared the first time it is seen, and hands each row it returns to the reader. On SQLite
    // it goes through the engine's own interface: for the statements that carry many rows' values, or read many rows.
    void Execute(const QString& statement, const QVariantList& values,
                 const std::function<void(const TcbResultRow&)>& reader = {});

private:
    TcbSqliteStatement& SqlitePrepared(const QString& statement);

    QSqlDatabase FDatabase;
    TEngine FEngine;
    std::unordered_map<QString, QSqlQuery> FPrepared;
    std::unordered_map<QString, std::unique_ptr<TcbSqliteStatement>> FSqlitePrepared;
    // Prepared on this session of the connection; a reconnected one has none of them.
    int FSession = 0;
};

// A static, scrollable, updatable query: the rows are read when it opens, a cursor moves over them, and the
// current row can be edited, inserted, posted, cancelled or deleted. Changes are written back by the key of
// the one table the statement selects from (SQLite's rowid for a table without a key of its own), with bound values.
// Failures throw ETollanbyError.
class TcbQuery
{
public:
    enum class TState { Inactive, Browse, Edit, Insert };

    explicit TcbQuery(const QSqlDatabase& database);

    QString SQL() const { return FSQL; }
    void SetSQL(const QString& statement);
    // Values for the statement's "?" placeholders, in order.
    void SetParameters(const QVariantList& values) { FParameters = values; }
    QVariantList Parameters() const { return FParameters; }

    void Open();
    void Close();
    bool Active() const { return FState != TState::Inactive; }
    TState State() const { return FState; }

    int RecordCount() const { return static_cast<int>(FRows.size()); }
    bool IsEmpty() const { return FRows.empty(); }
    void First();
    void Next();
    void MoveTo(int index);
    bool Eof() const { return FRows.empty() || FEof; }
    // Moves to the first row whose field equals the value (text compared without regard to case).
    bool Locate(const QString& field, const QVariant& value);

    QStringList FieldNames() const { return FFieldNames; }
    bool HasField(const QString& field) const { return FieldIndex(field) >= 0; }
    QVariant Value(const QString& field) const;
    // A stored value of any row, without moving the cursor.
    QVariant ValueAt(int row, const QString& field) const;
    void SetValue(const QString& field, const QVariant& value);
    // Writes one field of a stored row straight away, whatever the cursor and the edit state.
    void UpdateRow(int row, const QString& field, const QVariant& value);

    void Edit();
    void Insert();
    void Post();
    void Cancel();
    void Delete();

private:
    using TRow = QVariantList;

    int FieldIndex(const QString& field) const;
    int RequireField(const QString& field) const;
    void RequireActive() const;
    void RequireRow() const;
    void RequireUpdatable() const;
    void RequireState(TState state, const char* operation) const;
    // Runs the statement and keeps its field names and rows.
    void ReadRows(const QString& statement);
    void FindUpdateTarget();
    QVariant KeyValue(const TRow& row) const;
    void PostEdit();
    void PostInsert();
    QVariant InsertedKey(const QString& statement, const QVariantList& values);
    QString Quoted(const QString& identifier) const;

    QSqlDatabase FDatabase;
    QString FSQL;
    QVariantList FParameters;
    TState FState = TState::Inactive;
    QStringList FFieldNames;
    std::vector<TRow> FRows;
    int FCurrent = 0;
    bool FEof = false;
    TRow FBuffer;
    QString FTable;
    // The key as statements name it, and where it is among the fields.
    QString FKeyColumn;
    int FKeyIndex = -1;
};

// The person values of the current row of a query that selects every column of Details.
TPersonValues PersonValuesOfRow(const TcbQuery& query);
