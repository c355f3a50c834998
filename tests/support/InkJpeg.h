#pragma once

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

// How print and prepress software store a picture in four-colour ink.
enum class TInkJpeg {
    // CMYK with Adobe's marker, stored inverted (0 is full ink), as Adobe's programs write it.
    AdobeCmyk,
    // The same inverted ink, coded as YCCK (which always carries the marker).
    AdobeYcck,
    // CMYK without the marker: 0 is no ink.
    PlainCmyk,
};

// The picture as such a JPEG, its ink worked out from the RGB colours the simple way (black is what the brightest
// channel lacks), quality 100. With an orientation (1 to 8) the file carries it as an EXIF Orientation tag.
QByteArray InkJpeg(const QImage& picture, TInkJpeg kind, int orientation = 0);

// Whether the colour at a point (given as fractions of the width and height) is the expected one within the tolerance
// in every channel: a decode changes a few steps, a negative is far off.
::testing::AssertionResult ColourAt(const QImage& image, double fx, double fy, QRgb expected, int tolerance = 8);
