/*
 * Turns text into Code 39 bars with libzint and paints them. setText does the encoding and leaves
 * either bars, measured in modules, or a problem text; paintEvent draws whichever is there. Pixel
 * positions are worked out at paint time from the current width.
 */
#include "udCode39.h"

#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <memory>

namespace {

// A symbol is allocated by zint and has to be freed by zint, not by delete.
struct TSymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// Tests for the 43 characters that Code 39 can carry as data. "*" is left out because it is the
// start and stop character. An empty string passes, so setText handles that case first.
bool IsCode39(const QString& value)
{
    static const QString characters = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%");
    return std::all_of(value.begin(), value.end(), [](QChar c) { return characters.contains(c); });
}

} // namespace

TCode39Label::TCode39Label(QWidget* parent) : QWidget(parent)
{
}

QString TCode39Label::Encoded(const QString& value)
{
    return value.toUpper();
}

void TCode39Label::setText(const QString& text)
{
    FText = text;
    // Everything from the previous value is cleared first, so an early return cannot leave old
    // bars or an old problem behind.
    FBars.clear();
    FSymbolWidth = 0;
    FProblem.clear();
    QString value = text;
    // "*AB12*" becomes "AB12". The size test matters for a lone "*", which both starts and ends
    // with an asterisk.
    if (value.startsWith(QLatin1Char('*')) && value.endsWith(QLatin1Char('*')) && value.size() >= 2)
        value = value.mid(1, value.size() - 2);
    value = Encoded(value);
    if (value.isEmpty()) {
        update();
        return;
    }
    if (!IsCode39(value)) {
        FProblem = QStringLiteral("No barcode: \"%1\" has characters a Code 39 barcode cannot hold").arg(value);
        update();
        return;
    }
    // zint adds the start and stop characters itself.
    const std::unique_ptr<zint_symbol, TSymbolDeleter> symbol(ZBarcode_Create());
    symbol->symbology = BARCODE_CODE39;
    symbol->show_hrt = 0;
    const QByteArray data = value.toLatin1();
    // zint's warning codes lie below ZINT_ERROR, so a symbol that was encoded with a warning is
    // still used.
    const bool encoded = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                         static_cast<int>(data.size())) < ZINT_ERROR &&
                         ZBarcode_Buffer_Vector(symbol.get(), 0) < ZINT_ERROR;
    if (!encoded) {
        FProblem = QStringLiteral("No barcode: %1").arg(QString::fromLatin1(symbol->errtxt));
    } else {
        // The vector output has its own units (two to a module); the symbol's width is in modules.
        FSymbolWidth = symbol->width;
        const double unitsPerModule = symbol->vector->width / symbol->width;
        // Only x and width are converted to modules; y and height stay in vector units, and
        // painting ignores them because bars fill the widget's height.
        for (const zint_vector_rect* bar = symbol->vector->rectangles; bar; bar = bar->next)
            FBars << QRectF(bar->x / unitsPerModule, bar->y, bar->width / unitsPerModule, bar->height);
        if (ModuleWidth() < 1) {
            FBars.clear();
            FProblem = QStringLiteral("No barcode: %1 characters are too many for the card").arg(value.size());
        }
    }
    update();
}

int TCode39Label::ModuleWidth() const
{
    // Rounds down to whole pixels with the quiet zones counted in. In a widget 300 pixels wide,
    // 120 modules give 300 / 140, so 2; 300 modules give 300 / 320, so 0, which setText reports as
    // too long.
    return FSymbolWidth <= 0 ? 0 : static_cast<int>(width() / (FSymbolWidth + 2 * QuietZoneModules));
}

void TCode39Label::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!FProblem.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(std::max(8, height() - 8));
        painter.setFont(font);
        painter.setPen(Qt::red);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FProblem);
        return;
    }
    const int module = ModuleWidth();
    if (FBars.isEmpty() || module < 1)
        return;
    // Whole pixels for every module, and the quiet zones white, so a scanner reads it at the card's printed size.
    const int symbol = static_cast<int>(FSymbolWidth) * module;
    // With 120 modules at 2 pixels in 300, the symbol is 240 wide and starts at 30; the white area
    // runs from 10 to 290.
    const int left = (width() - symbol) / 2;
    painter.fillRect(QRect(left - QuietZoneModules * module, 0, symbol + 2 * QuietZoneModules * module, height()),
                     Qt::white);
    for (const QRectF& bar : std::as_const(FBars))
        painter.fillRect(
            QRect(left + static_cast<int>(bar.x()) * module, 0, static_cast<int>(bar.width()) * module, height()),
            Qt::black);
}
