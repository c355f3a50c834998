/*
 * Shows a photo scaled to fit a window, lets the user drag a crop rectangle over it, and delivers
 * the part chosen. CropImage and AdjustCrop both load the picture through LoadPicture and
 * ShowPicture. Save then either cuts the crop and stores it as a photo, or hands the rectangle to
 * the receiver AdjustCrop was given; FChosen being set decides which. The rectangle lives in the
 * drawing area's pixels, so PlaceProposed and SavedInSource convert between those and the
 * full-size picture, using the image offset and the ratio of the widths.
 */
#include "udLasso.h"

#include "interfaces/cbPrompt.h"
#include "udHelp.h"
#include "LibError.h"
#include "LibPhoto.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr QSize kDesignArea(684, 522);
constexpr int kButtonBarHeight = 42;

// Right and Bottom lie one past the last pixel, while QRect's two-point constructor includes both
// corners. Left 10 and Right 20 thus give x 10 to 19, a width of 10.
QRect ToQRect(const TcbCropRect::TRect& r)
{
    return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
}

} // namespace

TLassoArea::TLassoArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PaintBox1"));
    // Without tracking, moves arrive only while a button is held, and the hover cursor would never
    // change.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to fill the whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLassoArea::SetImage(const QImage& image)
{
    FImage = image;
    update();
}

QPoint TLassoArea::ImageOffset() const
{
    // A 500 pixel wide image in a 684 pixel area starts at x 92; one that is as large or larger
    // starts at 0, never at a negative offset.
    return QPoint(FImage.width() < width() ? (width() - FImage.width()) / 2 : 0,
                  FImage.height() < height() ? (height() - FImage.height()) / 2 : 0);
}

void TLassoArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.drawImage(ImageOffset(), FImage);
    // A white line under a black dashed one stays visible on any photo.
    const QRect outline = ToQRect(FRect.Drawn());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(outline);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(outline);
}

void TLassoArea::ShowCursor(TcbCropRect::TCursor cursor)
{
    switch (cursor) {
    case TcbCropRect::TCursor::Move: setCursor(Qt::SizeAllCursor); break;
    case TcbCropRect::TCursor::SizeLeftRight: setCursor(Qt::SizeHorCursor); break;
    case TcbCropRect::TCursor::SizeUpDown: setCursor(Qt::SizeVerCursor); break;
    case TcbCropRect::TCursor::Normal: unsetCursor(); break;
    }
}

void TLassoArea::UpdateOutline(const TcbCropRect::TRect& before)
{
    QRegion changed;
    for (const QRect& r : {ToQRect(before), ToQRect(FRect.Drawn())}) {
        // drawRect with a one pixel pen draws its right and bottom edges one pixel outside the
        // QRect, so the ring reaches out by one. For a rectangle too small to have an inside,
        // nothing is subtracted and all of it is repainted.
        const QRect outer = r.adjusted(-1, -1, 1, 1);
        changed += QRegion(outer).subtracted(QRegion(r.adjusted(2, 2, -2, -2)));
    }
    update(changed);
}

void TLassoArea::mousePressEvent(QMouseEvent* event)
{
    FRect.Press(event->position().toPoint());
    ShowCursor(FRect.Cursor());
}

void TLassoArea::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pointer = event->position().toPoint();
    if (!FRect.ButtonDown()) {
        ShowCursor(FRect.HoverCursor(pointer));
        return;
    }
    // Copied before Drag moves the rectangle, otherwise the old outline would stay on the screen.
    const TcbCropRect::TRect before = FRect.Drawn();
    FRect.Drag(pointer);
    UpdateOutline(before);
}

void TLassoArea::mouseReleaseEvent(QMouseEvent*)
{
    FRect.Release();
    ShowCursor(FRect.Cursor());
}

TfdLasso::TfdLasso(TcbPrompt& prompt, TPhotoFormat photoFormat, TPhotoSaved photoSaved, QWidget* parent)
    : QDialog(parent, Qt::Window), FPrompt(prompt), FPhotoFormat(std::move(photoFormat)),
      FPhotoSaved(std::move(photoSaved))
{
    setObjectName(QStringLiteral("fdLasso"));
    setWindowTitle(QStringLiteral("Capture Screen"));
    BindHelpKey(this, QStringLiteral("Crop"));
    // An editor left open must not keep the program running after the main window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FArea = new TLassoArea(this);
    FArea->setMinimumSize(200, 150);
    layout->addWidget(FArea, 1);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(kButtonBarHeight);
    auto* buttons = new QHBoxLayout(bar);
    const auto button = [bar](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, bar);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    QPushButton* left = button("btnRotateLeft", QStringLiteral("Rotate Left 90"));
    QPushButton* flip = button("btnFlip", QStringLiteral("Flip Image"));
    QPushButton* right = button("btnRotateRight", QStringLiteral("Rotate Right 90"));
    QPushButton* save = button("btnSave", QStringLiteral("Save"));
    QPushButton* cancel = button("btnCancel", QStringLiteral("Cancel"));
    // Enter has to save whichever button has the focus. Buttons in a dialog are auto-default and
    // would take Enter when focused, so it is switched off for the others.
    save->setDefault(true);
    cancel->setAutoDefault(false);
    for (QPushButton* b : {left, flip, right})
        b->setAutoDefault(false);
    for (QPushButton* b : {left, flip, right})
        buttons->addWidget(b);
    FTurnButtons = {left, flip, right};
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addWidget(bar);

    // Positive angles turn left. Flip is a half turn through the same path, not a mirror image.
    connect(left, &QPushButton::clicked, this, [this] { Rotate(90); });
    connect(right, &QPushButton::clicked, this, [this] { Rotate(-90); });
    connect(flip, &QPushButton::clicked, this, [this] { Rotate(180); });
    connect(save, &QPushButton::clicked, this, &TfdLasso::Save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(kDesignArea.width(), kDesignArea.height() + kButtonBarHeight);
}

QSize TfdLasso::AreaSize() const
{
    // Worked out from the window, because the layout may not have sized FArea yet when a picture
    // is fitted before the first show. A window 564 high leaves 522.
    return QSize(width(), height() - kButtonBarHeight);
}

void TfdLasso::CropImage(const TPhotoSource& source, const QString& saveFile, const QVariant& owner)
{
    // An empty FChosen makes Save store a photo, and makes a resize reset the rectangle.
    FChosen = nullptr;
    ShowTurnButtons(true);
    sSaveFile = saveFile;
    FOwner = owner;
    if (LoadPicture(source))
        ShowEditor();
}

void TfdLasso::AdjustCrop(const TPhotoSource& source, const QRectF& crop, TCropChosen chosen)
{
    sSaveFile.clear();
    FOwner = QVariant();
    if (!LoadPicture(source))
        return;
    // Set only once the picture has loaded, so a picture that cannot be read never reaches the
    // receiver. Both fields must be in place before ShowEditor, since the resize event of a first
    // show uses them.
    FChosen = std::move(chosen);
    FProposed = crop;
    ShowTurnButtons(false);
    PlaceProposed();
    ShowEditor();
}

void TfdLasso::PlaceProposed()
{
    // A 4000 pixel wide source shown 500 wide gives 0.125: a crop at x 800 lands at 100, plus an
    // offset of 92 makes 192. The max avoids dividing by zero for an empty source.
    const double scale = static_cast<double>(FArea->Image().width()) / std::max(1, FSource.Size().width());
    const QPoint offset = FArea->ImageOffset();
    FArea->Rect().Place(qRound(FProposed.x() * scale) + offset.x(), qRound(FProposed.y() * scale) + offset.y(),
                        qRound(FProposed.width() * scale));
    FArea->update();
}

bool TfdLasso::LoadPicture(const TPhotoSource& source)
{
    FSource = source;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ShowPicture();
    } catch (const ETollanbyError& error) {
        // Restored before the message, so that the wait cursor does not cover the error dialog.
        QApplication::restoreOverrideCursor();
        FPrompt.ShowError(error.Message());
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

void TfdLasso::ShowEditor()
{
    show();
    raise();
    activateWindow();
}

void TfdLasso::ShowTurnButtons(bool shown)
{
    for (QPushButton* button : FTurnButtons)
        button->setVisible(shown);
}

void TfdLasso::ShowPicture()
{
    const QSize area = AreaSize();
    FArea->SetImage(FittedPicture(FSource, area));
    FArea->Rect().Reset(area);
}

void TfdLasso::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A proposed crop stays where it was put when the window first shows or is resized.
    if (FChosen)
        PlaceProposed();
    else
        FArea->Rect().Reset(AreaSize());
}

// Goes back through CropImage, which keeps the file and owner but clears FChosen. This is why the
// turn buttons are hidden while a receiver is waiting.
void TfdLasso::Rotate(int angle)
{
    hide();
    FSource.Turn(angle);
    CropImage(FSource, sSaveFile, FOwner);
}

// The reverse of PlaceProposed: x 192 less the offset 92, times 8, gives 800 again. The result can
// be negative or reach past the picture where the rectangle covers the background.
QRectF TfdLasso::SavedInSource() const
{
    const TcbCropRect::TRect r = FArea->Rect().Saved();
    const QPoint offset = FArea->ImageOffset();
    const double scale = static_cast<double>(FSource.Size().width()) / std::max(1, FArea->Image().width());
    return QRectF((r.Left - offset.x()) * scale, (r.Top - offset.y()) * scale, r.Width() * scale, r.Height() * scale);
}

QImage TfdLasso::CropFromSource() const
{
    // The same colour paintEvent puts around the image, so the stored margin matches what was
    // shown.
    return CutCrop(FSource, SavedInSource(), FArea->palette().color(QPalette::Window));
}

bool TfdLasso::Save()
{
    const TcbCropRect::TRect r = FArea->Rect().Saved();
    if (r.Width() < 1 || r.Height() < 1) {
        FPrompt.ShowError(QStringLiteral("The crop area is empty.\rPlease make it larger before saving."));
        return false;
    }
    if (FChosen) {
        hide();
        // Handed on after hiding: the receiver may open the editor again for the next picture.
        const TCropChosen chosen = std::exchange(FChosen, nullptr);
        // The rectangle is worked out before the receiver runs and can load another picture.
        // FChosen is already empty by then, so a new one set by a nested AdjustCrop survives.
        chosen(SavedInSource());
        return true;
    }
    try {
        StorePhoto(CropFromSource(), sSaveFile, FPhotoFormat());
    } catch (const ETollanbyError& error) {
        // The editor stays open with the crop untouched, so the user can try again; FPhotoSaved is
        // told only about photos that were stored.
        FPrompt.ShowError(error.Message());
        return false;
    }
    hide();
    FPhotoSaved(FOwner);
    return true;
}
