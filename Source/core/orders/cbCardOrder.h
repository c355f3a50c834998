#pragma once

#include "cbOrderJournal.h"
#include "cbOrderTransport.h"
#include "person/cbPerson.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

class TcbCipher;
class TcbClock;
class TcbConfig;
class TcbProgress;
class TcbPrompt;
class TcbQuery;
class Tdm;

// The card order run: every queued person becomes one enciphered order line and an enciphered photo, handed to the
// delivery transport. Each record is delivered exactly once, whenever a run dies: the order journal notes a batch of
// records before the transport gets them, the transport makes them durable, and one transaction stamps them and
// clears their notes; the next run settles what an earlier one left in the journal.

// Appends one cleaned, quoted item to an order line: commas and semicolons become blanks, carriage returns go,
// line feeds become ";", then prefix, quotes and the comma.
void AddField(QString& line, QString value, const QString& prefix, bool addComma);

// The person's order line, before encipherment.
QString OrderLine(const TPersonValues& values, const TcbConfig& config);

// A queued record the run did not send, and why; it stays queued.
struct TOrderRejection
{
    enum class TCause { NoPrintedId, InvalidDateOfBirth, MissingData, PhotoFailed, Unconfirmed };
    TCause Cause = TCause::MissingData;
    QString GivenNames;
    QString Surname;
    QString Id;
    // What exactly is wrong: the rule that failed, the photo's problem, the stored date; for an unconfirmed order,
    // where it went.
    QString Reason;
};

// Why the run holds the queued person back, checked as the run checks before it prepares the photo; nothing when it
// goes on to send the card. A configuration that names no column of a person throws ETollanbyError.
std::optional<TOrderRejection> OrderRefusal(const TcbConfig& config, const TcbClock& clock,
                                            const TPersonValues& values);

// The person's photo as the run sends it, before encipherment: shrunk to the photo box, or empty when none is sent.
// Throws ETollanbyError when it cannot be prepared, which holds the record back.
QByteArray PhotoToSend(const TcbConfig& config, const TPersonValues& values);

// The Send Order dialog's message for a record held back; empty for a record without printed ID, which the dialog
// passes over without a word, and for one the user has just chosen to keep queued.
QString RejectionMessage(const TOrderRejection& rejection);

class TcbCardOrder
{
public:
    enum class TOutcome { Finished, Halted };
    struct TResult
    {
        TOutcome Outcome = TOutcome::Halted;
        int Ordered = 0;
        // Records an earlier run had delivered without stamping them, stamped now.
        int Recovered = 0;
        std::vector<TOrderRejection> HeldBack;
        QString Summary;
    };
    // What to do with a record that an earlier run handed to a transport that cannot tell whether it arrived.
    enum class TUnconfirmed { SendAgain, MarkSent, KeepQueued };
    using TRejectionReport = std::function<void(const TOrderRejection&)>;
    using TUnconfirmedChoice = std::function<TUnconfirmed(const TOrderRejection& person)>;

    static constexpr int BatchMilliseconds = 500;

    TcbCardOrder(Tdm& dm, const TcbConfig& config, const QString& databaseDir, const TcbCipher& cipher,
                 TcbPrompt& prompt, const TcbClock& clock);

    // Told of every record held back as it happens (none by default).
    void SetRejectionReport(TRejectionReport report) { FReport = std::move(report); }
    // Asked about each unconfirmed record of an earlier run (by default it stays queued and is held back).
    void SetUnconfirmedChoice(TUnconfirmedChoice choice) { FUnconfirmedChoice = std::move(choice); }
    // For tests: runs after a batch was delivered and made durable, before it is stamped.
    void SetBeforeStamp(std::function<void()> hook) { FBeforeStamp = std::move(hook); }
    // The computer the run notes in the order journal and settles as; this one unless told.
    void SetWorkstation(const QString& workstation) { FWorkstation = workstation; }

    int QueuedCount();
    // Runs the orders through the transport, reporting status and progress. Errors that end the run at once (a
    // database error, say) reach the caller as ETollanbyError; records already stamped stay stamped, and records
    // already delivered are stamped by the next run.
    TResult ProcessOrders(TcbOrderTransport& transport, TcbProgress& progress);

private:
    struct TBatch
    {
        std::vector<TOrderPackage> Packages;
        qint64 Started = 0;
    };

    bool Recover(const std::vector<TOrderJournalEntry>& unsettled, TResult& result, std::vector<int>& keptQueued);
    // The record's package, or why it cannot be sent.
    std::variant<TOrderPackage, TOrderRejection> Package(const TcbQuery& row);
    void HoldBack(TResult& result, const TOrderRejection& rejection);
    bool SendBatch(TBatch& batch, TcbOrderTransport& transport, TResult& result);
    // Puts this run's stamped records back in the queue, as they were before it; how many went back.
    int RequeueStamped();
    TOrderRejection PersonOf(int recordNo);

    Tdm& FDm;
    const TcbConfig& FConfig;
    QString FDatabaseDir;
    const TcbCipher& FCipher;
    TcbPrompt& FPrompt;
    const TcbClock& FClock;
    TcbOrderJournal FJournal;
    QString FWorkstation;
    QString FOrderDate;
    TRejectionReport FReport;
    TUnconfirmedChoice FUnconfirmedChoice;
    std::function<void()> FBeforeStamp;
    // The order date each record had before this run, and the records this run stamped: should their order file
    // vanish with its lines, they go back to the queue as they were.
    std::map<int, QString> FPreviousOrderDates;
    std::vector<int> FStamped;
};
