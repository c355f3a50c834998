#pragma once

#include "orders/cbCardPainter.h"

#include <QWidget>

// The card preview of the main window: the card drawn by the core's card painter, at one unit a pixel, from the values
// the window gives it.
class TCardPreview : public QWidget
{
    Q_OBJECT

public:
    explicit TCardPreview(QWidget* parent = nullptr);

    const TCardFace& Face() const { return FFace; }
    // The values of the card; the photo and what stands in its place stay as they are.
    void SetFace(const TCardFace& face);
    void SetPhoto(const QImage& photo);
    void SetPhotoShown(bool shown);
    // Said, and explained in a tip, where the photo would be when there is none.
    void SetNoPhoto(const QString& text, const QString& tip);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TCardFace FFace;
    QString FNoPhotoTip;
};
