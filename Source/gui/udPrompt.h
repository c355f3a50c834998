#pragma once

#include "interfaces/cbPrompt.h"

// The prompt interface on Qt's message boxes, input dialogs and file dialogs, owned by the active window.
class TfdPrompt final : public TcbPrompt
{
public:
    TAnswer Message(TMessageKind kind, const QString& title, const QString& text, TButtons buttons) override;
    std::optional<int> Choose(TMessageKind kind, const QString& title, const QString& text,
                              const QStringList& captions) override;
    std::optional<QString> InputText(const QString& title, const QString& prompt, const QString& defaultValue,
                                     bool masked) override;
    QString OpenFile(const TFileDialogOptions& options) override;
    QString SaveFile(const TFileDialogOptions& options) override;
    QString ChooseFolder(const QString& title, const QString& message, const QString& startFolder) override;
};

// Message texts use "\r" as line break; widgets want "\n".
QString ShownText(const QString& text);
