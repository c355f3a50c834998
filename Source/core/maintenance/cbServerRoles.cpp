#include "cbServerRoles.h"

#include "database/cbQuery.h"
#include "database/cbTransaction.h"
#include "database/dmMain.h"
#include "LibError.h"

#include <QSqlQuery>

namespace {

// The server quotes the login as a name (format's %I) into the statement, which takes no bound names itself.
void RunForLogin(const QSqlDatabase& database, const QString& statement, const QString& login)
{
    QSqlQuery formatted = RunStatement(
        database,
        QStringLiteral("SELECT format(?::text, current_schema(), ?::text, current_database(), (SELECT tableowner FROM "
                       "pg_tables WHERE schemaname = current_schema() AND tablename = 'details'))"),
        {statement, login});
    if (!formatted.next())
        throw ETollanbyError(QStringLiteral("The server did not put the statement together"));
    const QString text = formatted.value(0).toString();
    formatted.finish();
    RunStatement(database, text);
}

} // namespace

void GrantServerRole(Tdm& dm, const QString& login, TServerRole role)
{
    const QSqlDatabase database = dm.dbcMain();
    if (EngineOf(database) != TEngine::PostgreSQL)
        throw ETollanbyError(QStringLiteral("Logins and their rights belong to a database on a PostgreSQL server; who "
                                            "may use a database file is decided by the file's own permissions."));
    if (!dm.OwnsTables())
        throw ETollanbyError(QStringLiteral("Only the owner of the tables, the login that made them, may grant "
                                            "rights to them: give its address with --database."));
    QSqlQuery known = RunStatement(database,
                                   QStringLiteral("SELECT pg_has_role(?, (SELECT tableowner FROM pg_tables WHERE "
                                                  "schemaname = current_schema() AND tablename = 'details'), "
                                                  "'MEMBER'), rolcanlogin FROM pg_roles WHERE rolname = ?"),
                                   {login, login});
    if (!known.next())
        throw ETollanbyError(QStringLiteral("The server has no login \"%1\". Make it first, for example with "
                                            "createuser --pwprompt %1.")
                                 .arg(login));
    // Taking rights back from the owner would take them from every login that owns the tables through it.
    if (known.value(0).toBool())
        throw ETollanbyError(QStringLiteral("The login \"%1\" owns the tables (or is a member of their owner): it "
                                            "has every right to them already, and none are changed.")
                                 .arg(login));
    if (!known.value(1).toBool())
        throw ETollanbyError(QStringLiteral("\"%1\" is a role that cannot log in, not a login: give the rights to the "
                                            "clerks' own logins.")
                                 .arg(login));
    known.finish();

    // %1 the schema, %2 the login, %3 the database, %4 the tables' owner, who makes the later ones. What the reader may
    // not do is taken back, so that the same command turns a clerk into a reader.
    QStringList statements = {
        QStringLiteral("GRANT CONNECT ON DATABASE %3$I TO %2$I"),
        QStringLiteral("GRANT USAGE ON SCHEMA %1$I TO %2$I"),
        QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1$I FROM %2$I"),
        QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %4$I IN SCHEMA %1$I REVOKE ALL ON TABLES FROM %2$I"),
        QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA %1$I FROM %2$I"),
        QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %4$I IN SCHEMA %1$I REVOKE ALL ON SEQUENCES FROM %2$I"),
    };
    const QString rights =
        role == TServerRole::Clerk ? QStringLiteral("SELECT, INSERT, UPDATE, DELETE") : QStringLiteral("SELECT");
    statements << QStringLiteral("GRANT ") + rights + QStringLiteral(" ON ALL TABLES IN SCHEMA %1$I TO %2$I")
               << QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %4$I IN SCHEMA %1$I GRANT ") + rights +
                      QStringLiteral(" ON TABLES TO %2$I");
    // A new row's key comes from its table's sequence, and the key just given is read back from it.
    if (role == TServerRole::Clerk)
        statements << QStringLiteral("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA %1$I TO %2$I")
                   << QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %4$I IN SCHEMA %1$I GRANT USAGE, SELECT ON "
                                     "SEQUENCES TO %2$I");
    TcbTransaction transaction(database);
    for (const QString& statement : statements)
        RunForLogin(database, statement, login);
    transaction.Commit();
}
