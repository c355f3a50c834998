#include "cbPersonKeys.h"

#include "database/cbEngine.h"
#include "config/cbConfig.h"
#include "LibError.h"

#include <QScopeGuard>
#include <QSqlQuery>

#include <algorithm>

namespace {

bool IsAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Letter case aside, and the ways of writing one letter (É as one character or as E and an accent).
QString Folded(const QString& key)
{
    return key.normalized(QString::NormalizationForm_C).toCaseFolded();
}

size_t FoldedHash(const QString& key)
{
    return qHash(Folded(key));
}

} // namespace

TcbPersonKeys::TcbPersonKeys(const QSqlDatabase& database, TcbStatements& statements, const TcbConfig& config)
    : FServer(EngineOf(database) == TEngine::PostgreSQL), FStatements(statements), FConfig(config)
{
}

TcbPersonKeys::TFoldedKeys& TcbPersonKeys::FoldedKeys(const TPersonColumn& column)
{
    const auto known = FFolded.find(&column);
    if (known != FFolded.end())
        return known->second;
    TFoldedKeys keys;
    QSqlQuery& query =
        FStatements.Run(QStringLiteral("SELECT RecordNo, %1 FROM Details").arg(QLatin1String(column.Name)));
    const auto release = qScopeGuard([&query] { query.finish(); });
    while (query.next()) {
        const QString key = query.value(1).toString();
        if (!IsAscii(key))
            keys.insert(FoldedHash(key), query.value(0).toLongLong());
    }
    return FFolded.emplace(&column, std::move(keys)).first->second;
}

std::vector<TStoredPerson> TcbPersonKeys::ReadPeople(QSqlQuery& query)
{
    const auto release = qScopeGuard([&query] { query.finish(); });
    std::vector<TStoredPerson> people;
    while (query.next()) {
        int position = 0;
        TStoredPerson stored{query.value(position++), {}};
        stored.Values = ReadPersonValues([&](const TPersonColumn&) { return query.value(position++); });
        people.push_back(std::move(stored));
    }
    return people;
}

std::vector<TStoredPerson> TcbPersonKeys::Find(const TPersonColumn& column, const QString& key)
{
    const QString select = QStringLiteral("SELECT RecordNo, %1 FROM Details WHERE ").arg(PersonColumnList());
    const QString name = QLatin1String(column.Name);
    // A plain ASCII key is found through the column's own index, on both engines.
    std::vector<TStoredPerson> people;
    if (FServer || IsAscii(key))
        people = ReadPeople(FStatements.Run(select + name + QStringLiteral(" = ? ORDER BY RecordNo"),
                                            {key.normalized(QString::NormalizationForm_C)}));
    if (FServer)
        return people;
    for (const qint64 recordNo : FoldedKeys(column).values(FoldedHash(key))) {
        // A record since deleted, given another key, or whose key only shares the hash does not count.
        for (TStoredPerson& stored : ReadPeople(FStatements.Run(select + QStringLiteral("RecordNo = ?"), {recordNo})))
            if (Folded(StoredValue(stored.Values, column).toString()) == Folded(key))
                people.push_back(std::move(stored));
    }
    std::sort(people.begin(), people.end(), [](const TStoredPerson& a, const TStoredPerson& b) {
        return a.RecordNo.toLongLong() < b.RecordNo.toLongLong();
    });
    return people;
}

std::optional<TStoredPerson> TcbPersonKeys::FindOne(const TPersonColumn& column, const QString& key)
{
    std::vector<TStoredPerson> people = Find(column, key);
    if (people.size() <= 1)
        return people.empty() ? std::nullopt : std::optional(std::move(people.front()));
    QStringList named;
    for (const TStoredPerson& stored : people)
        named << QStringLiteral("\"%1\" (%2, %3)")
                     .arg(StoredValue(stored.Values, column).toString(), stored.Values.Surname,
                          stored.Values.GivenNames);
    throw ETollanbyError(QStringLiteral("The %1 \"%2\" belongs to %3 records: %4. Give each of them its own %1, then "
                                        "import this row again.")
                             .arg(PersonFieldLabel(FConfig, column), key)
                             .arg(people.size())
                             .arg(named.join(QStringLiteral(", "))));
}

void TcbPersonKeys::Written(const QVariant& recordNo, const TPersonValues& values)
{
    for (auto& [column, keys] : FFolded) {
        const QString key = StoredValue(values, *column).toString();
        if (IsAscii(key))
            continue;
        if (!keys.contains(FoldedHash(key), recordNo.toLongLong()))
            keys.insert(FoldedHash(key), recordNo.toLongLong());
    }
}
