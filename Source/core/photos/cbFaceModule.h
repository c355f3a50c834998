#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

// What the face module (OpenCV's cascade detector) offers: the faces in a picture.
class TcbFaceModule
{
public:
    // The faces the detector is sure of, largest first, in the picture's coordinates; detection runs on the picture
    // shrunk to no more than detectionSide on its longer side. Any number of threads may call it. Throws
    // ETollanbyError when the cascade file cannot be read.
    virtual std::vector<QRectF> FindFaces(const QImage& picture, int detectionSide, const QString& cascade) const = 0;

protected:
    ~TcbFaceModule() = default;
};
