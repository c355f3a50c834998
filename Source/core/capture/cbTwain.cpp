/*
 * Takes one picture from a scanner or camera and passes it on through the OnReceiveImage signal.
 * GetImage gathers the devices of the usable backends, finds the one named or asks the user, and
 * Acquire then opens a session, listens to it and shows the device's window until that closes. The
 * picture arrives by signal before GetImage returns, and a cancelled acquisition still returns
 * true. The device list holds raw pointers into FBackends, so the backends have to outlive it.
 */
#include "cbTwain.h"

#include "cbCamera.h"
#include "cbSane.h"
#include "LibError.h"

// Default for a session without settings: every name is refused, in step with Options returning an
// empty list.
void TcbCaptureSession::SetOption(const QString& name, const QString&)
{
    throw ETollanbyError(QStringLiteral("The device has no setting \"%1\".").arg(name));
}

TCaptureBackends DefaultCaptureBackends()
{
    // Backend order becomes device order, so a scanner is listed before a camera and wins when
    // both have the same product name.
    TCaptureBackends backends;
    backends.push_back(std::make_unique<TcbSaneBackend>());
    backends.push_back(std::make_unique<TcbCameraBackend>());
    return backends;
}

TcbTwain::TcbTwain(TcbCaptureUi& ui, TCaptureBackends backends, QObject* parent)
    : QObject(parent), FUi(ui), FBackends(std::move(backends))
{
}

bool TcbTwain::GetImage(QString& sDevice)
{
    const std::vector<TFoundDevice> found = AllDevices();
    std::optional<std::size_t> chosen = FindDevice(found, sDevice);
    if (!chosen) {
        // Built in the order of found, so the index the user picks fits both lists.
        std::vector<TCaptureDevice> devices;
        for (const TFoundDevice& each : found)
            devices.push_back(each.Device);
        chosen = FUi.SelectDevice(devices);
        if (!chosen)
            return false;
    }
    const TFoundDevice& device = found.at(*chosen);
    Acquire(*device.Backend, device.Device);
    sDevice = device.Device.Product;
    return true;
}

std::vector<TcbTwain::TFoundDevice> TcbTwain::AllDevices()
{
    std::vector<TFoundDevice> found;
    bool libraryMissing = false;
    for (const auto& backend : FBackends) {
        if (!backend->Available()) {
            libraryMissing = true;
            continue;
        }
        for (TCaptureDevice& device : backend->Devices())
            found.push_back({std::move(device), backend.get()});
    }
    // A workstation without the scanner library may still capture with a camera.
    if (found.empty() && libraryMissing)
        throw ETollanbyError(QStringLiteral("FTwain is not installed.\r\rInstall the scanner library (SANE, package "
                                            "libsane1) or connect a camera, then try again."));
    return found;
}

std::optional<std::size_t> TcbTwain::FindDevice(const std::vector<TFoundDevice>& found, const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    // The product name travels between workstations; the id is only a fallback for a name stored by hand.
    for (const auto match : {&TCaptureDevice::Product, &TCaptureDevice::Id})
        for (std::size_t index = 0; index < found.size(); ++index)
            if (found[index].Device.*match == name)
                return index;
    return std::nullopt;
}

void TcbTwain::Acquire(TcbCaptureBackend& backend, const TCaptureDevice& device)
{
    std::unique_ptr<TcbCaptureSession> session;
    try {
        session = backend.Open(device);
    } catch (const ETollanbyError& error) {
        throw ETollanbyError(QStringLiteral("The TWAIN interface could not be loaded. This may be caused by an invalid "
                                            "driver or the wrong device being selected.\r\r%1")
                                 .arg(error.Message()));
    }
    // The handler only notes a failure; it is thrown after the window has closed, because an
    // exception must not pass through Qt's signal delivery.
    std::optional<std::pair<int, QString>> failure;
    bool delivered = false;
    connect(session.get(), &TcbCaptureSession::Acquired, this, [this, &delivered](const QImage& frame) {
        // Only the first frame of an acquisition counts.
        if (delivered)
            return;
        delivered = true;
        emit OnReceiveImage(frame);
    });
    connect(session.get(), &TcbCaptureSession::Failed, this, [&failure](int code, const QString& reason) {
        failure = {code, reason};
    });
    session->Start();
    // A device that failed as it started has no window to show.
    if (!failure)
        FUi.ShowDevice(device, *session);
    // The session's handlers hold references to failure and delivered, so it is destroyed while
    // both still exist.
    session.reset();
    if (failure)
        throw ETollanbyError(QStringLiteral("A TWAIN error has occurred (Error Code: %1)\r\r%2")
                                 .arg(failure->first)
                                 .arg(failure->second));
}
