/*
 * Finds out whether a newer version than the running one is on offer and, if the user agrees,
 * opens its download and ends the program. CheckForUpdate drives the steps: SetLocations has to
 * come first, because the check and the install each read a location it builds. The version text
 * comes from a folder or over https, and both ways end in the same parse and comparison. Failures
 * are thrown as ETollanbyError, while a reachable folder without the version file just means no
 * update.
 */
#include "cbUpdate.h"

#include "interfaces/cbPrompt.h"
#include "net/cbWebModule.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibModule.h"
#include "LibString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// A version file is a dozen bytes; anything much longer is some other page.
constexpr qsizetype kLongestAnswer = 4096;

// Only Web and Folder locations are read. PlainWeb is kept apart from Unknown so that it gets a
// message of its own.
enum class TLocationKind { Web, PlainWeb, Folder, Unknown };

// "https://…" is a web address whatever its letters' case; "C:\…", "/srv/…" and "\\server\…" are paths.
TLocationKind KindOf(const QString& location)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const QRegularExpressionMatch match = scheme.match(location);
    if (!match.hasMatch())
        return TLocationKind::Folder;
    const QString name = match.captured(1).toLower();
    if (name == QLatin1String("https"))
        return TLocationKind::Web;
    if (name == QLatin1String("http"))
        return TLocationKind::PlainWeb;
    if (name == QLatin1String("file"))
        return TLocationKind::Folder;
    return TLocationKind::Unknown;
}

QString LocalPath(const QString& location)
{
    return location.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(location).toLocalFile() : location;
}

// Returns the message to show for a location that must not be read, or an empty string when it may
// be.
QString CheckLocationUsable(const QString& location)
{
    switch (KindOf(location)) {
    case TLocationKind::PlainWeb:
        return QStringLiteral("The update address %1 is not secure (http://): an answer from it could be forged on "
                              "the way.\rPlease set UpdateBaseURL in the installation settings to an https:// "
                              "address.")
            .arg(location);
    case TLocationKind::Unknown:
        return QStringLiteral("The update location %1 is neither an https:// address nor a folder.\rPlease correct "
                              "UpdateBaseURL in the installation settings.")
            .arg(location);
    case TLocationKind::Web:
    case TLocationKind::Folder: break;
    }
    return QString();
}

QString HttpFailed(const QString& inside)
{
    return QStringLiteral("HTTP Failed (%1)\rThe update server could not be asked. Please check the connection to "
                          "the internet and try again later.")
        .arg(inside);
}

// A few characters of an answer that is not a version, fit to show in a message.
QString Beginning(const QByteArray& body)
{
    // The cut is made in bytes before decoding, which bounds the work but can split a character at
    // the end. simplified() turns line breaks and tabs into single spaces, so only the other
    // control characters are left to become "?".
    QString text = QString::fromUtf8(body.left(60)).simplified();
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    text.replace(control, QStringLiteral("?"));
    return text;
}

} // namespace

// An edition without an entry in the table throws, so a caller never gets an empty installer name.
QString InstallerNameOfBrand(const QString& brand)
{
    static const std::array<std::pair<const char*, const char*>, 4> installers = {{
        {"Tessaly", "Setup_Tollanby_Tessaly"},
        {"Farrowby", "Setup_Tollanby_Farrowby"},
        {"Farrowby D.E.T.", "Setup_Tollanby_Farrowby_DET"},
        {"Quintrel", "Setup_Tollanby_Quintrel"},
    }};
    for (const auto& [name, installer] : installers) {
        if (SameName(brand, QLatin1String(name)))
            return QLatin1String(installer);
    }
    throw ETollanbyError(QStringLiteral("Invalid brand\rThe edition \"%1\" has no installer. Please correct the "
                                        "edition in the configuration.")
                             .arg(brand));
}

std::optional<QVersionNumber> ParseFileVersion(const QByteArray& text)
{
    // Exactly four parts are required, so "1.2.3" is refused. Five digits at most keep toInt from
    // overflowing, but still let through values such as 70000, which the range check below turns
    // away.
    static const QRegularExpression fourParts(QStringLiteral("^(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})$"));
    // A file saved by Notepad begins with a byte order mark.
    const QByteArray bom = "\xEF\xBB\xBF";
    // The mark has to go before trimming, which removes only whitespace and would leave it in
    // front of the first digit.
    const QByteArray bare = text.startsWith(bom) ? text.mid(bom.size()) : text;
    const QRegularExpressionMatch match = fourParts.match(QString::fromLatin1(bare.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    QList<int> parts;
    for (int i = 1; i <= 4; ++i) {
        const int part = match.captured(i).toInt();
        // Each part is one 16-bit word of the file version.
        if (part > 0xFFFF)
            return std::nullopt;
        parts.append(part);
    }
    return QVersionNumber(parts);
}

TcbUpdate::TcbUpdate(const TUpdateContext& context, const QString& runningVersion)
    : FContext(context), FRunningVersion(runningVersion)
{
}

// Returns true whenever an update is available, also when the user declines it. What the check or
// the install throws passes through to the caller.
bool TcbUpdate::CheckForUpdate(const QString& base, const QString& installer, const QString& updateFile,
                               const TUpdateContext& context)
{
    TcbUpdate update(context, GetAppVersion());
    update.SetLocations(base, installer, updateFile);
    if (!update.IsUpdateAvailable())
        return false;
    if (context.Prompt.Confirm(QStringLiteral("An update is available.\rDo you wish to exit this application and "
                                              "download the update now?")))
        update.StartInstall();
    return true;
}

void TcbUpdate::SetLocations(const QString& givenBase, const QString& installer, const QString& updateFile)
{
    // The files sit in the base folder, also when the setting leaves out the closing separator.
    const bool closed =
        givenBase.isEmpty() || givenBase.endsWith(QLatin1Char('/')) || givenBase.endsWith(QLatin1Char('\\'));
    // A forward slash is added even to a backslash path: "/srv/updates" becomes "/srv/updates/",
    // while an empty base stays empty.
    const QString base = closed ? givenBase : givenBase + QLatin1Char('/');
    // An empty base leaves this location empty, which IsUpdateAvailable reports as not set.
    // Otherwise "/srv/updates" with the installer "Setup" and no update file name gives
    // "/srv/updates/Setup.txt".
    FUpdateCheck =
        base.isEmpty() ? QString() : base + (updateFile.isEmpty() ? installer : updateFile) + QStringLiteral(".txt");
#ifdef Q_OS_WIN
    FInstallProgram = base + installer + QStringLiteral(".exe");
#else
    // One package serves every edition here: its download page is the base address itself.
    FInstallProgram = base;
#endif
}

bool TcbUpdate::IsUpdateAvailable() const
{
    if (FUpdateCheck.isEmpty())
        throw ETollanbyError(QStringLiteral("No update location is set.\rPlease set UpdateBaseURL in the installation "
                                            "settings to the update server's https:// address or to a folder."));
    // This comes before any reading, so that below a location that is not Web can be treated as a
    // path.
    const QString unusable = CheckLocationUsable(FUpdateCheck);
    if (!unusable.isEmpty())
        throw ETollanbyError(unusable);
    // Only the folder branch can come back without a value; the web branch gives a body or throws.
    const std::optional<QByteArray> answer = KindOf(FUpdateCheck) == TLocationKind::Web
                                                 ? std::optional<QByteArray>(ReadFromWeb())
                                                 : ReadFromFolder(LocalPath(FUpdateCheck));
    // A folder without the information file holds no update.
    if (!answer)
        return false;
    const std::optional<QVersionNumber> offered = ParseFileVersion(*answer);
    if (!offered)
        throw ETollanbyError(QStringLiteral("The update information at %1 is not a version number, so no update "
                                            "is offered.\rIt begins \"%2\". A web filter or proxy may have answered "
                                            "in place of the update server; please try again later or ask your IT "
                                            "support.")
                                 .arg(FUpdateCheck, Beginning(*answer)));
    return QVersionNumber::compare(*offered, QVersionNumber::fromString(FRunningVersion)) > 0;
}

// Gives no value only when the folder can be reached and has no such file; other obstacles throw.
std::optional<QByteArray> TcbUpdate::ReadFromFolder(const QString& path) const
{
    const QFileInfo file(path);
    // The folder is looked at first, so that a disconnected drive is reported instead of passing
    // for a folder without an update.
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir() || !folder.isReadable())
        throw ETollanbyError(QStringLiteral("The update folder %1 cannot be reached.\rPlease check that it is "
                                            "available (a network drive may be disconnected) or correct "
                                            "UpdateBaseURL in the installation settings.")
                                 .arg(QDir::toNativeSeparators(folder.filePath())));
    // exists() follows links and is false for a broken one, so the link test keeps that case from
    // counting as no update and leaves it to the check below.
    if (!file.exists() && !file.isSymLink())
        return std::nullopt;
    // A pipe or device would keep the window waiting; a broken link is a mistake to show.
    if (!file.isFile())
        throw ETollanbyError(QStringLiteral("The update information %1 is not a readable file.\rPlease correct it, "
                                            "or UpdateBaseURL in the installation settings.")
                                 .arg(QDir::toNativeSeparators(path)));
    QFile information(path);
    if (!information.open(QIODevice::ReadOnly))
        throw ETollanbyError(QStringLiteral("The update information %1 could not be read (%2).\rPlease check that "
                                            "it is readable, or ask your IT support.")
                                 .arg(QDir::toNativeSeparators(path), information.errorString()));
    // At most 4097 bytes are read, however large the file is. A failed read gives an empty array,
    // which the caller then reports as not being a version number.
    return information.read(kLongestAnswer + 1);
}

QByteArray TcbUpdate::ReadFromWeb() const
{
    const TWebRequest request{.Url = FUpdateCheck,
                              .CAFile = FContext.CAFile,
                              .UserAgent = QStringLiteral("Tollanby/%1").arg(FRunningVersion),
                              .TimeoutSeconds = FContext.TimeoutSeconds,
                              .Longest = kLongestAnswer};
    const TWebAnswer answer =
        LoadModule<TcbWebModule>(QStringLiteral("web"), QStringLiteral("The web client")).Get(request);
    // A failure of the request itself is handled first; the status is looked at only when there is
    // none.
    if (!answer.Failure.isEmpty())
        throw ETollanbyError(HttpFailed(answer.Failure));
    // Only the body of a 200 answer is passed on. A 404 without a reason, for example, is reported
    // as "HTTP Failed (404: no reason given)".
    if (answer.Status != 200) {
        const QString reason = answer.Reason.isEmpty() ? QStringLiteral("no reason given") : answer.Reason;
        throw ETollanbyError(HttpFailed(QStringLiteral("%1: %2").arg(answer.Status).arg(reason)));
    }
    return answer.Body;
}

void TcbUpdate::StartInstall() const
{
    // What is not an https address is opened as a local file. The kind was checked for the version
    // file's location, which SetLocations builds from the same base.
    const QUrl download = KindOf(FInstallProgram) == TLocationKind::Web
                              ? QUrl(FInstallProgram)
                              : QUrl::fromLocalFile(LocalPath(FInstallProgram));
    if (!FContext.OpenUrl(download))
        throw ETollanbyError(QStringLiteral("The download %1 could not be opened: the desktop has no program for "
                                            "it.\rPlease open it yourself in a web browser or file manager.")
                                 .arg(download.toDisplayString()));
    // Reached only once the download has been opened; when that fails, the exception leaves the
    // program running.
    FContext.EndProgram();
}
