/*
 * Runs the real Qt dialogs behind TfdPrompt and the progress display. A modal call does not return
 * until its box is closed, so each test first registers a callback with WhenModalShows, then makes
 * the call; the callback inspects the open box, presses something and thereby lets the call
 * return. The returned watcher is kept in a local variable for the length of the call. The
 * progress test needs none of this, since it works on widgets of its own.
 */
#include "ModalHelpers.h"
#include "udProgress.h"
#include "udPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(PromptWidgets, MessageBoxShowsTheTextWithLineBreaksAndReturnsTheButton)
{
    TfdPrompt prompt;
    QString shownText;
    QString shownTitle;
    const auto watch = WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed ASSERT leaves this callback only, not the test around it.
        ASSERT_NE(box, nullptr);
        // Copied while the box is open, for the checks made after the call has returned.
        shownText = box->text();
        shownTitle = box->windowTitle();
        box->button(QMessageBox::No)->click();
    });
    // The title is left empty, so the one shown, Confirm, has to come from the message kind. The
    // carriage return in the text must arrive as a line feed.
    const TAnswer answer =
        prompt.Message(TMessageKind::Confirmation, QString(), QStringLiteral("Line one\rLine two"), TButtons::YesNo);
    EXPECT_EQ(answer, TAnswer::No);
    EXPECT_EQ(shownText, QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(shownTitle, QStringLiteral("Confirm"));
}

TEST(PromptWidgets, ChoiceBoxOffersTheCallersCaptions)
{
    TfdPrompt prompt;
    const auto watch = WhenModalShows([](QWidget* modal) {
        // The caller's own captions have no standard button role to look up, so the button is
        // found by its text.
        for (QPushButton* button : modal->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Append"))
                button->click();
        }
    });
    EXPECT_EQ(prompt.Choose(TMessageKind::Confirmation, QStringLiteral("File exists"), QStringLiteral("Replace?"),
                            {QStringLiteral("Overwrite"), QStringLiteral("Append"), QStringLiteral("Cancel")}),
              1);
}

// Callers put the harmless choice last: neither Enter nor Escape may pick Send Again, so both
// answer index 2 of the three captions.
TEST(PromptWidgets, EnterAndEscapeInAChoiceBoxAnswerTheLastSafeCaption)
{
    TfdPrompt prompt;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // Made anew in each pass, as each call opens a box of its own.
        const auto watch = WhenModalShows([key](QWidget* modal) { QTest::keyClick(modal, key); });
        EXPECT_EQ(prompt.Choose(
                      TMessageKind::Confirmation, QString(), QStringLiteral("May have been sent."),
                      {QStringLiteral("Send Again"), QStringLiteral("Mark as Sent"), QStringLiteral("Keep Queued")}),
                  2)
            << key;
    }
}

// Escape must not count as No, which would throw the changes away.
TEST(PromptWidgets, EscapeInAYesNoCancelBoxAnswersCancel)
{
    TfdPrompt prompt;
    const auto watch = WhenModalShows([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(prompt.Message(TMessageKind::Confirmation, QString(), QStringLiteral("Do you wish to save your changes?"),
                             TButtons::YesNoCancel),
              TAnswer::Cancel);
}

TEST(PromptWidgets, MaskedInputReturnsTheTextAndCancelReturnsNothing)
{
    TfdPrompt prompt;
    bool masked = false;
    {
        // The inner scope ends this watcher before the one for the second dialog is set up.
        const auto watch = WhenModalShows([&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            masked = dialog->textEchoMode() == QLineEdit::Password;
            dialog->setTextValue(QStringLiteral("secret"));
            dialog->accept();
        });
        EXPECT_EQ(prompt.InputText(QStringLiteral("Tollanby"), QStringLiteral("Password"), QString(), true),
                  QStringLiteral("secret"));
        EXPECT_TRUE(masked);
    }
    // Cancelling gives nullopt, which a caller can tell apart from an empty text that was
    // accepted.
    const auto watch = WhenModalShows([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(prompt.InputText(QStringLiteral("Tollanby"), QStringLiteral("Code"), QString(), false), std::nullopt);
}

TEST(PromptWidgets, TheOpenFileDialogAcceptsANewNameOnlyWhenTheCallerSaysSo)
{
    TfdPrompt prompt;
    for (const bool mustExist : {true, false}) {
        // Starts as a mode neither case expects, so a callback that never ran cannot pass the
        // check below.
        QFileDialog::FileMode mode = QFileDialog::Directory;
        const auto watch = WhenModalShows([&mode](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            mode = dialog->fileMode();
            // Rejecting the dialog is what makes OpenFile return an empty result.
            dialog->reject();
        });
        TFileDialogOptions options;
        options.Title = QStringLiteral("Database File");
        options.MustExist = mustExist;
        EXPECT_TRUE(prompt.OpenFile(options).isEmpty());
        EXPECT_EQ(mode, mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
}

TEST(PromptWidgets, ProgressFollowsTheWorkOnTheDialogsOwnBar)
{
    QWidget dialog;
    auto* status = new QLabel(&dialog);
    auto* bar = new QProgressBar(&dialog);
    bar->hide();
    // The parent has to be shown, because isVisible() is false for a child of a hidden window
    // whatever the child's own state.
    dialog.show();
    TfdProgress progress(status, bar);
    progress.Start(QStringLiteral("Reading rows\rPlease Wait..."), 10);
    progress.SetPosition(4);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(status->text(), QStringLiteral("Reading rows\nPlease Wait..."));
    // Finish hides the bar again, so the dialog looks as it did before the work.
    progress.Finish();
    EXPECT_FALSE(bar->isVisible());
}
