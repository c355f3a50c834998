#pragma once

#include <QPoint>
#include <QSize>

// The crop rectangle of the photo editor and how the pointer moves and resizes it: a portrait rectangle of
// width : height = 1 : 1.33, moved by its centre or resized about its centre from any edge. Coordinates are
// drawing-area pixels; the rectangle may extend past the area and the image.
class TcbCropRect
{
public:
    enum class TCursor { Normal, Move, SizeLeftRight, SizeUpDown };

    // Height : width of every crop, and so of every photo.
    static constexpr double Ratio = 1.33;

    // Left, top, right, bottom as the editor keeps them (right and bottom are exclusive ends).
    struct TRect
    {
        int Left = 0;
        int Top = 0;
        int Right = 0;
        int Bottom = 0;
        int Width() const { return Right - Left; }
        int Height() const { return Bottom - Top; }
        bool operator==(const TRect&) const = default;
    };

    // Half the area's width, 1.33 times as high, centred.
    void Reset(const QSize& area);
    // A rectangle of the caller's, such as a crop proposed for the picture; its height follows its width.
    void Place(int left, int top, int width);

    // The cursor the pointer shows over the rectangle while no button is held.
    TCursor HoverCursor(const QPoint& pointer) const;
    // A button press starts a move or resize by the cursor shown.
    void Press(const QPoint& pointer);
    void Drag(const QPoint& pointer);
    void Release();

    TRect Drawn() const { return startRect; }
    // The rectangle that Save crops.
    TRect Saved() const { return SaveRect; }
    TCursor Cursor() const { return FCursor; }
    bool ButtonDown() const { return mouseisdown; }

private:
    static int HeightFor(int width);

    TRect startRect;
    TRect SaveRect;
    TCursor FCursor = TCursor::Normal;
    bool mouseisdown = false;
    int firstX = 0;
    int FirstY = 0;
    char side = 'R';
};
