#include "locks/CurrentCallDetector.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "core/LibrarySettings.h"

namespace {
const bool s_enabled = VNFGLib_LoadSettings().concurrentCallsDetector != 0;
}

uint64_t CurrentCallDetectorThreadId() {
    thread_local const uint64_t t_id = static_cast<uint64_t>(::syscall(SYS_gettid));
    return t_id;
}

bool CurrentCallDetectorEnabled() { return s_enabled; }
