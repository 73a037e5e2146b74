#pragma once

// The camera's StreamPacketSizeMax on the simulator board's stream packet
// size register: written values are rounded up to a multiple of 4 bytes.
// Big-endian on the camera's side; other lengths than 4 are refused with
// FGSTATUS_INVALID_VALUE.

#include "ports/Bar0BasedReflector32.h"

class VNFG_API StreamPacketDataSizeReflector : public Bar0BasedReflector32 {
public:
    using Bar0BasedReflector32::Bar0BasedReflector32;

    uint32_t ReflectWrite(const void* buffer, long address, long length) override;
    uint32_t ReflectRead(void* buffer, long address, long length) override;
};
