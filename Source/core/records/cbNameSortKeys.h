#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

struct TPersonSearch;

// A search text as the names in memory are compared with it, as the engine's statements compare: on SQLite a text in
// plain ASCII with the names as stored, ASCII letters without case (LIKE and NOCASE), any other text with the folded
// names; on the server every text, lowered by the server itself, with the names it lowered.
struct TNameNeedle
{
    QByteArray Text;
    bool AsStored = false;
};

// Every person's names in the list's order by name, held in memory: a keystroke's search of the names is a pass over
// them rather than over the table, and its answer comes already in order, as the statements would give it.
class TcbNameIndex
{
public:
    // Whether the search is the index's to answer: all people, or a search of a name without wildcards, in the
    // order by name.
    static bool Answers(const TPersonSearch& search);
    // The keys of the people the search finds, in its order.
    std::vector<qint64> Find(const TPersonSearch& search, const TNameNeedle& needle) const;
    int Size() const { return static_cast<int>(FPeople.size()); }

    // Reads everybody anew: on SQLite from the sort keys, on the server in its name index's order. Throws
    // ETollanbyError.
    void Load(const QSqlDatabase& database);
    // Reads again the people the change log names after the change: changed, added or gone. Throws ETollanbyError.
    void Reread(const QSqlDatabase& database, qint64 afterChange);
    // Text kept for people since read again, beyond what the people now listed hold.
    bool Wasteful() const { return FText.size() > 2 * FLoadedText + (1 << 20); }

private:
    enum TName { Surname, GivenNames, FoldedSurname, FoldedGivenNames, NameCount };
    struct TPerson
    {
        qint64 RecordNo = 0;
        // Where each of the person's names starts in the text, and its length.
        quint32 Start = 0;
        quint32 Length[NameCount] = {};
        // Null names sort before empty ones.
        bool Null[NameCount] = {};
    };
    std::string_view Name(const TPerson& person, TName name) const;
    // The order of the sort keys' index: folded surname, folded given names (null first, then by byte), key.
    bool Before(const TPerson& a, const TPerson& b) const;
    std::vector<TPerson> Read(const QSqlDatabase& database, const char* condition, qint64 afterChange);
    std::vector<TPerson> ReadFromServer(const QSqlDatabase& database);
    void AddName(TPerson& person, int name, const char* text, qsizetype length);

    std::vector<TPerson> FPeople;
    QByteArray FText;
    qsizetype FLoadedText = 0;
};

// The list's usual order, by surname and then given names without regard to case, and the names in memory.
// On an SQLite file the order comes from an index that cannot use the program's own collation (the sqlite3 shell could
// then no longer write to the file), so it is made on a folded copy of both names in a table of its own,
// DetailsSortKey. Triggers of the file itself drop a person's copy whenever the names change or the person goes, and
// note the person in a change log, whoever writes (the sqlite3 shell, migrate and older versions too); the people noted
// get their copy again, and the names in memory are read again for them, before the list is read. The server has an
// index of its own folded names; the names in memory are read again whenever anything has been written since.
class TcbNameSortKeys
{
public:
    // Sets the table up, or starts it again when its triggers were missing or the folding has changed since it was
    // filled; a file that cannot take it (read-only, say) is left as it is and the list sorts without it.
    TcbNameSortKeys(const QSqlDatabase& database, int busyTimeoutMs);

    // The names as the file holds them now, the sort keys complete; null when they cannot be had just now (a file
    // that another program is writing, say): the list then sorts the slow way.
    const TcbNameIndex* Index();
    // The search text as the names in memory are compared with it.
    TNameNeedle Needle(const QString& text) const;

    // The table's name, for the statements that join it.
    static inline const QString Table = QStringLiteral("DetailsSortKey");

private:
    // True when the table was set up anew, its copies to be filled again.
    bool SetUp();
    // What the database has seen of changes: the same while nobody, this connection included, has written to it.
    QString ChangeStamp() const;
    void BringUpToDate();
    // Gives the people without a copy theirs: those the log names after the change, or everybody's when all.
    void Fill(std::optional<qint64> afterChange);

    QSqlDatabase FDatabase;
    int FBusyTimeoutMs;
    bool FUsable = false;
    QString FCheckedAt;
    bool FLoaded = false;
    // The last change of the log that the names in memory hold.
    qint64 FApplied = 0;
    TcbNameIndex FIndex;
};
