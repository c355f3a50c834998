#include "MainWindowFixture.h"
#include "ModalHelpers.h"
#include "capture/cbCamera.h"
#include "capture/cbSane.h"
#include "udCapture.h"
#include "udLasso.h"

#include <QAction>
#include <QCamera>
#include <QCameraDevice>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kTestScanner = QStringLiteral("Noname frontend-tester");

// SANE's test backend, alone, through a configuration folder of the tests' own. The library reads the folder's
// name once per process, and the backend's settings at each start.
void UseTestScanners(const QByteArray& extraSettings = QByteArray())
{
    // Static, so that later calls write into the same folder: a second path would go unnoticed by
    // a library that has already read the first.
    static TTestFolder folder;
    QDir().mkpath(folder.FilePath(QStringLiteral("sane")));
    // SANE loads the backends named in dll.conf; with "test" as the one entry, scanners attached
    // to the machine stay out of the list.
    folder.WriteFile(QStringLiteral("sane/dll.conf"), "test\n");
    // Two devices fill rows 0 and 1 of the source selection, which puts a camera on row 2. The
    // extra settings come last, after the common ones. The fixture's constructor calls this
    // without any, so the slow reads one test asks for are not requested for the next.
    folder.WriteFile(QStringLiteral("sane/test.conf"), "number_of_devices 2\nmode Color\ndepth 8\nresolution 100.0\n"
                                                       "test-picture \"Color pattern\"\ngeometry_max 300.0\n" +
                                                           extraSettings);
    qputenv("SANE_CONFIG_DIR", folder.FilePath(QStringLiteral("sane")).toLocal8Bit());
}

// A camera that fails as it starts, as one busy in another program does: at once, or once the events run.
class TFailingCamera final : public TcbCaptureSession
{
public:
    explicit TFailingCamera(bool atOnce) : FAtOnce(atOnce) {}

    TCaptureKind Kind() const override { return TCaptureKind::Camera; }
    void Start() override
    {
        // At once means that Failed is emitted inside Start, before the caller gets control back;
        // the queued call waits until an event loop runs. The code under test has to cope with
        // both.
        if (FAtOnce)
            Fail();
        else
            QMetaObject::invokeMethod(this, &TFailingCamera::Fail, Qt::QueuedConnection);
    }
    void Acquire() override {}

private:
    // CameraError has the value 1, which is the error code the test looks for in the message.
    void Fail() { emit Failed(static_cast<int>(QCamera::CameraError), QStringLiteral("Device or resource busy")); }

    bool FAtOnce;
};

// A scanner whose feeder jams once the scan is under way. The scanner library's test driver can jam too, but its
// reader thread then has to be cancelled while it runs, and its asynchronous cancel now and then hangs the process.
class TJammingScanner final : public TcbCaptureSession
{
public:
    static constexpr int kJammed = 6; // SANE_STATUS_JAMMED

    TCaptureKind Kind() const override { return TCaptureKind::Scanner; }
    void Acquire() override
    {
        // Queued, so that Acquire has returned and the scan counts as begun when the failure
        // comes. With the session as context object, Qt drops the call if the session is destroyed
        // first.
        QMetaObject::invokeMethod(
            this, [this] { emit Failed(kJammed, QStringLiteral("Document feeder jammed")); }, Qt::QueuedConnection);
    }
};

class TJammingScanners final : public TcbCaptureBackend
{
public:
    bool Available() override { return true; }
    std::vector<TCaptureDevice> Devices() override
    {
        return {{TCaptureKind::Scanner, QStringLiteral("jam:0"), kTestScanner}};
    }
    std::unique_ptr<TcbCaptureSession> Open(const TCaptureDevice&) override
    {
        return std::make_unique<TJammingScanner>();
    }
};

// A camera that shows the frames the test gives it, or one that fails as it starts.
class TFakeCameras final : public TcbCaptureBackend
{
public:
    bool Available() override { return true; }
    std::vector<TCaptureDevice> Devices() override { return {{TCaptureKind::Camera, "/dev/video7", "Desk Camera"}}; }
    std::unique_ptr<TcbCaptureSession> Open(const TCaptureDevice&) override
    {
        // Asks whether the option is set, not what it holds: false still gives a failing camera,
        // one that fails later. Unset gives a session that works.
        if (FailsAtOnce)
            return std::make_unique<TFailingCamera>(*FailsAtOnce);
        // No QCamera is handed to this session; its pictures come from the test, which calls
        // FrameArrived itself.
        auto session = std::make_unique<TcbCameraSession>();
        Session = session.get();
        return session;
    }

    // The session opened last. Whoever called Open owns it, so a test may use this pointer only
    // while that session lives, which is why it does so inside the callback of the device's
    // window.
    TcbCameraSession* Session = nullptr;
    std::optional<bool> FailsAtOnce;
};

#ifdef TOLLANBY_SANITIZE
// A constant instead of an #ifdef around the tests, so that their bodies are compiled in both
// builds and merely skipped when run in this one.
constexpr bool kMultimediaMayHang = true;
#else
constexpr bool kMultimediaMayHang = false;
#endif
constexpr const char* kMultimediaHang = "Qt Multimedia's GStreamer start-up can wait for ever on glibc's gettext lock "
                                        "under the sanitizers; the ordinary build runs this case";

class CaptureTest : public MainWindowFixture
{
protected:
    CaptureTest()
    {
        UseTestScanners();
        // The flags are read when the window calls this function, not here in the constructor, so
        // a test can still set them in its body as long as it does so before the action is
        // triggered.
        window.CaptureBackends = [this] {
            TCaptureBackends backends;
            if (jamming)
                backends.push_back(std::make_unique<TJammingScanners>());
            else
                backends.push_back(std::make_unique<TcbSaneBackend>(saneLibrary));
            if (withCamera) {
                auto camera = std::make_unique<TFakeCameras>();
                camera->FailsAtOnce = cameraFailsAtOnce;
                // Taken before the move below, after which the local pointer is empty. The list of
                // backends owns the object, so this pointer is good only as long as that list.
                cameras = camera.get();
                backends.push_back(std::move(camera));
            }
            return backends;
        };
    }

    void StartWithCamera(const QString& camera)
    {
        // One person with both consents given. The 1001 in Field1 comes back as the name of the
        // photo file.
        StartShown({QStringLiteral("(Field1, Field2, PhotoConsent, ParentConsent) VALUES ('1001', 'Able', 1, 1)")},
                   QStringLiteral("sCamera = '%1'").arg(camera));
    }

    QString StoredCamera()
    {
        EXPECT_TRUE(dm.OpenDatabase());
        return Stored(QStringLiteral("sCamera")).toString();
    }

    // Picks the row in the source selection, then runs the action on the device's window.
    TModalWatch SelectThen(int row, std::function<void(QWidget*)> onDevice)
    {
        // The caller must keep the returned watch until the action has returned. What the callback
        // learns goes into members, since the selection window is gone by the time the test checks
        // it.
        return WhenModalShows([this, row, onDevice](QWidget* selection) {
            sources = selection->findChild<QListWidget*>(QStringLiteral("lbSources"));
            for (int index = 0; index < sources->count(); ++index)
                listed << sources->item(index)->text();
            // Armed before the click, because the click is what leads on to the device's window.
            // It is kept in a member so that it outlives this callback.
            deviceWatch.emplace(onDevice);
            sources->setCurrentRow(row);
            selection->findChild<QPushButton*>(QStringLiteral("btnSelect"))->click();
        });
    }

    static void Press(QWidget* dialog, const char* button)
    {
        dialog->findChild<QPushButton*>(QLatin1String(button))->click();
    }

    void TakePhoto() { Child<QAction>("actTakePhoto")->trigger(); }

    // The settings the backend function reads. Changing one after TakePhoto has no effect on that
    // capture.
    QString saneLibrary = QStringLiteral("libsane.so.1");
    bool withCamera = false;
    bool jamming = false;
    // Set: the camera fails as it starts, at once or once the events run.
    std::optional<bool> cameraFailsAtOnce;
    TFakeCameras* cameras = nullptr;
    QListWidget* sources = nullptr;
    QStringList listed;
    std::optional<TModalWatch> deviceWatch;
};

} // namespace

TEST_F(CaptureTest, WithoutACameraNameTheUserPicksOneScansAndItIsRemembered)
{
    // With no name stored there is nothing to look for, so the selection has to come first.
    StartWithCamera(QString());
    QStringList offered;
    const auto watch = SelectThen(0, [&](QWidget* device) {
        EXPECT_EQ(device->windowTitle(), kTestScanner);
        // A box that is not found is left out of the list, so the comparison further down shows
        // which option is missing instead of the test crashing here.
        for (const char* option : {"cbOption_mode", "cbOption_resolution", "cbOption_source"})
            if (auto* box = device->findChild<QComboBox*>(QLatin1String(option)))
                offered << QLatin1String(option) + QLatin1Char('=') + box->currentText();
        // The main window is locked while the device's window is up; the check after TakePhoto
        // sees that it is unlocked again.
        EXPECT_FALSE(window.isEnabled());
        Press(device, "btnAcquire");
    });
    TakePhoto();

    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed[0].startsWith(kTestScanner)) << listed[0].toStdString();
    EXPECT_TRUE(listed[0].contains(QStringLiteral("test:0")));
    EXPECT_EQ(offered, QStringList({"cbOption_mode=Color", "cbOption_resolution=100", "cbOption_source=Flatbed"}));
    EXPECT_TRUE(window.isEnabled());
    ASSERT_TRUE(window.fdLasso()->isVisible());
    // The size in pixels depends on the resolution in test.conf, so changing that setting changes
    // these numbers.
    EXPECT_EQ(window.fdLasso()->Source().Size(), QSize(314, 393));
    EXPECT_EQ(window.fdLasso()->SaveFile(), folder.FilePath(QStringLiteral("Photos/1001.jpg")));
    // The stored name is the bare device name, although the row in the list also shows the
    // identifier test:0.
    EXPECT_EQ(StoredCamera(), kTestScanner);
}

class CameraNameNotFoundTest : public CaptureTest, public ::testing::WithParamInterface<const char*>
{};

// A stored name that matches no device leads to the selection, just as an empty one does.
// Cancelling there must not wipe the stored name, so that the device is found again once it is
// back.
TEST_P(CameraNameNotFoundTest, AsksForTheDeviceAndCancellingChangesNothing)
{
    const QString camera = QLatin1String(GetParam());
    StartWithCamera(camera);
    const auto watch = WhenModalShows([](QWidget* selection) { Press(selection, "btnCancel"); });
    TakePhoto();
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(window.fdLasso()->isVisible());
    EXPECT_EQ(StoredCamera(), camera);
}

// Names must match exactly, letter case included.
INSTANTIATE_TEST_SUITE_P(Names, CameraNameNotFoundTest,
                         ::testing::Values("noname frontend-tester", "Gone Scanner 3000"));

TEST_F(CaptureTest, ARememberedScannerOpensAtOnceAndItsCancelDeliversNothing)
{
    StartWithCamera(kTestScanner);
    // The first modal window must already be the device's own; the object name tells it from the
    // source selection.
    const auto watch = WhenModalShows([](QWidget* device) {
        EXPECT_EQ(device->objectName(), QStringLiteral("fdCaptureDevice"));
        Press(device, "btnCancel");
    });
    TakePhoto();
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(window.fdLasso()->isVisible());
}

TEST_F(CaptureTest, CancelStopsAScanUnderWay)
{
    // Small, slow reads: the scan takes seconds.
    UseTestScanners("read-limit true\nread-limit-size 4096\nread-delay true\nread-delay-duration 200000\n");
    StartWithCamera(kTestScanner);
    // Starts as true, the failing value, so the test also fails if the callback never ran.
    bool closedAtOnce = true;
    const auto watch = WhenModalShows([&](QWidget* device) {
        Press(device, "btnAcquire");
        // Rejecting during a scan only asks for the cancel: the window must still be visible right
        // afterwards and close once the scan has stopped. TakePhoto returning at all shows that it
        // does close.
        qobject_cast<QDialog*>(device)->reject();
        closedAtOnce = !device->isVisible();
    });
    TakePhoto();
    EXPECT_FALSE(closedAtOnce) << "the window closed before the device let go";
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(window.fdLasso()->isVisible());
}

TEST_F(CaptureTest, ADeviceErrorIsReportedWithItsCode)
{
    jamming = true;
    StartWithCamera(kTestScanner);
    const auto watch = WhenModalShows([](QWidget* device) { Press(device, "btnAcquire"); });
    // Queued before the action, because the error message asks for its answer while TakePhoto is
    // still running.
    prompt.AnswerMessage(TAnswer::Ok);
    TakePhoto();
    ASSERT_EQ(prompt.Records().size(), 1u);
    EXPECT_EQ(prompt.Records()[0].Kind, TMessageKind::Error);
    // The 6 is the code the jamming session sent, passed on unchanged into the text.
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(QStringLiteral("A TWAIN error has occurred (Error Code: 6)")))
        << prompt.Records()[0].Text.toStdString();
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(window.fdLasso()->isVisible());
}

TEST_F(CaptureTest, WithoutTheScannerLibraryOrACameraTheUserIsToldSo)
{
    // A library name that cannot be loaded, and no camera backend added: no source is left, so a
    // message takes the place of the selection. The remembered scanner must survive this.
    saneLibrary = QStringLiteral("libtollanby-no-such-sane.so");
    StartWithCamera(kTestScanner);
    prompt.AnswerMessage(TAnswer::Ok);
    TakePhoto();
    ASSERT_EQ(prompt.Records().size(), 1u);
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(QStringLiteral("FTwain is not installed.")));
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(StoredCamera(), kTestScanner);
}

TEST_F(CaptureTest, ACameraCapturesTheFrameOfTheMoment)
{
    if (kMultimediaMayHang)
        GTEST_SKIP() << kMultimediaHang;
    withCamera = true;
    StartWithCamera(QString());
    bool readyBeforeFrame = true;
    // Row 2 follows the two test scanners, because the fixture adds the camera backend after the
    // SANE one.
    const auto watch = SelectThen(2, [&](QWidget* device) {
        auto* capture = device->findChild<QPushButton*>(QStringLiteral("btnAcquire"));
        EXPECT_EQ(capture->text(), QStringLiteral("Capture"));
        // Read before the first frame: the button has to be off while there is nothing to capture.
        // The variable starts as true so that a callback that never ran shows up as a failure.
        readyBeforeFrame = capture->isEnabled();
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        cameras->Session->FrameArrived(picture);
        // Qt ignores click on a disabled button, so a picture in the lasso window also proves that
        // the frame switched the button on.
        capture->click();
    });
    TakePhoto();
    EXPECT_EQ(listed.size(), 3);
    EXPECT_FALSE(readyBeforeFrame);
    ASSERT_TRUE(window.fdLasso()->isVisible());
    const QImage captured = window.fdLasso()->Source().Picture();
    EXPECT_EQ(captured.size(), QSize(640, 480));
    EXPECT_EQ(QColor(captured.pixel(320, 240)), QColor(Qt::darkCyan));
    EXPECT_EQ(StoredCamera(), QStringLiteral("Desk Camera"));
}

class CameraFailingAtStartTest : public CaptureTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(CameraFailingAtStartTest, SaysSoInsteadOfWaitingForAPicture)
{
    withCamera = true;
    cameraFailsAtOnce = GetParam();
    StartWithCamera(QStringLiteral("Desk Camera"));
    prompt.AnswerMessage(TAnswer::Ok);
    // A capture waiting for ever on its window fails here instead of hanging the test.
    bool waited = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&waited] {
        // Fires from the event loop of a modal window that is still open and closes it, so that
        // TakePhoto returns and the test can fail. With no modal window up there is nothing to
        // undo.
        if (auto* device = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            waited = true;
            device->reject();
        }
    });
    deadline.start(TModalWatch::DeadlineMs);
    TakePhoto();
    EXPECT_FALSE(waited) << "the camera's window waited for a picture";
    ASSERT_EQ(prompt.Records().size(), 1u);
    EXPECT_EQ(prompt.Records()[0].Kind, TMessageKind::Error);
    EXPECT_EQ(prompt.Records()[0].Text,
              QStringLiteral("A TWAIN error has occurred (Error Code: 1)\r\rDevice or resource busy"));
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(window.fdLasso()->isVisible());
    // A camera that fails is still the remembered one, so the next attempt goes to it again.
    EXPECT_EQ(StoredCamera(), QStringLiteral("Desk Camera"));
}

INSTANTIATE_TEST_SUITE_P(When, CameraFailingAtStartTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "AtOnce" : "OnceTheEventsRun"; });

TEST(CameraSession, AnErrorTheCameraMetBeforeItStartedIsReportedWhenItStarts)
{
    if (kMultimediaMayHang)
        GTEST_SKIP() << kMultimediaHang;
    // The camera system's default camera: where there is none, making it fails.
    auto camera = std::make_unique<QCamera>(QCameraDevice());
    // The test needs a camera object that already carries an error from its constructor, a moment
    // at which nobody can be connected to its signals yet.
    if (camera->error() == QCamera::NoError)
        GTEST_SKIP() << "this machine has a camera, so making one does not fail";
    const std::unique_ptr<TcbCameraSession> session = TcbCameraSession::OfCamera(QString(), QString());
    QStringList failures;
    // Connected before Start, because the failure is expected during that call: the count is
    // checked right after it, with no events run in between.
    QObject::connect(session.get(), &TcbCaptureSession::Failed,
                     [&failures](int, const QString& reason) { failures << reason; });
    session->Start();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_FALSE(failures[0].isEmpty());
}

TEST_F(CaptureTest, ChoosingACameraWithoutCapturingNamesTheDevice)
{
    Start();
    TfdCaptureUi ui(&window, prompt);
    // Works on TcbTwain directly, without the photo action. The backends still come from the
    // fixture's function.
    TcbTwain twain(ui, window.CaptureBackends());
    QString device;
    const auto watch = SelectThen(1, [](QWidget* dialog) { Press(dialog, "btnCancel"); });
    // True although the device's window was cancelled: picking the source is enough to name it in
    // the argument. Row 1 is the second test scanner, which bears the same name as the first.
    EXPECT_TRUE(twain.GetImage(device));
    EXPECT_EQ(device, kTestScanner);
}

TEST(ScanPicture, FramesOfEveryLayoutBecomeOnePicture)
{
    // The arguments are not in the order of SANE_Parameters, which has the bytes per line before
    // the pixels per line; here the width comes first.
    const auto frame = [](SANE_Frame format, int depth, int width, int bytesPerLine, int lines, const char* hex) {
        TScanFrame result;
        result.Parameters = {format, SANE_TRUE, bytesPerLine, width, lines, depth};
        result.Data = QByteArray::fromHex(hex);
        return result;
    };
    // Row by row from the top, so two lines of one pixel read like one line of two. A picture
    // without pixels gives an empty string.
    const auto pixels = [](const QImage& image) {
        QStringList colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours << QColor(image.pixel(x, y)).name();
        return colours.join(QLatin1Char(' '));
    };
    // Sixteen-bit samples come in the machine's byte order.
    const quint16 samples[] = {0xFFFF, 0x8000};
    // Taken from memory as it lies, so the bytes are in the right order on either kind of machine.
    // Of 0x8000 the upper byte 0x80 remains, hence #808080.
    const QByteArray grey16 = QByteArray(reinterpret_cast<const char*>(samples), sizeof samples).toHex();
    // Worked cases: a0 is 1010 0000 in bits, and three pixels of it are black, white, black. The
    // padded lines have 4 bytes, of which 3 are the pixel. A height of -1 is worked out from the
    // data: 3 bytes at 1 per line make 3 lines. Cut short, 3 bytes at 2 per line give one whole
    // line, and the odd byte is dropped. Four RGB pixels need 12 bytes, so a line of 3 gives no
    // picture at all.
    for (const auto& [name, frames, expected] : std::vector<std::tuple<const char*, std::vector<TScanFrame>, QString>>{
             {"grey 8", {frame(SANE_FRAME_GRAY, 8, 2, 2, 1, "00ff")}, "#000000 #ffffff"},
             {"grey 1, 1 is black", {frame(SANE_FRAME_GRAY, 1, 3, 1, 1, "a0")}, "#000000 #ffffff #000000"},
             {"grey 16", {frame(SANE_FRAME_GRAY, 16, 2, 4, 1, grey16.constData())}, "#ffffff #808080"},
             {"rgb 8, padded lines", {frame(SANE_FRAME_RGB, 8, 1, 4, 2, "1020300040506000")}, "#102030 #405060"},
             {"three passes",
              {frame(SANE_FRAME_RED, 8, 1, 1, 1, "11"), frame(SANE_FRAME_GREEN, 8, 1, 1, 1, "22"),
               frame(SANE_FRAME_BLUE, 8, 1, 1, 1, "33")},
              "#112233"},
             {"unknown height", {frame(SANE_FRAME_GRAY, 8, 1, 1, -1, "010203")}, "#010101 #020202 #030303"},
             {"cut short", {frame(SANE_FRAME_GRAY, 8, 2, 2, 5, "00007f")}, "#000000 #000000"},
             {"no data", {frame(SANE_FRAME_GRAY, 8, 2, 2, 5, "")}, ""},
             {"lines shorter than the width", {frame(SANE_FRAME_RGB, 8, 4, 3, 1, "010203")}, ""},
         }) {
        EXPECT_EQ(pixels(ImageFromScan(frames)), expected) << name;
    }
}
