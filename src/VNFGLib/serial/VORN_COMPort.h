#pragma once

// A system COM port that a camera's serial port can be bridged to, and what
// it reports to its receive hook. This build opens no system COM port, so no
// such object is ever made.

#include <cstddef>
#include <cstdint>

#include "VNFGLibExport.h"

// Event type of bytes that arrived on the COM port.
constexpr int kComPortDataReceived = 2;

struct VORN_COMPortEvent {
    int type;
    const void* buffPtr;
    uint32_t count;
};

class VNFG_API VORN_COMPort {
public:
    virtual ~VORN_COMPort() = default;
    // Bytes from the camera, out through the COM port.
    virtual void write(const void* data, std::size_t size) = 0;
    virtual void flush() = 0;
};
