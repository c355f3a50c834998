/*
 * Turns a search into a list of person keys and gives them out by row number. The constructor
 * takes the keys from one of three sources: a date order read whole, the names in memory, or a
 * database statement read in pages. The first two leave FRead as long as FCount, so ReadTo has
 * nothing to do; with the third, KeyAt, RowOf and AllKeys let ReadTo extend FRead as far as they
 * need. FCount is settled in the constructor, and FRead does not grow past it.
 */
#include "cbPersonList.h"

#include "cbNameSortKeys.h"
#include "database/cbEngine.h"
#include "database/cbQuery.h"
#include "database/dmMain.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

constexpr int kFirstPage = 100;
constexpr qint64 kGone = -1;

} // namespace

TcbPersonList::TcbPersonList(const QSqlDatabase& database, const TPersonSearch& search, const TcbClock& clock,
                             TcbNameSortKeys* sortKeys)
    : FDatabase(database)
{
    if (SortsByDate(search)) {
        FRead = DatedOrder(FDatabase, search, clock);
        FCount = static_cast<int>(FRead.size());
        QSqlQuery total = RunStatement(FDatabase, QStringLiteral("SELECT count(*) FROM Details"));
        FTotal = total.next() ? total.value(0).toInt() : FCount;
        return;
    }
    const TcbNameIndex* index = sortKeys ? sortKeys->Index() : nullptr;
    if (index && TcbNameIndex::Answers(search)) {
        FRead = index->Find(search, sortKeys->Needle(search.FindValue));
        FCount = static_cast<int>(FRead.size());
        FTotal = index->Size();
        return;
    }
    TListPlan plan;
    // The server sorts by its own index of folded names.
    plan.SortKeys = index != nullptr && EngineOf(FDatabase) == TEngine::SQLite;
    // Kept for the later pages: ReadTo adds a LIMIT and an OFFSET to this statement each time.
    FKeys = PersonKeysQuery(search, plan);
    if (EngineOf(FDatabase) == TEngine::PostgreSQL && Searches(search) && ReadFirstPageWithCounts(search, plan))
        return;
    const TStatement count = PersonCountQuery(search, plan);
    QSqlQuery counts = RunStatement(FDatabase, count.Sql, count.Parameters);
    if (counts.next()) {
        FCount = counts.value(0).toInt();
        FTotal = counts.value(1).toInt();
    }
    ReadTo(kFirstPage - 1);
}

bool TcbPersonList::ReadFirstPageWithCounts(const TPersonSearch& search, const TListPlan& plan)
{
    const TStatement first = PersonKeysQuery(
        search, plan, QStringLiteral("Details.RecordNo, count(*) OVER (), (SELECT count(*) FROM Details)"));
    QSqlQuery rows =
        RunStatement(FDatabase, first.Sql + QStringLiteral(" LIMIT ?"), first.Parameters + QVariantList{kFirstPage});
    while (rows.next()) {
        FCount = rows.value(1).toInt();
        FTotal = rows.value(2).toInt();
        FRead.push_back(rows.value(0).toLongLong());
        FSeen.insert(FRead.back());
    }
    // The next page starts at this offset, so it must match the rows taken here.
    FConsumed = static_cast<int>(FRead.size());
    // Nobody found: nothing counted all people.
    return !FRead.empty();
}

qint64 TcbPersonList::KeyAt(int row)
{
    if (row < 0 || row >= FCount)
        return kGone;
    ReadTo(row);
    return FRead[row];
}

int TcbPersonList::RowOf(qint64 key)
{
    // Each pass searches only the keys added since the last one. With 1000 people found and 100
    // read, the list grows to 201, 403, 807 and then 1000 keys before the answer is -1.
    for (std::size_t from = 0;;) {
        const auto found = std::find(FRead.begin() + static_cast<std::ptrdiff_t>(from), FRead.end(), key);
        if (found != FRead.end())
            return static_cast<int>(found - FRead.begin());
        if (static_cast<int>(FRead.size()) >= FCount)
            return -1;
        from = FRead.size();
        // Twice as far each time: a person far down is found in few readings.
        ReadTo(static_cast<int>(std::min<qint64>(FCount - 1, 2 * static_cast<qint64>(FRead.size()))));
    }
}

const std::vector<qint64>& TcbPersonList::AllKeys()
{
    ReadTo(FCount - 1);
    return FRead;
}

void TcbPersonList::ReadTo(int row)
{
    // A full page may add fewer keys than it returned, since repeated ones are skipped, so reading
    // goes on until the row is there. A short page ends the loop by filling the rest with -1.
    while (row >= static_cast<int>(FRead.size()) && static_cast<int>(FRead.size()) < FCount) {
        // With 100 keys read, row 120 asks for 100 more and row 250 for 151.
        const int wanted = std::max(row + 1 - static_cast<int>(FRead.size()), kFirstPage);
        QVariantList parameters = FKeys.Parameters;
        parameters << wanted << FConsumed;
        QSqlQuery keys = RunStatement(FDatabase, FKeys.Sql + QStringLiteral(" LIMIT ? OFFSET ?"), parameters);
        int returned = 0;
        while (keys.next()) {
            ++returned;
            // Skipped rows count too, because OFFSET goes by the statement's rows and not by the
            // listed keys.
            ++FConsumed;
            const qint64 key = keys.value(0).toLongLong();
            // Someone added meanwhile before this page moves a listed person onto it.
            if (static_cast<int>(FRead.size()) < FCount && !FSeen.contains(key)) {
                FSeen.insert(key);
                FRead.push_back(key);
            }
        }
        // The list ends sooner than its count: people went meanwhile.
        if (returned < wanted)
            FRead.resize(FCount, kGone);
    }
}

std::vector<qint64> FindPeople(const QSqlDatabase& database, const TPersonSearch& search, const TcbClock& clock)
{
    TcbNameSortKeys sortKeys(database, Tdm::DefaultBusyTimeoutMs);
    TcbPersonList list(database, search, clock, &sortKeys);
    return list.AllKeys();
}
