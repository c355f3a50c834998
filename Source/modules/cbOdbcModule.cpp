// The ODBC module: a query's rows read straight from unixODBC, for the core's ODBC reader.

#include "database/cbOdbcModule.h"

#include "LibError.h"
#include "LibModule.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <optional>

namespace {

// The casts between SQLWCHAR and char16_t in this code depend on this; a build with 4-byte wide
// characters must fail here rather than read garbled text.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's wide characters are UTF-16");

QString FromWide(const SQLWCHAR* text, qsizetype length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

// The driver's diagnostics of the handle, one line each.
QString Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    QStringList lines;
    // Records are numbered from 1 and the count is not known beforehand, so they are asked for
    // until a call does not succeed.
    for (SQLSMALLINT record = 1;; ++record) {
        std::array<SQLWCHAR, 6> state{};
        std::array<SQLWCHAR, 1024> message{};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN result = SQLGetDiagRecW(handleType, handle, record, state.data(), &nativeError, message.data(),
                                                static_cast<SQLSMALLINT>(message.size()), &length);
        if (!SQL_SUCCEEDED(result))
            break;
        // The length is that of the full message, even when it was cut to fit: for 1500 characters
        // the buffer holds 1023 and the terminator, so 1023 are taken.
        lines << FromWide(message.data(), std::min<qsizetype>(length, message.size() - 1)).trimmed();
    }
    return lines.isEmpty() ? QStringLiteral("the ODBC driver gave no reason") : lines.join(QLatin1Char(' '));
}

// How a column's values are read, by the type the driver declares for it.
enum class TValueKind { Signed, Unsigned, Double, Date, Time, DateTime, Bytes, Text };

// The unsigned flag counts only for integer types; for the others it is ignored.
TValueKind KindOf(SQLSMALLINT type, bool isUnsigned)
{
    switch (type) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return TValueKind::Double;
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BIGINT: return isUnsigned ? TValueKind::Unsigned : TValueKind::Signed;
    // Drivers may report the older ODBC 2 codes or the SQL_TYPE_ codes of ODBC 3, so both are
    // accepted.
    case SQL_DATE:
    case SQL_TYPE_DATE: return TValueKind::Date;
    case SQL_TIME:
    case SQL_TYPE_TIME: return TValueKind::Time;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return TValueKind::DateTime;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_GUID: return TValueKind::Text;
    // Binary types and those without a case above are read as raw bytes.
    default: return TValueKind::Bytes;
    }
}

// Gives null values their type, so a null has the same type as the other values of its column. It
// must agree with what TValueReader::Read returns for each kind.
QMetaType MetaTypeOf(TValueKind kind)
{
    switch (kind) {
    case TValueKind::Signed: return QMetaType::fromType<qlonglong>();
    case TValueKind::Unsigned: return QMetaType::fromType<qulonglong>();
    case TValueKind::Double: return QMetaType::fromType<double>();
    case TValueKind::Date: return QMetaType::fromType<QDate>();
    case TValueKind::Time: return QMetaType::fromType<QTime>();
    case TValueKind::DateTime: return QMetaType::fromType<QDateTime>();
    case TValueKind::Bytes: return QMetaType::fromType<QByteArray>();
    case TValueKind::Text: return QMetaType::fromType<QString>();
    }
    return {};
}

// One statement of the connection, freed with it.
class TOdbcStatement
{
public:
    explicit TOdbcStatement(SQLHDBC connection)
    {
        // No statement exists when this fails, so the reason is read from the connection.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &FHandle)))
            throw ETollanbyError(Diagnostics(SQL_HANDLE_DBC, connection));
    }
    // Also runs when a later Check throws. The connection must still be open at this point.
    ~TOdbcStatement() { SQLFreeHandle(SQL_HANDLE_STMT, FHandle); }
    // A copy would free the same handle twice.
    TOdbcStatement(const TOdbcStatement&) = delete;
    TOdbcStatement& operator=(const TOdbcStatement&) = delete;

    // Must follow the ODBC call directly, as the next call on the handle replaces its diagnostics.
    // Success with information passes, which lets cut-off parts through; SQL_NO_DATA does not
    // pass, so loops that end on it test for it first.
    void Check(SQLRETURN result) const
    {
        if (!SQL_SUCCEEDED(result))
            throw ETollanbyError(Diagnostics(SQL_HANDLE_STMT, FHandle));
    }

    SQLHSTMT Handle() const { return FHandle; }

private:
    SQLHSTMT FHandle = SQL_NULL_HSTMT;
};

// Reads the current row's values, one column after the other, into one buffer kept across values.
class TValueReader
{
public:
    explicit TValueReader(const TOdbcStatement& statement) : FStatement(statement) {}

    QVariant Read(SQLUSMALLINT column, TValueKind kind)
    {
        switch (kind) {
        case TValueKind::Signed: return Fixed<qlonglong>(column, SQL_C_SBIGINT, kind);
        case TValueKind::Unsigned: return Fixed<qulonglong>(column, SQL_C_UBIGINT, kind);
        case TValueKind::Double: return Fixed<double>(column, SQL_C_DOUBLE, kind);
        case TValueKind::Date: return Date(column);
        case TValueKind::Time: return Time(column);
        case TValueKind::DateTime: return DateTime(column);
        case TValueKind::Bytes: return Variable(column, SQL_C_BINARY, kind);
        case TValueKind::Text: return Variable(column, SQL_C_WCHAR, kind);
        }
        return {};
    }

private:
    // A value of fixed size, or nothing when it is null.
    template <typename T>
    std::optional<T> Get(SQLUSMALLINT column, SQLSMALLINT cType)
    {
        T value{};
        SQLLEN indicator = 0;
        FStatement.Check(SQLGetData(FStatement.Handle(), column, cType, &value, sizeof value, &indicator));
        // The driver marks null only in the indicator; the value itself would still be the zero
        // set above.
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        return value;
    }

    // T and cType must describe the same layout, since the driver writes straight into a T; a null
    // becomes a typed null variant.
    template <typename T>
    QVariant Fixed(SQLUSMALLINT column, SQLSMALLINT cType, TValueKind kind)
    {
        const std::optional<T> value = Get<T>(column, cType);
        return value ? QVariant::fromValue(*value) : QVariant(MetaTypeOf(kind));
    }

    QVariant Date(SQLUSMALLINT column)
    {
        const std::optional<DATE_STRUCT> date = Get<DATE_STRUCT>(column, SQL_C_TYPE_DATE);
        return date ? QVariant(QDate(date->year, date->month, date->day)) : QVariant(MetaTypeOf(TValueKind::Date));
    }

    QVariant Time(SQLUSMALLINT column)
    {
        const std::optional<TIME_STRUCT> time = Get<TIME_STRUCT>(column, SQL_C_TYPE_TIME);
        return time ? QVariant(QTime(time->hour, time->minute, time->second)) : QVariant(MetaTypeOf(TValueKind::Time));
    }

    QVariant DateTime(SQLUSMALLINT column)
    {
        // A fraction of 250000000 becomes 250 ms; anything finer is dropped. No time zone is
        // given, so the result counts as local time.
        const std::optional<TIMESTAMP_STRUCT> stamp = Get<TIMESTAMP_STRUCT>(column, SQL_C_TYPE_TIMESTAMP);
        if (!stamp)
            return QVariant(MetaTypeOf(TValueKind::DateTime));
        // The fraction is in nanoseconds.
        return QDateTime(QDate(stamp->year, stamp->month, stamp->day),
                         QTime(stamp->hour, stamp->minute, stamp->second, static_cast<int>(stamp->fraction / 1000000)));
    }

    // Text or bytes of any length, read in as many parts as the buffer needs.
    QVariant Variable(SQLUSMALLINT column, SQLSMALLINT cType, TValueKind kind)
    {
        // Text comes with a terminating character in every part.
        const SQLLEN terminator = cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
        QByteArray value;
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN result = SQLGetData(FStatement.Handle(), column, cType, FBuffer.data(),
                                                static_cast<SQLLEN>(FBuffer.size()), &indicator);
            // Reached when the earlier parts already held everything, which the driver may not
            // have been able to tell.
            if (result == SQL_NO_DATA)
                break;
            FStatement.Check(result);
            if (indicator == SQL_NULL_DATA)
                return QVariant(MetaTypeOf(kind));
            const SQLLEN room = static_cast<SQLLEN>(FBuffer.size()) - terminator;
            // The indicator gives the bytes still left before this part. SQL_NO_TOTAL is negative
            // and would pass for a small length, hence its own test. For 20000 bytes of text the
            // room is 16382: the first part appends 16382, the second reports 3618 left, appends
            // them and ends the loop.
            const bool whole = indicator != SQL_NO_TOTAL && indicator <= room;
            value.append(FBuffer.data(), whole ? indicator : room);
            if (whole)
                break;
        }
        if (kind == TValueKind::Bytes)
            return value;
        // Converted only when all parts are joined, so a surrogate pair split between two parts
        // stays intact. The length goes from bytes to UTF-16 units.
        return FromWide(reinterpret_cast<const SQLWCHAR*>(value.constData()), value.size() / sizeof(SQLWCHAR));
    }

    // Only referred to, so the statement must outlive the reader.
    const TOdbcStatement& FStatement;
    // The size must stay a multiple of SQLWCHAR's and larger than one terminator, so that each
    // part of a text brings whole units and the loop moves on.
    std::array<char, 16384> FBuffer{};
};

struct TColumn
{
    QString Name;
    TValueKind Kind;
};

// Describes the result's columns in order; needs a statement that has been executed.
std::vector<TColumn> ColumnsOf(const TOdbcStatement& statement)
{
    SQLSMALLINT count = 0;
    statement.Check(SQLNumResultCols(statement.Handle(), &count));
    std::vector<TColumn> columns;
    // ODBC counts columns from 1; column 0 is the bookmark.
    for (SQLUSMALLINT column = 1; column <= count; ++column) {
        std::array<SQLWCHAR, 256> name{};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        statement.Check(SQLDescribeColW(statement.Handle(), column, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                        &nameLength, &type, &size, &digits, &nullable));
        // Drivers answer SQL_TRUE for columns that are not numeric too, which does no harm because
        // KindOf looks at it for integers only.
        SQLLEN isUnsigned = SQL_FALSE;
        statement.Check(
            SQLColAttributeW(statement.Handle(), column, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned));
        // The reported length may exceed the buffer, so a longer name is cut to 255 characters.
        columns.push_back({FromWide(name.data(), std::min<qsizetype>(nameLength, name.size() - 1)),
                           KindOf(type, isUnsigned == SQL_TRUE)});
    }
    return columns;
}

// Runs the query, describes its columns, then fetches row by row until the driver has no more. All
// rows are held in memory, and an error on the way throws, so no partial result is returned.
TQueryRows ReadAllRows(SQLHDBC connection, const QString& query)
{
    const TOdbcStatement statement(connection);
    // A copy, because the ODBC call takes a pointer to writable text; its length is passed in
    // UTF-16 units.
    std::u16string text = query.toStdU16String();
    statement.Check(SQLExecDirectW(statement.Handle(), reinterpret_cast<SQLWCHAR*>(text.data()),
                                   static_cast<SQLINTEGER>(text.size())));
    const std::vector<TColumn> columns = ColumnsOf(statement);
    TQueryRows rows;
    for (const TColumn& column : columns)
        rows.Columns << column.Name;
    TValueReader reader(statement);
    for (;;) {
        const SQLRETURN fetched = SQLFetch(statement.Handle());
        // The normal end of the rows, tested before Check, which would throw on it.
        if (fetched == SQL_NO_DATA)
            break;
        statement.Check(fetched);
        QVariantList values;
        values.reserve(static_cast<qsizetype>(columns.size()));
        // Goes from left to right and reads each column once, as drivers need not support
        // SQLGetData in any other order.
        for (std::size_t column = 0; column < columns.size(); ++column)
            values << reader.Read(static_cast<SQLUSMALLINT>(column + 1), columns[column].Kind);
        rows.Rows.push_back(std::move(values));
    }
    return rows;
}

class TOdbcModule final : public TcbOdbcModule
{
public:
    // The pointer must be a connected ODBC connection handle; it remains the caller's and is
    // neither closed nor freed here.
    TQueryRows ReadRows(void* connection, const QString& query) const override
    {
        return ReadAllRows(static_cast<SQLHDBC>(connection), query);
    }
};

const TOdbcModule kModule;

} // namespace

TOLLANBY_MODULE_ENTRY(kModule)
