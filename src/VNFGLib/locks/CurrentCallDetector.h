#pragma once

// Guards a grabber call against a concurrent call of the same kind on the same
// grabber: it rejects rather than waits, without locking.
//
//     CurrentCallDetector<unsigned long> detector(record.currentCallThread, record.currentCallName, __FUNCTION__);
//     if (detector.Rejected()) return FGSTATUS_CONCURRENT_API_CALL;   // another call is inside
//
// The slot holds the kernel thread id of the call in progress (0: none). A
// second entry on the same thread is rejected too. With the beta setting
// "VNFGLib.ConcurrentCallsDetector.(Default)" at 0 (read when the library
// loads) the detector never rejects.

#include <sys/single_threaded.h>

#include <atomic>
#include <cstdint>

#include "VNFGLibExport.h"

// Whether the detectors are switched on; read when the library loads.
VNFG_API extern bool g_currentCallDetectorEnabled;
inline bool CurrentCallDetectorEnabled() { return g_currentCallDetectorEnabled; }

// The calling thread's kernel id (a system call).
VNFG_API uint64_t CurrentCallDetectorKernelThreadId();

// The calling thread's kernel id, asked once per thread. The cache lives in
// the static TLS block, so that a guarded call costs no more than taking an
// uncontended mutex.
inline uint64_t CurrentCallDetectorThreadId() {
    static thread_local uint64_t t_id __attribute__((tls_model("initial-exec"))) = 0;
    if (t_id == 0) t_id = CurrentCallDetectorKernelThreadId();
    return t_id;
}

template <class Id>
class CurrentCallDetector {
public:
    CurrentCallDetector(std::atomic<Id>& slot, std::atomic<const char*>& currentName, const char* thisName)
        : m_slot(slot) {
        if (!CurrentCallDetectorEnabled()) {
            m_taken = false;
            return;
        }
        const Id self = static_cast<Id>(CurrentCallDetectorThreadId());
        Id expected = 0;
        // While the process has a single thread nothing can race for the
        // slot, and the locked exchange is skipped, as the C library does for
        // its own locks.
        const bool took =
            __libc_single_threaded
                ? TakeAlone(self, expected)
                : m_slot.compare_exchange_strong(expected, self, std::memory_order_acq_rel, std::memory_order_acquire);
        if (took) {
            m_taken = true;
            // Usually the same call again: the store is skipped then.
            if (currentName.load(std::memory_order_relaxed) != thisName)
                currentName.store(thisName, std::memory_order_relaxed);
        } else {
            m_taken = false;
            m_found = expected;
        }
    }

    ~CurrentCallDetector() {
        if (m_taken) m_slot.store(0, std::memory_order_release);
    }

    CurrentCallDetector(const CurrentCallDetector&) = delete;
    CurrentCallDetector& operator=(const CurrentCallDetector&) = delete;

    // Another guarded call is in progress.
    bool Rejected() const { return m_found != 0; }
    // The thread id found in the slot; 0 when this detector took it.
    Id Found() const { return m_found; }

private:
    bool TakeAlone(Id self, Id& found) {
        found = m_slot.load(std::memory_order_relaxed);
        if (found != 0) return false;
        m_slot.store(self, std::memory_order_relaxed);
        return true;
    }

    std::atomic<Id>& m_slot;
    Id m_found = 0;
    bool m_taken = false;
};
