/*
 * Plays the user's part in tests. The Answer methods append steps to FScript, and every prompt
 * override packs its arguments into a TRecord and passes it to Next, which stores the record,
 * takes the front step and returns its reply for the override to unpack. Steps must therefore be
 * queued before the prompts appear, in the order they will appear. Where the script does not fit,
 * Next records a test failure and the override returns Cancel, nothing or an empty string, so the
 * code under test can carry on.
 */
#include "ScriptedPrompt.h"

#include <gtest/gtest.h>

namespace {

const char* NameOf(TScriptedPrompt::TPromptKind kind)
{
    using K = TScriptedPrompt::TPromptKind;
    switch (kind) {
    case K::Message: return "message box";
    case K::Choose: return "choice box";
    case K::Input: return "input box";
    case K::OpenFile: return "open-file dialog";
    case K::SaveFile: return "save-file dialog";
    case K::Folder: return "folder dialog";
    }
    // Reached only by a value outside the enumeration, as the switch covers its six kinds.
    return "prompt";
}

} // namespace

TScriptedPrompt::~TScriptedPrompt()
{
    // Reports one failure per leftover step; ADD_FAILURE does not leave the loop.
    for (const TStep& step : FScript)
        ADD_FAILURE() << "A scripted answer for a " << NameOf(step.Prompt) << " was never asked for";
}

void TScriptedPrompt::AnswerMessage(TAnswer answer)
{
    FScript.push_back({TPromptKind::Message, answer});
}

void TScriptedPrompt::AnswerChoice(std::optional<QString> caption)
{
    // TChoice makes captions a type of their own: the variant already holds std::optional<QString>
    // for typed text, and std::get by type needs distinct alternatives.
    FScript.push_back({TPromptKind::Choose, TChoice{std::move(caption)}});
}

void TScriptedPrompt::AnswerInput(std::optional<QString> text)
{
    FScript.push_back({TPromptKind::Input, text});
}

void TScriptedPrompt::AnswerOpenFile(const QString& path)
{
    FScript.push_back({TPromptKind::OpenFile, path});
}

void TScriptedPrompt::AnswerSaveFile(const QString& path)
{
    FScript.push_back({TPromptKind::SaveFile, path});
}

void TScriptedPrompt::AnswerFolder(const QString& path)
{
    FScript.push_back({TPromptKind::Folder, path});
}

QStringList TScriptedPrompt::Texts() const
{
    QStringList texts;
    for (const TRecord& record : FRecords)
        texts << record.Text;
    return texts;
}

std::optional<TScriptedPrompt::TReply> TScriptedPrompt::Next(const TRecord& record)
{
    // Recorded before the checks, so Records and Texts also show prompts that failed.
    FRecords.push_back(record);
    // The responder has its turn only when the script is empty; a queued step is still matched
    // against the message box first.
    if (FScript.empty() && FResponder && record.Prompt == TPromptKind::Message)
        return FResponder(record);
    if (FScript.empty()) {
        ADD_FAILURE() << "Unexpected " << NameOf(record.Prompt) << ": \"" << record.Title.toStdString() << "\" \""
                      << record.Text.toStdString() << "\"";
        return std::nullopt;
    }
    // Copied, because pop_front destroys the element that front refers to.
    const TStep step = FScript.front();
    FScript.pop_front();
    // The step is used up even on a mismatch: with Input and Message queued, a first message box
    // fails and a second one gets the Message answer.
    if (step.Prompt != record.Prompt) {
        ADD_FAILURE() << "Expected a " << NameOf(step.Prompt) << " but got a " << NameOf(record.Prompt) << ": \""
                      << record.Text.toStdString() << "\"";
        return std::nullopt;
    }
    return step.Reply;
}

TAnswer TScriptedPrompt::Message(TMessageKind kind, const QString& title, const QString& text, TButtons buttons)
{
    const auto reply = Next({TPromptKind::Message, kind, title, text, buttons, {}, {}, {}, false});
    return reply ? std::get<TAnswer>(*reply) : TAnswer::Cancel;
}

std::optional<int> TScriptedPrompt::Choose(TMessageKind kind, const QString& title, const QString& text,
                                           const QStringList& captions)
{
    const auto reply = Next({TPromptKind::Choose, kind, title, text, TButtons::Ok, captions, {}, {}, false});
    if (!reply)
        return std::nullopt;
    const std::optional<QString>& caption = std::get<TChoice>(*reply).Caption;
    if (!caption)
        return std::nullopt;
    // The match is exact: among Yes, No and Later, a scripted No gives 1.
    const qsizetype index = captions.indexOf(*caption);
    if (index < 0) {
        ADD_FAILURE() << "The choice box offers no button \"" << caption->toStdString() << "\": \""
                      << captions.join(QStringLiteral("\", \"")).toStdString() << "\"";
        return std::nullopt;
    }
    return static_cast<int>(index);
}

std::optional<QString> TScriptedPrompt::InputText(const QString& title, const QString& prompt,
                                                  const QString& defaultValue, bool masked)
{
    const auto reply = Next(
        {TPromptKind::Input, TMessageKind::Information, title, prompt, TButtons::Ok, {}, {}, defaultValue, masked});
    // The outer optional is empty when the script did not fit, the inner one when the scripted
    // answer is a cancelled box; the caller sees nothing in both cases.
    return reply ? std::get<std::optional<QString>>(*reply) : std::nullopt;
}

QString TScriptedPrompt::OpenFile(const TFileDialogOptions& options)
{
    const auto reply = Next({TPromptKind::OpenFile,
                             TMessageKind::Information,
                             options.Title,
                             QString(),
                             TButtons::Ok,
                             {},
                             options,
                             {},
                             false});
    return reply ? std::get<QString>(*reply) : QString();
}

QString TScriptedPrompt::SaveFile(const TFileDialogOptions& options)
{
    const auto reply = Next({TPromptKind::SaveFile,
                             TMessageKind::Information,
                             options.Title,
                             QString(),
                             TButtons::Ok,
                             {},
                             options,
                             {},
                             false});
    return reply ? std::get<QString>(*reply) : QString();
}

QString TScriptedPrompt::ChooseFolder(const QString& title, const QString& message, const QString& startFolder)
{
    TFileDialogOptions options;
    options.Title = title;
    options.StartFolder = startFolder;
    const auto reply =
        Next({TPromptKind::Folder, TMessageKind::Information, title, message, TButtons::Ok, {}, options, {}, false});
    return reply ? std::get<QString>(*reply) : QString();
}
