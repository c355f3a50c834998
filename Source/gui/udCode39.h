#pragma once

#include <QRectF>
#include <QString>
#include <QVector>
#include <QWidget>

// Draws a value as a Code 39 barcode, encoded by libzint and centred in the widget. The text it is given
// carries the "*" start and stop characters, as a Code 39 font would print them.
class TCode39Label : public QWidget
{
    Q_OBJECT

public:
    explicit TCode39Label(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return FText; }
    // The bars of the current value in symbol units, empty when there is nothing to draw.
    const QVector<QRectF>& Bars() const { return FBars; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FText;
    QVector<QRectF> FBars;
    double FSymbolWidth = 0;
};
