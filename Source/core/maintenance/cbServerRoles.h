#pragma once

#include <QString>

class Tdm;

// What a login of a PostgreSQL server may do with the records: a clerk reads and writes them, a reader only reads.
// The tables' owner, who made them, keeps the rest (adding columns, compacting).
enum class TServerRole { Clerk, Reader };

// Gives the login the role's rights on the tables of the open server database, for the tables there now and for those
// the owner makes later, and takes away what the role does not have. Run as the tables' owner. Throws ETollanbyError
// saying what is wrong: not a server, not the owner, no such login.
void GrantServerRole(Tdm& dm, const QString& login, TServerRole role);
