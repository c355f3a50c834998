#pragma once

#include <QtGlobal>

#include <sys/resource.h>

// Makes a write fail at a chosen byte, as a full disk does part way through a file: while the object lives, no
// file of this process can grow past the limit (the write that would cross it fails with EFBIG, SIGXFSZ being
// ignored meanwhile). It holds for every file the process writes, the database included, so keep its scope to the
// one operation under test.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(qint64 bytes);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FPrevious{};
    void (*FPreviousHandler)(int) = nullptr;
};
