/*
 * Turns a search request into one SELECT on Details and tells which columns the configuration
 * offers. Column names cannot be bound as parameters, so PersonQuery passes the sort and find
 * columns through CheckedColumn, while the text searched for travels as a bound parameter. The
 * caller's column list goes into the statement as given and must be a valid select list.
 * PersonFields works separately, keeping those entries of AllFields that are marked visible.
 */
#include "cbPersonSearch.h"

#include "cbConfig.h"
#include "dmMain.h"
#include "LibError.h"
#include "LibString.h"

#include <QStringList>

#include <algorithm>

namespace {

// Every column of Details in field order, with the label and whether the configuration shows it.
std::vector<std::pair<TPersonField, bool>> AllFields(const TcbConfig& c)
{
    const auto field = [](const char* column, const QString& label) {
        return TPersonField{QLatin1String(column), label};
    };
    // PersonFields hands the columns out in this order. RecordNo is marked hidden whatever the
    // configuration says, so it is never offered.
    return {
        {field("RecordNo", QStringLiteral("RecordNo")), false},
        {field("Field1", c.sIDCaption), true},
        {field("Field2", QStringLiteral("Surname")), true},
        {field("Field3", QStringLiteral("Given Names")), true},
        {field("Field4", QStringLiteral("Date of Birth")), c.bDOBEnabled},
        {field("Field5", QStringLiteral("Street Address")), c.bAddressEnabled},
        {field("Field6", QStringLiteral("Suburb")), c.bAddressEnabled},
        {field("State", QStringLiteral("State")), true},
        {field("Field7", QStringLiteral("Postcode")), c.bAddressEnabled},
        {field("Field8", c.sExpiryCaption), c.bExpiryEnabled},
        {field("Field9", c.sCustom1Caption), c.bCustom1Enabled},
        {field("Field10", c.sCustom2Caption), c.bCustom2Enabled},
        {field("Field11", c.sCustom3Caption), c.bCustom3Enabled},
        {field("DetailsMemo", c.sMemoCaption), c.bMemoEnabled},
        {field("Concession", QStringLiteral("Concession")), c.bConcessionEnabled},
        {field("ParentConsent", QStringLiteral("ParentConsent")), c.bParentPermissionRequired},
        {field("PhotoConsent", QStringLiteral("PhotoConsent")), c.bPhotoPermissionRequired},
        {field("Queued", QStringLiteral("Queued")), true},
        {field("DateOrdered", QStringLiteral("Last Ordered")), true},
    };
}

const QStringList& PersonColumns()
{
    // Columns that the configuration hides are accepted too, since this list does not depend on
    // it. RecordNo is absent, so sorting or searching by it ends in the exception of
    // CheckedColumn.
    static const QStringList columns = {
        QStringLiteral("Field1"),       QStringLiteral("Field2"),     QStringLiteral("Field3"),
        QStringLiteral("Field4"),       QStringLiteral("Field5"),     QStringLiteral("Field6"),
        QStringLiteral("State"),        QStringLiteral("Field7"),     QStringLiteral("Field8"),
        QStringLiteral("Field9"),       QStringLiteral("Field10"),    QStringLiteral("Field11"),
        QStringLiteral("DetailsMemo"),  QStringLiteral("Concession"), QStringLiteral("ParentConsent"),
        QStringLiteral("PhotoConsent"), QStringLiteral("Queued"),     QStringLiteral("DateOrdered")};
    return columns;
}

// The column as the fixed list spells it; nothing else reaches the statement's text.
QString CheckedColumn(const QString& column)
{
    // Returning the list's own spelling lets PersonQuery compare the result exactly: "field2"
    // comes back as "Field2" and gets the sort by name.
    for (const QString& known : PersonColumns()) {
        if (SameName(known, column))
            return known;
    }
    throw ETollanbyError(QStringLiteral("\"%1\" is not a field of the person list").arg(column));
}

QString ShowCondition(TShowPeople show)
{
    // A row without DateOrdered counts as a person without a card. All gives an empty text, for
    // which PersonQuery adds no condition.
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
    for (const auto& [field, visible] : AllFields(config)) {
        if (visible)
            shown.push_back(field);
    }
    return shown;
}

TStatement PersonQuery(const TPersonSearch& search, const QString& columns)
{
    TStatement statement;
    // Blanks first, as SQLite and Jet have always sorted them; the server would put them last.
    const QString direction = search.Descending ? QStringLiteral("DESC NULLS LAST") : QStringLiteral("ASC NULLS FIRST");
    const QString sortColumn = CheckedColumn(search.SortColumn);
    // UnicodeNoCase is put straight after the column name, so it has to bring its own leading
    // blank.
    QString order = sortColumn + UnicodeNoCase + QLatin1Char(' ') + direction;
    // Equal surnames are ordered by given names, and the direction is repeated because SQL applies
    // it to one sort term at a time. For Field4, substr counts from 1: "07/03/2001" is sorted by
    // "2001", then "03", then "07".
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
        // SQLite's own LIKE ignores case for ASCII letters only, so a value with any other
        // character goes to tollanby_like, which the connection must provide. Both forms hold one
        // placeholder, so each case below adds exactly one parameter.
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
            // An ASCII value relies on the NOCASE collation with which the text columns are
            // declared; any other value needs the wider collation named in the comparison itself.
            conditions << column + QStringLiteral(" = ?") + (ascii ? QString() : UnicodeNoCase);
            statement.Parameters << search.FindValue;
            break;
        case TFindMatch::StartsWith:
            conditions << like;
            statement.Parameters << search.FindValue + QLatin1Char('%');
            break;
        }
    }
    // At most two conditions can arise, one from Show and one from the find value. With neither,
    // this stays empty and the statement has no WHERE.
    QString where;
    if (conditions.size() == 2)
        where = QStringLiteral("WHERE (%1) AND (%2)").arg(conditions[0], conditions[1]);
    else if (conditions.size() == 1)
        where = QStringLiteral("WHERE ") + conditions[0];
    // Giving arg all three texts at once fills the places in a single pass, so a "%2" inside the
    // column list would not be taken for a place.
    statement.Sql = QStringLiteral("SELECT %1 FROM Details %2 ORDER BY %3").arg(columns, where, order);
    return statement;
}
