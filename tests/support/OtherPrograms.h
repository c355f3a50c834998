#pragma once

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <future>
#include <thread>

// Another program in the middle of its work on the database, until Release: a transaction that holds what such a
// program holds. Reading, on SQLite, is the file's shared lock; on a server a SHARE lock on the person table, which lets
// readers be and holds writers up as SQLite's reader does (a plain reader there holds nobody up). Writing is the lock a
// writer takes to store its changes, which keeps even readers out: SQLite's exclusive lock, the server's ACCESS
// EXCLUSIVE lock on the person table.
class THoldingProgram
{
public:
    enum class THold { Reading, Writing };

    // The location is a database file or a server's address, as the settings name it.
    THoldingProgram(const QString& location, THold hold);
    ~THoldingProgram();
    THoldingProgram(const THoldingProgram&) = delete;
    THoldingProgram& operator=(const THoldingProgram&) = delete;

    // The server's number for the session (what a message names it by); 0 on SQLite.
    int ServerSession() const { return FServerSession; }
    void Release();

private:
    QString FConnection;
    int FServerSession = 0;
};

// A third program that reads the person table again and again on a thread of its own, never waiting for a lock (as the
// sqlite3 shell does), until Stop; it counts the reads that went through and those the database refused.
class TThirdProgram
{
public:
    explicit TThirdProgram(const QString& location);
    ~TThirdProgram();
    TThirdProgram(const TThirdProgram&) = delete;
    TThirdProgram& operator=(const TThirdProgram&) = delete;

    void Stop();
    // After Stop.
    int Reads() const { return FReads; }
    int Refused() const { return FRefused; }

private:
    void ReadUntilStopped(const QString& location, std::promise<void>& started);

    std::atomic<bool> FStop{false};
    std::atomic<int> FRefused{0};
    std::atomic<int> FReads{0};
    std::thread FThread;
};
