/*
 * Supplies the installation's settings from built-in defaults that an INI file can override key by
 * key. The constructor fills in the defaults; FromFile starts from such an object and replaces
 * just the members whose key is present, so a missing file leaves the defaults standing.
 * BesideExecutable does the same load with a path built from the program's folder. A member can be
 * set from the file only through its entry in Keys.
 */
#include "cbInstallSettings.h"

#include "LibEnvironment.h"

#include <QSettings>

#include <utility>
#include <vector>

namespace {

// The slash is the group separator of QSettings: with "MakerName" behind it, the key is looked up
// under [Installation].
constexpr const char* kSection = "Installation/";

QString DefaultNetworkRoot()
{
#ifdef Q_OS_WIN
    return QStringLiteral("S:\\");
#else
    return QStringLiteral("/mnt/s/");
#endif
}

// Each key of the file with the member it sets.
std::vector<std::pair<const char*, QString TcbInstallSettings::*>> Keys()
{
    using T = TcbInstallSettings;
    return {
        {"OrderAddressTessaly", &T::OrderAddressTessaly},
        {"OrderAddressFarrowby", &T::OrderAddressFarrowby},
        {"OrderAddressQuintrel", &T::OrderAddressQuintrel},
        {"SupportTelephone", &T::SupportTelephone},
        {"MakerName", &T::MakerName},
        {"MakerWebAddress", &T::MakerWebAddress},
        {"MakerEmail", &T::MakerEmail},
        {"MakerTelephone", &T::MakerTelephone},
        {"UpdateBaseURL", &T::UpdateBaseURL},
        {"StringPassPhrase", &T::StringPassPhrase},
        {"FilePassPhrase", &T::FilePassPhrase},
        {"DefaultLoginPassword", &T::DefaultLoginPassword},
        {"NetworkRoot", &T::NetworkRoot},
        {"SendmailProgram", &T::SendmailProgram},
        {"SmtpCAFile", &T::SmtpCAFile},
        {"UpdateCAFile", &T::UpdateCAFile},
    };
}

} // namespace

TcbInstallSettings::TcbInstallSettings()
    : OrderAddressTessaly(QStringLiteral("orders.tessaly@quorrel.example")),
      OrderAddressFarrowby(QStringLiteral("orders.farrowby@quorrel.example")),
      OrderAddressQuintrel(QStringLiteral("orders.quintrel@quorrel.example")),
      SupportTelephone(QStringLiteral("(08) 9000 0000")),
      MakerName(QStringLiteral("Quorrel WA Pty Ltd")),
      MakerWebAddress(QStringLiteral("https://www.quorrel.example/")),
      MakerEmail(QStringLiteral("support@quorrel.example")),
      MakerTelephone(QStringLiteral("(08) 9000 0000")),
      UpdateBaseURL(QStringLiteral("https://www.quorrel.example/support/Tollanby/")),
      StringPassPhrase(QStringLiteral("5613378")),
      FilePassPhrase(QStringLiteral("774650")),
      DefaultLoginPassword(QStringLiteral("kelpo")),
      NetworkRoot(DefaultNetworkRoot()),
      SendmailProgram(QStringLiteral("/usr/sbin/sendmail"))
{
}

TcbInstallSettings TcbInstallSettings::FromFile(const QString& iniPath)
{
    TcbInstallSettings result;
    const QSettings ini(iniPath, QSettings::IniFormat);
    for (const auto& [key, member] : Keys()) {
        const QString name = QLatin1String(kSection) + QLatin1String(key);
        // Presence decides, not content: a key with nothing after the equals sign replaces the
        // default with an empty text.
        if (ini.contains(name))
            result.*member = ini.value(name).toString();
    }
    return result;
}

TcbInstallSettings TcbInstallSettings::BesideExecutable()
{
    // The two parts are joined as they stand, so the separator between folder and name has to come
    // with one of them.
    return FromFile(GetExecutableFolder() + QLatin1String(FileName));
}
