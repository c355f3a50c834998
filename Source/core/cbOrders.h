#pragma once

#include <QString>

#include <functional>
#include <optional>

class TcbConfig;
class TcbQuery;
class Tdm;

// Who may be ordered a card, and the order queue (the Queued column of Details).

// A person's values as the eligibility check reads them.
struct TOrderValues
{
    QString StuNo;
    QString Surname;
    QString GivenNames;
    QString DOB;
    QString Street;
    QString Suburb;
    QString State;
    QString PostCode;
    QString Custom1;
    QString Custom2;
    QString Custom3;
    QString Details;
    QString PhotoFile;
    bool ParentConsent = false;
    bool PhotoConsent = false;
};

// Nothing when a card may be ordered for the person, otherwise the reason of the first rule that fails.
std::optional<QString> CanOrder(const TcbConfig& config, const TOrderValues& values);

// The stored values of the query's current row, with the photo path given.
TOrderValues OrderValuesOfRow(const TcbQuery& query, const QString& photoFile);

// The bulk queue pass and clearing the queue.
class TcbBulkOrder
{
public:
    enum class TAction { PeopleWithoutCards, EveryPerson, CancelAll };
    struct TCounts
    {
        int Checked = 0;
        int Queued = 0;
    };
    using TPhotoFile = std::function<QString(const TcbQuery& row)>;
    using TProgress = std::function<void(const TCounts&)>;

    TcbBulkOrder(Tdm& dm, const TcbConfig& config, TPhotoFile photoFile);

    // Queues every row that passes (and is not queued yet), ticking the chosen consents on the rows it queues.
    // Reports the counts after every row. Throws ETollanbyError when the person table cannot be read.
    TCounts QueueOrders(TAction action, bool autoParent, bool autoPhoto, const TProgress& progress);
    void ClearQueue();

private:
    bool CanQueueRow(const TcbQuery& row, TAction action, bool autoParent, bool autoPhoto) const;

    Tdm& FDm;
    const TcbConfig& FConfig;
    TPhotoFile FPhotoFile;
};
