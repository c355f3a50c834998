#include "cbStartup.h"

#include "cbConfigFarrowby.h"
#include "cbConfigFarrowbyDET.h"
#include "cbConfigQuintrel.h"
#include "cbConfigTessaly.h"
#include "cbInstallSettings.h"
#include "database/cbSettings.h"
#include "LibEnvironment.h"
#include "LibString.h"

#include <QFileInfo>

namespace {

constexpr int kYearsOfBirth = 21;
constexpr int kShortestArgument = 5;

// Each edition with the name its switch and the command line use, and the brand the configuration stores.
struct TEditionNames
{
    TEdition Edition;
    const char* Name;
    const char* Brand;
};

constexpr TEditionNames kEditions[] = {
    {TEdition::Tessaly, "Tessaly", "Tessaly"},
    {TEdition::Farrowby, "Farrowby", "Farrowby"},
    {TEdition::FarrowbyDET, "FarrowbyDET", "Farrowby D.E.T."},
    {TEdition::Quintrel, "Quintrel", "Quintrel"},
};

} // namespace

QString EditionBrand(TEdition edition)
{
    for (const TEditionNames& names : kEditions) {
        if (names.Edition == edition)
            return QLatin1String(names.Brand);
    }
    return QString();
}

std::optional<TEdition> EditionFromName(const QString& name)
{
    for (const TEditionNames& names : kEditions) {
        if (SameName(name, QLatin1String(names.Name)))
            return names.Edition;
    }
    return std::nullopt;
}

TEdition EditionOfBrand(const QString& brand)
{
    for (const TEditionNames& names : kEditions) {
        if (SameName(brand, QLatin1String(names.Brand)))
            return names.Edition;
    }
    return TEdition::Quintrel;
}

std::unique_ptr<TcbConfig> CreateConfig(TEdition edition, const TcbConfigContext& context)
{
    switch (edition) {
    case TEdition::Tessaly: return TcbConfig::Create<TcbConfigTessaly>(context);
    case TEdition::Farrowby: return TcbConfig::Create<TcbConfigFarrowby>(context);
    case TEdition::FarrowbyDET: return TcbConfig::Create<TcbConfigFarrowbyDET>(context);
    case TEdition::Quintrel: break;
    }
    return TcbConfig::Create<TcbConfigQuintrel>(context);
}

QString ThemeSkinName(const QString& theme)
{
    return SameName(theme, QStringLiteral("Gold")) ? QStringLiteral("Golden (internal)")
                                                   : QStringLiteral("NextAlpha (internal)");
}

TEdition ApplyEditionSwitch(const QString& argument, TcbSettings& settings, const TcbInstallSettings& install)
{
    // Any other switch of five or more characters stands for Tessaly.
    const TEdition edition = EditionFromName(argument.mid(1)).value_or(TEdition::Tessaly);

    if (edition == TEdition::FarrowbyDET)
        settings.SetDatabaseFile(IncludeTrailingSeparator(install.NetworkRoot) + QStringLiteral("Farrowby/Tollanby/") +
                                 QLatin1String(TcbSettings::DefaultDatabaseName));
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
        if (argument.endsWith(QLatin1String(".INI"), Qt::CaseInsensitive)) {
            settings.SetININame(argument);
            continue;
        }
        // On Linux a path begins with "/" too: a switch is a single word that names no file.
        const bool path = argument.indexOf(QLatin1Char('/'), 1) >= 0 || QFileInfo::exists(argument);
        if (argument.startsWith(QLatin1Char('/')) && !path) {
            result.Edition = ApplyEditionSwitch(argument, settings, install);
            result.SwitchGiven = true;
        }
    }
    return result;
}

QStringList DateOfBirthYears(const QDate& today)
{
    QStringList years;
    for (int i = 0; i < kYearsOfBirth; ++i)
        years << QString::number(today.year() - i);
    return years;
}
