/*
 * Runs the two modal windows of a capture: one picks a device from a list, the other operates it.
 * The choice travels back as an index into the caller's vector, so the list keeps that vector's
 * order. The device window works on a session it only borrows: combo boxes write settings to it,
 * the main button starts an acquisition, and the session's signals close the window. No picture is
 * returned from here, so the outcome has to be learned from the session.
 */
#include "udCapture.h"

#include "udHelp.h"
#include "LibError.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Serves as both the smallest size of the preview label and the box each camera frame is scaled
// into.
constexpr QSize kPreviewSize(480, 360);

} // namespace

std::optional<std::size_t> TfdCaptureUi::SelectDevice(const std::vector<TCaptureDevice>& devices)
{
    TfdSelectSource dialog(devices, FParent);
    // The list reports -1 when no row is current. That must be ruled out before the cast, which
    // would turn it into a huge index.
    if (dialog.exec() != QDialog::Accepted || dialog.Chosen() < 0)
        return std::nullopt;
    return static_cast<std::size_t>(dialog.Chosen());
}

void TfdCaptureUi::ShowDevice(const TCaptureDevice& device, TcbCaptureSession& session)
{
    TfdCaptureDevice dialog(device, session, FPrompt, FParent);
    // The accept or reject result is dropped on purpose: the session's own signals carry the
    // outcome.
    dialog.exec();
}

TfdSelectSource::TfdSelectSource(const std::vector<TCaptureDevice>& devices, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fdSelectSource"));
    setWindowTitle(QStringLiteral("Select Source"));
    BindHelpKey(this, QStringLiteral("Capture"));
    auto* layout = new QVBoxLayout(this);
    auto* caption =
        new QLabel(devices.empty() ? QStringLiteral("No scanner or camera was found. Connect one, switch it "
                                                    "on and try again.")
                                   : QStringLiteral("Sources:"),
                   this);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    lbSources = new QListWidget(this);
    lbSources->setObjectName(QStringLiteral("lbSources"));
    // Rows are added in vector order and never sorted, because Chosen() hands the row number back
    // as the device's index.
    for (const TCaptureDevice& device : devices) {
        const QString kind = device.Kind == TCaptureKind::Camera ? QStringLiteral("camera") : QStringLiteral("scanner");
        // The three values go in with a single arg call, so a product name that happens to contain
        // "%2" is not substituted again.
        lbSources->addItem(QStringLiteral("%1    (%2 %3)").arg(device.Product, kind, device.Id));
    }
    // The first device is preselected, so Select has a valid row from the start; an empty list
    // keeps -1.
    lbSources->setCurrentRow(devices.empty() ? -1 : 0);
    layout->addWidget(lbSources);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    QPushButton* select = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
    select->setObjectName(QStringLiteral("btnSelect"));
    select->setEnabled(!devices.empty());
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lbSources, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(460, 260);
}

int TfdSelectSource::Chosen() const
{
    return lbSources->currentRow();
}

TfdCaptureDevice::TfdCaptureDevice(const TCaptureDevice& device, TcbCaptureSession& session, TcbPrompt& prompt,
                                   QWidget* parent)
    : QDialog(parent), FSession(session), FPrompt(prompt)
{
    setObjectName(QStringLiteral("fdCaptureDevice"));
    setWindowTitle(device.Product);
    BindHelpKey(this, QStringLiteral("Capture"));
    // The session's kind, not the device record's, decides between the camera and the scanner form
    // of the window.
    const bool camera = session.Kind() == TCaptureKind::Camera;
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    AddOptions(form);
    lblPreview = new QLabel(this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setAlignment(Qt::AlignCenter);
    lblPreview->setMinimumSize(kPreviewSize);
    lblPreview->setText(QStringLiteral("Waiting for the camera's picture..."));
    lblPreview->setVisible(camera);
    layout->addWidget(lblPreview);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    // With ActionRole a click does not emit the box's accepted signal, so the window stays open
    // while the device works.
    btnAcquire =
        buttons->addButton(camera ? QStringLiteral("Capture") : QStringLiteral("Scan"), QDialogButtonBox::ActionRole);
    btnAcquire->setObjectName(QStringLiteral("btnAcquire"));
    btnAcquire->setDefault(true);
    // A camera has nothing to capture until its first picture shows.
    btnAcquire->setEnabled(!camera);
    layout->addWidget(buttons);
    connect(btnAcquire, &QPushButton::clicked, this, &TfdCaptureDevice::Start);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfdCaptureDevice::reject);
    // Passing this as context drops the connection when the dialog is destroyed, even if the
    // session lives on. Frames keep their proportions: one of 1920 x 1080 is shown at 480 x 270.
    connect(&session, &TcbCaptureSession::Preview, this, [this](const QImage& frame) {
        lblPreview->setPixmap(QPixmap::fromImage(frame.scaled(kPreviewSize, Qt::KeepAspectRatio)));
        btnAcquire->setEnabled(true);
    });
    connect(&session, &TcbCaptureSession::Acquired, this, &QDialog::accept);
    // done() is used rather than reject(), because the override below keeps the window open and
    // cancels again if the session still counts as acquiring.
    connect(&session, &TcbCaptureSession::Cancelled, this, [this] { done(QDialog::Rejected); });
    connect(&session, &TcbCaptureSession::Failed, this, [this] { done(QDialog::Rejected); });
}

// Creates one empty box for each option the session offers now; RefreshOptions then fills them
// all. Boxes are not added later, so an option that first appears after this gets no row.
void TfdCaptureDevice::AddOptions(QFormLayout* form)
{
    for (const TScanOption& option : FSession.Options()) {
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("cbOption_") + option.Name);
        // RefreshOptions uses this property to find the option a box stands for.
        box->setProperty("option", option.Name);
        form->addRow(option.Title + QLatin1Char(':'), box);
        FOptionBoxes.push_back(box);
        // textActivated fires only on a user's choice, so refilling the boxes cannot call
        // OptionChosen again. The name is captured by value because the loop variable is gone by
        // then.
        connect(box, &QComboBox::textActivated, this, [this, name = option.Name, box] { OptionChosen(name, box); });
    }
    RefreshOptions();
}

void TfdCaptureDevice::OptionChosen(const QString& name, QComboBox* box)
{
    try {
        // If the session refuses the value, the error is shown and the refresh below puts the box
        // back to what the session reports.
        FSession.SetOption(name, box->currentText());
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
    }
    // One setting may change what the others offer (a mode without colour, a source with other resolutions).
    RefreshOptions();
}

void TfdCaptureDevice::RefreshOptions()
{
    const std::vector<TScanOption> options = FSession.Options();
    for (QComboBox* box : FOptionBoxes) {
        // Clearing and refilling would otherwise emit index and text changes as if the selection
        // had moved.
        const QSignalBlocker quiet(box);
        const auto option = std::find_if(options.begin(), options.end(), [box](const TScanOption& each) {
            return each.Name == box->property("option").toString();
        });
        box->clear();
        // An option the session has stopped offering keeps its row, empty and disabled, and is
        // filled again if a later refresh finds it.
        box->setEnabled(option != options.end());
        if (option == options.end())
            continue;
        box->addItems(option->Choices);
        // The box is not editable, so a value missing from Choices leaves the first choice
        // showing.
        box->setCurrentText(option->Value);
    }
}

// Locks the settings before asking the session to acquire, so they cannot be changed under a
// running scan. Nothing is unlocked here: Acquired, Cancelled or Failed closes the window.
void TfdCaptureDevice::Start()
{
    btnAcquire->setEnabled(false);
    for (QComboBox* box : FOptionBoxes)
        box->setEnabled(false);
    lblStatus->setText(FSession.Kind() == TCaptureKind::Camera ? QString() : QStringLiteral("Scanning..."));
    FSession.Acquire();
}

// The Cancel button, Escape and the title bar all arrive here, since QDialog turns a close into a
// reject.
void TfdCaptureDevice::reject()
{
    // A scan under way is stopped first; the window closes once the device has let go.
    if (FSession.Acquiring()) {
        lblStatus->setText(QStringLiteral("Cancelling..."));
        FSession.Cancel();
        // Returning without closing leaves the last step to the session's signals, which end the
        // dialog through the connections made in the constructor.
        return;
    }
    QDialog::reject();
}
