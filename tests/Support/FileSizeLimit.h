#pragma once

// The process's file size limit cut down while the object lives, with SIGXFSZ ignored: a write past the
// limit is then cut short and fails, as on a full disk, instead of ending the process.

#include <csignal>
#include <sys/resource.h>

namespace Ostrel::Tests
{
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        if (sigaction(SIGXFSZ, &ignore, &m_previousAction) != 0)
        {
            return;
        }
        m_ignoring = true;
        if (getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
        {
            return;
        }
        struct rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        m_limited = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { restore(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit is in force.
    bool active() const { return m_limited; }

    // Puts the limit and the signal's action back as they were.
    void restore()
    {
        if (m_limited)
        {
            setrlimit(RLIMIT_FSIZE, &m_previous);
            m_limited = false;
        }
        if (m_ignoring)
        {
            sigaction(SIGXFSZ, &m_previousAction, nullptr);
            m_ignoring = false;
        }
    }

private:
    struct sigaction m_previousAction = {};
    struct rlimit m_previous = {};
    bool m_ignoring = false;
    bool m_limited = false;
};
} // namespace Ostrel::Tests
