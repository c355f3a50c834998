#include "udCode39.h"

#include <QPainter>

#include <zint.h>

#include <memory>

namespace {

struct TSymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

TCode39Label::TCode39Label(QWidget* parent) : QWidget(parent)
{
}

void TCode39Label::setText(const QString& text)
{
    FText = text;
    FBars.clear();
    FSymbolWidth = 0;
    QString value = text;
    if (value.startsWith(QLatin1Char('*')) && value.endsWith(QLatin1Char('*')) && value.size() >= 2)
        value = value.mid(1, value.size() - 2);
    if (!value.isEmpty()) {
        // zint adds the start and stop characters itself.
        const std::unique_ptr<zint_symbol, TSymbolDeleter> symbol(ZBarcode_Create());
        symbol->symbology = BARCODE_CODE39;
        symbol->show_hrt = 0;
        const QByteArray data = value.toUpper().toLatin1();
        const bool encoded = symbol &&
            ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<int>(data.size())) < ZINT_ERROR &&
            ZBarcode_Buffer_Vector(symbol.get(), 0) < ZINT_ERROR;
        if (encoded) {
            FSymbolWidth = symbol->vector->width;
            for (const zint_vector_rect* bar = symbol->vector->rectangles; bar; bar = bar->next)
                FBars << QRectF(bar->x, bar->y, bar->width, bar->height);
        }
    }
    update();
}

void TCode39Label::paintEvent(QPaintEvent*)
{
    if (FBars.isEmpty() || FSymbolWidth <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double scale = std::min(1.5, width() / FSymbolWidth);
    const double left = (width() - FSymbolWidth * scale) / 2;
    for (const QRectF& bar : std::as_const(FBars))
        painter.fillRect(QRectF(left + bar.x() * scale, 0, bar.width() * scale, height()), Qt::black);
}
