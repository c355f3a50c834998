#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

// One statement prepared on SQLite's own interface, to be run many times: values are bound straight from Qt's types
// (text as the UTF-16 it is held in) and rows read from the UTF-8 the database holds, without the driver's copies in
// between, which are most of the time a statement over many rows takes. Throws SqlFailure's EDatabaseError.
class TcbSqliteStatement
{
public:
    TcbSqliteStatement(sqlite3* connection, const QString& statement);
    ~TcbSqliteStatement();
    TcbSqliteStatement(const TcbSqliteStatement&) = delete;
    TcbSqliteStatement& operator=(const TcbSqliteStatement&) = delete;

    sqlite3* Connection() const { return FConnection; }

    // Binds the values to the "?" placeholders in order and runs the statement, handing each row it returns to the
    // reader. The values must outlive the call: their text is bound where it lies.
    template <class TReader>
    void Run(const QVariantList& values, const TReader& reader);

    // A column of the row in hand: NULL as an invalid value, integers as qint64, text as QString, a blob as QByteArray.
    QVariant Value(int column) const;

private:
    void Bind(const QVariantList& values);
    // True for a row, false once done.
    bool Step();
    // Ends the run: the statement lets go of its locks and of the values bound.
    void Reset();
    [[noreturn]] void Fail() const;

    sqlite3* FConnection;
    sqlite3_stmt* FStatement = nullptr;
    QString FText;
};

template <class TReader>
void TcbSqliteStatement::Run(const QVariantList& values, const TReader& reader)
{
    struct TEnd
    {
        TcbSqliteStatement& Statement;
        ~TEnd() { Statement.Reset(); }
    } end{*this};
    Bind(values);
    while (Step())
        reader(*this);
}
