#include "cbMaintenance.h"

#include "database/cbEngine.h"
#include "database/cbQuery.h"
#include "database/cbSettings.h"
#include "database/cbTransaction.h"
#include "database/dmMain.h"
#include "LibDate.h"
#include "LibError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cstdio>

namespace {

const QString kWithoutId = QStringLiteral("(field1 is null) or (trim(field1) = '')");

} // namespace

std::optional<QString> RepairedDateOfBirth(const QString& text, const TcbClock& clock)
{
    const QString repaired = StoredDateText(text, TDateUse::Birth, clock);
    if (repaired == text)
        return std::nullopt;
    return repaired;
}

int RecordsWithoutId(Tdm& dm)
{
    return dm.CreateQuery(QStringLiteral("SELECT count(*) AS n FROM Details WHERE ") + kWithoutId, true)
        ->Value(QStringLiteral("n"))
        .toInt();
}

namespace {

// Removes the records without an ID and rewrites the dates of birth, in one transaction.
void Repair(Tdm& dm, const TcbClock& clock, TRepairResult& result)
{
    TcbTransaction transaction(dm.dbcMain());
    result.Removed = RecordsWithoutId(dm);
    dm.ExecuteSQL(QStringLiteral("DELETE * FROM Details where ") + kWithoutId);
    auto dates = dm.CreateQuery(QStringLiteral("Select RecordNo, Field4 from Details"), true);
    for (int row = 0; row < dates->RecordCount(); ++row) {
        const std::optional<QString> repaired =
            RepairedDateOfBirth(dates->ValueAt(row, QStringLiteral("Field4")).toString(), clock);
        if (!repaired)
            continue;
        dm.ExecuteSQL(QStringLiteral("Update Details set Field4 = ? where RecordNo = ?"),
                      {*repaired, dates->ValueAt(row, QStringLiteral("RecordNo"))});
        ++result.DatesRewritten;
    }
    transaction.Commit();
}

// What SQLite's integrity check says of the file: "ok" when it is sound.
QString FileIntegrity(Tdm& dm)
{
    try {
        QSqlQuery check = RunStatement(dm.dbcMain(), QStringLiteral("PRAGMA integrity_check"));
        QStringList findings;
        while (check.next())
            findings << check.value(0).toString();
        return findings.join(QStringLiteral("; "));
    } catch (const ETollanbyError& error) {
        return error.Message();
    }
}

// The server passes over, with a mere warning, every table the login may not vacuum: only their owner, the
// database's owner or a superuser may.
void CheckMayVacuum(Tdm& dm)
{
    auto others = dm.CreateQuery(
        QStringLiteral("SELECT count(*) AS tables FROM pg_tables WHERE schemaname = current_schema() AND "
                       "tablename IN ('details', 'tblsettings', 'tbluser', 'tblusertype', 'tblorderjournal') AND NOT "
                       "pg_has_role(tableowner, 'MEMBER') AND NOT pg_has_role((SELECT datdba FROM pg_database WHERE "
                       "datname = current_database()), 'MEMBER')"),
        true);
    if (others->Value(QStringLiteral("tables")).toInt() > 0)
        throw ETollanbyError(QStringLiteral("on the database server only the owner of the tables may do that; the "
                                            "server also does it by itself from time to time"));
}

} // namespace

TRepairResult CompactAndRepair(Tdm& dm, const TcbClock& clock)
{
    TRepairResult result;
    const bool server = EngineOf(dm.dbcMain()) == TEngine::PostgreSQL;
    try {
        // In place: atomic, journalled, and other connections go on writing to the same file. On a server, its own
        // maintenance: space of old rows for reuse, and fresh statistics for the planner.
        if (server)
            CheckMayVacuum(dm);
        dm.ExecuteSQL(server ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("VACUUM"));
    } catch (const ETollanbyError& error) {
        result.CompactionFailure = error.Message();
    }
    // A server checks its pages as it reads them; there is no file of ours to check.
    result.Integrity = server ? QStringLiteral("ok") : FileIntegrity(dm);
    try {
        Repair(dm, clock, result);
    } catch (const ETollanbyError& error) {
        if (result.CompactionFailure.isEmpty())
            throw;
        throw ETollanbyError(QStringLiteral("The database could not be compacted (%1), and the repair failed as well "
                                            "(%2). Please make sure nobody else is using Tollanby and try again.")
                                 .arg(result.CompactionFailure, error.Message()));
    }
    return result;
}

QString RepairReport(const TRepairResult& result)
{
    const QString repaired =
        QStringLiteral("%1 record(s) without a student number were removed and %2 date(s) of birth "
                       "were rewritten.")
            .arg(result.Removed)
            .arg(result.DatesRewritten);
    QString report =
        result.CompactionFailure.isEmpty()
            ? QStringLiteral("Done! The database has been compacted and repaired.\r") + repaired
            : QStringLiteral("The database could not be compacted (%1). Please make sure nobody else is using Tollanby "
                             "and try again.\rThe records were repaired: ")
                      .arg(result.CompactionFailure) +
                  repaired;
    if (result.Integrity != QLatin1String("ok"))
        report += QStringLiteral("\rThe integrity check of the database file found problems: %1\rPlease restore the "
                                 "database from a backup, or ask for support.")
                      .arg(result.Integrity);
    return report;
}

QString MovedDatabasePath(const TcbSettings& settings, const QString& folder)
{
    return QDir(folder).absoluteFilePath(QFileInfo(settings.DatabaseFile()).fileName());
}

QString MoveDatabase(Tdm& dm, TcbSettings& settings, const QString& folder, bool replace)
{
    if (IsServerAddress(settings.DatabaseFile()))
        throw ETollanbyError(
            QStringLiteral("The database is on a database server, so it cannot be moved into a folder."));
    const QString destination = MovedDatabasePath(settings, folder);
    const QFileInfo target(destination);
    if (target.exists() && target.canonicalFilePath() == QFileInfo(settings.DatabaseFile()).canonicalFilePath())
        throw ETollanbyError(QStringLiteral("\"%1\" is the database in use; choose another folder.")
                                 .arg(QDir::toNativeSeparators(destination)));
    if (target.exists() && !replace)
        throw ETollanbyError(
            QStringLiteral("\"%1\" exists already and was left as it is.").arg(QDir::toNativeSeparators(destination)));
    // A consistent copy of the open database beside the destination, then put in its place whole.
    const QString partial = destination + QStringLiteral(".part");
    QFile::remove(partial);
    try {
        dm.ExecuteSQL(QStringLiteral("VACUUM INTO ?"), {partial});
    } catch (const ETollanbyError& error) {
        QFile::remove(partial);
        throw ETollanbyError(QStringLiteral("The database could not be copied to \"%1\" (%2). Tollanby goes on using "
                                            "\"%3\".")
                                 .arg(QDir::toNativeSeparators(destination), error.Message(),
                                      QDir::toNativeSeparators(settings.DatabaseFile())));
    }
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(partial);
        throw ETollanbyError(
            QStringLiteral("The copy could not be put in place at \"%1\". Tollanby goes on using \"%2\".")
                .arg(QDir::toNativeSeparators(destination), QDir::toNativeSeparators(settings.DatabaseFile())));
    }
    // From now on everything entered lands in the copy.
    const QString previous = settings.DatabaseFile();
    dm.CloseDatabase();
    settings.SetDatabaseFile(destination);
    if (!settings.SaveSettings() || !dm.OpenDatabase()) {
        settings.SetDatabaseFile(previous);
        settings.SaveSettings();
        dm.OpenDatabase();
        throw ETollanbyError(QStringLiteral("The database was copied to \"%1\" but could not be opened there; Tollanby "
                                            "goes on using \"%2\".")
                                 .arg(QDir::toNativeSeparators(destination), QDir::toNativeSeparators(previous)));
    }
    return destination;
}

void DeleteAllPeople(Tdm& dm)
{
    dm.ExecuteSQL(QStringLiteral("DELETE * FROM Details"));
}
