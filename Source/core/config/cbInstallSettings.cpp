#include "cbInstallSettings.h"

#include "LibEnvironment.h"
#include "LibError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <utility>
#include <vector>

namespace {

// The keys of the [Installation] section as an administrator wrote them: a value runs to the end of its line, so
// commas, semicolons and backslashes in a name, telephone number, address or path are data (an INI reader would split
// or cut them); double quotes around a value are dropped; lines beginning with ";" or "#" are comments.
QHash<QString, QString> ReadInstallationSection(const QString& iniPath)
{
    QHash<QString, QString> values;
    if (!QFileInfo::exists(iniPath))
        return values;
    // Falling back to the built-in values would encipher orders with the wrong pass phrases.
    QFile file(iniPath);
    if (!QFileInfo(iniPath).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ETollanbyError(QStringLiteral("The installation settings %1 cannot be read (%2).\rTollanby needs their "
                                            "pass phrases and addresses to order cards; please ask the administrator "
                                            "to make the file readable.")
                                 .arg(QDir::toNativeSeparators(iniPath),
                                      QFileInfo(iniPath).isFile() ? file.errorString() : QStringLiteral("not a file")));
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    bool inSection = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1String("[Installation]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inSection || equals <= 0 || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        values.insert(line.left(equals).trimmed(), value);
    }
    return values;
}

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
      MakerName(QStringLiteral("Quorrel WA Pty Ltd")), MakerWebAddress(QStringLiteral("https://www.quorrel.example/")),
      MakerEmail(QStringLiteral("support@quorrel.example")),
      UpdateBaseURL(QStringLiteral("https://www.quorrel.example/support/Tollanby/")),
      StringPassPhrase(QStringLiteral("5613378")), FilePassPhrase(QStringLiteral("774650")),
      DefaultLoginPassword(QStringLiteral("kelpo")), NetworkRoot(DefaultNetworkRoot()),
      SendmailProgram(QStringLiteral("/usr/sbin/sendmail"))
{
}

TcbInstallSettings TcbInstallSettings::FromFile(const QString& iniPath)
{
    TcbInstallSettings result;
    const QHash<QString, QString> written = ReadInstallationSection(iniPath);
    for (const auto& [key, member] : Keys()) {
        const auto found = written.constFind(QLatin1String(key));
        if (found != written.constEnd())
            result.*member = *found;
    }
    return result;
}

QString TcbInstallSettings::InstalledFilePath()
{
    const QString portable = GetExecutableFolder() + QLatin1String(FileName);
    return QFileInfo::exists(portable) ? portable : GetSystemConfigFolder() + QLatin1String(FileName);
}

TcbInstallSettings TcbInstallSettings::Installed()
{
    return FromFile(InstalledFilePath());
}
