#pragma once

#include "cbTwain.h"

#include <memory>

class TcbCameraFeed;

// Webcams through the desktop's camera system, which the camera module brings when a camera is first listed.
class TcbCameraBackend final : public TcbCaptureBackend
{
public:
    bool Available() override { return true; }
    std::vector<TCaptureDevice> Devices() override;
    std::unique_ptr<TcbCaptureSession> Open(const TCaptureDevice& device) override;
};

// A camera's live picture; Acquire takes the frame of the moment. The frames come through FrameArrived, where a test
// can put its own.
class TcbCameraSession final : public TcbCaptureSession
{
    Q_OBJECT

public:
    // Without a camera the session shows what is put into FrameArrived.
    TcbCameraSession();
    ~TcbCameraSession() override;

    // The camera of that id (the camera system's default one for an empty id). Throws ETollanbyError when it is
    // not connected.
    static std::unique_ptr<TcbCameraSession> OfCamera(const QString& id, const QString& product);

    TCaptureKind Kind() const override { return TCaptureKind::Camera; }
    void Start() override;
    void Acquire() override;
    void FrameArrived(const QImage& frame);

private:
    std::unique_ptr<TcbCameraFeed> FFeed;
    QImage FLatest;
};
