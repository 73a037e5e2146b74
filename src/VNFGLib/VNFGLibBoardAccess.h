#pragma once

// Direct access to the board behind an open grabber, for register, I2C and
// address-range tools and the firmware wizard: the grabber's register space
// (which also serves the grabber's XML description at 0x88888888 and its URL
// at 24), raw PCI memory, the I2C and SPI buses, the address filters that
// guard PCI memory, and the firmware image in flash. A grabber handle that
// names no open grabber gives FGSTATUS_UNKNOWN_HANDLE; camera bits of the
// handle are ignored.

#include <cstdint>
#include <vector>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VNFG_FilteredRange.h"
#include "VNHWHandle.h"

struct _update_status_hw;
typedef unsigned char (*VNFG_FirmwareProgressCallback)(const _update_status_hw* status, void* context);

// The grabber register space. `size` is required: in, the buffer's size (or
// the bytes to write); out, the bytes delivered. Reading address 24 reports
// the URL length + 1 even when the buffer was smaller.
VNFG_API FGSTATUS VNFG_GrabberReadReg(FGHANDLE handle, uint64_t address, void* buffer, uint32_t* size);
VNFG_API FGSTATUS VNFG_GrabberWriteReg(FGHANDLE handle, uint64_t address, const void* buffer, uint32_t* size);
// The address in the grabber register space of the camera's received-frame
// counter, which VNFG_GrabberReadReg reads; 0 on a board kind without one,
// all ones for a camera the grabber does not have, and the value
// FGSTATUS_UNKNOWN_HANDLE when `grabber` names no open grabber.
VNFG_API uint64_t Calculate_RX_FRAME_COUNTER_ADDR(FGHANDLE grabber, CAMHANDLE camera);

// Bytes of BAR 0 at a byte address; FGSTATUS_UNKNOWN_ERROR when the board
// access fails.
VNFG_API FGSTATUS VNFG_DeviceDirectHardwareRead(FGHANDLE handle, uint64_t address, uint8_t* buffer, uint32_t size);
VNFG_API FGSTATUS VNFG_DeviceDirectHardwareWrite(FGHANDLE handle, uint64_t address, const uint8_t* buffer,
                                                 uint32_t size);
// `count` bytes (count / 4 words) of any BAR.
VNFG_API FGSTATUS VNDEVHW_RegisterRead_block(FGHANDLE handle, uint32_t bar, uint64_t address, void* buffer,
                                             uint32_t count);
VNFG_API FGSTATUS VNDEVHW_RegisterWrite_block(FGHANDLE handle, uint32_t bar, uint64_t address, const void* buffer,
                                              uint32_t count);
VNFG_API FGSTATUS VNFG_GetHardwareHandle(FGHANDLE handle, VNHWHANDLE* out);

// The bus and filter calls return the board's status mapped to FGSTATUS.
VNFG_API FGSTATUS VNFG_I2CWrite(FGHANDLE handle, unsigned long controller, int slave, uint8_t reg, const uint8_t* data,
                                uint16_t length);
VNFG_API FGSTATUS VNFG_I2CRead(FGHANDLE handle, unsigned long controller, int slave, uint8_t reg, uint8_t* data,
                               uint16_t length);
// The most bytes one SPI transaction writes or reads; a caller that makes
// buffers for a transaction checks this first.
constexpr uint32_t VNFG_SPI_MAX_TRANSFER_LENGTH = 0x10000;
// One SPI transaction: write, then read. A length above
// VNFG_SPI_MAX_TRANSFER_LENGTH is refused before the board is touched.
VNFG_API FGSTATUS VNFG_SPICommand(FGHANDLE handle, unsigned long master, uint32_t slave, uint32_t writeLength,
                                  const uint8_t* writeData, uint32_t readLength, uint8_t* readData, uint32_t flags);
VNFG_API FGSTATUS VNFG_AddFilteredRange(FGHANDLE handle, const VNFG_FilteredRange& range);
VNFG_API FGSTATUS VNFG_RemoveFilteredRange(FGHANDLE handle, int bar, long start);
VNFG_API FGSTATUS VNFG_ClearFilteredRanges(FGHANDLE handle);
// Clears `ranges`, then lists the board's filters in the hardware layer's
// order.
VNFG_API FGSTATUS VNFG_GetCurrentFilteredRanges(FGHANDLE handle, std::vector<VNFG_FilteredRange>& ranges);

// Firmware. The monitor pauses around each flash operation. Loading on a
// board shared between processes first locks all eight links to this process
// (FGSTATUS_FAILED_LOCKING_CAMERA_LINKS when another process holds one).
// Loading reads the file once and checks it as VNFG_CheckUpdateFile does; a
// file that fails (FGSTATUS_UPDATE_WRONG_VID, FGSTATUS_UPDATE_WRONG_BOARD_ID,
// FGSTATUS_FILE_READ_ERROR for a wrong CRC) writes nothing, and the bytes
// written are those checked.
VNFG_API FGSTATUS VNFG_LoadFirmware(FGHANDLE handle, const char* file, VNFG_FirmwareProgressCallback callback,
                                    void* context);
VNFG_API FGSTATUS VNFG_ExportFirmware(FGHANDLE handle, const char* file, VNFG_FirmwareProgressCallback callback,
                                      void* context);
VNFG_API FGSTATUS VNFG_CalculateFirmwareSizeFromFile(FGHANDLE handle, const char* file, uint32_t* size);
// Checks an update file against the board; the version fields are passed
// through in order: board minor, board major, file minor, file major, board
// vendor id, board product id, file vendor id, file board id, board third,
// board timestamp, file third, file timestamp.
VNFG_API FGSTATUS VNFG_CheckUpdateFile(FGHANDLE handle, const char* file, uint16_t* boardMinor, uint16_t* boardMajor,
                                       uint16_t* fileMinor, uint16_t* fileMajor, uint16_t* boardVendorId,
                                       uint16_t* boardProductId, uint16_t* fileVendorId, uint16_t* fileBoardId,
                                       uint32_t* boardThird, uint32_t* boardTimestamp, uint32_t* fileThird,
                                       uint32_t* fileTimestamp);
// Full reset of the grabber board.
VNFG_API FGSTATUS VNFG_DeviceReset(FGHANDLE handle);
