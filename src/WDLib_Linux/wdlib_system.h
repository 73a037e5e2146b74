#pragma once
// The system calls through which the kernel-driver adapter reaches the device
// nodes, and the node-name format. Both default to the real ones (libc and
// "/dev/gravikDevice%d"); tests replace them to put a driver of their own
// behind the adapter.

#include <sys/types.h>

#include <string>

struct WD_SystemCalls {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, size_t bytes);
    ssize_t (*write)(int fd, const void* buffer, size_t bytes);
    int (*fcntl)(int fd, int command, long argument);
    int (*flock)(int fd, int operation);
};

// The libc calls.
const WD_SystemCalls& WD_DefaultSystemCalls();

// Replaces the calls used by the adapter; returns the previous set.
WD_SystemCalls WD_SetSystemCalls(const WD_SystemCalls& calls);

// Replaces the printf format of the device-node path (one %d, the node index);
// returns the previous format.
std::string WD_SetDeviceNodeFormat(const std::string& format);
