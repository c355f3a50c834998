#include "cbSettings.h"

#include "cbEngine.h"
#include "interfaces/cbPrompt.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibFileModes.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr const char* kDatabaseFileKey = "Database/File";
constexpr const char* kListNamesKey = "List/ShowNames";
constexpr const char* kToldFoldersKey = "Privacy/ToldFolders";

// The folder part of a path with its trailing separator, or empty for a bare file name.
QString FolderPart(const QString& path)
{
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return separator < 0 ? QString() : path.left(separator + 1);
}

bool FileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

} // namespace

TcbSettings::TcbSettings(const QString& dataFolder, TcbPrompt& prompt, TDatabaseCreator createDatabase)
    : FDataFolder(IncludeTrailingSeparator(dataFolder)), FPrompt(prompt), FCreateDatabase(std::move(createDatabase))
{
}

void TcbSettings::SetDatabaseFile(const QString& path)
{
    FDatabaseFile = path;
    // A database on a server has no folder: this workstation's own files (logs, the order run's) go to the data folder.
    FDatabaseDir = IsServerAddress(path) ? FDataFolder : FolderPart(path);
}

QString TcbSettings::DefaultDatabaseFile() const
{
    return FDataFolder + QLatin1String(DefaultDatabaseName);
}

QString TcbSettings::SettingsFilePath() const
{
    return QFileInfo(FININame).isAbsolute() ? FININame : FDataFolder + FININame;
}

QVariant TcbSettings::ReadSetting(const char* key, const QVariant& defaultValue) const
{
    // An administrator may set a value for every account of the machine; a user's own value comes first. Key by key,
    // so that a view setting a user stored does not hide the machine's database.
    const QString name = QLatin1String(key);
    const QSettings own(SettingsFilePath(), QSettings::IniFormat);
    if (own.contains(name) || QFileInfo(FININame).isAbsolute())
        return own.value(name, defaultValue);
    const QString machine = GetSystemConfigFolder() + FININame;
    if (!QFileInfo::exists(machine))
        return defaultValue;
    return QSettings(machine, QSettings::IniFormat).value(name, defaultValue);
}

bool TcbSettings::WriteSetting(const char* key, const QVariant& value)
{
    // The data folder belongs to the installation; it is not made here.
    if (!QFileInfo(FDataFolder).isDir())
        return false;
    // QSettings writes beside the file and renames: the mode a new file ends with is set afterwards.
    const bool made = !QFileInfo::exists(SettingsFilePath()) && MakeNewFile(SettingsFilePath());
    QSettings ini(SettingsFilePath(), QSettings::IniFormat);
    ini.setValue(QLatin1String(key), value);
    ini.sync();
    if (made)
        ApplyNewFileMode(SettingsFilePath());
    return ini.status() == QSettings::NoError;
}

bool TcbSettings::LoadSettings()
{
    SetDatabaseFile(ReadSetting(kDatabaseFileKey, DefaultDatabaseFile()).toString());
    if (FDatabaseDir.isEmpty())
        SetDatabaseFile(DefaultDatabaseFile());
    return true;
}

bool TcbSettings::SaveSettings()
{
    QString failure;
    if (!QFileInfo(FDataFolder).isDir())
        failure = QStringLiteral("The folder \"%1\" does not exist").arg(QDir::toNativeSeparators(FDataFolder));
    else if (!WriteSetting(kDatabaseFileKey, FDatabaseFile))
        failure = QStringLiteral("\"%1\" could not be written").arg(QDir::toNativeSeparators(SettingsFilePath()));
    if (failure.isEmpty())
        return true;
    FPrompt.ShowError(QStringLiteral("An error occurred saving settings to the INI file (%1).").arg(failure));
    return false;
}

bool TcbSettings::ListShowsNames() const
{
    return ReadSetting(kListNamesKey, true).toBool();
}

bool TcbSettings::SetListShowsNames(bool on)
{
    return WriteSetting(kListNamesKey, on);
}

QStringList TcbSettings::ToldFolders() const
{
    return ReadSetting(kToldFoldersKey, QStringList()).toStringList();
}

bool TcbSettings::SetToldFolders(const QStringList& told)
{
    return WriteSetting(kToldFoldersKey, told);
}

QString TcbSettings::SelectDatabase()
{
    // A server database that could not be used (a wrong login, a cancelled password): its address again, corrected
    // or as it was to try once more, rather than a file dialog that cannot take one.
    while (IsServerAddress(FDatabaseFile)) {
        const std::optional<QString> address = FPrompt.InputText(
            QStringLiteral("Database Server"),
            QStringLiteral("The database on the server could not be used.\rCorrect its address, or keep it to try "
                           "again. Leave it empty to choose a database file instead."),
            FDatabaseFile, false);
        if (!address)
            return QString();
        const QString given = address->trimmed();
        if (given.isEmpty())
            break;
        try {
            ParseServerAddress(given);
            return given;
        } catch (const ETollanbyError& error) {
            FPrompt.ShowError(error.Message());
        }
    }
    TFileDialogOptions options;
    options.Title = QStringLiteral("Database File");
    // A folder that is gone would open the dialog wherever the program was started.
    options.StartFolder = QFileInfo(FDatabaseDir).isDir() ? FDatabaseDir : FDataFolder;
    options.FileName = QStringLiteral("Tollanby");
    options.DefaultSuffix = QStringLiteral("db");
    options.Filters = {QStringLiteral("All files (*)"), QStringLiteral("Tollanby Databases (*.db)")};
    options.SelectedFilter = 1;
    options.MustExist = false;
    for (;;) {
        const QString name = FPrompt.OpenFile(options);
        if (name.isEmpty() || FileExists(name) || OfferNewDatabase(name))
            return name;
    }
}

// Asks whether to make a new database at a path that does not exist; true once it exists.
bool TcbSettings::OfferNewDatabase(const QString& path)
{
    const QString question = QStringLiteral("The file \"%1\" does not exist.\rDo you want to create a new, empty "
                                            "Tollanby database there?")
                                 .arg(QDir::toNativeSeparators(path));
    if (!FPrompt.Confirm(question))
        return false;
    try {
        FCreateDatabase(path);
        return true;
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
        return false;
    }
}

bool TcbSettings::MissingDatabaseFolder() const
{
    return !FDatabaseFile.isEmpty() && !IsServerAddress(FDatabaseFile) &&
           !QFileInfo(QFileInfo(FDatabaseFile).absolutePath()).isDir();
}

std::optional<int> TcbSettings::AskAboutMissingFolder()
{
    const QString folder = QFileInfo(FDatabaseFile).absolutePath();
    return FPrompt.Choose(
        TMessageKind::Warning, QStringLiteral("Database Not Found"),
        QStringLiteral("The Tollanby database \"%1\" was not found: its folder \"%2\" does not exist. If it is kept "
                       "on a network share, the share may not be connected: connect it and choose Try Again.\rChoose "
                       "Another Database only if the records have really moved.")
            .arg(QDir::toNativeSeparators(FDatabaseFile), QDir::toNativeSeparators(folder)),
        {QStringLiteral("Try Again"), QStringLiteral("Choose Another Database"), QStringLiteral("Quit")});
}

bool TcbSettings::LocateDatabase(bool bForceSelection)
{
    bool selected = false;
    bool cancelled = false;
    bool found = false;
    while (!found && !cancelled) {
        found = !bForceSelection && !FDatabaseDir.isEmpty() &&
                (IsServerAddress(FDatabaseFile) || FileExists(FDatabaseFile));
        if (found)
            break;
        // A database whose folder is gone is most often on a network share that is not connected: the user may
        // connect it and try again, rather than be led by a file dialog into making a new, empty database.
        if (!bForceSelection && MissingDatabaseFolder()) {
            const std::optional<int> choice = AskAboutMissingFolder();
            if (choice == 0)
                continue;
            if (choice != 1)
                break;
        }
        selected = true;
        const QString name = SelectDatabase();
        if (name.isEmpty()) {
            cancelled = true;
        } else {
            SetDatabaseFile(name);
            bForceSelection = false;
        }
    }
    if (selected && found)
        SaveSettings();
    return found;
}
