/*
 * Moves a caller's label and bar from inside the working thread, handling pending events after
 * each change so the window repaints; Finish hides the bar but leaves the last status.
 */
#include "udProgress.h"

#include "udPrompt.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

TfdProgress::TfdProgress(QLabel* status, QProgressBar* bar) : FStatus(status), FBar(bar)
{
}

void TfdProgress::Start(const QString& status, int total)
{
    FStatus->setText(ShownText(status));
    FStatus->show();
    // A range of 0 to 0 would show Qt's endless busy bar.
    FBar->setRange(0, std::max(1, total));
    FBar->setValue(0);
    FBar->show();
    QApplication::processEvents();
}

void TfdProgress::SetPosition(int position)
{
    FBar->setValue(position);
    QApplication::processEvents();
}

void TfdProgress::SetStatus(const QString& status)
{
    FStatus->setText(ShownText(status));
    FStatus->show();
    QApplication::processEvents();
}

void TfdProgress::Finish()
{
    FBar->hide();
}
