#pragma once

#include <QString>

#include <memory>

class TcbCipher;
class TcbClock;
class TcbConfig;
class TcbProgress;
class TcbPrompt;
class TcbQuery;
class Tdm;

// The card order run: every queued person becomes one enciphered order line and an enciphered photo, handed to
// the delivery transport record by record; a record leaves the queue, stamped with the day of the run, only
// after its delivery succeeded.

// Appends one cleaned, quoted item to an order line: commas and semicolons become blanks, carriage returns go,
// line feeds become ";", then prefix, quotes and the comma.
void AddField(QString& line, QString value, const QString& prefix, bool addComma);

// The order line of the query's current row, before encipherment.
QString OrderLine(const TcbQuery& row, const TcbConfig& config);

// How one run's orders reach the bureau.
class TcbOrderTransport
{
public:
    virtual ~TcbOrderTransport() = default;
    // Once per run; false when the user cancelled or the transport cannot be used (it has said why).
    virtual bool Prepare() = 0;
    // One record: the data file with its order line, and the enciphered photo (which may not exist). False when
    // the delivery failed (the transport has said why); the run halts then.
    virtual bool Deliver(const QString& dataFile, const QString& encryptedPhoto) = 0;
};

// The File transport: order lines appended to "data.txt" in a folder, enciphered photos moved beside it.
class TcbFileTransport : public TcbOrderTransport
{
public:
    enum class TExisting { Ask, Overwrite, Append, Refuse };

    // Asks for the folder (and what to do with an existing data.txt) through the prompt.
    TcbFileTransport(TcbPrompt& prompt, const QString& startFolder);
    // A fixed folder, made when missing, and a fixed answer for an existing data.txt.
    TcbFileTransport(TcbPrompt& prompt, const QString& folder, TExisting existing);

    bool Prepare() override;
    bool Deliver(const QString& dataFile, const QString& encryptedPhoto) override;
    QString Folder() const { return FFolder; }

    QString ChooseOrderFolder();
    bool AppendToOrderFolder(const QString& dataFile, const QString& encryptedPhoto);

private:
    TExisting AskOverwriteAppend(const QString& message);

    TcbPrompt& FPrompt;
    QString FStartFolder;
    QString FFolder;
    bool FAsk;
    TExisting FExisting;
};

// The configuration's iTransport values.
enum class TTransport { Outlook = 0, Smtp = 1, File = 2, SendUtility = 3 };

// Where a File transport writes: a folder the user picks (starting at Folder), or a fixed one with a fixed answer
// for an existing data.txt.
struct TOrderFolder
{
    QString Folder;
    bool Ask = true;
    TcbFileTransport::TExisting Existing = TcbFileTransport::TExisting::Ask;
};

// The transport that the window and tollanby-admin both send with; throws ETollanbyError, with the message for the
// user, when the transport cannot be used here.
std::unique_ptr<TcbOrderTransport> CreateOrderTransport(int transport, TcbPrompt& prompt, const TOrderFolder& folder);

// The folders a card order run works in: the database folder, where its temporary files go, and the temporary
// folder it falls back to.
struct TOrderFolders
{
    QString DatabaseDir;
    QString TempFolder;
};

class TcbCardOrder
{
public:
    enum class TOutcome { Finished, Halted };
    struct TResult
    {
        TOutcome Outcome = TOutcome::Halted;
        int Ordered = 0;
        QString Summary;
    };

    TcbCardOrder(Tdm& dm, const TcbConfig& config, const TOrderFolders& folders, const TcbCipher& cipher,
                 TcbPrompt& prompt, const TcbClock& clock);

    int QueuedCount();
    // Runs the orders through the transport, reporting status and progress. Errors end the run at once: they
    // reach the caller as ETollanbyError, with the records already delivered kept delivered.
    TResult ProcessOrders(TcbOrderTransport& transport, TcbProgress& progress);

private:
    enum class TStep { Delivered, Rejected, Skipped, Halt };
    TStep ProcessRow(TcbQuery& row, TcbOrderTransport& transport, const QString& orderDate);
    bool WriteDataFile(const QString& line);
    void MakePhotoPackage(const TcbQuery& row, const QString& shrunk, const QString& encrypted);
    void Stamp(TcbQuery& row, const QString& orderDate);
    void RemoveTemporary(const QString& path);
    void RejectRow(const TcbQuery& row, const char* reason);

    Tdm& FDm;
    const TcbConfig& FConfig;
    QString FDatabaseDir;
    QString FTempFolder;
    const TcbCipher& FCipher;
    TcbPrompt& FPrompt;
    const TcbClock& FClock;
    QString FDataFile;
};
