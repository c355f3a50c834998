#pragma once

#include "cbCode39.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class TcbConfig;

// The card as the preview and the review sheet draw it: one routine that paints a card's values into a rectangle,
// so that what the clerk checks on paper is what the window shows.

// What a card shows.
struct TCardFace
{
    QString Line1;
    QString Line2;
    QString Line3;
    QString Name;
    QString DateOfBirth;
    bool DateOfBirthShown = true;
    QString PrintedIdTitle;
    QString PrintedId;
    // Between the Code 39 start and stop characters.
    QString Barcode;
    bool BarcodeShown = false;
    QImage Photo;
    // A photo withheld (no consent yet) leaves its place empty.
    bool PhotoShown = true;
    // Said where the photo would be when there is none.
    QString NoPhotoText = QStringLiteral("No photo");
    QImage Logo;
};

// The person's values a card prints.
struct TCardPerson
{
    QString GivenNames;
    QString Surname;
    QString DateOfBirth;
    QString Id;
    QString Custom1;
    QString BarcodeValue;
};

// The card's own units: a card is drawn in this size, scaled to the rectangle it is painted in (one unit a pixel on
// screen).
inline constexpr QSize CardSize(341, 208);
inline constexpr QRect CardPhotoBox(17, 62, 81, 103);
inline constexpr QRect CardBarcodeBox(3, 174, 334, 18);
inline constexpr QRect CardBarcodeTextBox(3, 192, 334, 12);

// The card's typeface at a size in card units.
QFont CardFont(int pixelSize, bool bold = false, bool italic = false);

// The face of a person's card under the configuration (its lines, captions, switches and logo); no photo.
TCardFace CardFace(const TcbConfig& config, const TCardPerson& person);

// Where a photo of the size is drawn: fitted into the photo box when larger, at its own size when not, centred.
QRect CardPhotoPlace(const QSize& photo);

// The barcode as the card draws it, or why it draws none.
TCode39 CardBarcode(const TCardFace& face);

// Paints the card into the rectangle (of the card's proportions), white with a black edge.
void PaintCard(QPainter& painter, const QRectF& target, const TCardFace& face);
