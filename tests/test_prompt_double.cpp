#include "ScriptedPrompt.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST(ScriptedPrompt, AnswersInOrderAndRecordsEveryPrompt)
{
    TScriptedPrompt prompt;
    prompt.AnswerMessage(TAnswer::Yes);
    prompt.AnswerInput(QStringLiteral("S123"));
    prompt.AnswerChoice(QStringLiteral("Append"));

    EXPECT_TRUE(prompt.Confirm(QStringLiteral("Delete?")));
    EXPECT_EQ(prompt.InputText(QStringLiteral("Tollanby"), QStringLiteral("Code"), QStringLiteral("S1"), true),
              QStringLiteral("S123"));
    // The scripted caption comes back as its position among the offered ones: Append is second, so
    // 1.
    EXPECT_EQ(prompt.Choose(TMessageKind::Confirmation, QStringLiteral("File"), QStringLiteral("Exists"),
                            {QStringLiteral("Overwrite"), QStringLiteral("Append"), QStringLiteral("Cancel")}),
              1);

    ASSERT_EQ(prompt.Records().size(), 3u);
    EXPECT_EQ(prompt.Records()[0].Kind, TMessageKind::Confirmation);
    EXPECT_EQ(prompt.Records()[0].Buttons, TButtons::YesNo);
    EXPECT_EQ(prompt.Records()[1].Title, QStringLiteral("Tollanby"));
    EXPECT_EQ(prompt.Records()[1].DefaultValue, QStringLiteral("S1"));
    EXPECT_TRUE(prompt.Records()[1].Masked);
    EXPECT_EQ(prompt.Records()[2].Captions.size(), 3);
    EXPECT_TRUE(prompt.AllAnswered());
}

TEST(ScriptedPrompt, FailsTheTestOnAPromptNobodyScripted)
{
    EXPECT_NONFATAL_FAILURE(
        {
            TScriptedPrompt prompt;
            prompt.ShowError(QStringLiteral("Something broke"));
        },
        "Unexpected message box");
}

TEST(ScriptedPrompt, FailsTheTestOnAPromptOfAnotherKind)
{
    // Since just one failure is allowed, the unused open-file answer must not be reported again
    // when the prompt is destroyed.
    EXPECT_NONFATAL_FAILURE(
        {
            TScriptedPrompt prompt;
            prompt.AnswerOpenFile(QStringLiteral("/tmp/x.db"));
            EXPECT_EQ(prompt.Message(TMessageKind::Error, QString(), QStringLiteral("Oops"), TButtons::Ok),
                      TAnswer::Cancel);
        },
        "Expected a open-file dialog but got a message box");
}

TEST(ScriptedPrompt, FailsTheTestOnAnAnswerNobodyAskedFor)
{
    // The failure is raised as the prompt goes out of scope, so the prompt has to live inside this
    // block.
    EXPECT_NONFATAL_FAILURE(
        {
            TScriptedPrompt prompt;
            prompt.AnswerMessage(TAnswer::Ok);
        },
        "never asked for");
}

TEST(ScriptedPrompt, FailsTheTestOnAChoiceTheBoxDoesNotOffer)
{
    // A caption that is not offered has no index, so the call reports the failure and returns
    // nullopt.
    EXPECT_NONFATAL_FAILURE(
        {
            TScriptedPrompt prompt;
            prompt.AnswerChoice(QStringLiteral("Replace"));
            EXPECT_EQ(prompt.Choose(TMessageKind::Confirmation, QString(), QStringLiteral("Exists"),
                                    {QStringLiteral("Overwrite"), QStringLiteral("Cancel")}),
                      std::nullopt);
        },
        "offers no button \"Replace\"");
}
