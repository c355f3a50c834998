/*
 * Keeps a crop rectangle and changes it as the pointer presses, drags and releases. Press picks
 * the action from the pointer's position and stores the starting point, Drag applies it, and
 * Release ends it. startRect is the one drawn and SaveRect the one cropped; every operation that
 * changes startRect copies it to SaveRect.
 */
#include "cbCropRect.h"

#include <cmath>

namespace {

constexpr int kMargin = 3;

} // namespace

int TcbCropRect::HeightFor(int width)
{
    // Rounded to the nearest integer, halves to even.
    return static_cast<int>(std::nearbyint(width * Ratio));
}

void TcbCropRect::Place(int left, int top, int width)
{
    startRect = {left, top, left + width, top + HeightFor(width)};
    SaveRect = startRect;
    FCursor = TCursor::Normal;
    mouseisdown = false;
}

void TcbCropRect::Reset(const QSize& area)
{
    const int left = area.width() / 4;
    const int right = left + area.width() / 2;
    // An area of 400 by 300 gives left 100, right 300, height 266, top 17 and bottom 283.
    const int height = HeightFor(area.width() / 2);
    const int top = area.height() / 2 - height / 2;
    startRect = {left, top, right, top + height};
    SaveRect = startRect;
    FCursor = TCursor::Normal;
    mouseisdown = false;
}

TcbCropRect::TCursor TcbCropRect::HoverCursor(const QPoint& p) const
{
    const TRect& r = SaveRect;
    const int x = p.x();
    const int y = p.y();
    if (x > r.Left + kMargin && x < r.Right - kMargin && y > r.Top + kMargin && y < r.Bottom - kMargin)
        return TCursor::Move;
    // Comparisons are strict: with Left at 100, x from 98 to 102 takes the edge. Corners match
    // this test first and so show the left-right cursor.
    if (y > r.Top - kMargin && y < r.Bottom + kMargin &&
        (std::abs(x - r.Left) < kMargin || std::abs(x - r.Right) < kMargin))
        return TCursor::SizeLeftRight;
    if (x > r.Left - kMargin && x < r.Right + kMargin &&
        (std::abs(y - r.Top) < kMargin || std::abs(y - r.Bottom) < kMargin))
        return TCursor::SizeUpDown;
    return TCursor::Normal;
}

void TcbCropRect::Press(const QPoint& p)
{
    FCursor = HoverCursor(p);
    firstX = p.x();
    FirstY = p.y();
    SaveRect = startRect;
    mouseisdown = true;
    // The side sets which direction counts as growth in Drag.
    if (FCursor == TCursor::SizeLeftRight)
        side = std::abs(p.x() - SaveRect.Left) < kMargin ? 'L' : 'R';
    else if (FCursor == TCursor::SizeUpDown)
        side = std::abs(p.y() - SaveRect.Top) < kMargin ? 'T' : 'B';
}

void TcbCropRect::Drag(const QPoint& p)
{
    if (!mouseisdown)
        return;
    const int rectwidth = SaveRect.Width();
    const int rectheight = SaveRect.Height();
    SaveRect = startRect;
    switch (FCursor) {
    case TCursor::Move:
        startRect = {p.x() - rectwidth / 2, p.y() - rectheight / 2, p.x() + rectwidth / 2, p.y() + rectheight / 2};
        SaveRect = startRect;
        break;
    case TCursor::SizeLeftRight:
    case TCursor::SizeUpDown: {
        const bool towardsStart = side == 'L' || side == 'T';
        const int Xgrow = towardsStart ? firstX - p.x() : p.x() - firstX;
        const int Ygrow = towardsStart ? FirstY - p.y() : p.y() - FirstY;
        // The axis with the larger movement decides, and both sides move by that amount. Pulling
        // the right edge of a 100 by 133 rectangle out by 10 gives 120 by 160.
        const int growby = std::abs(Xgrow) > std::abs(Ygrow) ? Xgrow : Ygrow;
        const TRect old = startRect;
        const int left = old.Left - growby;
        const int right = old.Right + growby;
        const int height = HeightFor(right - left);
        const int top = old.Top + old.Height() / 2 - height / 2;
        startRect = {left, top, right, top + height};
        SaveRect = startRect;
        // The next step is measured from here; otherwise earlier movement would be added again.
        firstX = p.x();
        FirstY = p.y();
        break;
    }
    case TCursor::Normal: break;
    }
}

void TcbCropRect::Release()
{
    // A finished move keeps its Move cursor; other actions return to Normal.
    if (FCursor == TCursor::Move && mouseisdown) {
        mouseisdown = false;
        return;
    }
    mouseisdown = false;
    SaveRect = startRect;
    FCursor = TCursor::Normal;
}
