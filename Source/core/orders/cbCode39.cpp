/*
 * Turns a text into Code 39 bars through zint, measured in modules so that the caller chooses the
 * scale. The text is stripped of its stars, capitalised and checked before zint sees it. A failure
 * comes back as a message in Problem with no bars, while an empty value gives neither bars nor
 * message.
 */
#include "cbCode39.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace {

struct TSymbolDeleter
{
    // Held by a unique_ptr, the symbol is freed on the early returns as well.
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

bool IsCode39(const QString& value)
{
    static const QString characters = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%");
    return std::all_of(value.begin(), value.end(), [](QChar c) { return characters.contains(c); });
}

} // namespace

QString TCode39::Encoded(const QString& value)
{
    return value.toUpper();
}

TCode39 TCode39::Of(const QString& text, int width)
{
    TCode39 code;
    code.Text = text;
    QString value = text;
    // The size test keeps a lone "*" from counting as both start and stop; it is then refused, as
    // the star is not among the allowed characters.
    if (value.startsWith(QLatin1Char('*')) && value.endsWith(QLatin1Char('*')) && value.size() >= 2)
        value = value.mid(1, value.size() - 2);
    value = Encoded(value);
    if (value.isEmpty())
        return code;
    if (!IsCode39(value)) {
        code.Problem = QStringLiteral("No barcode: \"%1\" has characters a Code 39 barcode cannot hold").arg(value);
        return code;
    }
    // zint adds the start and stop characters itself.
    const std::unique_ptr<zint_symbol, TSymbolDeleter> symbol(ZBarcode_Create());
    symbol->symbology = BARCODE_CODE39;
    symbol->show_hrt = 0;
    const QByteArray data = value.toLatin1();
    // Results below ZINT_ERROR are warnings and still give a symbol. The vector can be made only
    // after the encoding has succeeded.
    const bool encoded = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                         static_cast<int>(data.size())) < ZINT_ERROR &&
                         ZBarcode_Buffer_Vector(symbol.get(), 0) < ZINT_ERROR;
    if (!encoded) {
        code.Problem = QStringLiteral("No barcode: %1").arg(QString::fromLatin1(symbol->errtxt));
        return code;
    }
    // The vector output has its own units (two to a module); the symbol's width is in modules.
    code.SymbolWidth = symbol->width;
    const double unitsPerModule = symbol->vector->width / symbol->width;
    for (const zint_vector_rect* bar = symbol->vector->rectangles; bar; bar = bar->next)
        code.Bars << QRectF(bar->x / unitsPerModule, bar->y, bar->width / unitsPerModule, bar->height);
    // In a width of 334, 314 modules and the 20 quiet ones just fit at one unit each; 315 give 0
    // and are refused.
    if (code.ModuleWidth(width) < 1) {
        code.Bars.clear();
        code.Problem = QStringLiteral("No barcode: %1 characters are too many for the card").arg(value.size());
    }
    return code;
}

int TCode39::ModuleWidth(int width) const
{
    return SymbolWidth <= 0 ? 0 : static_cast<int>(width / (SymbolWidth + 2 * QuietZoneModules));
}
