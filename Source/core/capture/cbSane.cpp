/*
 * Lists scanners and takes pictures from them through SANE, whose functions are looked up at run
 * time. The backend loads and starts the library on first use and lends its function table to the
 * sessions it opens, so it must outlive them. A session reads and sets options on its handle;
 * Acquire then starts a worker thread that runs Scan, and the result is queued back to Finish,
 * which joins the worker and emits Acquired, Failed or Cancelled. ImageFromScan makes one RGB32
 * image of the raw frames. A joinable FWorker marks a scan as in progress until Finish has run.
 */
#include "cbSane.h"

#include "LibError.h"
#include "LibProcess.h"

#include <sane/saneopts.h>

#include <QImage>

#include <cmath>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

namespace {

// The settings the device's window offers, where the device has them.
const char* const kOfferedOptions[] = {SANE_NAME_SCAN_MODE, SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_SOURCE};
// Resolutions offered for a device that takes any value in a range.
const int kCommonResolutions[] = {75, 100, 150, 200, 300, 600, 1200};
constexpr std::size_t kReadChunk = 64 * 1024;

// One sample of a frame, scaled to 0..255; SANE's grey depth-1 pictures use 1 for black.
int Sample(const TScanFrame& frame, int x, int y, int channel, int channels)
{
    const SANE_Parameters& p = frame.Parameters;
    // Lines are bytes_per_line apart, which may include padding beyond the pixels; the wide type
    // keeps the offset of a large scan from overflowing an int.
    const auto row = static_cast<qsizetype>(y) * p.bytes_per_line;
    const int index = x * channels + channel;
    const auto* bytes = reinterpret_cast<const uchar*>(frame.Data.constData()) + row;
    switch (p.depth) {
    case 1: {
        // The leftmost pixel is the highest bit: index 10 is in byte 1, shifted right by 5.
        const bool on = (bytes[index / 8] >> (7 - index % 8)) & 1;
        // A set bit gives 0 in a grey frame and 255 in a colour frame.
        return (p.format == SANE_FRAME_GRAY) != on ? 255 : 0;
    }
    case 16: {
        quint16 value;
        // The sample is copied in the machine's byte order, and only its high byte is kept: 0xABCD
        // gives 0xAB.
        std::memcpy(&value, bytes + index * 2, sizeof value);
        return value >> 8;
    }
    default: return bytes[index];
    }
}

// Whole lines the frame holds: the announced count when the data has them, else what arrived.
int LinesOf(const TScanFrame& frame)
{
    // Divides by bytes_per_line, so the frame must have passed Readable, which rules out zero. A
    // scanner that does not know the length in advance announces -1 lines.
    const qsizetype available = frame.Data.size() / frame.Parameters.bytes_per_line;
    return static_cast<int>(frame.Parameters.lines > 0 ? std::min<qsizetype>(frame.Parameters.lines, available)
                                                       : available);
}

// Accepts only layouts Sample can index without leaving the line: 1000 RGB pixels of 8 bits need
// 24000 bits, so bytes_per_line must be at least 3000.
bool Readable(const SANE_Parameters& p)
{
    const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    const qint64 bits = static_cast<qint64>(p.pixels_per_line) * channels * p.depth;
    return (p.depth == 1 || p.depth == 8 || p.depth == 16) && p.pixels_per_line > 0 && p.bytes_per_line * 8LL >= bits;
}

} // namespace

QImage ImageFromScan(const std::vector<TScanFrame>& frames)
{
    if (frames.empty())
        return {};
    // The frames are laid over each other pixel by pixel, so one unreadable frame or a differing
    // width rejects the whole scan.
    for (const TScanFrame& frame : frames)
        if (!Readable(frame.Parameters) || frame.Parameters.pixels_per_line != frames[0].Parameters.pixels_per_line)
            return {};
    // The shortest frame sets the height, so no frame is read past its data: passes of 100, 100
    // and 98 lines make 98.
    int lines = INT_MAX;
    for (const TScanFrame& frame : frames)
        lines = std::min(lines, LinesOf(frame));
    const int width = frames[0].Parameters.pixels_per_line;
    if (lines <= 0)
        return {};
    QImage image(width, lines, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // The loop below reads each pixel before writing it, so the image needs defined contents; a
    // colour whose pass is absent stays 0.
    image.fill(Qt::black);
    for (const TScanFrame& frame : frames) {
        const SANE_Frame format = frame.Parameters.format;
        for (int y = 0; y < lines; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // Starts from what earlier frames left, so a red, green or blue pass changes its
                // own channel and keeps the other two.
                int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
                switch (format) {
                case SANE_FRAME_GRAY: r = g = b = Sample(frame, x, y, 0, 1); break;
                case SANE_FRAME_RGB:
                    r = Sample(frame, x, y, 0, 3);
                    g = Sample(frame, x, y, 1, 3);
                    b = Sample(frame, x, y, 2, 3);
                    break;
                case SANE_FRAME_RED: r = Sample(frame, x, y, 0, 1); break;
                case SANE_FRAME_GREEN: g = Sample(frame, x, y, 0, 1); break;
                case SANE_FRAME_BLUE: b = Sample(frame, x, y, 0, 1); break;
                }
                line[x] = qRgb(r, g, b);
            }
        }
    }
    return image;
}

TcbSaneBackend::TcbSaneBackend(const QString& library) : FLibrary(library)
{
}

namespace {

// A scanner driver may still be winding down the reader thread of a cancelled scan when sane_exit unloads it, and
// that thread then runs into unmapped code. Drivers stay loaded instead: they are loaded again at the next scan anyway.
void KeepScannerDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD touches only what is already loaded, and RTLD_NODELETE keeps it mapped
            // through later closes.
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/sane/libsane-"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero lets the walk go on to the next loaded object.
            return 0;
        },
        nullptr);
}

} // namespace

TcbSaneBackend::~TcbSaneBackend()
{
    // The library is left only if it was started; the drivers must be pinned first, since
    // sane_exit unloads them.
    if (FInitialised.value_or(false)) {
        KeepScannerDriversLoaded();
        FApi.Exit();
    }
}

bool TcbSaneBackend::Available()
{
    // The outcome is remembered either way, so a failed start is not tried again by this backend.
    // Init is called only when Load found every function.
    if (!FInitialised)
        FInitialised = Load() && FApi.Init(nullptr, nullptr) == SANE_STATUS_GOOD;
    return *FInitialised;
}

bool TcbSaneBackend::Load()
{
    if (!FLibrary.load())
        return false;
    // The cast takes its type from the field being filled. The chain below stops at the first
    // missing name, so a true result means that the whole table is usable.
    const auto resolve = [this](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(FLibrary.resolve(name));
        return function != nullptr;
    };
    return resolve(FApi.Init, "sane_init") && resolve(FApi.Exit, "sane_exit") &&
           resolve(FApi.GetDevices, "sane_get_devices") && resolve(FApi.Open, "sane_open") &&
           resolve(FApi.Close, "sane_close") && resolve(FApi.GetOptionDescriptor, "sane_get_option_descriptor") &&
           resolve(FApi.ControlOption, "sane_control_option") && resolve(FApi.GetParameters, "sane_get_parameters") &&
           resolve(FApi.Start, "sane_start") && resolve(FApi.Read, "sane_read") &&
           resolve(FApi.Cancel, "sane_cancel") && resolve(FApi.StrStatus, "sane_strstatus");
}

std::vector<TCaptureDevice> TcbSaneBackend::Devices()
{
    std::vector<TCaptureDevice> devices;
    if (!Available())
        return devices;
    // The library owns this list, ended by a null pointer, and may replace it at the next query,
    // so names are copied out. SANE_FALSE asks for network devices too.
    const SANE_Device** list = nullptr;
    // Finding and opening devices can take seconds on USB or the network.
    if (RunResponsively([this, &list] { return FApi.GetDevices(&list, SANE_FALSE); }) != SANE_STATUS_GOOD || !list)
        return devices;
    for (; *list; ++list) {
        const SANE_Device& device = **list;
        devices.push_back(
            {TCaptureKind::Scanner, QString::fromUtf8(device.name),
             QStringLiteral("%1 %2").arg(QString::fromUtf8(device.vendor), QString::fromUtf8(device.model)).trimmed()});
    }
    return devices;
}

std::unique_ptr<TcbCaptureSession> TcbSaneBackend::Open(const TCaptureDevice& device)
{
    if (!Available())
        throw ETollanbyError(QStringLiteral("The scanner library could not be started."));
    return std::make_unique<TcbSaneSession>(FApi, device.Id);
}

TcbSaneSession::TcbSaneSession(const TSaneApi& api, const QString& name) : FApi(api)
{
    const QByteArray device = name.toUtf8();
    const SANE_Status status = RunResponsively([this, &device] { return FApi.Open(device.constData(), &FHandle); });
    // A constructor that throws runs no destructor, so Close is not called for a device that did
    // not open.
    if (status != SANE_STATUS_GOOD)
        throw ETollanbyError(QStringLiteral("The scanner %1 could not be opened (%2).").arg(name, StatusText(status)));
}

TcbSaneSession::~TcbSaneSession()
{
    // Destroying a joinable std::thread would end the program. Close comes last because the worker
    // uses the handle until it is joined; a Finish still queued is dropped with this object.
    if (FWorker.joinable()) {
        FApi.Cancel(FHandle);
        FWorker.join();
    }
    FApi.Close(FHandle);
}

QString TcbSaneSession::StatusText(SANE_Status status) const
{
    return QString::fromUtf8(FApi.StrStatus(status));
}

std::optional<std::pair<SANE_Int, const SANE_Option_Descriptor*>> TcbSaneSession::FindOption(const QString& name) const
{
    // Option 0 holds the number of options, itself included, so the others run from 1 to count -
    // 1.
    SANE_Int count = 0;
    if (FApi.ControlOption(FHandle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    for (SANE_Int number = 1; number < count; ++number) {
        const SANE_Option_Descriptor* option = FApi.GetOptionDescriptor(FHandle, number);
        // Options can become inactive when another one is set, so the search is made anew for each
        // use. The size above 0 is what lets SetOption reserve a byte for the terminator.
        if (option && option->name && name == QLatin1String(option->name) && SANE_OPTION_IS_ACTIVE(option->cap) &&
            SANE_OPTION_IS_SETTABLE(option->cap) && option->size > 0)
            return std::pair(number, option);
    }
    return std::nullopt;
}

// Gives the current value as text, in the same form as the entries of Choices so that the two can
// be compared; a failed read or another type gives an empty string.
QString TcbSaneSession::OptionValue(SANE_Int number, const SANE_Option_Descriptor& option) const
{
    QByteArray value(option.size, '\0');
    if (FApi.ControlOption(FHandle, number, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
        return {};
    SANE_Word word;
    std::memcpy(&word, value.constData(), std::min<std::size_t>(sizeof word, value.size()));
    switch (option.type) {
    case SANE_TYPE_STRING: return QString::fromUtf8(value.constData());
    case SANE_TYPE_INT: return QString::number(word);
    // SANE_Fixed counts in 1/65536, so 19660800 reads as "300"; fractions are rounded to a whole
    // number.
    case SANE_TYPE_FIXED: return QString::number(std::lround(SANE_UNFIX(word)));
    default: return {};
    }
}

// Builds the choices from each option's constraint. Options the device lacks, or that end up
// without a choice, are left out.
std::vector<TScanOption> TcbSaneSession::Options() const
{
    std::vector<TScanOption> options;
    for (const char* name : kOfferedOptions) {
        const auto found = FindOption(QLatin1String(name));
        if (!found)
            continue;
        const auto& [number, option] = *found;
        TScanOption offered{QLatin1String(name), QString::fromUtf8(option->title), {}, OptionValue(number, *option)};
        const SANE_Value_Type type = option->type;
        const auto asNumber = [type](SANE_Word word) {
            return type == SANE_TYPE_FIXED ? static_cast<int>(std::lround(SANE_UNFIX(word))) : word;
        };
        switch (option->constraint_type) {
        case SANE_CONSTRAINT_STRING_LIST:
            for (const SANE_String_Const* choice = option->constraint.string_list; *choice; ++choice)
                offered.Choices << QString::fromUtf8(*choice);
            break;
        case SANE_CONSTRAINT_WORD_LIST:
            // Entry 0 of a word list is its length: {3, 100, 200, 300} gives three choices.
            for (SANE_Int index = 1; index <= option->constraint.word_list[0]; ++index)
                offered.Choices << QString::number(asNumber(option->constraint.word_list[index]));
            break;
        case SANE_CONSTRAINT_RANGE:
            // A range of 50 to 600 offers 75 up to 600 but not 1200.
            for (const int resolution : kCommonResolutions)
                if (resolution >= asNumber(option->constraint.range->min) &&
                    resolution <= asNumber(option->constraint.range->max))
                    offered.Choices << QString::number(resolution);
            break;
        case SANE_CONSTRAINT_NONE: break;
        }
        // The device may stand at a value that is not among the choices, such as 240 in a range;
        // it goes first so the current setting can still be shown.
        if (!offered.Value.isEmpty() && !offered.Choices.contains(offered.Value))
            offered.Choices.prepend(offered.Value);
        if (!offered.Choices.isEmpty())
            options.push_back(std::move(offered));
    }
    return options;
}

void TcbSaneSession::SetOption(const QString& name, const QString& value)
{
    const auto found = FindOption(name);
    if (!found)
        return TcbCaptureSession::SetOption(name, value);
    const auto& [number, option] = *found;
    QByteArray buffer(option->size, '\0');
    if (option->type == SANE_TYPE_STRING) {
        const QByteArray text = value.toUtf8();
        // At most size - 1 bytes are copied, so the zero-filled buffer keeps its final NUL; longer
        // text is cut.
        std::memcpy(buffer.data(), text.constData(), std::min<qsizetype>(text.size(), buffer.size() - 1));
    } else {
        // Text that is not a number becomes 0, and the driver then decides whether to accept it.
        const SANE_Word word = option->type == SANE_TYPE_FIXED ? SANE_FIX(value.toDouble()) : value.toInt();
        std::memcpy(buffer.data(), &word, std::min<std::size_t>(sizeof word, buffer.size()));
    }
    // The null last argument means a driver's rounding goes unreported; Options reads back the
    // value in force.
    const SANE_Status status = FApi.ControlOption(FHandle, number, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
    if (status != SANE_STATUS_GOOD)
        throw ETollanbyError(QStringLiteral("The scanner did not accept %1 \"%2\" (%3).")
                                 .arg(QString::fromUtf8(option->title), value, StatusText(status)));
}

void TcbSaneSession::Acquire()
{
    // Still joinable until Finish has run, so a second request during a scan is ignored.
    if (FWorker.joinable())
        return;
    // Cleared before the thread starts, or an earlier cancel would end the new scan at once.
    FCancelled = false;
    // The scan reads on a thread of its own; the result comes back to this object on the window's thread.
    FWorker = std::thread([this] {
        TScanResult result = Scan();
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { Finish(result); }, Qt::QueuedConnection);
    });
}

// Runs on the worker thread and hands everything back in its result, leaving the session's other
// members to the window's thread; FCancelled is shared and therefore atomic.
TcbSaneSession::TScanResult TcbSaneSession::Scan()
{
    TScanResult result;
    // A three-pass scanner sends red, green and blue one after the other; every other device sends one frame. A
    // cancel that came before the device started reading is seen here.
    for (bool lastFrame = false; !lastFrame && !FCancelled;) {
        // Each frame needs its own Start, and its parameters are asked for after it, when they are
        // exact.
        result.Status = FApi.Start(FHandle);
        TScanFrame frame;
        if (result.Status == SANE_STATUS_GOOD)
            result.Status = FApi.GetParameters(FHandle, &frame.Parameters);
        std::vector<SANE_Byte> chunk(kReadChunk);
        while (result.Status == SANE_STATUS_GOOD && !FCancelled) {
            SANE_Int length = 0;
            result.Status = FApi.Read(FHandle, chunk.data(), static_cast<SANE_Int>(chunk.size()), &length);
            frame.Data.append(reinterpret_cast<const char*>(chunk.data()), length);
        }
        // EOF is the normal end of a frame. A cancel can leave the loop with a good status, which
        // Finish resolves through FCancelled.
        if (result.Status != SANE_STATUS_EOF)
            break;
        result.Status = SANE_STATUS_GOOD;
        // Guards against a frame that ends early: 3508 lines of 2550 bytes need 8945400 bytes, so
        // 5100000 are reported as 2000 of 3508 lines. An unknown line count skips the check.
        const qint64 expected = static_cast<qint64>(frame.Parameters.lines) * frame.Parameters.bytes_per_line;
        if (frame.Parameters.lines > 0 && frame.Data.size() < expected) {
            result.Status = SANE_STATUS_IO_ERROR;
            result.Failure = QStringLiteral("The scanner sent %1 of the %2 lines of the picture.")
                                 .arg(frame.Data.size() / std::max(1, frame.Parameters.bytes_per_line))
                                 .arg(frame.Parameters.lines);
            break;
        }
        lastFrame = frame.Parameters.last_frame;
        result.Frames.push_back(std::move(frame));
    }
    // A scan that stopped short is cancelled at once. A whole picture is left for sane_close to end (only the first
    // picture counts, which also ends a document feeder's batch): drivers cancel their reader thread asynchronously,
    // and one cancelled while it frees its memory on the way out leaves the process hung.
    if (result.Status != SANE_STATUS_GOOD)
        FApi.Cancel(FHandle);
    return result;
}

void TcbSaneSession::Finish(const TScanResult& result)
{
    // The worker's last act was to queue this call, so the wait is short. Joining first makes
    // Acquiring false before any signal goes out, so a receiver can start the next scan.
    FWorker.join();
    // Cancellation is tested first, so a cancelled scan emits neither a picture nor an error.
    if (FCancelled || result.Status == SANE_STATUS_CANCELLED)
        emit Cancelled();
    else if (result.Status != SANE_STATUS_GOOD)
        emit Failed(result.Status, result.Failure.isEmpty() ? StatusText(result.Status) : result.Failure);
    else
        emit Acquired(ImageFromScan(result.Frames));
}

void TcbSaneSession::Cancel()
{
    // The library allows this while another thread reads.
    if (FWorker.joinable()) {
        // Set before the library call, so that a read ending as a normal EOF does not lead Scan to
        // start another frame. Cancelled is emitted later, by Finish.
        FCancelled = true;
        FApi.Cancel(FHandle);
    }
}
