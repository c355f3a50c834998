#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TcbPrompt;
struct TOrderJournalEntry;

// One record's card order as it leaves: the enciphered order line and the enciphered photo, both in memory.
struct TOrderPackage
{
    int RecordNo = 0;
    QString OrderLine;
    // The photo's file name ("1234.jpg") and its enciphered bytes; no name when no photo goes with the order.
    QString PhotoName;
    QByteArray Photo;
};

// Where a transport's deliveries go, as the order journal notes it before a batch is handed over.
struct TDeliveryMark
{
    QString Destination;
    qint64 Offset = 0;
    // The file the File transport writes, as the order journal's OrderFile notes it.
    QString File;
};

// The configuration's iTransport values.
enum class TTransport { Outlook = 0, Smtp = 1, File = 2, SendUtility = 3 };

// What became of one delivery: done, not done, or not known (the connection broke after the order may have left).
enum class TDelivery { Delivered, Failed, Uncertain };

// How one run's orders reach the bureau.
class TcbOrderTransport
{
public:
    virtual ~TcbOrderTransport() = default;
    // Where an earlier run that stopped unfinished delivered to: what is there may be all that is left of its orders.
    void KeepEarlierDestinations(QStringList destinations) { FEarlierDestinations = std::move(destinations); }
    // Which transport this is, as the configuration's iTransport numbers them.
    virtual int Kind() const = 0;
    // Once per run; false when the user cancelled or the transport cannot be used (it has said why).
    virtual bool Prepare() = 0;
    virtual TDeliveryMark Mark() const = 0;
    // How many deliveries may share one note in the order journal and one Flush.
    virtual int BatchSize() const = 0;
    // One record. Anything but Delivered halts the run (the transport has said why); an uncertain delivery stays in
    // the order journal for the user to decide about before it is sent again.
    virtual TDelivery Deliver(const TOrderPackage& package) = 0;
    // Makes what was delivered since the last flush durable. False when it failed (said why): none of those
    // deliveries counts then, and the run halts.
    virtual bool Flush() = 0;
    // What the run's summary must add about the orders delivered, such as a delivery nobody confirmed.
    virtual QString DeliveryNote() const { return QString(); }
    // After a failed Flush: whether what this run delivered before is gone too (an order file that was deleted).
    virtual bool EarlierDeliveriesLost() const { return false; }

protected:
    QStringList FEarlierDestinations;
};

// The File transport: order lines appended to "data.txt" in a folder, enciphered photos written beside it. A batch's
// photos are on disk before its lines, and both before the run stamps the records.
class TcbFileTransport : public TcbOrderTransport
{
public:
    enum class TExisting { Ask, Overwrite, Append, Refuse };

    // Asks for the folder (and what to do with an existing data.txt) through the prompt.
    TcbFileTransport(TcbPrompt& prompt, const QString& startFolder);
    // A fixed folder, made when missing, and a fixed answer for an existing data.txt.
    TcbFileTransport(TcbPrompt& prompt, const QString& folder, TExisting existing);

    int Kind() const override;
    bool Prepare() override;
    TDeliveryMark Mark() const override;
    // One sync for many records: a file system flush costs far more than a journal note.
    int BatchSize() const override { return 50; }
    TDelivery Deliver(const TOrderPackage& package) override;
    bool Flush() override;
    bool EarlierDeliveriesLost() const override { return FOrderFileLost; }
    QString Folder() const { return FFolder; }

    QString ChooseOrderFolder();
    // Called with the order folder once it is made, before anything is written into it.
    void SetFolderCheck(std::function<void(const QString& folder)> check) { FFolderCheck = std::move(check); }

    // Whether the journal's record reached its order folder: its line stands in data.txt past the journal's offset.
    // Not known when data.txt cannot be read (a folder already handed to the bureau, another computer's disk), when
    // data.txt is another file than the one the run wrote (moved away, replaced: an identical line in it may be an
    // older order's), or when the line is missing from a folder that another computer's run wrote: the same path
    // there may be another folder.
    static std::optional<bool> Delivered(const TOrderJournalEntry& entry, const QString& workstation);

private:
    TExisting AskOverwriteAppend(const QString& message);
    bool OpenOrderFile(bool append);
    // Whether data.txt in the folder is still the file this run opened, so that the lines just written are where the
    // bureau will look; says where they went when not.
    bool OrderFileInPlace(int lines);
    // Says that the order folder could not be written, and why when the system said; always false.
    bool Fail(const QString& where, const QString& reason = QString());

    TcbPrompt& FPrompt;
    QString FStartFolder;
    QString FFolder;
    std::function<void(const QString& folder)> FFolderCheck;
    bool FAsk;
    TExisting FExisting;
    QFile FOrderFile;
    QByteArray FPendingLines;
    bool FPhotosWritten = false;
    QString FOrderFileId;
    // The file's size after this run's last write to it.
    qint64 FWrittenSize = 0;
    // Deleted, or cut short: the lines this run wrote before are gone.
    bool FOrderFileLost = false;
};

// Whether an entry of the order journal is known to have been delivered: nothing when its transport cannot tell. The
// workstation is the computer asking.
std::optional<bool> DeliveredBefore(const TOrderJournalEntry& entry, const QString& workstation);
