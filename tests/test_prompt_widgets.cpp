#include "ModalHelpers.h"
#include "udPrompt.h"
#include "udProgress.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(PromptWidgets, MessageBoxShowsTheTextWithLineBreaksAndReturnsTheButton)
{
    TfdPrompt prompt;
    QString shownText;
    QString shownTitle;
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownTitle = box->windowTitle();
        box->button(QMessageBox::No)->click();
    });
    const TAnswer answer = prompt.Message(TMessageKind::Confirmation, QString(),
                                          QStringLiteral("Line one\rLine two"), TButtons::YesNo);
    EXPECT_EQ(answer, TAnswer::No);
    EXPECT_EQ(shownText, QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(shownTitle, QStringLiteral("Confirm"));
}

TEST(PromptWidgets, ChoiceBoxOffersTheCallersCaptions)
{
    TfdPrompt prompt;
    WhenModalShows([](QWidget* modal) {
        for (QPushButton* button : modal->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Append"))
                button->click();
        }
    });
    EXPECT_EQ(prompt.Choose(TMessageKind::Confirmation, QStringLiteral("File exists"), QStringLiteral("Replace?"),
                            {QStringLiteral("Overwrite"), QStringLiteral("Append"), QStringLiteral("Cancel")}),
              1);
}

TEST(PromptWidgets, MaskedInputReturnsTheTextAndCancelReturnsNothing)
{
    TfdPrompt prompt;
    bool masked = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        masked = dialog->textEchoMode() == QLineEdit::Password;
        dialog->setTextValue(QStringLiteral("secret"));
        dialog->accept();
    });
    EXPECT_EQ(prompt.InputText(QStringLiteral("Tollanby"), QStringLiteral("Password"), QString(), true),
              QStringLiteral("secret"));
    EXPECT_TRUE(masked);

    WhenModalShows([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(prompt.InputText(QStringLiteral("Tollanby"), QStringLiteral("Code"), QString(), false), std::nullopt);
}

TEST(PromptWidgets, ProgressFollowsTheWorkOnTheDialogsOwnBar)
{
    QWidget dialog;
    auto* status = new QLabel(&dialog);
    auto* bar = new QProgressBar(&dialog);
    bar->hide();
    dialog.show();
    TfdProgress progress(status, bar);
    progress.Start(QStringLiteral("Reading rows\rPlease Wait..."), 10);
    progress.SetPosition(4);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(status->text(), QStringLiteral("Reading rows\nPlease Wait..."));
    progress.Finish();
    EXPECT_FALSE(bar->isVisible());
}
