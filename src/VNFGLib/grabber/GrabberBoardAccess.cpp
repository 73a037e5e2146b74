// Direct board access behind an open grabber handle: the grabber register
// space with its XML window, raw PCI memory, I2C, SPI and address filters.

#include <algorithm>
#include <cstring>
#include <exception>

#include "GenApi.h"
#include "VNFGLibBoardAccess.h"
#include "VNHWBusCalls.h"
#include "VNHWFilteredRange.h"
#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/StatusCodes.h"
#include "device/VNFG_Device.h"
#include "parameters/ParameterLookup.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

// Gives callers of an open grabber handle direct access to the board. Each call first decodes the
// handle to its record, then takes one of two paths. Register reads and writes go through the
// device's GenICam transport, except that reads of the XML window and the URL address are answered
// from strings in the record. The remaining calls pass the record's hardware handle to the
// hardware layer and translate its status: raw memory failures collapse into one error, while I2C,
// SPI and filter calls go through VNHW2FGStatus.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The grabber XML appears to readers as memory starting here: address 0x88888888 + n yields byte n
// of the text.
constexpr uint64_t kXmlWindowAddress = 0x88888888;
// Matched exactly, so a read at 25 is not a URL read and goes to the transport.
constexpr uint64_t kXmlUrlAddress = 24;

// The record of an open grabber, or null after logging the refusal.
FG_HANDLE_INFO* CheckedGrabber(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    return record;
}

// Null when the record has no device or the device has no transport; the register calls turn that
// into FGSTATUS_XML_FILE_NOT_LOADED. The returned shared pointer keeps the transport alive until
// the access has ended.
std::shared_ptr<VN_GenApi_Transport_Abstract> TransportOf(const FG_HANDLE_INFO& record) {
    return record.device ? record.device->RegistersTransport() : nullptr;
}

// Raw board calls: hardware failures become FGSTATUS_UNKNOWN_ERROR.
FGSTATUS RawResult(VNHWSTATUS status) {
    if (status == HW_OK) return FGSTATUS_OK;
    VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
    return FGSTATUS_UNKNOWN_ERROR;
}

// Runs a register-port access; GenICam failures are kept as the grabber's
// last error and reported as FGSTATUS_GENICAM_EXCEPTION with *size 0.
template <class Access>
FGSTATUS PortAccess(FG_HANDLE_INFO& record, const char* what, uint32_t* size, Access access) {
    // Every exception of the access is caught here and becomes a status. The access reads *size
    // while it runs, so the size may be zeroed only after it has failed.
    try {
        access();
        return FGSTATUS_OK;
    } catch (const GenICam::GenericException& e) {
        // The description is stored in the record so that the caller can still learn the cause
        // after getting the bare status.
        StoreGrabberLastError(record, e);
        VNLOG(Poco::Message::PRIO_DEBUG, "GC: %s Failed: %s", what, e.GetDescription());
        *size = 0;
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        *size = 0;
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

}  // namespace

FGSTATUS VNFG_GrabberReadReg(FGHANDLE handle, uint64_t address, void* buffer, uint32_t* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // A null buffer is accepted only together with a size of 0.
    if (size == nullptr || (buffer == nullptr && *size != 0)) return FGSTATUS_INVALID_VALUE;
    const std::string& xml = record->grabberXml;
    // The end of the window is exclusive and moves with the XML length. With an empty XML the
    // window has no addresses at all, and the read falls through to the checks below.
    if (address >= kXmlWindowAddress && address < kXmlWindowAddress + xml.size()) {
        const uint64_t offset = address - kXmlWindowAddress;
        // A read that runs past the end of the XML is shortened. With 1000 bytes of XML, a 64-byte
        // read at offset 990 copies 10 bytes and sets *size to 10.
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(*size, xml.size() - offset));
        std::memcpy(buffer, xml.data() + offset, n);
        *size = n;
        return FGSTATUS_OK;
    }
    if (address == kXmlUrlAddress) {
        const std::string& url = record->grabberXmlUrl;
        // The needed length counts the terminating null. Unlike the XML window, *size returns this
        // full length even when less was copied: a 30-character URL read into 16 bytes gives 16
        // bytes without a terminator and a *size of 31. A result above the size passed in
        // therefore means the text was cut.
        const uint32_t needed = static_cast<uint32_t>(url.size() + 1);
        std::memcpy(buffer, url.c_str(), std::min(needed, *size));
        *size = needed;
        return FGSTATUS_OK;
    }
    const auto transport = TransportOf(*record);
    if (!transport) return FGSTATUS_XML_FILE_NOT_LOADED;
    return PortAccess(*record, "GrabberReadReg", size,
                      [&] { transport->Read(buffer, static_cast<int64_t>(address), *size); });
}

// Writes have no special addresses: the XML window and the URL address are answered by the library
// for reads only, and a write to them goes to the transport like any other.
FGSTATUS VNFG_GrabberWriteReg(FGHANDLE handle, uint64_t address, const void* buffer, uint32_t* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    if (size == nullptr || (buffer == nullptr && *size != 0)) return FGSTATUS_INVALID_VALUE;
    const auto transport = TransportOf(*record);
    if (!transport) {
        *size = 0;
        return FGSTATUS_XML_FILE_NOT_LOADED;
    }
    return PortAccess(*record, "GrabberWriteReg", size,
                      [&] { transport->Write(buffer, static_cast<int64_t>(address), *size); });
}

FGSTATUS VNFG_DeviceDirectHardwareRead(FGHANDLE handle, uint64_t address, uint8_t* buffer, uint32_t size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // Works from the hardware handle alone, so it needs neither a device nor a register transport
    // in the record, and the XML window does not exist on this path.
    return RawResult(VNHW_RegisterReadByte(record->hwHandle, address, buffer, size));
}

FGSTATUS VNFG_DeviceDirectHardwareWrite(FGHANDLE handle, uint64_t address, const uint8_t* buffer, uint32_t size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // The const is dropped only to fit the hardware call's parameter; the promise to the caller
    // holds as long as that call does not change the bytes.
    return RawResult(VNHW_RegisterWriteByte(record->hwHandle, address, const_cast<uint8_t*>(buffer), size));
}

FGSTATUS VNDEVHW_RegisterRead_block(FGHANDLE handle, uint32_t bar, uint64_t address, void* buffer, uint32_t count) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // Here the caller names the BAR as well as the address, while the byte calls above take an
    // address alone.
    return RawResult(VNHW_RegisterRead_block(record->hwHandle, bar, address, buffer, count));
}

FGSTATUS VNDEVHW_RegisterWrite_block(FGHANDLE handle, uint32_t bar, uint64_t address, const void* buffer,
                                     uint32_t count) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    return RawResult(VNHW_RegisterWrite_block(record->hwHandle, bar, address, const_cast<void*>(buffer), count));
}

// Hands out the record's own hardware handle, not a new one, so the caller shares it with the
// library's calls on this grabber.
FGSTATUS VNFG_GetHardwareHandle(FGHANDLE handle, VNHWHANDLE* out) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    if (out == nullptr) return FGSTATUS_INVALID_VALUE;
    *out = record->hwHandle;
    return FGSTATUS_OK;
}

FGSTATUS VNFG_I2CWrite(FGHANDLE handle, unsigned long controller, int slave, uint8_t reg, const uint8_t* data,
                       uint16_t length) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // Only the low byte of the slave number reaches the bus call: 0x1A0 is sent as 0xA0. The
    // hardware status is translated, not collapsed as for the raw memory calls.
    return VNHW2FGStatus(
        VNHW_I2CWrite(record->hwHandle, controller, static_cast<uint8_t>(slave & 0xFF), reg, data, length));
}

FGSTATUS VNFG_I2CRead(FGHANDLE handle, unsigned long controller, int slave, uint8_t reg, uint8_t* data,
                      uint16_t length) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    return VNHW2FGStatus(
        VNHW_I2CRead(record->hwHandle, controller, static_cast<uint8_t>(slave & 0xFF), reg, data, length));
}

// The lengths of an SPI command are passed on without a check here, so the limit published to
// callers must equal the hardware layer's. Changing one constant alone stops the build.
static_assert(VNFG_SPI_MAX_TRANSFER_LENGTH == VNHW_SPI_MAX_TRANSFER_LENGTH, "one bound of an SPI transaction");

FGSTATUS VNFG_SPICommand(FGHANDLE handle, unsigned long master, uint32_t slave, uint32_t writeLength,
                         const uint8_t* writeData, uint32_t readLength, uint8_t* readData, uint32_t flags) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    return VNHW2FGStatus(
        VNHW_SPICommand(record->hwHandle, master, slave, writeLength, writeData, readLength, readData, flags));
}

FGSTATUS VNFG_AddFilteredRange(FGHANDLE handle, const VNFG_FilteredRange& range) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // The library's range type is converted to the hardware layer's own;
    // VNFG_GetCurrentFilteredRanges converts the other way.
    return VNHW2FGStatus(VNHW_AddFilteredRange(record->hwHandle, static_cast<VNHW_FilteredRange>(range)));
}

FGSTATUS VNFG_RemoveFilteredRange(FGHANDLE handle, int bar, long start) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // A filter is named by its BAR and start alone, so no length or end is needed to remove it.
    return VNHW2FGStatus(VNHW_RemoveFilteredRange(record->hwHandle, static_cast<uint64_t>(bar), start));
}

FGSTATUS VNFG_ClearFilteredRanges(FGHANDLE handle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    return VNHW2FGStatus(VNHW_ClearFilteredRanges(record->hwHandle));
}

FGSTATUS VNFG_GetCurrentFilteredRanges(FGHANDLE handle, std::vector<VNFG_FilteredRange>& ranges) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = CheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // The list is emptied only after the handle has been accepted, so an unknown handle leaves the
    // caller's entries as they were. Past this point old entries never mix with the board's.
    ranges.clear();
    std::vector<VNHW_FilteredRange> filters;
    const VNHWSTATUS status = VNHW_GetCurrentFilteredRanges(record->hwHandle, filters);
    // The conversion runs whatever the status was, so the returned status, not an empty list,
    // tells a failure from a board without filters.
    for (const VNHW_FilteredRange& filter : filters) ranges.emplace_back(filter);
    return VNHW2FGStatus(status);
}
