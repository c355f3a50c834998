#pragma once

#include "cbTwain.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QVideoSink>

// Webcams through the desktop's camera system.
class TcbCameraBackend final : public TcbCaptureBackend
{
public:
    bool Available() override { return true; }
    std::vector<TCaptureDevice> Devices() override;
    std::unique_ptr<TcbCaptureSession> Open(const TCaptureDevice& device) override;
};

// A camera's live picture; Acquire takes the frame of the moment. The frames come through Sink(), where a test can
// put its own.
class TcbCameraSession final : public TcbCaptureSession
{
    Q_OBJECT

public:
    // Without a camera the session shows what is put into its sink.
    explicit TcbCameraSession(std::unique_ptr<QCamera> camera = nullptr);
    ~TcbCameraSession() override;

    TCaptureKind Kind() const override { return TCaptureKind::Camera; }
    void Start() override;
    void Acquire() override;
    QVideoSink& Sink() { return FSink; }

private:
    void FrameArrived(const QVideoFrame& frame);

    QMediaCaptureSession FCapture;
    QVideoSink FSink;
    std::unique_ptr<QCamera> FCamera;
    QImage FLatest;
    bool FFailed = false;
};
