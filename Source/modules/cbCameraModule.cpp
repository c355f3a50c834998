// The camera module: Qt Multimedia's cameras behind the core's camera interface.

#include "capture/cbCameraModule.h"

#include "LibModule.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// One open camera: frames go from the camera through the capture session to the sink, and from
// there as images to the listener.
class TCameraFeed final : public TcbCameraFeed
{
public:
    TCameraFeed(const QCameraDevice& device, TCameraListener listener) : FCamera(device), FListener(std::move(listener))
    {
        FCapture.setVideoSink(&FSink);
        // The sink is the context of both connections, so a signal emitted in another thread is
        // handled in the sink's own thread.
        QObject::connect(&FSink, &QVideoSink::videoFrameChanged, &FSink,
                         [this](const QVideoFrame& frame) { FListener.Frame(frame.toImage()); });
        QObject::connect(&FCamera, &QCamera::errorOccurred, &FSink,
                         [this](QCamera::Error error, const QString& reason) { Fail(error, reason); });
        // The camera joins last, when both listener connections already stand.
        FCapture.setCamera(&FCamera);
    }

    // Stopped in the body, while the listener and the other members still exist for anything the
    // stop emits.
    ~TCameraFeed() override { FCamera.stop(); }

    void Start() override
    {
        FCamera.start();
        // The camera system may have met the error already when the camera was made, before anyone listened, and
        // does not say it again.
        if (!FFailed && FCamera.error() != QCamera::NoError)
            Fail(FCamera.error(), FCamera.errorString());
    }

private:
    void Fail(QCamera::Error error, const QString& reason)
    {
        // Set before the listener is told; it keeps Start from reporting an error again that the
        // signal delivered during start().
        FFailed = true;
        FListener.Failed(static_cast<int>(error), reason);
    }

    QMediaCaptureSession FCapture;
    QVideoSink FSink;
    QCamera FCamera;
    TCameraListener FListener;
    bool FFailed = false;
};

class TCameraModule final : public TcbCameraModule
{
public:
    std::vector<TCaptureDevice> Devices() const override
    {
        std::vector<TCaptureDevice> devices;
        // Open compares ids after this same UTF-8 conversion, so the two must change together.
        for (const QCameraDevice& camera : QMediaDevices::videoInputs())
            devices.push_back({TCaptureKind::Camera, QString::fromUtf8(camera.id()), camera.description()});
        return devices;
    }

    // An empty id skips the search and passes a null device to the camera. Otherwise the devices
    // are listed afresh, so an id whose camera has gone since Devices() gives null.
    std::unique_ptr<TcbCameraFeed> Open(const QString& id, TCameraListener listener) const override
    {
        if (id.isEmpty())
            return std::make_unique<TCameraFeed>(QCameraDevice(), std::move(listener));
        for (const QCameraDevice& camera : QMediaDevices::videoInputs())
            if (QString::fromUtf8(camera.id()) == id)
                return std::make_unique<TCameraFeed>(camera, std::move(listener));
        return nullptr;
    }
};

const TCameraModule kModule;

} // namespace

TOLLANBY_MODULE_ENTRY(kModule)
