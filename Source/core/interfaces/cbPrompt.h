#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Every question and message the program puts to the user goes through this interface, so that the core
// never depends on widgets and every flow can run with scripted answers.

enum class TMessageKind { Information, Warning, Error, Confirmation };

enum class TButtons { Ok, YesNo, YesAbort, YesNoCancel };

enum class TAnswer { Ok, Yes, No, Abort, Cancel };

// The options of an open-file or save-file dialog. Filters are Qt filter strings such as "Images (*.jpg)".
struct TFileDialogOptions
{
    QString Title;
    QString StartFolder;
    QString FileName;
    QString DefaultSuffix;
    QStringList Filters;
    int SelectedFilter = 0;
    // An open-file dialog may also accept a name that does not exist yet.
    bool MustExist = true;
};

class TcbPrompt
{
public:
    virtual ~TcbPrompt() = default;

    // Texts use "\r" as line break. The title may be empty: the kind's own caption is used then.
    virtual TAnswer Message(TMessageKind kind, const QString& title, const QString& text, TButtons buttons) = 0;
    // A question with buttons of the caller's captions (for example Overwrite / Append / Cancel): the index of
    // the chosen caption, or nothing when the box was closed without a choice. The last caption is the safe choice:
    // the default button, and what Escape answers.
    virtual std::optional<int> Choose(TMessageKind kind, const QString& title, const QString& text,
                                      const QStringList& captions) = 0;
    // Nothing when the user cancels.
    virtual std::optional<QString> InputText(const QString& title, const QString& prompt, const QString& defaultValue,
                                             bool masked) = 0;
    // Empty when the user cancels.
    virtual QString OpenFile(const TFileDialogOptions& options) = 0;
    virtual QString SaveFile(const TFileDialogOptions& options) = 0;
    // The message says what the folder is for.
    virtual QString ChooseFolder(const QString& title, const QString& message, const QString& startFolder) = 0;

    void ShowError(const QString& text) { Message(TMessageKind::Error, QString(), text, TButtons::Ok); }
    void ShowWarning(const QString& text) { Message(TMessageKind::Warning, QString(), text, TButtons::Ok); }
    void ShowInformation(const QString& text) { Message(TMessageKind::Information, QString(), text, TButtons::Ok); }
    bool Confirm(const QString& text)
    {
        return Message(TMessageKind::Confirmation, QString(), text, TButtons::YesNo) == TAnswer::Yes;
    }
};

// The caption a message box of this kind carries when the caller gives none.
inline QString DefaultTitle(TMessageKind kind)
{
    switch (kind) {
    case TMessageKind::Information: return QStringLiteral("Information");
    case TMessageKind::Warning: return QStringLiteral("Warning");
    case TMessageKind::Error: return QStringLiteral("Error");
    case TMessageKind::Confirmation: return QStringLiteral("Confirm");
    }
    return QString();
}
