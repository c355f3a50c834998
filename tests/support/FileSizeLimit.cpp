/*
 * Lowers the process's file size limit for an object's lifetime, then restores the earlier limit
 * and signal handler.
 */
#include "FileSizeLimit.h"

#include <csignal>
#include <stdexcept>

TFileSizeLimit::TFileSizeLimit(qint64 bytes)
{
    if (getrlimit(RLIMIT_FSIZE, &FPrevious) != 0)
        throw std::runtime_error("the file size limit could not be read");
    FPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = FPrevious;
    // Only the soft limit drops, because an unprivileged process cannot raise a lowered hard limit
    // again.
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0)
        throw std::runtime_error("the file size limit could not be set");
}

TFileSizeLimit::~TFileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &FPrevious);
    std::signal(SIGXFSZ, FPreviousHandler);
}
