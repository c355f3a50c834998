#pragma once

#include <QString>
#include <QVariantList>

#include <vector>

class QSqlDatabase;
class TcbClock;
class TcbConfig;
struct TPersonColumn;

// The record list's search: which person fields can be searched and sorted, and the person query that a search
// panel setting gives. Column names come only from the fixed field list; the search text is always a bound value.

struct TPersonField
{
    QString Column;
    QString Label;
};

// The fields the configuration shows, in field order, with their display labels.
std::vector<TPersonField> PersonFields(const TcbConfig& config);

enum class TFindMatch { Contains, Equals, StartsWith };
enum class TShowPeople { All, WithCards, WithoutCards, WithCardOrders, WithoutCardOrders };

struct TPersonSearch
{
    QString SortColumn = QStringLiteral("Field2");
    bool Descending = false;
    TShowPeople Show = TShowPeople::All;
    QString FindColumn = QStringLiteral("Field2");
    TFindMatch Match = TFindMatch::StartsWith;
    QString FindValue;
};

struct TStatement
{
    QString Sql;
    QVariantList Parameters;
};

// How a list is read with the indexes' help.
struct TListPlan
{
    // SQLite's folded copies of the names are complete: the surname order and searches of names go by them.
    bool SortKeys = false;
};

// "SELECT <columns> FROM Details WHERE (show) AND (search) ORDER BY ..."; throws ETollanbyError for a column that is
// not a person field. A search sorted by a date leaves the dates' order to DatedOrder.
TStatement PersonQuery(const TPersonSearch& search, const QString& columns = QStringLiteral("*"));

// The keys of the people the search finds, in its order; the same people's count and the count of all people.
TStatement PersonKeysQuery(const TPersonSearch& search, const TListPlan& plan,
                           const QString& columns = QStringLiteral("Details.RecordNo"));
// Whether the search has conditions: all people are listed without.
bool Searches(const TPersonSearch& search);
TStatement PersonCountQuery(const TPersonSearch& search, const TListPlan& plan);

// Whether the search sorts by a date column: by the day each date names, whatever form it is written in.
bool SortsByDate(const TPersonSearch& search);

// The keys of the people a search sorted by a date finds, in its order. A date column sorts by the day it names, read
// as every date is read: blanks first, then the dates, then any other text in text order (descending the other way
// round). Throws ETollanbyError.
std::vector<qint64> DatedOrder(const QSqlDatabase& database, const TPersonSearch& search, const TcbClock& clock);
