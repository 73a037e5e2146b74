// A disk that fills up, for tests, without mounting anything: while a
// FileSizeLimit lives, no file of this process may grow beyond `bytes`
// (RLIMIT_FSIZE, with SIGXFSZ ignored), so a write that would cross it is cut
// short and the next one fails with EFBIG ("File too large"), as a full disk
// cuts one short and fails the next with ENOSPC. Files already larger stay
// readable and may shrink. The limit and the signal's disposition return to
// what they were when it goes.
#ifndef VORNGUI_TESTS_FILESIZELIMIT_H
#define VORNGUI_TESTS_FILESIZELIMIT_H

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes) {
        m_active = ::getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        if (!m_active) return;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        if (m_previous.rlim_max != RLIM_INFINITY && limited.rlim_cur > m_previous.rlim_max)
            limited.rlim_cur = m_previous.rlim_max;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        if (m_active) ::setrlimit(RLIMIT_FSIZE, &m_previous);
        if (m_previousHandler != SIG_ERR) std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit is in force.
    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_ERR;
    bool m_active = false;
};

#endif
