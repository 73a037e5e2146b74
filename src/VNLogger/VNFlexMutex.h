#pragma once

#include <sched.h>
#include <sys/single_threaded.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "VNBoostNamedMutex.h"
#include "VNIpcMutex.h"

// A lock whose implementation is chosen when it is built, so that every lock
// of the hardware layer and the grabber library can be switched by a setting
// ("Serialize." + the lock's name). None of the kinds is recursive.
class VN_FlexMutex {
public:
    // Words of the settings descriptions:
    // "0 - Dummy, 1 - Fast, 3 - Std, 4 - Spin, 5 - Platform, 6 - BoostNamed, 7 - VNIpc"
    enum Impl : uint32_t {
        Dummy = 0,       // no locking
        Fast = 1,        // atomic flag, condition variable only under contention
        Std = 3,         // std::mutex
        Spin = 4,        // spin on a flag, yielding between attempts
        Platform = 5,    // no platform lock of its own here: a std::mutex
        BoostNamed = 6,  // named inter-process semaphore
        VNIpc = 7,       // inter-process lock file, try-lock only
    };
    // Kind 2 and kinds above 7 lock nothing, like Dummy.

    // Atomic flag with a condition-variable fallback: uncontended, one atomic
    // exchange to lock and one to unlock. While the process has a single
    // thread nothing can contend, and the flag is moved without the bus lock,
    // as the C library does for its own mutexes; the thread that starts a
    // second thread passes a full barrier, so the flag is seen right after.
    class FastMux {
    public:
        void lock() {
            if (__libc_single_threaded) {
                if (m_flag.load(std::memory_order_relaxed) == 0) {
                    m_flag.store(LockedValue, std::memory_order_relaxed);
                    return;
                }
            } else if (m_flag.exchange(LockedValue, std::memory_order_acquire) == 0) {
                return;
            }
            lockSlow();
        }

        void unlock() {
            if (__libc_single_threaded) {
                m_flag.store(0, std::memory_order_relaxed);
            } else {
                // Clear the flag with a full fence (a locked exchange is
                // cheaper than a store followed by a separate fence), so that
                // the waiter count read below cannot pass the clearing store.
                m_flag.exchange(0, std::memory_order_seq_cst);
            }
            if (m_waiters.load(std::memory_order_seq_cst) > 0) wakeOne();
        }

    private:
        static constexpr uint32_t LockedValue = 1;
        static constexpr int kSpins = 100;

        // Under contention the holder usually lets go within a short critical
        // section: spin a little before sleeping on the condition variable.
        void lockSlow() {
            for (int spin = 0; spin < kSpins; ++spin) {
                CpuRelax();
                if (m_flag.load(std::memory_order_relaxed) == 0 &&
                    m_flag.exchange(LockedValue, std::memory_order_acquire) == 0)
                    return;
            }
            m_waiters.fetch_add(1, std::memory_order_seq_cst);
            {
                std::unique_lock<std::mutex> guard(m_mutex);
                while (m_flag.exchange(LockedValue, std::memory_order_acquire) != 0) m_cond.wait(guard);
            }
            m_waiters.fetch_sub(1, std::memory_order_relaxed);
        }

        static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
        }

        void wakeOne() {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_cond.notify_one();
        }

        std::atomic<uint32_t> m_waiters{0};
        std::mutex m_mutex;
        std::condition_variable m_cond;
        std::atomic<uint32_t> m_flag{0};
    };

    // `name` names the semaphore of kind 6 and the lock file of kind 7; null
    // is taken as empty. Kind 6 throws when its semaphore cannot be had.
    VN_FlexMutex(Impl kind, const char* name);
    ~VN_FlexMutex();
    VN_FlexMutex(const VN_FlexMutex&) = delete;
    VN_FlexMutex& operator=(const VN_FlexMutex&) = delete;

    void lock() {
        switch (m_kind) {
        case Fast: m_fast.lock(); break;
        case Std:
        case Platform: m_std.lock(); break;
        case Spin: spinLock(); break;
        case BoostNamed: m_named->lock(); break;
        case VNIpc: m_ipc.lock(); break;
        default: break;
        }
    }

    void unlock() {
        switch (m_kind) {
        case Fast: m_fast.unlock(); break;
        case Std:
        case Platform: m_std.unlock(); break;
        case Spin: m_spin.store(0, std::memory_order_release); break;
        case BoostNamed: m_named->unlock(); break;
        case VNIpc: m_ipc.unlock(); break;
        default: break;
        }
    }

    // The parts a caller uses for a try-lock, which depends on the kind:
    // Dummy always succeeds, Std tries stdMutex(), BoostNamed calls
    // namedMutex()->try_lock() (0 means taken), VNIpc calls
    // ipcMutex().try_lock(name()); other kinds refuse.
    Impl kind() const { return m_kind; }
    std::mutex& stdMutex() { return m_std; }
    VN_BoostNamedMutex* namedMutex() { return m_named.get(); }
    VNIpcMutex& ipcMutex() { return m_ipc; }
    const std::string& name() const { return m_name; }

private:
    void spinLock() {
        while (m_spin.exchange(1, std::memory_order_acquire) != 0) sched_yield();
    }

    Impl m_kind;
    FastMux m_fast;
    std::mutex m_std;
    std::atomic<uint32_t> m_spin{0};
    std::unique_ptr<VN_BoostNamedMutex> m_named;
    VNIpcMutex m_ipc;
    std::string m_name;
};
