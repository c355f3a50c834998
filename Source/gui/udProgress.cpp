#include "udProgress.h"

#include <QApplication>

TfdProgress::TfdProgress(const QString& title) : FDialog(QApplication::activeWindow())
{
    FDialog.setObjectName(QStringLiteral("ProgressDialog"));
    FDialog.setWindowTitle(title);
    FDialog.setWindowModality(Qt::ApplicationModal);
    // The work cannot be interrupted half way, so there is nothing to cancel.
    FDialog.setCancelButton(nullptr);
    FDialog.setMinimumDuration(0);
    FDialog.setAutoClose(false);
    FDialog.setAutoReset(false);
}

void TfdProgress::Start(const QString& status, int total)
{
    FDialog.setLabelText(status);
    FDialog.setRange(0, total);
    FDialog.setValue(0);
    FDialog.show();
    QApplication::processEvents();
}

void TfdProgress::SetPosition(int position)
{
    FDialog.setValue(position);
    QApplication::processEvents();
}

void TfdProgress::SetStatus(const QString& status)
{
    FDialog.setLabelText(status);
    QApplication::processEvents();
}

void TfdProgress::Finish()
{
    FDialog.hide();
}
