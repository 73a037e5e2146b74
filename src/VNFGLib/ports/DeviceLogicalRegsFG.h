#pragma once

// The grabber's logical register space: BAR 0 (space 2), its own virtual
// space (space 4, and the debug space 0 over the same bytes), and the
// external port (space 6), which holds nothing. The device object of an open
// grabber creates one of 0x110000 bytes when it is initialised.

#include "ports/DeviceLogicalRegs_Abstract.h"

class VNFG_API DeviceLogicalRegsFG : public DeviceLogicalRegs_Abstract {
public:
    DeviceLogicalRegsFG(unsigned int handle, FG_HANDLE_INFO& info, unsigned long size);

    // Address 0 does nothing (FGSTATUS_OK); bit 31 clear or a space other
    // than 0, 2, 4 and 6 gives FGSTATUS_OUT_OF_RANGE_ADDRESS. Otherwise the
    // space routine's status, else the status of the reflector at exactly
    // `address`, which sees the access after it.
    FGSTATUS Read(void* buffer, long address, long length) override;
    FGSTATUS Write(const void* buffer, long address, long length) override;

    // BAR 0 at `offset`: FGSTATUS_UNKNOWN_ERROR when the hardware refuses. A
    // write of the pulse-message reset register on a Camera Link HS grabber
    // resets the pulse-message controller first.
    FGSTATUS ReadRegsHw(void* buffer, long offset, long length);
    FGSTATUS WriteRegsHw(const void* buffer, long offset, long length);
    // The virtual space: FGSTATUS_MEMORY_ERROR beyond its end. Offset 0x2028
    // is the register (stored at 0x2024) of the speed-control channel stored
    // at 0x2020; on a Camera Link HS grabber 0x10000 * k + 0x54 (k 1 to 16)
    // is the image-acquisition filter bit of camera k - 1 at the index stored
    // at 0x10000 * k + 0x50.
    FGSTATUS ReadRegsVirtual(void* buffer, long offset, long length);
    FGSTATUS WriteRegsVirtual(const void* buffer, long offset, long length);
    FGSTATUS ReadRegsDebug(void* buffer, long offset, long length);
    FGSTATUS WriteRegsDebug(const void* buffer, long offset, long length);
    // FGSTATUS_UNKNOWN_ERROR; nothing is touched.
    FGSTATUS ReadRegsExternalPort(void* buffer, long offset, long length);
    FGSTATUS WriteRegsExternalPort(const void* buffer, long offset, long length);

private:
    // The routine of each space for one direction of access.
    template <typename Buffer>
    struct SpaceRoutines {
        using Routine = FGSTATUS (DeviceLogicalRegsFG::*)(Buffer buffer, long offset, long length);
        Routine debug, hardware, virtualImage, external;
    };

    // What Read and Write share: the address checks, the space routine's
    // call with the offset in its space, then the reflector's.
    template <typename Buffer>
    FGSTATUS Access(Buffer buffer, long address, long length, const SpaceRoutines<Buffer>& routines);

    bool IsCameraLinkHS() const;
    uint32_t StoredWord(long offset) const;
};
