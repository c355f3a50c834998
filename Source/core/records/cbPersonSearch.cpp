#include "cbPersonSearch.h"

#include "config/cbConfig.h"
#include "database/cbQuery.h"
#include "database/dmMain.h"
#include "person/cbPerson.h"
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

TStatement PersonQuery(const TPersonSearch& search, const QString& columns)
{
    TStatement statement;
    // Blanks first, as SQLite and Jet have always sorted them; the server would put them last.
    const QString direction = search.Descending ? QStringLiteral("DESC NULLS LAST") : QStringLiteral("ASC NULLS FIRST");
    const QString sortColumn = CheckedColumn(search.SortColumn);
    QString order = sortColumn + UnicodeNoCase + QLatin1Char(' ') + direction;
    if (sortColumn == QLatin1String("Field2"))
        order = QStringLiteral("Field2%2 %1, Field3%2 %1").arg(direction, UnicodeNoCase);
    else if (SortsByDate(search))
        // The dates are put in order by the program, which reads them as the people who wrote them meant.
        order = QStringLiteral("RecordNo");

    QStringList conditions;
    if (const QString show = ShowCondition(search.Show); !show.isEmpty())
        conditions << show;
    if (!search.FindValue.isEmpty()) {
        const QString column = CheckedColumn(search.FindColumn);
        const bool ascii =
            std::all_of(search.FindValue.begin(), search.FindValue.end(), [](QChar c) { return c.unicode() < 0x80; });
        const QString like =
            ascii ? column + QStringLiteral(" LIKE ?") : QStringLiteral("tollanby_like(%1, ?)").arg(column);
        switch (search.Match) {
        case TFindMatch::Contains:
            conditions << like;
            statement.Parameters << QLatin1Char('%') + search.FindValue + QLatin1Char('%');
            break;
        case TFindMatch::Equals:
            conditions << column + QStringLiteral(" = ?") + (ascii ? QString() : UnicodeNoCase);
            statement.Parameters << search.FindValue;
            break;
        case TFindMatch::StartsWith:
            conditions << like;
            statement.Parameters << search.FindValue + QLatin1Char('%');
            break;
        }
    }
    QString where;
    if (conditions.size() == 2)
        where = QStringLiteral("WHERE (%1) AND (%2)").arg(conditions[0], conditions[1]);
    else if (conditions.size() == 1)
        where = QStringLiteral("WHERE ") + conditions[0];
    statement.Sql = QStringLiteral("SELECT %1 FROM Details %2 ORDER BY %3").arg(columns, where, order);
    return statement;
}

bool SortsByDate(const TPersonSearch& search)
{
    const TPersonColumn* column = FindPersonColumn(search.SortColumn);
    return column && column->Kind == TPersonColumnKind::Date;
}

std::vector<qint64> FindPeople(const QSqlDatabase& database, const TPersonSearch& search, const TcbClock& clock)
{
    const bool byDate = SortsByDate(search);
    const TStatement statement = PersonQuery(
        search, byDate ? QStringLiteral("RecordNo, ") + CheckedColumn(search.SortColumn) : QStringLiteral("RecordNo"));
    QSqlQuery rows = RunStatement(database, statement.Sql, statement.Parameters);
    std::vector<qint64> keys;
    if (!byDate) {
        while (rows.next())
            keys.push_back(rows.value(0).toLongLong());
        return keys;
    }
    const TDateUse use = FindPersonColumn(search.SortColumn)->DateUse;
    std::vector<std::pair<TDateSortKey, qint64>> dated;
    while (rows.next())
        dated.emplace_back(DateSortKey(rows.value(1).toString(), use, clock), rows.value(0).toLongLong());
    // People whose dates are the same stay in the order they were stored.
    std::stable_sort(dated.begin(), dated.end(), [&search](const auto& a, const auto& b) {
        return search.Descending ? b.first < a.first : a.first < b.first;
    });
    for (const auto& [key, recordNo] : dated)
        keys.push_back(recordNo);
    return keys;
}
