/*
 * Shows where the database is and runs the tools that work on it. An edited path is stored by Save
 * for a later start, while moving, repairing and deleting act at once on the database now in use.
 * Those tools share a pattern: ask first, try the change, call Refresh whether it worked or threw,
 * then report. The enabled state of the Save button is the only record of unsaved edits, so code
 * that fills the path field itself must also set that button right. FWorking is true while a long
 * task runs and keeps the window open until it ends.
 */
#include "ueDatabase.h"

#include "database/cbEngine.h"
#include "database/cbSettings.h"
#include "interfaces/cbPrompt.h"
#include "maintenance/cbMaintenance.h"
#include "udHelp.h"
#include "LibClock.h"
#include "LibError.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// FProgress is built from the label and the bar, so the class must go on declaring it after both:
// members are initialised in the order of their declaration, whatever the order written here.
TfeDatabase::TfeDatabase(const TDatabaseContext& context, QWidget* parent)
    : QDialog(parent), FContext(context), lblStatus(new QLabel(this)), pbProgress(new QProgressBar(this)),
      FProgress(lblStatus, pbProgress)
{
    setObjectName(QStringLiteral("feDatabase"));
    setWindowTitle(QStringLiteral("Database Configuration"));
    BindHelpKey(this, QStringLiteral("Database"));
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel(QStringLiteral("Database File:"), this);
    fileLabel->setObjectName(QStringLiteral("lblDatabaseFile"));
    fileRow->addWidget(fileLabel);
    feDB = new QLineEdit(QDir::toNativeSeparators(context.Settings.DatabaseFile()), this);
    feDB->setObjectName(QStringLiteral("feDB"));
    feDB->setMaxLength(255);
    fileRow->addWidget(feDB, 1);
    QPushButton* browse = Button("btnBrowseDB", QStringLiteral("..."));
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    auto* tools = new QHBoxLayout;
    // The object names matter to the code: the connections below and DisableFileTools find these
    // buttons by name, and findChild returns null for a name that no longer matches.
    for (QPushButton* button :
         {Button("btnExploreDB", QStringLiteral("Explore")), Button("btnMoveDatabase", QStringLiteral("Move Database")),
          Button("btnRepair", QStringLiteral("Compact and Repair")),
          Button("btnDelete", QStringLiteral("Delete all Data"))})
        tools->addWidget(button);
    layout->addLayout(tools);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->hide();
    layout->addWidget(lblStatus);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setTextVisible(false);
    pbProgress->hide();
    layout->addWidget(pbProgress);
    auto* buttons = new QDialogButtonBox(this);
    btnSave = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    // Nothing is edited yet. The path was put in the field before textChanged is connected below,
    // so filling it does not enable Save.
    btnSave->setEnabled(false);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(feDB, &QLineEdit::textChanged, this, [this] { btnSave->setEnabled(true); });
    connect(browse, &QPushButton::clicked, this, [this] {
        TFileDialogOptions options;
        options.Title = QStringLiteral("Database File");
        options.StartFolder = QFileInfo(feDB->text()).path();
        options.Filters = {QStringLiteral("All files (*)"), QStringLiteral("Databases (*.db *.sqlite)")};
        options.SelectedFilter = 1;
        const QString path = FContext.Prompt.OpenFile(options);
        if (!path.isEmpty())
            feDB->setText(QDir::toNativeSeparators(path));
    });
    connect(findChild<QPushButton*>(QStringLiteral("btnExploreDB")), &QPushButton::clicked, this,
            &TfeDatabase::Explore);
    connect(findChild<QPushButton*>(QStringLiteral("btnMoveDatabase")), &QPushButton::clicked, this,
            &TfeDatabase::Move);
    connect(findChild<QPushButton*>(QStringLiteral("btnRepair")), &QPushButton::clicked, this, &TfeDatabase::Repair);
    connect(findChild<QPushButton*>(QStringLiteral("btnDelete")), &QPushButton::clicked, this, &TfeDatabase::DeleteAll);
    // A failed save leaves the window open with the typed path still in it.
    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (Save())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &TfeDatabase::reject);
    // Runs last because it looks up finished widgets by name and inserts into the completed
    // layout.
    DisableFileTools(layout);
    resize(640, 140);
}

// A database on a server has no file of ours: nothing to show in a folder or to move into one.
void TfeDatabase::DisableFileTools(QVBoxLayout* layout)
{
    // The stored setting decides, not the text in the field, so typing a server address does not
    // switch the buttons off while the window is open.
    if (!IsServerAddress(FContext.Settings.DatabaseFile()))
        return;
    const QString reason =
        QStringLiteral("The database is on a database server, not in a file: Explore and Move Database "
                       "are for a database file.");
    auto* note = new QLabel(reason, this);
    note->setObjectName(QStringLiteral("lblServer"));
    note->setWordWrap(true);
    // Index 0 is the file row and index 1 the tool buttons, so 2 puts the note right under the
    // buttons and above the status label. A row added higher up would shift this number.
    layout->insertWidget(2, note);
    for (const char* name : {"btnExploreDB", "btnMoveDatabase"}) {
        auto* button = findChild<QPushButton*>(QLatin1String(name));
        button->setEnabled(false);
        button->setToolTip(reason);
    }
    feDB->setToolTip(
        QStringLiteral("A database file's path, or a server's address: postgresql://user@host:port/database."));
    findChild<QLabel*>(QStringLiteral("lblDatabaseFile"))->setText(QStringLiteral("Database:"));
}

// Push buttons in a dialog are auto-default unless told otherwise, and one with the focus would
// then take Enter from Save. Turning that off keeps Enter in the path field for Save. The button
// is owned by the dialog, and the caller only has to place it in a layout.
QPushButton* TfeDatabase::Button(const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// Returns true once the settings are written, whether or not the path differs from the current
// one. It may also close the window itself, through AskToExit, so a caller has to look at
// FExitRequested before it sets another result.
bool TfeDatabase::Save()
{
    TcbSettings& settings = FContext.Settings;
    const QString current = settings.DatabaseFile();
    const QString chosen = QDir::fromNativeSeparators(feDB->text().trimmed());
    // The running program keeps its database; the settings file names the new one for the next start.
    settings.SetDatabaseFile(chosen);
    const bool saved = settings.SaveSettings();
    // Put back before the result is looked at, so that a failed save leaves the running program on
    // its current path too.
    settings.SetDatabaseFile(current);
    if (!saved)
        return false;
    btnSave->setEnabled(false);
    // Both paths are made absolute and cleaned, so another spelling of the same file does not
    // raise the question: "C:/Data/../Data/a.db" and "C:/Data/a.db" compare equal. The comparison
    // is case-sensitive.
    if (QDir::cleanPath(QFileInfo(chosen).absoluteFilePath()) != QDir::cleanPath(QFileInfo(current).absoluteFilePath()))
        AskToExit();
    return true;
}

bool TfeDatabase::Agreed(const QString& question)
{
    return FContext.Prompt.Message(TMessageKind::Warning, QString(), question, TButtons::YesNo) == TAnswer::Yes;
}

// The answer outlives the window in FExitRequested, which the opener reads through
// ExitRequested(). On No the window is left to the caller of Save to close.
void TfeDatabase::AskToExit()
{
    FExitRequested =
        Agreed(QStringLiteral("The new database will become active the next time you run Tollanby.\rDo you "
                              "wish to exit Tollanby now?"));
    if (FExitRequested)
        accept();
}

// Cancel, Escape and the window's close button all arrive here. With unsaved edits, Yes drops them
// and No saves them before the window closes.
void TfeDatabase::reject()
{
    if (FWorking)
        return;
    if (btnSave->isEnabled() && !FContext.Prompt.Confirm(QStringLiteral("Cancel changes?"))) {
        Save();
        // AskToExit has already accepted the dialog; going on to QDialog::reject would replace
        // that result with a rejection.
        if (FExitRequested)
            return;
    }
    QDialog::reject();
}

// QDialog's own handler calls reject(), so closing by the title bar asks about unsaved changes as
// well. During work the event is ignored here.
void TfeDatabase::closeEvent(QCloseEvent* event)
{
    if (FWorking)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Calls come in pairs, and each path out of a tool, including its catch blocks, must reach the
// call with false or the window stays locked and cannot be closed.
void TfeDatabase::SetWorking(bool working)
{
    FWorking = working;
    if (working) {
        for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Only controls that are enabled now are remembered. A button that was already off,
            // such as Explore for a server database, is therefore still off afterwards. Save and
            // Cancel sit inside the button box and are switched with it; Save keeps its own state
            // underneath.
            if (control != lblStatus && control != pbProgress && control->isEnabled()) {
                FDisabledWhileWorking.emplace_back(control);
                control->setEnabled(false);
            }
        }
        return;
    }
    for (const QPointer<QWidget>& control : FDisabledWhileWorking) {
        // The guarded pointer turns null if a control was destroyed in the meantime, and that
        // entry is skipped.
        if (control)
            control->setEnabled(true);
    }
    FDisabledWhileWorking.clear();
    lblStatus->hide();
    pbProgress->hide();
    // What the status and the bar took is given back.
    resize(width(), sizeHint().height());
}

// Opens the folder of the path in the field, even one not saved yet. An empty field returns early
// because an empty path would resolve to the program's working folder.
void TfeDatabase::Explore()
{
    const QString file = feDB->text().trimmed();
    if (file.isEmpty())
        return;
    const QString folder = QFileInfo(file).absolutePath();
    if (!QFileInfo(folder).isDir() || !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        FContext.Prompt.ShowError(QStringLiteral("The database folder cannot be accessed or does not exist."));
}

void TfeDatabase::Move()
{
    TcbPrompt& prompt = FContext.Prompt;
    if (!Agreed(QStringLiteral("By default, the software installs the database to the local computer.\rWe "
                               "recommend moving the database to a server location, so that the data can be "
                               "preserved and (where required) \rshared amongst other workstations.\r\rDo you "
                               "wish to continue?")))
        return;
    const QString folder = prompt.ChooseFolder(QStringLiteral("Move Database"),
                                               QStringLiteral("Choose the folder the database is to move to."),
                                               FContext.Settings.DatabaseDir());
    if (folder.isEmpty())
        return;
    const QString destination = MovedDatabasePath(FContext.Settings, folder);
    // Read before the move, so that the closing message can name the file other computers still
    // use.
    const QString previous = FContext.Settings.DatabaseFile();
    // The database's own folder is refused by the move itself, without first asking to replace the file.
    const bool replace =
        MoveTargetOf(FContext.Settings, folder) == TMoveTarget::Occupied &&
        prompt.Confirm(QStringLiteral("\"%1\" exists already.\rDo you want to replace it with this database?")
                           .arg(QDir::toNativeSeparators(destination)));
    try {
        // Declining the replacement does not stop here: the move is still called, with replace
        // false, and an ETollanbyError it throws is shown to the user.
        MoveDatabase(FContext.Dm, FContext.Settings, folder, replace);
    } catch (const ETollanbyError& error) {
        FContext.Refresh();
        prompt.ShowError(error.Message());
        return;
    }
    FContext.Refresh();
    feDB->setText(QDir::toNativeSeparators(destination));
    // setText has just enabled Save through textChanged, yet the path is already in use. Without
    // this, closing would ask about changes the user never made.
    btnSave->setEnabled(false);
    // This program works on the copy at once: there is nothing to restart for. Other computers have settings of their
    // own.
    prompt.Message(TMessageKind::Information, QString(),
                   QStringLiteral("The database is now \"%1\"; everything entered on this computer from now on is "
                                  "stored there.\rPhotos were not moved: they stay in \"%2\".\rOther computers go on "
                                  "using \"%3\" until their database file is changed to the new one.")
                       .arg(QDir::toNativeSeparators(destination), QDir::toNativeSeparators(FContext.PhotoFolder),
                            QDir::toNativeSeparators(previous)),
                   TButtons::Ok);
}

// Works in two passes: the first counts the records that would go, so the question can state the
// number, and the second repairs after a Yes. The window is unlocked before each message or
// question and locked again for the second pass.
void TfeDatabase::Repair()
{
    TcbPrompt& prompt = FContext.Prompt;
    int withoutId = 0;
    SetWorking(true);
    try {
        withoutId = RecordsWithoutId(FContext.Dm, FProgress);
    } catch (const ETollanbyError& error) {
        SetWorking(false);
        prompt.ShowError(error.Message());
        return;
    }
    SetWorking(false);
    // A server compacts beside other connections; a database file cannot.
    const QString othersFirst =
        IsServerAddress(FContext.Settings.DatabaseFile())
            ? QString()
            : QStringLiteral(
                  "Please ensure that no other users are running Tollanby before proceeding\ras this operation "
                  "will fail if anyone else is connected to the database.\r");
    // For a database file with 3 such records the text warns about other users and then says "3
    // record(s) without a student number will be removed."; for a server %1 is empty and the
    // number follows the question directly.
    if (!Agreed(QStringLiteral("Do you wish to compact and repair the Tollanby database?\r%1%2 record(s) without a "
                               "student number will be removed.")
                    .arg(othersFirst)
                    .arg(withoutId)))
        return;
    SetWorking(true);
    TRepairResult result;
    try {
        result = CompactAndRepair(FContext.Dm, FContext.Clock, FProgress);
    } catch (const ETollanbyError& error) {
        SetWorking(false);
        FContext.Refresh();
        prompt.ShowError(error.Message());
        return;
    }
    SetWorking(false);
    FContext.Refresh();
    // A failure text outranks everything else and shows as an error. Without one, a sound result
    // is plain information and any other a warning.
    const TMessageKind kind = !result.RepairFailure.isEmpty() ? TMessageKind::Error
                              : result.Sound()                ? TMessageKind::Information
                                                              : TMessageKind::Warning;
    prompt.Message(kind, QString(), RepairReport(result), TButtons::Ok);
}

void TfeDatabase::DeleteAll()
{
    TcbPrompt& prompt = FContext.Prompt;
    // Both folders go in through one arg() call, which fills the places in a single pass, so a
    // folder name that itself contains "%2" is shown as it is.
    if (!Agreed(QStringLiteral("Do you wish to delete all personal information from your Tollanby database?\r"
                               "Please backup your database file before proceeding as this operation cannot be "
                               "reversed\r- if you delete the data then it is gone.\rPhoto files (in \"%1\"), "
                               "logs and card order files (in \"%2\") are kept.")
                    .arg(QDir::toNativeSeparators(FContext.PhotoFolder),
                         QDir::toNativeSeparators(FContext.Settings.DatabaseDir()))))
        return;
    try {
        DeleteAllPeople(FContext.Dm);
    } catch (const ETollanbyError& error) {
        // The records are shown afresh after a failure too, before the message, so the user does
        // not read the error over an outdated list.
        FContext.Refresh();
        prompt.ShowError(error.Message());
        return;
    }
    FContext.Refresh();
    prompt.Message(TMessageKind::Information, QString(),
                   QStringLiteral("Done! Personal information has been deleted from the database."), TButtons::Ok);
}
