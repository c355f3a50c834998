#include "cbPersonSearch.h"

#include "config/cbConfig.h"
#include "database/dmMain.h"
#include "person/cbPerson.h"
#include "LibError.h"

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

} // namespace

std::vector<TPersonField> PersonFields(const TcbConfig& config)
{
    std::vector<TPersonField> shown;
    for (const TPersonColumn& column : PersonColumns()) {
        const bool shownByConfiguration = !column.ShownBy || config.FlagField(QLatin1String(column.ShownBy));
        // The key is no field a person has.
        if (column.Kind == TPersonColumnKind::Number || !shownByConfiguration)
            continue;
        const QString label = column.CaptionSetting ? config.TextField(QLatin1String(column.CaptionSetting))
                                                    : QLatin1String(column.Caption);
        shown.push_back({QLatin1String(column.Name), label});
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
    else if (sortColumn == QLatin1String("Field4"))
        // Stored day first ("dd/mm/yyyy"): ordered by year, month and day.
        order =
            QStringLiteral("substr(Field4, 7, 4) %1, substr(Field4, 4, 2) %1, substr(Field4, 1, 2) %1").arg(direction);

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
