#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Runs an action on the next modal dialog once it is up (a dialog already open when the watch starts does not count); the dialog itself blocks the test until answered. For the
// program's own dialogs; message boxes and questions go through the scripted prompt instead.
//
// Every wait has a deadline: when no dialog shows in time, or the dialog is still open some seconds after the action
// ran, the test fails and the dialog is closed, so a test never hangs. Keep the watch for as long as the dialog is
// expected; when it goes out of scope without having seen a dialog, the test fails.
class TModalWatch
{
public:
    static constexpr int DeadlineMs = 5000;

    explicit TModalWatch(std::function<void(QWidget*)> action) : FState(std::make_shared<TState>())
    {
        FState->Action = std::move(action);
        FState->Before = QApplication::activeModalWidget();
        FState->Clock.start();
        FState->Timer.setInterval(10);
        QObject::connect(&FState->Timer, &QTimer::timeout, [state = FState.get()] { Poll(*state); });
        FState->Timer.start();
    }

    ~TModalWatch()
    {
        if (!FState)
            return;
        FState->Timer.stop();
        if (!FState->Seen)
            ADD_FAILURE() << "No modal dialog showed";
    }

    TModalWatch(const TModalWatch&) = delete;
    TModalWatch& operator=(const TModalWatch&) = delete;
    TModalWatch(TModalWatch&&) = default;

private:
    struct TState
    {
        std::function<void(QWidget*)> Action;
        QTimer Timer;
        QElapsedTimer Clock;
        QPointer<QWidget> Before;
        QPointer<QWidget> Modal;
        bool Seen = false;
        bool Failed = false;
    };

    static void Poll(TState& state)
    {
        if (!state.Seen) {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != state.Before) {
                state.Seen = true;
                state.Modal = modal;
                state.Clock.restart();
                state.Action(modal);
            } else if (state.Clock.hasExpired(DeadlineMs) && !state.Failed) {
                state.Failed = true;
                state.Timer.stop();
                ADD_FAILURE() << "No modal dialog showed within " << DeadlineMs << " ms";
            }
            return;
        }
        if (!state.Modal || !state.Modal->isVisible()) {
            state.Timer.stop();
            return;
        }
        if (state.Clock.hasExpired(DeadlineMs)) {
            state.Timer.stop();
            ADD_FAILURE() << "The modal dialog was still open " << DeadlineMs << " ms after it was answered";
            if (auto* dialog = qobject_cast<QDialog*>(state.Modal.data()))
                dialog->reject();
            else
                state.Modal->close();
        }
    }

    std::shared_ptr<TState> FState;
};

[[nodiscard]] inline TModalWatch WhenModalShows(std::function<void(QWidget*)> action)
{
    return TModalWatch(std::move(action));
}
