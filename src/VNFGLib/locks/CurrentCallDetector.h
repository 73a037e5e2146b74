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

#include <atomic>
#include <cstdint>

#include "VNFGLibExport.h"

// The thread's kernel id, cached per thread.
VNFG_API uint64_t CurrentCallDetectorThreadId();
// Whether the detectors are switched on.
VNFG_API bool CurrentCallDetectorEnabled();

template <class Id>
class CurrentCallDetector {
public:
    CurrentCallDetector(std::atomic<Id>& slot, std::atomic<const char*>& currentName, const char* thisName)
        : m_slot(slot) {
        if (!CurrentCallDetectorEnabled()) {
            m_taken = false;
            return;
        }
        Id expected = 0;
        if (m_slot.compare_exchange_strong(expected, static_cast<Id>(CurrentCallDetectorThreadId()),
                                           std::memory_order_acq_rel, std::memory_order_acquire)) {
            m_taken = true;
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
    std::atomic<Id>& m_slot;
    Id m_found = 0;
    bool m_taken = false;
};
