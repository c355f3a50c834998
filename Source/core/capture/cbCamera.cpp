#include "cbCamera.h"

#include "LibError.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QVideoFrame>

std::vector<TCaptureDevice> TcbCameraBackend::Devices()
{
    std::vector<TCaptureDevice> devices;
    for (const QCameraDevice& camera : QMediaDevices::videoInputs())
        devices.push_back({TCaptureKind::Camera, QString::fromUtf8(camera.id()), camera.description()});
    return devices;
}

std::unique_ptr<TcbCaptureSession> TcbCameraBackend::Open(const TCaptureDevice& device)
{
    for (const QCameraDevice& camera : QMediaDevices::videoInputs())
        if (QString::fromUtf8(camera.id()) == device.Id)
            return std::make_unique<TcbCameraSession>(std::make_unique<QCamera>(camera));
    throw ETollanbyError(QStringLiteral("The camera %1 is no longer connected.").arg(device.Product));
}

TcbCameraSession::TcbCameraSession(std::unique_ptr<QCamera> camera) : FCamera(std::move(camera))
{
    FCapture.setVideoSink(&FSink);
    connect(&FSink, &QVideoSink::videoFrameChanged, this, &TcbCameraSession::FrameArrived);
    if (!FCamera)
        return;
    connect(FCamera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& reason) {
        FFailed = true;
        emit Failed(static_cast<int>(error), reason);
    });
    FCapture.setCamera(FCamera.get());
}

void TcbCameraSession::Start()
{
    if (!FCamera)
        return;
    FCamera->start();
    // The camera system may have met the error already when the camera was made, before anyone listened, and does
    // not say it again.
    if (!FFailed && FCamera->error() != QCamera::NoError) {
        FFailed = true;
        emit Failed(static_cast<int>(FCamera->error()), FCamera->errorString());
    }
}

TcbCameraSession::~TcbCameraSession()
{
    if (FCamera)
        FCamera->stop();
}

void TcbCameraSession::FrameArrived(const QVideoFrame& frame)
{
    FLatest = frame.toImage();
    emit Preview(FLatest);
}

void TcbCameraSession::Acquire()
{
    // A camera that has not shown a picture yet delivers an empty one, which nothing stores.
    emit Acquired(FLatest.convertToFormat(QImage::Format_RGB32));
}
