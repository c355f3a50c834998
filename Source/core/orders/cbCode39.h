#pragma once

#include <QRectF>
#include <QString>
#include <QVector>

// A value as a Code 39 barcode, encoded by libzint: its bars in modules, or why it cannot be one. The text it is
// given may carry the "*" start and stop characters, as a Code 39 font would print them.
struct TCode39
{
    static constexpr int QuietZoneModules = 10;

    // The value as the barcode encodes it: Code 39 has capital letters only.
    static QString Encoded(const QString& value);
    // The barcode of the text, to be drawn in the width (in the units of the drawing, whole units to a module): a
    // value too long for it is refused as one Code 39 cannot hold.
    static TCode39 Of(const QString& text, int width);

    // Whole units per module in the width, quiet zones included; 0 when nothing is drawn.
    int ModuleWidth(int width) const;

    QString Text;
    // The bars in modules, empty when there is nothing to draw.
    QVector<QRectF> Bars;
    double SymbolWidth = 0;
    // Why no barcode is drawn for the value; empty when it is.
    QString Problem;
};
