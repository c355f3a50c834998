#pragma once

#include <QString>
#include <QStringList>

// The program's version, and the folders it lives in.

// The four-part version of this build, for example "2.12.7.45".
QString GetAppVersion();

// This computer, as several that share one database tell each other apart: its name and its machine ID.
QString ThisWorkstation();

// The per-machine data folder holding "Settings.ini" and "ImportWizard.ini", with a trailing separator:
// $TOLLANBY_DATA_DIR when set, otherwise the platform's data location + "Quorrel WA/Tollanby/".
QString GetDataFolderPath();

// Makes the data folder when it does not exist yet, closed to other users: a new account has none. False when it
// cannot be made.
bool MakeDataFolder();

// The folder for temporary files, with a trailing separator: $TEMP when set, otherwise the system's.
QString GetTempFolderPath();

// This user's private folder for sockets and the like, without a trailing separator: $XDG_RUNTIME_DIR when set,
// otherwise a folder of the user's own (mode 0700) in the temporary folder. Empty when neither can be had safely.
QString GetRuntimeFolderPath();

// The system's configuration folder of this installation, with a trailing separator: $TOLLANBY_CONFIG_DIR when set,
// otherwise the one it was built for (/etc/tollanby/ for the package). It holds the machine-wide "Installation.ini"
// and "Settings.ini".
QString GetSystemConfigFolder();

// The folder of the running executable, with a trailing separator.
QString GetExecutableFolder();

// The folders that may hold the program's own files (the help, the product picture), in the order they are
// searched: beside the executable (the build tree, a portable copy), then the installed data folder
// (<prefix>/share/tollanby beside <prefix>/bin). Each with a trailing separator.
QStringList ProgramFileFolders();

// The first of those folders' files of that name, or empty when none has it.
QString FindProgramFile(const QString& name);

// The path with exactly one trailing "/" (an empty path stays empty).
QString IncludeTrailingSeparator(const QString& path);
