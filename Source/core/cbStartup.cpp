/*
 * Turns start-up choices into settings and objects: the command line selects an edition and can
 * name another INI file, the edition selects the TcbConfig subclass, and a theme name selects a
 * skin. ReadCommandLine hands slash arguments to ApplyEditionSwitch, which also sets the database
 * file and saves the settings, so reading a switch has a lasting effect. The edition it returns is
 * of the type that CreateConfig and EditionBrand take.
 */
#include "cbStartup.h"

#include "cbConfigFarrowby.h"
#include "cbConfigFarrowbyDET.h"
#include "cbConfigQuintrel.h"
#include "cbConfigTessaly.h"
#include "cbInstallSettings.h"
#include "cbSettings.h"
#include "LibEnvironment.h"

namespace {

constexpr int kYearsOfBirth = 21;
constexpr int kShortestArgument = 5;

} // namespace

QString EditionBrand(TEdition edition)
{
    switch (edition) {
    case TEdition::Quintrel: return QStringLiteral("Quintrel");
    case TEdition::Farrowby: return QStringLiteral("Farrowby");
    case TEdition::FarrowbyDET: return QStringLiteral("Farrowby D.E.T.");
    case TEdition::Tessaly: return QStringLiteral("Tessaly");
    }
    return QString();
}

// Takes the bare name without a slash and gives nullopt for an unknown one, where
// ApplyEditionSwitch falls back to Tessaly.
std::optional<TEdition> EditionFromName(const QString& name)
{
    for (const auto& [edition, switchName] : {std::pair{TEdition::Tessaly, "Tessaly"}, std::pair{TEdition::Farrowby, "Farrowby"},
                                              std::pair{TEdition::FarrowbyDET, "FarrowbyDET"},
                                              std::pair{TEdition::Quintrel, "Quintrel"}}) {
        if (name.compare(QLatin1String(switchName), Qt::CaseInsensitive) == 0)
            return edition;
    }
    return std::nullopt;
}

std::unique_ptr<TcbConfig> CreateConfig(TEdition edition, const TcbConfigContext& context)
{
    switch (edition) {
    case TEdition::Tessaly: return TcbConfig::Create<TcbConfigTessaly>(context);
    case TEdition::Farrowby: return TcbConfig::Create<TcbConfigFarrowby>(context);
    case TEdition::FarrowbyDET: return TcbConfig::Create<TcbConfigFarrowbyDET>(context);
    // Quintrel shares the return below the switch, which also serves a value outside the
    // enumeration.
    case TEdition::Quintrel: break;
    }
    return TcbConfig::Create<TcbConfigQuintrel>(context);
}

QString ThemeSkinName(const QString& theme)
{
    return theme.compare(QLatin1String("Gold"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Golden (internal)")
                                                                           : QStringLiteral("NextAlpha (internal)");
}

TEdition ApplyEditionSwitch(const QString& argument, TcbSettings& settings, const TcbInstallSettings& install)
{
    // /Tessaly needs no test of its own: it and an unrecognised switch both keep this value and
    // still set the database file.
    TEdition edition = TEdition::Tessaly;
    if (argument.compare(QLatin1String("/Quintrel"), Qt::CaseInsensitive) == 0)
        edition = TEdition::Quintrel;
    else if (argument.compare(QLatin1String("/Farrowby"), Qt::CaseInsensitive) == 0)
        edition = TEdition::Farrowby;
    else if (argument.compare(QLatin1String("/FarrowbyDET"), Qt::CaseInsensitive) == 0)
        edition = TEdition::FarrowbyDET;

    if (edition == TEdition::FarrowbyDET)
        settings.SetDatabaseFile(IncludeTrailingSeparator(install.NetworkRoot) +
                                 QStringLiteral("Farrowby/Tollanby/") + QLatin1String(TcbSettings::DefaultDatabaseName));
    else
        settings.SetDatabaseFile(settings.DefaultDatabaseFile());
    settings.SaveSettings();
    return edition;
}

TCommandLine ReadCommandLine(const QStringList& arguments, TcbSettings& settings, const TcbInstallSettings& install)
{
    TCommandLine result;
    for (const QString& argument : arguments) {
        if (argument.size() < kShortestArgument)
            continue;
        if (argument.startsWith(QLatin1Char('/'))) {
            // The last switch wins: /FarrowbyDET followed by /Quintrel ends with Quintrel and the
            // default database file.
            result.Edition = ApplyEditionSwitch(argument, settings, install);
            result.SwitchGiven = true;
        } else if (argument.right(4).compare(QLatin1String(".INI"), Qt::CaseInsensitive) == 0) {
            settings.SetININame(argument);
        }
    }
    return result;
}

QStringList DateOfBirthYears(const QDate& today)
{
    QStringList years;
    // Newest first, current year included: a date in 2024 gives 2024 down to 2004.
    for (int i = 0; i < kYearsOfBirth; ++i)
        years << QString::number(today.year() - i);
    return years;
}
