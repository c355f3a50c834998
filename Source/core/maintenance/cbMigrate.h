#pragma once

#include <QString>

#include <vector>

class TcbProgress;

struct TMigratedTable
{
    QString Name;
    int Rows = 0;
};

// Copies a Tollanby database file (configuration, user types and users, people, and the order journal of a run that
// did not finish) into an empty database on a server, in one transaction: every row with its key, the row counts
// compared before the commit, the key sequences set past the copied keys so new records get free numbers. The file
// is only read. Throws ETollanbyError naming the cause; the server database then holds nothing of it.
std::vector<TMigratedTable> MigrateToServer(const QString& file, const QString& address, TcbProgress& progress);
