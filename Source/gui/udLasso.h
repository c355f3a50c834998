#pragma once

#include "photos/cbCropRect.h"
#include "LibPhoto.h"

#include <QDialog>
#include <QImage>
#include <QVariant>
#include <QWidget>

#include <functional>

class QPushButton;
class TcbPrompt;

// The drawing area of the crop editor: the display copy of the image and the crop rectangle.
class TLassoArea : public QWidget
{
    Q_OBJECT

public:
    explicit TLassoArea(QWidget* parent = nullptr);

    void SetImage(const QImage& image);
    const QImage& Image() const { return FImage; }
    TcbCropRect& Rect() { return FRect; }
    // Where the image's top-left corner is drawn: centred when smaller than the area.
    QPoint ImageOffset() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowCursor(TcbCropRect::TCursor cursor);
    // Repaints only the outlines of the rectangle before and after a change.
    void UpdateOutline(const TcbCropRect::TRect& before);

    QImage FImage;
    TcbCropRect FRect;
};

// The photo crop and rotate editor ("Capture Screen"): one modeless window, reused for every photo. Enter saves,
// Esc cancels.
class TfdLasso : public QDialog
{
    Q_OBJECT

public:
    // Called after a photo was stored with the owner given to CropImage (the record the photo belongs to), so that
    // the main window can show it and queue that record.
    using TPhotoSaved = std::function<void(const QVariant& owner)>;
    // The photo format of the configuration, read when a photo is stored.
    using TPhotoFormat = std::function<QString()>;

    TfdLasso(TcbPrompt& prompt, TPhotoFormat photoFormat, TPhotoSaved photoSaved, QWidget* parent = nullptr);

    // Takes the picture, remembers where the photo goes and whose it is, and shows the editor.
    void CropImage(const TPhotoSource& source, const QString& sSaveFile, const QVariant& owner = QVariant());
    // The rectangle chosen on Save, in the coordinates of the picture as shown at its full size.
    using TCropChosen = std::function<void(const QRectF& crop)>;
    // Shows the picture with the crop proposed for it; Save hands the rectangle back instead of storing a photo (a
    // batch of photos stores them later). Turning the picture is not offered there.
    void AdjustCrop(const TPhotoSource& source, const QRectF& crop, TCropChosen chosen);
    // The size of the drawing area, which the display copy is fitted into.
    QSize AreaSize() const;

    TLassoArea* PaintBox1() const { return FArea; }
    const TPhotoSource& Source() const { return FSource; }
    QString SaveFile() const { return sSaveFile; }

    void Rotate(int angle);
    bool Save();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPicture();
    // Takes the picture and fits it into the drawing area; false (the error said) when it cannot be read.
    bool LoadPicture(const TPhotoSource& source);
    void ShowEditor();
    // The saved rectangle cut from a decode of the source in which it holds at least the photo's size, background
    // where it extends past the picture.
    QImage CropFromSource() const;
    QRectF SavedInSource() const;
    void ShowTurnButtons(bool shown);
    // Puts the crop proposed to AdjustCrop on the picture as shown.
    void PlaceProposed();

    TcbPrompt& FPrompt;
    TPhotoFormat FPhotoFormat;
    TPhotoSaved FPhotoSaved;
    TLassoArea* FArea = nullptr;
    TPhotoSource FSource;
    QString sSaveFile;
    QVariant FOwner;
    TCropChosen FChosen;
    QRectF FProposed;
    QList<QPushButton*> FTurnButtons;
};
