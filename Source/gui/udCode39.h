#pragma once

#include <QRectF>
#include <QString>
#include <QVector>
#include <QWidget>

// Draws a value as a Code 39 barcode, encoded by libzint and centred in the widget, with whole pixels for every module
// and quiet zones of ten modules on either side. The text it is given carries the "*" start and stop characters, as a
// Code 39 font would print them. A value that Code 39 cannot hold, or that is too long for the widget, is said instead.
class TCode39Label : public QWidget
{
    Q_OBJECT

public:
    explicit TCode39Label(QWidget* parent = nullptr);

    static constexpr int QuietZoneModules = 10;

    // The value as the barcode encodes it: Code 39 has capital letters only.
    static QString Encoded(const QString& value);

    void setText(const QString& text);
    QString text() const { return FText; }
    // The bars of the current value in modules, empty when there is nothing to draw.
    const QVector<QRectF>& Bars() const { return FBars; }
    // Pixels per module as drawn; 0 when nothing is drawn.
    int ModuleWidth() const;
    // Why no barcode is drawn for a value; empty when it is.
    QString Problem() const { return FProblem; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FText;
    QVector<QRectF> FBars;
    double FSymbolWidth = 0;
    QString FProblem;
};
