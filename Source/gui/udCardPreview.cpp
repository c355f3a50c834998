/*
 * Holds the values of one card and repaints it through the shared card painter whenever a setter
 * changes them. The photo and its substitute text are set separately from the other values.
 */
#include "udCardPreview.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

TCardPreview::TCardPreview(QWidget* parent) : QWidget(parent)
{
    setFixedSize(CardSize);
}

void TCardPreview::SetFace(const TCardFace& face)
{
    // The photo fields are carried over from the current face, so SetFace and the photo setters
    // can be called in either order.
    TCardFace next = face;
    next.Photo = FFace.Photo;
    next.PhotoShown = FFace.PhotoShown;
    next.NoPhotoText = FFace.NoPhotoText;
    FFace = std::move(next);
    update();
}

void TCardPreview::SetPhoto(const QImage& photo)
{
    FFace.Photo = photo;
    update();
}

void TCardPreview::SetPhotoShown(bool shown)
{
    FFace.PhotoShown = shown;
    update();
}

void TCardPreview::SetNoPhoto(const QString& text, const QString& tip)
{
    FFace.NoPhotoText = text;
    FNoPhotoTip = tip;
    update();
}

bool TCardPreview::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The tip appears only over the photo's box and only while there is no photo; anywhere
        // else an open tip is hidden.
        if (FFace.Photo.isNull() && !FNoPhotoTip.isEmpty() && CardPhotoBox.contains(help->pos()))
            QToolTip::showText(help->globalPos(), FNoPhotoTip, this, CardPhotoBox);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TCardPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintCard(painter, QRectF(QPointF(), QSizeF(CardSize)), FFace);
}
