#pragma once

#include "cbTwain.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// What a camera tells the session that shows it, on the GUI thread.
struct TCameraListener
{
    std::function<void(const QImage& frame)> Frame;
    std::function<void(int code, const QString& reason)> Failed;
};

// One camera's live picture; it stops when it is destroyed.
class TcbCameraFeed
{
public:
    virtual ~TcbCameraFeed() = default;
    virtual void Start() = 0;
};

// What the camera module (Qt Multimedia) offers: the desktop's cameras.
class TcbCameraModule
{
public:
    virtual std::vector<TCaptureDevice> Devices() const = 0;
    // The camera of that id, or the camera system's default one for an empty id; null when no camera has the id.
    virtual std::unique_ptr<TcbCameraFeed> Open(const QString& id, TCameraListener listener) const = 0;

protected:
    ~TcbCameraModule() = default;
};
