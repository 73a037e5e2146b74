#include "records/FG_HANDLE_INFO.h"

#include "device/VNFG_Device.h"

FG_HANDLE_INFO::FG_HANDLE_INFO() : hwHandle(INVALID_VNHWHANDLE) {}

FG_HANDLE_INFO::~FG_HANDLE_INFO() {
    // Close ends the monitor thread; a record destroyed without a close (at
    // process exit) stops it here rather than leave it running on freed memory.
    monitorKeepRunning = 0;
    if (monitorThread.joinable()) monitorThread.join();
}

bool FG_HANDLE_INFO::HasValidHardwareHandle() const { return hwHandle != INVALID_VNHWHANDLE; }
