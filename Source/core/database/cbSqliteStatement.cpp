/*
 * Runs one prepared SQLite statement over and over, without preparing it again for each set of
 * values. The header's Run drives it: Bind fills the placeholders, Step moves from row to row
 * while the reader takes columns through Value, and Reset ends the run even when an exception
 * leaves it. A failing SQLite call in the constructor, Bind or Step ends in Fail, which reads the
 * error from the shared connection.
 */
#include "cbSqliteStatement.h"

#include "cbQuery.h"

#include <QSqlError>

#include <sqlite3.h>

TcbSqliteStatement::TcbSqliteStatement(sqlite3* connection, const QString& statement)
    : FConnection(connection), FText(statement)
{
    // The length is in bytes, two for each UTF-16 unit. On failure SQLite leaves FStatement null,
    // so throwing here, where the destructor will not run, leaks nothing.
    if (sqlite3_prepare16_v3(FConnection, FText.utf16(), static_cast<int>(FText.size() * sizeof(char16_t)),
                             SQLITE_PREPARE_PERSISTENT, &FStatement, nullptr) != SQLITE_OK)
        Fail();
}

TcbSqliteStatement::~TcbSqliteStatement()
{
    sqlite3_finalize(FStatement);
}

void TcbSqliteStatement::Bind(const QVariantList& values)
{
    for (int index = 0; index < values.size(); ++index) {
        const QVariant& value = values[index];
        // SQLite numbers placeholders from 1. A value too many fails as out of range; a
        // placeholder without a value stays NULL.
        const int place = index + 1;
        int result = SQLITE_OK;
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: result = sqlite3_bind_int64(FStatement, place, value.toLongLong()); break;
        case QMetaType::Double: result = sqlite3_bind_double(FStatement, place, value.toDouble()); break;
        case QMetaType::QString: {
            // A null text is NULL, as the driver binds it.
            const QString& text = *static_cast<const QString*>(value.constData());
            result = text.isNull()
                         ? sqlite3_bind_null(FStatement, place)
                         : sqlite3_bind_text16(FStatement, place, text.utf16(),
                                               static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_STATIC);
            break;
        }
        default:
            if (value.isNull()) {
                result = sqlite3_bind_null(FStatement, place);
            } else {
                // This text dies with the block, so SQLite must take its own copy
                // (SQLITE_TRANSIENT).
                const QString text = value.toString();
                result = sqlite3_bind_text16(FStatement, place, text.utf16(),
                                             static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
            }
        }
        if (result != SQLITE_OK)
            Fail();
    }
}

bool TcbSqliteStatement::Step()
{
    const int result = sqlite3_step(FStatement);
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        Fail();
    return false;
}

void TcbSqliteStatement::Reset()
{
    sqlite3_reset(FStatement);
    // A reset alone keeps the bindings, which may still point into the caller's texts.
    sqlite3_clear_bindings(FStatement);
}

QVariant TcbSqliteStatement::Value(int column) const
{
    switch (sqlite3_column_type(FStatement, column)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return static_cast<qint64>(sqlite3_column_int64(FStatement, column));
    case SQLITE_FLOAT: return sqlite3_column_double(FStatement, column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(FStatement, column)),
                          sqlite3_column_bytes(FStatement, column));
    default: {
        // As the database holds it: UTF-8 is read without the engine's own conversion first.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, column));
        // The byte count is asked after the text, so it counts UTF-8: "é" gives 2.
        return QString::fromUtf8(text, sqlite3_column_bytes(FStatement, column));
    }
    }
}

void TcbSqliteStatement::Fail() const
{
    // The extended code keeps the primary one in its low byte: 517 is 5 (busy) + 2 * 256.
    const int code = sqlite3_extended_errcode(FConnection);
    throw SqlFailure(TEngine::SQLite,
                     QSqlError(QStringLiteral("Unable to execute statement"),
                               QString::fromUtf8(sqlite3_errmsg(FConnection)), QSqlError::StatementError,
                               QString::number(code)),
                     FText);
}
