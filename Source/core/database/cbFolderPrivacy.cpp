/*
 * Warns through the prompt about a records folder that other users of the computer can read. Check
 * normalises the path, skips it when it lies inside a folder found open earlier, probes it, and
 * compares the outcome with the entries kept in the settings. An entry joins the kind of access
 * and the path, so a folder whose kind changes is told about again.
 */
#include "cbFolderPrivacy.h"

#include "cbSettings.h"
#include "interfaces/cbPrompt.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

TcbFolderPrivacy::TcbFolderPrivacy(TcbSettings& settings, TcbPrompt& prompt, TProbe probe)
    : FSettings(settings), FPrompt(prompt), FProbe(std::move(probe))
{
}

void TcbFolderPrivacy::Check(const QString& what, const QString& folder)
{
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        return;
    // One folder gives one entry however it was written: "photos/../photos" and "photos" end as
    // the same path.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Inside a folder already found open (the photos in the database's folder): closing that one closes this too.
    const bool inOpenFolder = std::any_of(FOpenFolders.begin(), FOpenFolders.end(), [&path](const QString& open) {
        // The added slash keeps neighbours apart: with /srv/db open, /srv/db/photos is skipped but
        // /srv/db2 is still probed.
        return path.startsWith(open + QLatin1Char('/'));
    });
    if (inOpenFolder)
        return;
    const TFolderAccess access = FProbe(path);
    if (access != TFolderAccess::Closed)
        FOpenFolders.append(path);
    const QString openEntry = QStringLiteral("open:") + path;
    const QString mountEntry = QStringLiteral("mount:") + path;
    QStringList told = FSettings.ToldFolders();
    if (access == TFolderAccess::Closed) {
        // Closed since: should it open again, that is news.
        if (told.removeAll(openEntry) + told.removeAll(mountEntry) > 0)
            FSettings.SetToldFolders(told);
        return;
    }
    const QString entry = access == TFolderAccess::OpenByMount ? mountEntry : openEntry;
    if (told.contains(entry))
        return;
    const QString shown = QDir::toNativeSeparators(path);
    if (access == TFolderAccess::OpenByMount)
        FPrompt.ShowWarning(
            QStringLiteral("The %1 \"%2\" can be read by every user of this computer, and its file modes are set by "
                           "how the share or disk is mounted, so Tollanby cannot close it.\rPlease ask the person "
                           "who looks after this computer to mount it for the office's users only (the file_mode "
                           "and dir_mode options of a CIFS share). This is said once.")
                .arg(what, shown));
    else
        FPrompt.ShowWarning(QStringLiteral("The %1 \"%2\" can be read by every user of this computer, and it holds "
                                           "children's records.\rTo close it to them, run:\r%3\rThis is said once.")
                                .arg(what, shown, CloseFolderCommand(path)));
    // Noted after the prompt has returned, so a warning that throws leaves no entry.
    told.append(entry);
    FSettings.SetToldFolders(told);
}

QString CloseFolderCommand(const QString& folder)
{
    // Single quotes, so that a pasted command never runs what a folder's name holds ($(...), `...`).
    QString quoted = QDir::toNativeSeparators(folder);
    // A quote inside is closed, escaped and opened again: /srv/o'neil becomes '/srv/o'\''neil' in
    // the command.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("tollanby-admin folders --mend '%1'").arg(quoted);
}
