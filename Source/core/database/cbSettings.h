#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <QVariant>

#include <functional>

class TcbPrompt;

// Where this machine finds its database: the settings file in the data folder, and the interactive search
// for the database file when the recorded one is missing or cannot be opened.
class TcbSettings
{
public:
    // Makes a new, empty database at the path; throws ETollanbyError when it cannot.
    using TDatabaseCreator = std::function<void(const QString& path)>;

    static constexpr const char* DefaultDatabaseName = "Tollanby.db";

    TcbSettings(const QString& dataFolder, TcbPrompt& prompt, TDatabaseCreator createDatabase);

    QString DatabaseFile() const { return FDatabaseFile; }
    // The folder part of DatabaseFile with a trailing separator; empty when the path has no folder part. For a database
    // on a server (a postgresql:// address) it is this workstation's data folder.
    QString DatabaseDir() const { return FDatabaseDir; }
    QString ININame() const { return FININame; }
    void SetININame(const QString& name) { FININame = name; }

    void SetDatabaseFile(const QString& path);
    QString GetDataFolder() const { return FDataFolder; }
    QString DefaultDatabaseFile() const;

    bool LoadSettings();
    bool SaveSettings();

    // Whether this user's record list on this machine shows the names beside the ID (the default) or the ID alone.
    // Kept in the settings file with the database location; false from the setter when it could not be written.
    bool ListShowsNames() const;
    bool SetListShowsNames(bool on);
    // What this user was told about folders that others may read, one entry per folder and finding, so that each is
    // said once. Kept in the settings file; false from the setter when it could not be written.
    QStringList ToldFolders() const;
    bool SetToldFolders(const QStringList& told);
    QString SelectDatabase();
    bool LocateDatabase(bool bForceSelection);

private:
    QString SettingsFilePath() const;
    // A setting from the user's own file, else from the machine's, else the default.
    QVariant ReadSetting(const char* key, const QVariant& defaultValue) const;
    bool WriteSetting(const char* key, const QVariant& value);
    bool OfferNewDatabase(const QString& path);
    bool MissingDatabaseFolder() const;
    // Try Again (0), Choose Another Database (1), or Quit.
    std::optional<int> AskAboutMissingFolder();

    QString FDataFolder;
    TcbPrompt& FPrompt;
    TDatabaseCreator FCreateDatabase;
    QString FDatabaseFile;
    QString FDatabaseDir;
    QString FININame = QStringLiteral("Settings.ini");
};
