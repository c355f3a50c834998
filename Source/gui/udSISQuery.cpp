/*
 * Runs the SIS sync in a modal dialog that is itself the progress receiver of the sync. ShowData
 * asks for the terms and opens the dialog, and a timer starts the sync once the window is up. The
 * sync, the import and the file steps run on the GUI thread through RunStep, which locks the
 * buttons and shows a failure at the end. Meanwhile the sync calls back with positions, status
 * lines and counts, and Pump keeps the window painted. The rows held by FSync fill the grid after
 * a sync or a load, and are what the export writes.
 */
#include "udSISQuery.h"

#include "interfaces/cbPrompt.h"
#include "udHelp.h"
#include "LibError.h"
#include "LibFileSync.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The sync blocks the event loop it starts from, so the wait gives the window time to appear
// first.
constexpr int kStartDelayMilliseconds = 1000;
constexpr int kPumpMilliseconds = 50;

const QString kTerms = QStringLiteral(
    "Do you wish to sync Tollanby with your SIS database now?\r\rPlease note that this utility is provided free of "
    "charge and whilst every care is taken to ensure a reliable sync the SIS system is subject to change without "
    "notice and we are unable to guarantee the quality of the data imported. If you do encounter difficulties then "
    "please contact Quorrel WA for support but be aware that this program is provided \"as is\" to be used at your own "
    "risk and that Quorrel WA cannot accept any liability for loss of data or any adverse effects of using the "
    "program. \r\rClick \"Yes\" to continue if you accept these terms. If you do not accept the terms please click "
    "\"No\" then uninstall this program.");

QLabel* Counter(QWidget* parent, const char* name)
{
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Starts hidden; eventFilter brings these buttons into view.
QPushButton* SupportButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setVisible(false);
    // Enter after a message must not run a step again.
    button->setAutoDefault(false);
    return button;
}

TFileDialogOptions SavedRowsFile(const QString& title)
{
    TFileDialogOptions options;
    options.Title = title;
    options.FileName = QStringLiteral("SISImport.txt");
    options.DefaultSuffix = QStringLiteral("txt");
    options.Filters = {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")};
    return options;
}

} // namespace

// True means that the terms were accepted and the dialog was shown, not that the sync succeeded:
// failures are reported inside the dialog.
bool TfdSISQuery::ShowData(const TSISQueryContext& context, QWidget* parent)
{
    if (context.Prompt.Message(TMessageKind::Confirmation, QString(), kTerms, TButtons::YesNo) != TAnswer::Yes)
        return false;
    TfdSISQuery dialog(context, parent);
    dialog.exec();
    return true;
}

TfdSISQuery::TfdSISQuery(const TSISQueryContext& context, QWidget* parent) : QDialog(parent), FContext(context)
{
    setObjectName(QStringLiteral("fdSISQuery"));
    setWindowTitle(QStringLiteral("SIS Sync"));
    BindHelpKey(this, QStringLiteral("SIS"));
    TcbProgress& progress = *this;
    // The labels that ShowCounts fills are made further down, so counts may arrive only once the
    // constructor is through. The steps that run the sync start from the timer or a button, after
    // that.
    FSync = std::make_unique<TcbSISSync>(context.Dm, context.Config, context.Prompt, context.DatabaseDir, context.Clock,
                                         progress, [this](const TSISCounts& counts) { ShowCounts(counts); });
    auto* layout = new QVBoxLayout(this);
    auto* counters = new QFormLayout;
    lblRecordsSelected = Counter(this, "lblRecordsSelected");
    lblRecordsAdded = Counter(this, "lblRecordsAdded");
    lblRecordsUpdated = Counter(this, "lblRecordsUpdated");
    lblRecordsUnchanged = Counter(this, "lblRecordsUnchanged");
    counters->addRow(QStringLiteral("SIS Records Found"), lblRecordsSelected);
    counters->addRow(QStringLiteral("New Records Added"), lblRecordsAdded);
    counters->addRow(QStringLiteral("Existing Records Changed"), lblRecordsUpdated);
    counters->addRow(QStringLiteral("Existing Records Unchanged"), lblRecordsUnchanged);
    layout->addLayout(counters);
    lblStatusCaption = new QLabel(QStringLiteral("Status"), this);
    lblStatusCaption->setObjectName(QStringLiteral("lblStatusCaption"));
    // A QLabel has no clicked signal, so the dialog watches the label's mouse events itself.
    lblStatusCaption->installEventFilter(this);
    layout->addWidget(lblStatusCaption);
    lbStatus = new QListWidget(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    // The list can grow by a line per student; with equal heights Qt need not measure every item.
    lbStatus->setUniformItemSizes(true);
    layout->addWidget(lbStatus, 1);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    layout->addWidget(pbProgress);
    auto* buttons = new QHBoxLayout;
    btnExport = SupportButton(this, "btnExport", QStringLiteral("Export to File"));
    btnImport = SupportButton(this, "btnImport", QStringLiteral("Import from File"));
    btnProcess = SupportButton(this, "btnProcess", QStringLiteral("Process Import"));
    for (QPushButton* button : {btnExport, btnImport, btnProcess})
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addLayout(buttons);
    grdSIS = new QTableWidget(this);
    grdSIS->setObjectName(QStringLiteral("grdSIS"));
    grdSIS->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grdSIS, 1);
    connect(btnExport, &QPushButton::clicked, this, &TfdSISQuery::ExportToFile);
    connect(btnImport, &QPushButton::clicked, this, &TfdSISQuery::ImportFromFile);
    connect(btnProcess, &QPushButton::clicked, this, [this] { RunStep([this] { FSync->ImportSISData(); }); });
    resize(720, 620);
    // The dialog is the timer's context object, so closing it within the delay drops the call.
    // RunStep catches an ETollanbyError, so the grid then still shows the rows FSync holds.
    QTimer::singleShot(kStartDelayMilliseconds, this, [this] {
        RunStep([this] { FSync->RunSync(); });
        ShowRows();
    });
}

TfdSISQuery::~TfdSISQuery() = default;

void TfdSISQuery::RunStep(const std::function<void()>& step)
{
    // The message is kept until the pointer and buttons are back, so it appears with the step
    // already over and the last status lines in view.
    std::optional<QString> failure;
    // One step at a time: a second would start inside the first.
    FRunning = true;
    // Pump handles events in the middle of a step, so a click on an enabled button would be
    // delivered there.
    for (QPushButton* button : {btnExport, btnImport, btnProcess})
        button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        step();
    } catch (const ETollanbyError& error) {
        failure = error.Message();
    }
    QApplication::restoreOverrideCursor();
    FRunning = false;
    for (QPushButton* button : {btnExport, btnImport, btnProcess})
        button->setEnabled(true);
    lbStatus->scrollToBottom();
    if (failure)
        FContext.Prompt.ShowError(*failure);
}

// Closing would end exec in ShowData, whose dialog lives on the stack, while a step is still using
// it.
void TfdSISQuery::reject()
{
    // The close box and Esc wait for a running sync to end.
    if (!FRunning)
        QDialog::reject();
}

// Ctrl with a press of any mouse button on the Status caption shows the three file and import
// buttons, which then stay visible. The event type is tested before the cast because only mouse
// events are a QMouseEvent.
bool TfdSISQuery::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblStatusCaption && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ControlModifier)) {
        for (QPushButton* button : {btnExport, btnImport, btnProcess})
            button->setVisible(true);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfdSISQuery::Start(const QString&, int total)
{
    // With nothing to do the range becomes 0 to 1, as 0 to 0 would show an endless busy bar.
    pbProgress->setRange(0, std::max(total, 1));
    pbProgress->setValue(0);
}

void TfdSISQuery::SetPosition(int position)
{
    pbProgress->setValue(position);
    Pump();
}

void TfdSISQuery::SetStatus(const QString& status)
{
    lbStatus->addItem(status);
    Pump();
}

// The first call always paints. After that, calls at 20 and 45 ms return at once and one at 60 ms
// paints everything added since. The clock restarts after the painting, so slow painting does not
// use up the pause.
void TfdSISQuery::Pump()
{
    // A line per student: painting each would take longer than the sync itself.
    if (FLastPump.isValid() && !FLastPump.hasExpired(kPumpMilliseconds))
        return;
    lbStatus->scrollToBottom();
    QApplication::processEvents();
    FLastPump.start();
}

void TfdSISQuery::Finish()
{
    // Fills the bar even if the last position fell short of the total.
    pbProgress->setValue(pbProgress->maximum());
    lbStatus->scrollToBottom();
}

void TfdSISQuery::ShowCounts(const TSISCounts& counts)
{
    lblRecordsSelected->setText(QString::number(counts.Found));
    lblRecordsAdded->setText(QString::number(counts.Added));
    lblRecordsUpdated->setText(QString::number(counts.Changed));
    lblRecordsUnchanged->setText(QString::number(counts.Unchanged));
}

void TfdSISQuery::ShowRows()
{
    const TSISRows& rows = FSync->SISRows();
    // Clearing drops cells and headers but keeps the table's size, so both counts are set anew.
    // The column count comes before the labels, since a label without a column is ignored.
    grdSIS->clear();
    grdSIS->setColumnCount(static_cast<int>(rows.Columns.size()));
    grdSIS->setHorizontalHeaderLabels(rows.Columns);
    grdSIS->setRowCount(static_cast<int>(rows.Rows.size()));
    // Rows may differ in length from the header: with five columns, a row of three values leaves
    // two cells empty, and a row of seven shows its first five.
    for (int row = 0; row < grdSIS->rowCount(); ++row)
        for (int column = 0; column < rows.Rows[row].size() && column < grdSIS->columnCount(); ++column)
            grdSIS->setItem(row, column, new QTableWidgetItem(rows.Rows[row][column].toString()));
}

void TfdSISQuery::ExportToFile()
{
    const QString path = FContext.Prompt.SaveFile(SavedRowsFile(QStringLiteral("Export to File")));
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    // Only the last suffix is replaced: "term.1.txt" gives "term.1.log". Choosing "SISImport.log"
    // would give the same file again, so its log becomes "SISImport.log.log".
    QString log = file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".log");
    // A chosen name that ends in .log keeps its rows: the status lines go beside it.
    if (QDir::cleanPath(log) == QDir::cleanPath(file.absoluteFilePath()))
        log = path + QStringLiteral(".log");
    // The save dialog knows nothing of this second file, so replacing it needs its own question,
    // asked before the step sets the wait pointer. A No still saves the rows.
    const bool writeLog =
        !QFileInfo::exists(log) ||
        FContext.Prompt.Confirm(QStringLiteral("The status file \"%1\" exists already.\rDo you want to replace it?")
                                    .arg(QDir::toNativeSeparators(log)));
    RunStep([&] {
        // Rows come first: if saving them throws, the log is left untouched and RunStep shows the
        // error.
        SaveSISRows(FSync->SISRows(), path);
        if (writeLog)
            WriteFileWhole(log, (FSync->StatusLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    });
}

void TfdSISQuery::ImportFromFile()
{
    const QString path = FContext.Prompt.OpenFile(SavedRowsFile(QStringLiteral("Import from File")));
    if (path.isEmpty())
        return;
    // Loading finishes before the rows are handed over, so a file that fails to load leaves
    // FSync's earlier rows in place, and the grid shows those again.
    RunStep([&] { FSync->SetSISRows(LoadSISRows(path)); });
    ShowRows();
}
