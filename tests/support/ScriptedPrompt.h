#pragma once

#include "QtPrinters.h"
#include "interfaces/cbPrompt.h"

#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

// A prompt that answers from a script and records every prompt it was shown, with all its arguments. A prompt nobody
// scripted, or one of another kind than the next scripted answer, fails the test; so does a scripted answer left
// unused, and a choice whose caption the box does not offer.
class TScriptedPrompt final : public TcbPrompt
{
public:
    enum class TPromptKind { Message, Choose, Input, OpenFile, SaveFile, Folder };

    struct TRecord
    {
        TPromptKind Prompt;
        TMessageKind Kind = TMessageKind::Information;
        QString Title;
        QString Text;
        TButtons Buttons = TButtons::Ok;
        QStringList Captions;
        TFileDialogOptions FileOptions;
        QString DefaultValue;
        bool Masked = false;
    };

    ~TScriptedPrompt() override;

    void AnswerMessage(TAnswer answer);
    // The button with this caption; nothing: the box was closed without a choice.
    void AnswerChoice(std::optional<QString> caption);
    void AnswerInput(std::optional<QString> text);
    void AnswerOpenFile(const QString& path);
    void AnswerSaveFile(const QString& path);
    void AnswerFolder(const QString& path);

    // Message boxes that nothing is scripted for are answered by the responder, when one is set: for long runs whose
    // questions cannot be known in advance. Every one is still recorded.
    void AnswerMessagesWith(std::function<TAnswer(const TRecord&)> responder) { FResponder = std::move(responder); }

    const std::vector<TRecord>& Records() const { return FRecords; }
    // The texts of all prompts shown, in order.
    QStringList Texts() const;
    bool AllAnswered() const { return FScript.empty(); }

    TAnswer Message(TMessageKind kind, const QString& title, const QString& text, TButtons buttons) override;
    std::optional<int> Choose(TMessageKind kind, const QString& title, const QString& text,
                              const QStringList& captions) override;
    std::optional<QString> InputText(const QString& title, const QString& prompt, const QString& defaultValue,
                                     bool masked) override;
    QString OpenFile(const TFileDialogOptions& options) override;
    QString SaveFile(const TFileDialogOptions& options) override;
    QString ChooseFolder(const QString& title, const QString& message, const QString& startFolder) override;

private:
    struct TChoice
    {
        std::optional<QString> Caption;
    };
    using TReply = std::variant<TAnswer, TChoice, std::optional<QString>, QString>;
    struct TStep
    {
        TPromptKind Prompt;
        TReply Reply;
    };

    // The scripted reply for this prompt, or nothing (and a test failure) when the script does not fit.
    std::optional<TReply> Next(const TRecord& record);

    std::deque<TStep> FScript;
    std::vector<TRecord> FRecords;
    std::function<TAnswer(const TRecord&)> FResponder;
};
