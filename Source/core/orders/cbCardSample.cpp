/*
 * Works out what a card shows from plain values and the configuration: which logo file to use and
 * how large to keep it, the barcode text, the printed ID and the date of birth.
 */
#include "cbCardSample.h"

#include "config/cbConfig.h"
#include "LibEnvironment.h"
#include "LibString.h"

#include <QFileInfo>

QString FindProductLogo(const QStringList& folders)
{
    for (const QString& folder : folders) {
        // Folder order outweighs file type: a bmp in the first folder wins over a png in the
        // second.
        for (const char* name : {"ProductLogo.png", "ProductLogo.jpg", "ProductLogo.bmp"}) {
            const QString path = IncludeTrailingSeparator(folder) + QLatin1String(name);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return QString();
}

QImage StoredLogo(const QImage& picture)
{
    // The limit is 130 by 150. A 260 by 150 picture is too wide only, yet both sides shrink, to
    // 130 by 75.
    const QSize most = CardLogoBox * 2;
    if (picture.width() <= most.width() && picture.height() <= most.height())
        return picture;
    return picture.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString WrappedBarcode(const QString& value)
{
    return value.isEmpty() ? QString() : QLatin1Char('*') + value + QLatin1Char('*');
}

TPrintedId PrintedId(const TcbConfig& config, const QString& idText, const QString& custom1Text)
{
    if (SameName(config.sPrintedIDField, QStringLiteral("Field9")))
        return {config.sCustom1Caption, custom1Text};
    return {config.sIDCaption, idText};
}

QString CardDateOfBirth(const QString& day, const QString& monthName, const QString& year)
{
    // Nothing rather than "/00/" while the date is not chosen whole.
    if (day.isEmpty() || monthName.isEmpty() || year.isEmpty())
        return QString();
    return day + QLatin1Char('/') + MonthNameToNumber(monthName) + QLatin1Char('/') + year;
}
