#pragma once

#include "cbTwain.h"

#include <QByteArray>
#include <QLibrary>

#include <sane/sane.h>

#include <atomic>
#include <memory>
#include <thread>

// The scanner library's calls, looked up when it is loaded: a workstation without it still runs the program.
struct TSaneApi
{
    decltype(&sane_init) Init = nullptr;
    decltype(&sane_exit) Exit = nullptr;
    decltype(&sane_get_devices) GetDevices = nullptr;
    decltype(&sane_open) Open = nullptr;
    decltype(&sane_close) Close = nullptr;
    decltype(&sane_get_option_descriptor) GetOptionDescriptor = nullptr;
    decltype(&sane_control_option) ControlOption = nullptr;
    decltype(&sane_get_parameters) GetParameters = nullptr;
    decltype(&sane_start) Start = nullptr;
    decltype(&sane_read) Read = nullptr;
    decltype(&sane_cancel) Cancel = nullptr;
    decltype(&sane_strstatus) StrStatus = nullptr;
};

// One frame of a scan as the library delivers it: one pass of a three-pass scanner, or the whole picture.
struct TScanFrame
{
    SANE_Parameters Parameters{};
    QByteArray Data;
};

// The picture the frames of one scan make; a null image when they hold none.
QImage ImageFromScan(const std::vector<TScanFrame>& frames);

// Scanners through SANE.
class TcbSaneBackend final : public TcbCaptureBackend
{
public:
    explicit TcbSaneBackend(const QString& library = QStringLiteral("libsane.so.1"));
    ~TcbSaneBackend() override;

    bool Available() override;
    std::vector<TCaptureDevice> Devices() override;
    std::unique_ptr<TcbCaptureSession> Open(const TCaptureDevice& device) override;

private:
    bool Load();

    QLibrary FLibrary;
    TSaneApi FApi;
    std::optional<bool> FInitialised;
};

class TcbSaneSession final : public TcbCaptureSession
{
    Q_OBJECT

public:
    // Throws ETollanbyError when the device cannot be opened.
    TcbSaneSession(const TSaneApi& api, const QString& name);
    ~TcbSaneSession() override;

    TCaptureKind Kind() const override { return TCaptureKind::Scanner; }
    std::vector<TScanOption> Options() const override;
    void SetOption(const QString& name, const QString& value) override;
    void Acquire() override;
    void Cancel() override;
    bool Acquiring() const override { return FWorker.joinable(); }

private:
    struct TScanResult
    {
        SANE_Status Status = SANE_STATUS_GOOD;
        // Why the scan failed, when the library's word for its status does not say it.
        QString Failure;
        std::vector<TScanFrame> Frames;
    };

    // The option's number and description, or nothing when the device lacks it or it cannot be set now.
    std::optional<std::pair<SANE_Int, const SANE_Option_Descriptor*>> FindOption(const QString& name) const;
    QString OptionValue(SANE_Int number, const SANE_Option_Descriptor& option) const;
    TScanResult Scan();
    void Finish(const TScanResult& result);
    QString StatusText(SANE_Status status) const;

    const TSaneApi& FApi;
    SANE_Handle FHandle = nullptr;
    std::thread FWorker;
    // Some devices end a cancelled scan as if it were complete: what the user asked for decides.
    std::atomic<bool> FCancelled = false;
};
