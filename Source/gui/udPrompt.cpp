/*
 * Puts the program's questions to the user through modal Qt dialogs and turns Qt's results into
 * the caller's own answer types. Each method builds a dialog on the stack, parented to the active
 * window, and runs it through ExecWithPointer, the file and folder dialogs by way of
 * RunFileDialog. Giving up comes back as no value from InputText and as an empty string from the
 * file and folder methods.
 */
#include "udPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon IconOf(TMessageKind kind)
{
    switch (kind) {
    case TMessageKind::Information: return QMessageBox::Information;
    case TMessageKind::Warning: return QMessageBox::Warning;
    case TMessageKind::Error: return QMessageBox::Critical;
    case TMessageKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(TButtons buttons)
{
    switch (buttons) {
    case TButtons::Ok: return QMessageBox::Ok;
    case TButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case TButtons::YesAbort: return QMessageBox::Yes | QMessageBox::Abort;
    case TButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// Escape or the close box gives the box's escape button, which Qt picks itself: No for YesNo,
// Abort for YesAbort, Cancel for YesNoCancel. A box with Ok alone can only end in the default
// case.
TAnswer AnswerOf(int button)
{
    switch (button) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    case QMessageBox::Abort: return TAnswer::Abort;
    case QMessageBox::Cancel: return TAnswer::Cancel;
    default: return TAnswer::Ok;
    }
}

QString TitleOf(TMessageKind kind, const QString& title)
{
    return title.isEmpty() ? DefaultTitle(kind) : title;
}

void Configure(QFileDialog& dialog, const TFileDialogOptions& options)
{
    dialog.setWindowTitle(options.Title);
    dialog.setDirectory(options.StartFolder);
    dialog.setDefaultSuffix(options.DefaultSuffix);
    dialog.setNameFilters(options.Filters);
    // With two filters only 0 and 1 pass; -1 or 2 leaves the dialog on its own choice, and an
    // empty filter list never gets indexed.
    if (options.SelectedFilter >= 0 && options.SelectedFilter < options.Filters.size())
        dialog.selectNameFilter(options.Filters[options.SelectedFilter]);
    // A bare file name is taken within the dialog's directory, so this follows setDirectory.
    dialog.selectFile(options.FileName);
}

// Runs the dialog with the ordinary pointer, also when it is asked in the middle of work that shows the busy one.
int ExecWithPointer(QDialog& dialog)
{
    // Override cursors form a stack: the arrow goes on top of the busy pointer, and restoring
    // takes off just the arrow, so the caller's own restore still matches its own set.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = dialog.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    return result;
}

QString RunFileDialog(QFileDialog& dialog)
{
    return ExecWithPointer(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().constFirst()
               : QString();
}

} // namespace

QString ShownText(const QString& text)
{
    // The pairs go first: "a\r\nb" becomes "a\nb", whereas replacing single "\r" first would make
    // "a\n\nb" with an empty line between.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

TAnswer TfdPrompt::Message(TMessageKind kind, const QString& title, const QString& text, TButtons buttons)
{
    QMessageBox box(IconOf(kind), TitleOf(kind, title), ShownText(text), ButtonsOf(buttons),
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("PromptMessageBox"));
    // What a server or a file said is shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    return AnswerOf(ExecWithPointer(box));
}

std::optional<int> TfdPrompt::Choose(TMessageKind kind, const QString& title, const QString& text,
                                     const QStringList& captions)
{
    QMessageBox box(IconOf(kind), TitleOf(kind, title), ShownText(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("PromptMessageBox"));
    // What a server or a file said is shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    // Kept in the order of the captions, so a button's index is the caption's index. The last
    // caption becomes the answer to Enter and Escape, so callers must put the harmless choice
    // last.
    QList<QAbstractButton*> buttons;
    for (const QString& caption : captions)
        buttons << box.addButton(caption, QMessageBox::AcceptRole);
    // Enter pressed once too often, or Escape, must not overwrite or send again.
    if (auto* safe = qobject_cast<QPushButton*>(buttons.value(buttons.size() - 1))) {
        box.setDefaultButton(safe);
        box.setEscapeButton(safe);
    }
    ExecWithPointer(box);
    // With three captions, a click on the second gives 1 and Escape gives 2, the last. With no
    // captions Qt adds an Ok button of its own, which is not in the list, so the result is no
    // value.
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? std::nullopt : std::optional<int>(static_cast<int>(chosen));
}

std::optional<QString> TfdPrompt::InputText(const QString& title, const QString& prompt, const QString& defaultValue,
                                            bool masked)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("PromptInputDialog"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(ShownText(prompt));
    dialog.setTextValue(defaultValue);
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // Cancel gives no value, which differs from an empty text accepted with Ok.
    if (ExecWithPointer(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString TfdPrompt::OpenFile(const TFileDialogOptions& options)
{
    QFileDialog dialog(QApplication::activeWindow());
    Configure(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options.MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return RunFileDialog(dialog);
}

QString TfdPrompt::SaveFile(const TFileDialogOptions& options)
{
    QFileDialog dialog(QApplication::activeWindow());
    Configure(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return RunFileDialog(dialog);
}

QString TfdPrompt::ChooseFolder(const QString& title, const QString& message, const QString& startFolder)
{
    // Qt's own dialog, which can carry the message below the folder list.
    QFileDialog dialog(QApplication::activeWindow(), title, startFolder);
    dialog.setObjectName(QStringLiteral("PromptFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    // The layout used next belongs to Qt's own dialog, so the native one must be ruled out first.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(new QLabel(ShownText(message), &dialog), grid->rowCount(), 0, 1, grid->columnCount());
    return RunFileDialog(dialog);
}
