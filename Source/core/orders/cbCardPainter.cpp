/*
 * Draws a card in two steps. A face is first gathered from the configuration and a person's
 * values, then painted with the painter moved and scaled so that the helpers work in card units,
 * whatever the size of the target. The first step leaves the photo out, so a caller who has one
 * must set it before painting. The barcode text is capitalised and wrapped when the face is built,
 * but turned into bars only at painting, where a value that cannot be encoded shows the reason
 * instead.
 */
#include "cbCardPainter.h"

#include "cbCardSample.h"
#include "config/cbConfig.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr QRect kLogoBox(QPoint(260, 86), CardLogoBox);

// A line of text as a label shows it: clipped to its place.
void Text(QPainter& painter, const QRect& place, const QFont& font, Qt::Alignment alignment, const QString& text,
          int flags = 0)
{
    if (text.isEmpty())
        return;
    painter.save();
    // Intersecting narrows the clip the card has already set; replacing it would let a place that
    // reached past the card paint outside it.
    painter.setClipRect(place, Qt::IntersectClip);
    painter.setFont(font);
    painter.drawText(place, static_cast<int>(alignment) | flags, text);
    painter.restore();
}

// Scaled to fill the box with its proportions kept, centred.
void Picture(QPainter& painter, const QRect& box, const QImage& image)
{
    if (image.isNull())
        return;
    // Unlike the photo, a small logo is enlarged too. A 200 by 100 logo becomes 65 by 32 here.
    QRect place(QPoint(), image.size().scaled(box.size(), Qt::KeepAspectRatio));
    place.moveCenter(box.center());
    painter.drawImage(place, image);
}

void Barcode(QPainter& painter, const TCardFace& face)
{
    const TCode39 code = CardBarcode(face);
    const QRect box = CardBarcodeBox;
    if (!code.Problem.isEmpty()) {
        QFont font = CardFont(std::max(8, box.height() - 8));
        painter.save();
        painter.setPen(Qt::red);
        Text(painter, box, font, Qt::AlignCenter, code.Problem, Qt::TextSingleLine);
        painter.restore();
        return;
    }
    // A symbol of 100 modules in the 334 wide box gets 334 / 120, so 2 whole units a module: it is
    // 200 wide, starts at 3 + 67 = 70, and its white ground runs from 50 to 290.
    const int module = code.ModuleWidth(box.width());
    if (code.Bars.isEmpty() || module < 1)
        return;
    // Whole units for every module, and the quiet zones white, so a scanner reads it at the card's printed size.
    const int symbol = static_cast<int>(code.SymbolWidth) * module;
    const int left = box.left() + (box.width() - symbol) / 2;
    painter.fillRect(QRect(left - TCode39::QuietZoneModules * module, box.top(),
                           symbol + 2 * TCode39::QuietZoneModules * module, box.height()),
                     Qt::white);
    for (const QRectF& bar : code.Bars)
        painter.fillRect(QRect(left + static_cast<int>(bar.x()) * module, box.top(),
                               static_cast<int>(bar.width()) * module, box.height()),
                         Qt::black);
}

} // namespace

QFont CardFont(int pixelSize, bool bold, bool italic)
{
    QFont font(QStringLiteral("Arial"));
    // A pixel size, not a point size, so that text follows the painter's scale and not the
    // device's resolution.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

TCardFace CardFace(const TcbConfig& config, const TCardPerson& person)
{
    TCardFace face;
    face.Line1 = config.sOrganization;
    face.Line2 = config.sCardLine2;
    face.Line3 = config.sCardLine3;
    face.Name = person.GivenNames + QLatin1Char(' ') + person.Surname;
    face.DateOfBirth = person.DateOfBirth;
    face.DateOfBirthShown = config.bDOBEnabled;
    const TPrintedId printed = PrintedId(config, person.Id, person.Custom1);
    face.PrintedIdTitle = printed.Title;
    face.PrintedId = printed.Value;
    face.BarcodeShown = config.bBarcodeEnabled;
    // "ab12" becomes "*AB12*"; an empty value stays empty and draws no bars.
    if (face.BarcodeShown)
        face.Barcode = WrappedBarcode(TCode39::Encoded(person.BarcodeValue));
    face.Logo = config.SiteLogo;
    return face;
}

QRect CardPhotoPlace(const QSize& photo)
{
    const QRect box = CardPhotoBox;
    // One side too long is enough: a 200 by 103 photo fits in height but is still shrunk, to 81 by
    // 41, while a 60 by 80 one keeps its size.
    const bool larger = photo.width() > box.width() || photo.height() > box.height();
    QRect place(QPoint(), larger ? photo.scaled(box.size(), Qt::KeepAspectRatio) : photo);
    place.moveCenter(box.center());
    return place;
}

TCode39 CardBarcode(const TCardFace& face)
{
    return face.BarcodeShown ? TCode39::Of(face.Barcode, CardBarcodeBox.width()) : TCode39();
}

void PaintCard(QPainter& painter, const QRectF& target, const TCardFace& face)
{
    painter.save();
    painter.translate(target.topLeft());
    // A target of 682 by 416 gives a factor of 2 both ways. Other proportions would stretch the
    // card, as each axis has its own factor.
    painter.scale(target.width() / CardSize.width(), target.height() / CardSize.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect card(QPoint(), CardSize);
    painter.fillRect(card, Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    painter.setClipRect(card);

    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    Text(painter, QRect(3, 10, 334, 18), CardFont(15, true), centred, face.Line1);
    Text(painter, QRect(3, 28, 334, 13), CardFont(12), centred, face.Line2);
    Text(painter, QRect(3, 40, 334, 14), CardFont(12), centred, face.Line3);
    // The missing photo is tested first, so the text appears even when PhotoShown is false; only a
    // photo that exists can be withheld.
    if (face.Photo.isNull())
        Text(painter, CardPhotoBox, CardFont(11), centred, face.NoPhotoText, Qt::TextWordWrap);
    else if (face.PhotoShown)
        painter.drawImage(CardPhotoPlace(face.Photo.size()), face.Photo);
    Text(painter, QRect(104, 60, 150, 14), CardFont(11, true, true), Qt::AlignLeft, QStringLiteral("Name"));
    Text(painter, QRect(104, 74, 230, 15), CardFont(12), left, face.Name);
    if (face.DateOfBirthShown) {
        Text(painter, QRect(104, 90, 150, 14), CardFont(11, true, true), Qt::AlignLeft, QStringLiteral("DOB"));
        Text(painter, QRect(104, 104, 150, 15), CardFont(12), left, face.DateOfBirth);
    }
    Text(painter, QRect(104, 120, 150, 14), CardFont(11, true, true), left, face.PrintedIdTitle);
    Text(painter, QRect(104, 134, 150, 15), CardFont(12), left, face.PrintedId);
    Picture(painter, kLogoBox, face.Logo);
    if (face.BarcodeShown) {
        Barcode(painter, face);
        painter.setPen(Qt::gray);
        Text(painter, CardBarcodeTextBox, CardFont(11), centred, face.Barcode);
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // Drawn last, over everything else. An outline reaches one unit past its rectangle's size, so
    // it is made one smaller to keep the right and bottom edges inside the clip.
    painter.drawRect(card.adjusted(0, 0, -1, -1));
    painter.restore();
}
