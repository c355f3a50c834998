#pragma once

#include <QDateTime>

// The program's source of the current date and time, so that tests can fix the day.
class TcbClock
{
public:
    virtual ~TcbClock() = default;
    virtual QDateTime Now() const = 0;
    QDate Today() const { return Now().date(); }
};

class TcbSystemClock final : public TcbClock
{
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};
