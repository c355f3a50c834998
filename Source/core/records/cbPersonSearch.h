#pragma once

#include <QString>
#include <QVariantList>

#include <vector>

class TcbConfig;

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

// "SELECT <columns> FROM Details WHERE (show) AND (search) ORDER BY ..."; throws ETollanbyError for a column that is
// not a person field.
TStatement PersonQuery(const TPersonSearch& search, const QString& columns = QStringLiteral("*"));
