/*
 * Lists the desktop's cameras and turns one camera's frames into a capture session. OfCamera opens
 * a feed whose callbacks lead into the session. After Start, each arriving frame replaces FLatest
 * and goes out as Preview, and Acquire delivers the last one shown.
 */
#include "cbCamera.h"

#include "cbCameraModule.h"
#include "LibError.h"
#include "LibModule.h"

namespace {

const TcbCameraModule& Cameras()
{
    return LoadModule<TcbCameraModule>(QStringLiteral("camera"), QStringLiteral("The camera system"));
}

} // namespace

std::vector<TCaptureDevice> TcbCameraBackend::Devices()
{
    return Cameras().Devices();
}

std::unique_ptr<TcbCaptureSession> TcbCameraBackend::Open(const TCaptureDevice& device)
{
    return TcbCameraSession::OfCamera(device.Id, device.Product);
}

TcbCameraSession::TcbCameraSession() = default;

// Defined here because destroying FFeed needs the complete TcbCameraFeed, which the header only
// declares.
TcbCameraSession::~TcbCameraSession() = default;

std::unique_ptr<TcbCameraSession> TcbCameraSession::OfCamera(const QString& id, const QString& product)
{
    auto session = std::make_unique<TcbCameraSession>();
    // The callbacks hold a plain pointer; the session owns the feed, which stops when it is
    // destroyed.
    TcbCameraSession* shown = session.get();
    session->FFeed =
        Cameras().Open(id, {.Frame = [shown](const QImage& frame) { shown->FrameArrived(frame); },
                            .Failed = [shown](int code, const QString& reason) { emit shown->Failed(code, reason); }});
    if (!session->FFeed)
        throw ETollanbyError(QStringLiteral("The camera %1 is no longer connected.").arg(product));
    return session;
}

void TcbCameraSession::Start()
{
    if (FFeed)
        FFeed->Start();
}

void TcbCameraSession::FrameArrived(const QImage& frame)
{
    FLatest = frame;
    emit Preview(FLatest);
}

void TcbCameraSession::Acquire()
{
    // A camera that has not shown a picture yet delivers an empty one, which nothing stores.
    emit Acquired(FLatest.convertToFormat(QImage::Format_RGB32));
}
