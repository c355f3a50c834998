#include "cbPersonSearch.h"

#include "config/cbConfig.h"
#include "database/cbQuery.h"
#include "database/dmMain.h"
#include "cbNameSortKeys.h"
#include "person/cbPerson.h"
#include "LibString.h"
#include "LibDate.h"
#include "LibError.h"

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace {

// A person field as the table spells it; nothing else reaches the statement's text.
QString CheckedColumn(const QString& name)
{
    const TPersonColumn* column = FindPersonColumn(name);
    if (column && column->Kind != TPersonColumnKind::Number)
        return QLatin1String(column->Name);
    throw ETollanbyError(QStringLiteral("\"%1\" is not a field of the person list").arg(name));
}

QString ShowCondition(TShowPeople show)
{
    switch (show) {
    case TShowPeople::All: return QString();
    case TShowPeople::WithCards: return QStringLiteral("DateOrdered IS NOT NULL");
    case TShowPeople::WithoutCards: return QStringLiteral("DateOrdered IS NULL");
    case TShowPeople::WithCardOrders: return QStringLiteral("Queued <> 0");
    case TShowPeople::WithoutCardOrders: return QStringLiteral("Queued = 0");
    }
    return QString();
}

// Where a date column's text sorts: blanks first, then the dates by day, then any other text in text order.
struct TDateSortKey
{
    int Group = 0;
    QDate Date;
    QString Text;

    bool operator<(const TDateSortKey& other) const
    {
        if (Group != other.Group)
            return Group < other.Group;
        return Group == 1 ? Date < other.Date : Text < other.Text;
    }
};

TDateSortKey DateSortKey(const QString& text, TDateUse use, const TcbClock& clock)
{
    if (text.trimmed().isEmpty())
        return {};
    if (const std::optional<QDate> date = TextToDate(text, use, clock))
        return {1, *date, QString()};
    return {2, QDate(), text.toCaseFolded()};
}

} // namespace

std::vector<TPersonField> PersonFields(const TcbConfig& config)
{
    std::vector<TPersonField> shown;
    for (const TPersonColumn& column : PersonColumns()) {
        const bool shownByConfiguration = !column.ShownBy || config.FlagField(QLatin1String(column.ShownBy));
        // The key is no field a person has.
        if (column.Kind == TPersonColumnKind::Number || !shownByConfiguration)
            continue;
        shown.push_back({QLatin1String(column.Name), PersonFieldLabel(config, column)});
    }
    return shown;
}

namespace {

// The folded copy of a name that SQLite's sort keys hold, for the two names they keep.
QString SortKeyColumn(const QString& column)
{
    if (column == QLatin1String("Field2"))
        return QStringLiteral("k.SortSurname");
    if (column == QLatin1String("Field3"))
        return QStringLiteral("k.SortGivenNames");
    return QString();
}

// A search's statement in parts: what it reads from, which people, in what order.
struct TSearchSql
{
    // With the sort keys joined for the order, and for the conditions only where they need them.
    QString From = QStringLiteral("Details");
    QString ConditionFrom = QStringLiteral("Details");
    QString Where;
    QString Order;
    QVariantList Parameters;
};

QString WhereClause(const QStringList& conditions)
{
    if (conditions.size() == 2)
        return QStringLiteral("WHERE (%1) AND (%2)").arg(conditions[0], conditions[1]);
    if (conditions.size() == 1)
        return QStringLiteral("WHERE ") + conditions[0];
    return QString();
}

QString PlainOrder(const TPersonSearch& search, bool searched)
{
    // A search's people are found by its condition and then sorted: the server would otherwise walk its whole name
    // index in order for them, a long way when they are all at its end. The constant first term keeps it from that.
    const QString sorted = searched ? QStringLiteral("(RecordNo IS NULL), ") : QString();
    // Blanks first, as SQLite and Jet have always sorted them; the server would put them last.
    const QString direction = search.Descending ? QStringLiteral("DESC NULLS LAST") : QStringLiteral("ASC NULLS FIRST");
    // Alike people stay in the order they were stored, whichever page of the list is read.
    const QString tie =
        QStringLiteral(", RecordNo ") + (search.Descending ? QStringLiteral("DESC") : QStringLiteral("ASC"));
    const QString sortColumn = CheckedColumn(search.SortColumn);
    if (sortColumn == QLatin1String("Field2"))
        return sorted + QStringLiteral("Field2%2 %1, Field3%2 %1").arg(direction, UnicodeNoCase) + tie;
    return sorted + sortColumn + UnicodeNoCase + QLatin1Char(' ') + direction + tie;
}

// The same order from SQLite's folded copies and their index: a blank (null) key sorts first, as above.
QString KeyedOrder(const TPersonSearch& search, bool searched)
{
    const QString direction = search.Descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    // "+" keeps the name index out of a search's order: walking it for the people found can mean walking all of it.
    const QString unindexed = searched ? QStringLiteral("+") : QString();
    return QStringLiteral("%1k.SortSurname%2, %1k.SortGivenNames%2, %1k.RecordNo%2").arg(unindexed, direction);
}

TSearchSql SearchSql(const TPersonSearch& search, const TListPlan& plan)
{
    TSearchSql sql;
    const bool searched = Searches(search);
    bool orderByKeys = false;
    bool searchKeys = false;
    if (SortsByDate(search)) {
        // The dates are put in order by the program, which reads them as the people who wrote them meant.
        CheckedColumn(search.SortColumn);
        sql.Order = QStringLiteral("RecordNo");
    } else if (plan.SortKeys && CheckedColumn(search.SortColumn) == QLatin1String("Field2")) {
        sql.Order = KeyedOrder(search, searched);
        orderByKeys = true;
    } else {
        sql.Order = PlainOrder(search, searched);
    }

    QStringList conditions;
    if (const QString show = ShowCondition(search.Show); !show.isEmpty())
        conditions << show;
    if (!search.FindValue.isEmpty()) {
        QString column = CheckedColumn(search.FindColumn);
        QString value = search.FindValue;
        const bool ascii = IsAscii(value);
        const QString folded = plan.SortKeys && !ascii ? SortKeyColumn(column) : QString();
        QString like = column + QStringLiteral(" LIKE ?");
        QString equals = column + QStringLiteral(" = ?");
        if (!folded.isEmpty()) {
            // SQLite's own LIKE and = on folded copies give what the folding comparisons give on the names.
            like = folded + QStringLiteral(" LIKE ?");
            equals = folded + QStringLiteral(" = ?");
            value = FoldCase(value);
            searchKeys = true;
        } else if (!ascii) {
            like = QStringLiteral("tollanby_like(%1, ?)").arg(column);
            equals += UnicodeNoCase;
        }
        switch (search.Match) {
        case TFindMatch::Contains:
            conditions << like;
            sql.Parameters << QLatin1Char('%') + value + QLatin1Char('%');
            break;
        case TFindMatch::Equals:
            conditions << equals;
            sql.Parameters << value;
            break;
        case TFindMatch::StartsWith:
            if (searchKeys && !value.contains(QLatin1Char('%')) && !value.contains(QLatin1Char('_'))) {
                // A range of the folded copies' index: everything that starts so sorts below the text followed by
                // the last code point.
                conditions << QStringLiteral("%1 >= ? AND %1 < ?").arg(folded);
                sql.Parameters << value << value + QString::fromUcs4(U"\U0010FFFF");
                break;
            }
            conditions << like;
            sql.Parameters << value + QLatin1Char('%');
            break;
        }
    }
    const QString joined =
        QStringLiteral("Details JOIN %1 k ON k.RecordNo = Details.RecordNo").arg(TcbNameSortKeys::Table);
    if (orderByKeys || searchKeys)
        sql.From = joined;
    if (searchKeys)
        sql.ConditionFrom = joined;
    sql.Where = WhereClause(conditions);
    return sql;
}

} // namespace

TStatement PersonQuery(const TPersonSearch& search, const QString& columns)
{
    const TSearchSql sql = SearchSql(search, TListPlan());
    return {QStringLiteral("SELECT %1 FROM Details %2 ORDER BY %3").arg(columns, sql.Where, sql.Order), sql.Parameters};
}

TStatement PersonKeysQuery(const TPersonSearch& search, const TListPlan& plan, const QString& columns)
{
    const TSearchSql sql = SearchSql(search, plan);
    return {QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY %4").arg(columns, sql.From, sql.Where, sql.Order),
            sql.Parameters};
}

bool Searches(const TPersonSearch& search)
{
    return search.Show != TShowPeople::All || !search.FindValue.isEmpty();
}

TStatement PersonCountQuery(const TPersonSearch& search, const TListPlan& plan)
{
    const TSearchSql sql = SearchSql(search, plan);
    if (sql.Where.isEmpty())
        return {QStringLiteral("SELECT count(*), count(*) FROM Details"), {}};
    return {QStringLiteral("SELECT (SELECT count(*) FROM %1 %2), (SELECT count(*) FROM Details)")
                .arg(sql.ConditionFrom, sql.Where),
            sql.Parameters};
}

bool SortsByDate(const TPersonSearch& search)
{
    const TPersonColumn* column = FindPersonColumn(search.SortColumn);
    return column && column->Kind == TPersonColumnKind::Date;
}

std::vector<qint64> DatedOrder(const QSqlDatabase& database, const TPersonSearch& search, const TcbClock& clock)
{
    const TStatement statement = PersonQuery(search, QStringLiteral("RecordNo, ") + CheckedColumn(search.SortColumn));
    QSqlQuery rows = RunStatement(database, statement.Sql, statement.Parameters);
    const TDateUse use = FindPersonColumn(search.SortColumn)->DateUse;
    std::vector<std::pair<TDateSortKey, qint64>> dated;
    while (rows.next())
        dated.emplace_back(DateSortKey(rows.value(1).toString(), use, clock), rows.value(0).toLongLong());
    // People whose dates are the same stay in the order they were stored.
    std::stable_sort(dated.begin(), dated.end(), [&search](const auto& a, const auto& b) {
        return search.Descending ? b.first < a.first : a.first < b.first;
    });
    std::vector<qint64> keys;
    keys.reserve(dated.size());
    for (const auto& [key, recordNo] : dated)
        keys.push_back(recordNo);
    return keys;
}
