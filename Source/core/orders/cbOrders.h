#pragma once

#include "person/cbPerson.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class TcbConfig;
class TcbQuery;
class Tdm;

// Who may be ordered a card, and the order queue (the Queued column of Details).

// Nothing when a card may be ordered for the person, otherwise the reason of the first rule that fails. The photo
// file is the one the stored photo key names.
std::optional<QString> CanOrder(const TcbConfig& config, const TPersonValues& values, const QString& photoFile);

// After a photo was stored for the person: queues the stored record when automatic ordering is on and the person may
// be ordered now, as a photo saved in the crop editor does. True when it was queued.
bool QueueAfterPhoto(Tdm& dm, const TcbConfig& config, const QVariant& recordNo);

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
    using TProgress = std::function<void(const TCounts&)>;

    TcbBulkOrder(Tdm& dm, const TcbConfig& config);

    // Queues every row that passes (and is not queued yet), ticking the chosen consents on the rows it queues.
    // Reports the counts after every row. Throws ETollanbyError when the person table cannot be read.
    TCounts QueueOrders(TAction action, bool autoParent, bool autoPhoto, const TProgress& progress);
    void ClearQueue();

private:
    bool CanQueueRow(const TcbQuery& row, TAction action, bool autoParent, bool autoPhoto) const;

    Tdm& FDm;
    const TcbConfig& FConfig;
};
