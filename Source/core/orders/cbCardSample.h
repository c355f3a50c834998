#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class TcbConfig;

// The rules of the card preview that need no widget.

// The first of "ProductLogo.png", "ProductLogo.jpg", "ProductLogo.bmp" in the first folder that has one; empty
// when none exists.
QString FindProductLogo(const QStringList& folders);

// The box the card preview shows the school's logo in, in pixels.
constexpr QSize CardLogoBox(65, 75);

// A logo as the configuration keeps it: within twice the card's box (for sharp screens), never enlarged. The stored
// picture is read at every start, so a camera's full size would cost every start its time.
QImage StoredLogo(const QImage& picture);

// A barcode value between the Code 39 start and stop characters; empty stays empty.
QString WrappedBarcode(const QString& value);

// The ID printed on the card: custom field 1 when the configuration prints "Field9", else the ID.
struct TPrintedId
{
    QString Title;
    QString Value;
};
TPrintedId PrintedId(const TcbConfig& config, const QString& idText, const QString& custom1Text);

// The date of birth as the card shows it, "25/01/1993", from the day, month name and year of the editor; empty
// unless all three are chosen.
QString CardDateOfBirth(const QString& day, const QString& monthName, const QString& year);
