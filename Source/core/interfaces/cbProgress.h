#pragma once

#include <QString>

// Long work reports through this interface; a dialog adapts it to a progress bar and keeps the window
// responsive, tests record or ignore it.
class TcbProgress
{
public:
    virtual ~TcbProgress() = default;

    virtual void Start(const QString& status, int total) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SetStatus(const QString& status) = 0;
    virtual void Finish() = 0;
    // How many items are done, where the position measures something else (the bytes of a file read). A progress bar
    // has no use for it.
    virtual void SetDone(int done) { static_cast<void>(done); }
};

// For callers that have nobody to report to.
class TcbNoProgress final : public TcbProgress
{
public:
    void Start(const QString&, int) override {}
    void SetPosition(int) override {}
    void SetStatus(const QString&) override {}
    void Finish() override {}
};
