#pragma once

#include "LibClock.h"

// A clock that stands still at the time the test gives it.
class TFakeClock final : public TcbClock
{
public:
    explicit TFakeClock(const QDateTime& now = QDateTime(QDate(2026, 3, 14), QTime(9, 30))) : FNow(now) {}
    QDateTime Now() const override { return FNow; }
    void Set(const QDateTime& now) { FNow = now; }

private:
    QDateTime FNow;
};
