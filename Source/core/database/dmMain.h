#pragma once

#include "cbEngine.h"
#include "cbQuery.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <memory>

class TcbClock;
struct TServerAddress;

// The collation that compares text as people read it, without regard to case (Unicode case folding: "ZOË" = "Zoë").
// Statements that compare or sort names say "COLLATE TOLLANBY_NOCASE"; tollanby_like(value, pattern) is LIKE with the
// same folding. SQLite's own LIKE and NOCASE fold ASCII letters only, but can use the indexes: for a search text that
// is plain ASCII they give the same answer.
inline const QString UnicodeNoCase = QStringLiteral(" COLLATE TOLLANBY_NOCASE");
class TcbPrompt;
class TcbSettings;

// Held while card orders are sent, so that one run at a time works on the queue and the order journal, whichever
// workstation or window starts it. The holder's end releases it, a crash included.
class TOrderRunLock
{
public:
    virtual ~TOrderRunLock() = default;
};

// The data module: owns the one database connection, opens it, brings an older database up to the current
// schema, and offers the query helpers every other unit uses. Values always travel as bound parameters.
class Tdm
{
public:
    // How long a statement waits for another program's lock before it gives up.
    static constexpr int DefaultBusyTimeoutMs = kDefaultLockWaitMs;

    Tdm(TcbSettings& settings, TcbPrompt& prompt, const TcbClock& clock, int busyTimeoutMs = DefaultBusyTimeoutMs);
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    QSqlDatabase dbcMain() const;
    // How long a statement waits for another program's lock on this connection.
    int BusyTimeoutMs() const { return FBusyTimeoutMs; }

    // Locates and opens the database, asking the user for another file after each failure. False when the
    // user cancelled the file dialog: the program must end.
    bool ConnectDatabase();
    // One connection attempt (repeated while the user wants to wait for a lock) and the schema upgrade. A database
    // that is locked or read-only is told in words before anything is written to it.
    bool OpenDatabase();
    void CloseDatabase();
    // The server connection goes over the network in clear text.
    bool UnencryptedServerConnection() const { return FUnencrypted; }
    // The server login owns the person table (or is a superuser).
    bool OwnsTables();

    std::unique_ptr<TcbQuery> CreateQuery(const QString& statement, bool open, const QVariantList& parameters = {});
    static void FreeQuery(std::unique_ptr<TcbQuery>& query);
    void OpenQuery(TcbQuery& query, const QString& statement, const QVariantList& parameters = {});
    void ExecuteSQL(const QString& statement, const QVariantList& parameters = {});
    // The lock of the card order run; nothing when another run holds it. Throws ETollanbyError when it cannot be taken.
    std::unique_ptr<TOrderRunLock> TryLockOrderRun();
    // Adds one of the configuration columns that later versions introduced; false for any other name.
    bool AddDBField(const QString& columnName);

private:
    void Connect();
    void UseDriver(const QString& driver);
    void ConnectFile(const QString& path);
    void ConnectServer(const TServerAddress& address);
    void ReopenServer();
    void CheckIsTollanbyDatabase();
    void CheckWritable();
    void CheckFileWritable();
    void CheckServerWritable();
    void RegisterFunctions();
    void UpgradeSchema();
    // The later indexes the database lacks, as statements that make them.
    QStringList MissingIndexStatements();

    TcbSettings& FSettings;
    TcbPrompt& FPrompt;
    const TcbClock& FClock;
    int FBusyTimeoutMs;
    QString FConnectionName;
    QString FServerPassword;
    bool FUnencrypted = false;
};
