#pragma once

#include "cbPersonSearch.h"

#include <QSet>
#include <QSqlDatabase>

#include <vector>

class TcbClock;
class TcbNameSortKeys;

// The people a search finds, in its order, read as far as they are asked for: a keystroke in the search box reads their
// count and the first page of their keys, in the order an index gives where one can. What other workstations change
// meanwhile shows at the next reading: a row whose person went reads as -1, and nobody is listed twice.
class TcbPersonList
{
public:
    // Throws ETollanbyError. Without sort keys (or with keys that are not ready) the list sorts without their index.
    TcbPersonList(const QSqlDatabase& database, const TPersonSearch& search, const TcbClock& clock,
                  TcbNameSortKeys* sortKeys);

    int Count() const { return FCount; }
    // The count of all people, as read with the list.
    int Total() const { return FTotal; }
    qint64 KeyAt(int row);
    // The person's row, -1 when the search does not find them.
    int RowOf(qint64 key);
    const std::vector<qint64>& AllKeys();

private:
    // The server's first page of a search, with the count of the people it finds and of all people, from one reading
    // of the people found; false when it finds nobody.
    bool ReadFirstPageWithCounts(const TPersonSearch& search, const TListPlan& plan);
    // Reads on until the row is read, or the list is.
    void ReadTo(int row);

    QSqlDatabase FDatabase;
    TStatement FKeys;
    int FCount = 0;
    int FTotal = 0;
    std::vector<qint64> FRead;
    // Rows of the statement read so far, whether listed or not.
    int FConsumed = 0;
    QSet<qint64> FSeen;
};

// Every key the search finds, in its order. Throws ETollanbyError.
std::vector<qint64> FindPeople(const QSqlDatabase& database, const TPersonSearch& search, const TcbClock& clock);
