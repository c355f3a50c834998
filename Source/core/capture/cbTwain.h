#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

enum class TCaptureKind { Scanner, Camera };

// A scanner or camera this workstation can reach.
struct TCaptureDevice
{
    TCaptureKind Kind = TCaptureKind::Scanner;
    // The scanner library's or the camera system's name: unique here, but it changes with the USB port and differs
    // between workstations.
    QString Id;
    // Maker and model: what the shared configuration remembers.
    QString Product;
};

// A setting the device's window offers, with its choices as text.
struct TScanOption
{
    QString Name;
    QString Title;
    QStringList Choices;
    QString Value;
};

// One open device. It delivers at most one frame per acquisition, always on the GUI thread.
class TcbCaptureSession : public QObject
{
    Q_OBJECT

public:
    virtual TCaptureKind Kind() const = 0;
    virtual std::vector<TScanOption> Options() const { return {}; }
    // Throws ETollanbyError when the device refuses the value.
    virtual void SetOption(const QString& name, const QString& value);
    // Sets the device going (a camera's live picture), once its listeners are connected: a device may fail at once,
    // and Failed then says so.
    virtual void Start() {}
    // Starts taking the frame: a scan, or the camera's picture of the moment. Ends with Acquired, Cancelled or
    // Failed.
    virtual void Acquire() = 0;
    // Stops an acquisition under way; it then ends with Cancelled.
    virtual void Cancel() {}
    virtual bool Acquiring() const { return false; }

signals:
    // The live picture of a camera.
    void Preview(const QImage& frame);
    void Acquired(const QImage& frame);
    void Cancelled();
    void Failed(int code, const QString& reason);
};

// One kind of device: the scanner library or the cameras.
class TcbCaptureBackend
{
public:
    virtual ~TcbCaptureBackend() = default;
    // False when the library behind it cannot be used on this workstation.
    virtual bool Available() = 0;
    virtual std::vector<TCaptureDevice> Devices() = 0;
    // Throws ETollanbyError when the device cannot be opened.
    virtual std::unique_ptr<TcbCaptureSession> Open(const TCaptureDevice& device) = 0;
};

using TCaptureBackends = std::vector<std::unique_ptr<TcbCaptureBackend>>;

// The scanner library installed on the system, and the cameras.
TCaptureBackends DefaultCaptureBackends();

// The windows a capture shows; the GUI provides them, tests script them.
class TcbCaptureUi
{
public:
    virtual ~TcbCaptureUi() = default;
    // The device the user picks, or nothing when they cancel.
    virtual std::optional<std::size_t> SelectDevice(const std::vector<TCaptureDevice>& devices) = 0;
    // The device's own window, modal, until it closes: after a frame, a cancel or a failure of the session.
    virtual void ShowDevice(const TCaptureDevice& device, TcbCaptureSession& session) = 0;
};

// One capture from a scanner or camera, as Take Photo and Change Camera use it.
class TcbTwain : public QObject
{
    Q_OBJECT

public:
    TcbTwain(TcbCaptureUi& ui, TCaptureBackends backends, QObject* parent = nullptr);

    // Runs one acquisition with the device named sDevice (its product name, or else its id, matched exactly), or
    // with the one the user selects when the name is empty or not found; sDevice then holds the product name used.
    // False only when the user cancels the selection. Throws ETollanbyError when no scanner library or camera can be
    // used, the device cannot be opened, or it fails.
    bool GetImage(QString& sDevice);

signals:
    // The picture of an acquisition; a cancelled one delivers none.
    void OnReceiveImage(const QImage& image);

private:
    struct TFoundDevice
    {
        TCaptureDevice Device;
        TcbCaptureBackend* Backend;
    };

    // Throws ETollanbyError when nothing was found and a library is missing.
    std::vector<TFoundDevice> AllDevices();
    static std::optional<std::size_t> FindDevice(const std::vector<TFoundDevice>& found, const QString& name);
    void Acquire(TcbCaptureBackend& backend, const TCaptureDevice& device);

    TcbCaptureUi& FUi;
    TCaptureBackends FBackends;
};
