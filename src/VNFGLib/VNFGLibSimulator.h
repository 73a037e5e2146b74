#pragma once

// The calls of the camera-simulator board: an application opens the board as
// a grabber and plays its one camera through them. Each call takes the
// grabber handle of an open simulator board; any other handle gives
// FGSTATUS_UNKNOWN_HANDLE (0x3001). The results mix the simulator's own
// statuses (CSSTATUS_*, 0x2000 success) with FGSTATUS values of the register
// accesses they make, as each call says.

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VN_CXPEVENT_PACK.h"

enum CSSTATUS : uint32_t {
    CSSTATUS_OK = 0x2000,
    CSSTATUS_CANNOT_LOAD_XML = 0x2002,
    CSSTATUS_CANNOT_LOAD_IMAGE_FILE = 0x200A,
    CSSTATUS_OUT_OF_RANGE_ADDRESS = 0x2010,
    CSSTATUS_NO_COLOR_CONVERSION = 0x2014,
    CSSTATUS_NO_DEPTH_CONVERSION = 0x2015,
    CSSTATUS_CANNOT_WRITE_USER_ADDRESS = 0x201A,
    CSSTATUS_CANNOT_READ_USER_DATA = 0x201B,
    CSSTATUS_CANNOT_WRITE_USER_DATA = 0x201C,
    CSSTATUS_CANNOT_READ_REGISTER = 0x201D,
    CSSTATUS_CANNOT_WRITE_REGISTER = 0x201E,
    CSSTATUS_BUFFER_TOO_LARGE = 0x201F,
    CSSTATUS_NOT_SUPPORTED = 0x2020,
};

// An I/O line or signal of the simulator board: a source routed to a
// destination line; destination 25 is the trigger input.
typedef uint32_t _io_source;

extern "C" {

// The simulated camera's registers (0 to 0x1FFFFFFF, big-endian as CoaXPress
// stores them). 0x2010 when address + length passes 0x1FFFFFFF; else 0x3000
// or the failing access's status.
VNFG_API uint32_t VNCS_ReadBootstrapRegs(FGHANDLE handle, unsigned address, void* buffer, unsigned length);
VNFG_API uint32_t VNCS_WriteBootstrapRegs(FGHANDLE handle, unsigned address, const void* data, unsigned length);
// Sets the output-enable bit of `source` (mod 32) in board register 0.
VNFG_API uint32_t VNCS_SetOutputEnable(FGHANDLE handle, _io_source source);
// Routes `source` to line `destination` and enables or disables the line's
// output.
VNFG_API uint32_t VNCS_ConfigureIO(FGHANDLE handle, _io_source source, _io_source destination, unsigned char enable);
// Routes `source` to the trigger input.
VNFG_API uint32_t VNCS_SetTriggerSource(FGHANDLE handle, _io_source source);
// Sends a CoaXPress event to the grabber at the other end: 0x2000, or 0x2020
// when it could not be sent.
VNFG_API uint32_t VNCS_GenerateCxpEvent(FGHANDLE handle, _VN_CXPEVENT_PACK* event);
// Image-header injection: at most 32 bytes, into the next `count` images
// (count < 0: off). 0x2020 on a board without it, 0x201F for a longer header.
VNFG_API uint32_t VNCS_InjectImageHeader(FGHANDLE handle, const unsigned char* header, unsigned size, int count);
VNFG_API uint32_t VNCS_GetImageHeader(FGHANDLE handle, unsigned char* header, unsigned size);
// CRC errors in the next `cycles` control packets or video packets
// (cycles <= 0: off).
VNFG_API uint32_t VNCS_InjectControlCRCErrors(FGHANDLE handle, int cycles);
VNFG_API uint32_t VNCS_InjectVideoCRCErrors(FGHANDLE handle, int cycles);
}
