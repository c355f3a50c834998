#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TcbConfig;
class TcbInstallSettings;
struct TcbConfigContext;
class TcbSettings;

// The parts of start-up that need no window: the edition switches and the settings file name on the command
// line, and the list of birth years.

enum class TEdition { Quintrel = 0, Farrowby = 1, FarrowbyDET = 2, Tessaly = 3 };

// The edition's name as the configuration stores it in sBrand.
QString EditionBrand(TEdition edition);

// The edition a command-line name (Tessaly, Farrowby, FarrowbyDET, Quintrel; any case) stands for.
std::optional<TEdition> EditionFromName(const QString& name);

// The edition whose brand a configuration stores (any case); Quintrel, the fallback brand, for anything else.
TEdition EditionOfBrand(const QString& brand);

// A configuration object of the edition's class, holding that edition's defaults.
std::unique_ptr<TcbConfig> CreateConfig(TEdition edition, const TcbConfigContext& context);

// The colour theme for a configuration's sTheme: "Golden (internal)" for "Gold", else "NextAlpha (internal)".
QString ThemeSkinName(const QString& theme);

struct TCommandLine
{
    TEdition Edition = TEdition::Quintrel;
    bool SwitchGiven = false;
};

// Chooses the edition a "/" argument names and resets the recorded database location to that edition's.
TEdition ApplyEditionSwitch(const QString& argument, TcbSettings& settings, const TcbInstallSettings& install);

// Walks the arguments (without the program name) from left to right: an argument ending in ".INI" names the settings
// file from then on (relative to the data folder, or an absolute path); a "/" word that names no existing path and
// holds no other "/" is an edition switch and applies its edition at once; arguments of 4 characters or fewer are
// skipped.
TCommandLine ReadCommandLine(const QStringList& arguments, TcbSettings& settings, const TcbInstallSettings& install);

// The year list for dates of birth: this year and the 20 before it, newest first.
QStringList DateOfBirthYears(const QDate& today);
