#pragma once

#include <QString>

// The program's version, and the folders it lives in.

// The four-part version of this build, for example "2.12.7.45".
QString GetAppVersion();

// The per-machine data folder holding "Settings.ini" and "ImportWizard.ini", with a trailing separator:
// $TOLLANBY_DATA_DIR when set, otherwise the platform's data location + "Quorrel WA/Tollanby/".
QString GetDataFolderPath();

// The folder for temporary files, with a trailing separator: $TEMP when set, otherwise the system's.
QString GetTempFolderPath();

// The folder of the running executable, with a trailing separator.
QString GetExecutableFolder();

// The path with exactly one trailing "/" (an empty path stays empty).
QString IncludeTrailingSeparator(const QString& path);
