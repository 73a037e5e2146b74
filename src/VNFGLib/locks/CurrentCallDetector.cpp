/*
 * Reads the detectors' switch once at load and asks the kernel for thread ids.
 */
#include "locks/CurrentCallDetector.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "core/LibrarySettings.h"

bool g_currentCallDetectorEnabled = VNFGLib_LoadSettings().concurrentCallsDetector != 0;

uint64_t CurrentCallDetectorKernelThreadId() { return static_cast<uint64_t>(::syscall(SYS_gettid)); }
