#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs the action on the next modal dialog once it is up; the dialog itself blocks the test until answered.
// For the program's own dialogs; message boxes and questions go through the scripted prompt instead.
inline void WhenModalShows(std::function<void(QWidget*)> action)
{
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            WhenModalShows(action);
            return;
        }
        action(modal);
    });
}
