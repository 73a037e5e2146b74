/*
 * Carries reads and writes of a board's flash out either directly in this process or through
 * requests to the service process; comparing is done in this process only. Each public call
 * resolves the handle and checks its arguments first; reads and writes then choose the route. The
 * direct route also needs an identified flash and arguments that fit an int. Flash result codes
 * and service replies are both translated into VNHWSTATUS here, so callers see one set of codes.
 */
#include "VNHWFlashAccess.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "DEVICE_INFO_DATA.h"
#include "Internal/VNHWFrame.h"
#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"
#include "Internal/VNHWServiceRequester.h"
#include "SerialFlash.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNServiceProtocol.h"
#include "WD_Library.h"

VNHWLIB_BIND_UNIT_LOGGER();

namespace {

// The service does the flash work of a shared board for the other processes.
// The record's sharing bytes are those the open copied from the process's
// initialisation record and the service's answer.
bool ThroughService(const VNHW_HANDLE_STRUCT& record, bool local) {
    // All four conditions must hold. A client process of a shared board (InterruptSharing 1,
    // ServiceProcess 0) goes to the service unless the caller asks for local access or the switch
    // forces it. The service itself has ServiceProcess set and takes the direct route; otherwise
    // it would send requests to itself.
    return !g_VNHWSwitches.flashForcePerProcessReadWrite && !local && record.InterruptSharing != 0 &&
           record.ServiceProcess == 0;
}

// Gives -1 for anything that is not a digit, which cannot clash with the values 0 to 15. For 'b'
// the result is 1 + 10 = 11.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of hexadecimal digit pairs, optionally preceded by "0x"; false
// for an odd count or a character that is not a digit.
bool DecodeHex(const std::string& text, std::vector<uint8_t>& bytes) {
    // Only a lower-case "0x" is skipped. "0x1aF0" leaves four digits and gives the bytes 0x1A and
    // 0xF0; an empty text is valid and gives no bytes.
    size_t at = text.compare(0, 2, "0x") == 0 ? 2 : 0;
    // The even count is also what makes text[at + 1] a valid digit position in the loop.
    if ((text.size() - at) % 2 != 0) return false;
    bytes.clear();
    bytes.reserve((text.size() - at) / 2);
    for (; at < text.size(); at += 2) {
        const int high = HexDigitValue(text[at]);
        const int low = HexDigitValue(text[at + 1]);
        // Leaves the bytes decoded so far in the vector, so the result may be used only after
        // true.
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

// Keeps a timeout distinguishable; every other nonzero result becomes HW_FAILED.
VNHWSTATUS StatusOfFlashResult(int result) {
    if (result == 0) return HW_OK;
    return result == ALT_SPI_TIMEOUT ? HW_TIMEOUT : HW_FAILED;
}

// One "T:FlashRead:" of at most the block the service reads per request.
VNHWSTATUS ReadBlockThroughService(VNHWHANDLE handle, unsigned int address, void* buffer, unsigned int size) {
    const std::string reply = VNHW_RequestService(VNHWServiceRequests::FlashRead(handle, address, size));
    std::string data;
    if (!VNHW_IsServiceAck(reply, &data)) {
        VNHW_LOG_EXIT_ERROR(HW_FAILED);
        return HW_FAILED;
    }
    std::vector<uint8_t> bytes;
    if (!DecodeHex(data, bytes)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid input string");
        VNHW_LOG_EXIT_ERROR(HW_FAILED);
        return HW_FAILED;
    }
    // The count must match exactly before the copy: a longer reply would otherwise go unnoticed,
    // and a shorter one would make the copy read past the decoded bytes.
    if (bytes.size() != size) {
        VNLOG(Poco::Message::PRIO_ERROR, "dataSize %zu retrieved from the service is not equal requested size %u",
              bytes.size(), size);
        VNHW_LOG_EXIT_ERROR(HW_FAILED);
        return HW_FAILED;
    }
    // A read of size 0 may come with a null buffer, which must not reach memcpy.
    if (size != 0) std::memcpy(buffer, bytes.data(), size);
    return HW_OK;
}

VNHWSTATUS ReadThroughService(VNHWHANDLE handle, unsigned int address, void* buffer, unsigned int size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    unsigned int done = 0;
    // Runs at least once, so a read of size 0 still asks the service and reports its failure. A
    // size of twice the maximum plus 1 takes three requests, the last for one byte. If a later
    // block fails, the buffer already holds the earlier ones.
    do {
        const unsigned int block = std::min<unsigned int>(size - done, VNSERVICE_FLASH_READ_MAX);
        const VNHWSTATUS status = ReadBlockThroughService(handle, address + done, bytes + done, block);
        if (status != HW_OK) return status;
        done += block;
    } while (done < size);
    return HW_OK;
}

// Unlike a read, the data goes out in one request whatever its size. Any reply that is not an
// acknowledgement becomes HW_FAILED.
VNHWSTATUS WriteThroughService(VNHWHANDLE handle, unsigned int address, const void* data, unsigned int size) {
    const std::string reply =
        VNHW_RequestService(VNHWServiceRequests::FlashWrite(handle, address, static_cast<const uint8_t*>(data), size));
    if (!VNHW_IsServiceAck(reply)) {
        VNHW_LOG_EXIT_ERROR(HW_FAILED);
        return HW_FAILED;
    }
    return HW_OK;
}

// Checks the handle like every call that takes one; logs a handle outside
// the table.
VNHWSTATUS CheckHandle(VNHWHANDLE handle, VNHW_HANDLE_STRUCT** record) {
    const VNHWSTATUS status = VNHW_CheckDriverAccess(handle, record);
    if (status == HW_NOT_FOUND) VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
    return status;
}

// The flash routines take signed ints, and an address such as 0x80000000 would turn negative in
// the cast. Each value is tested on its own, not their sum.
bool FitsFlashArguments(unsigned int address, unsigned int size) { return address <= INT_MAX && size <= INT_MAX; }

// A flash that was not identified has no geometry, so no address lies in it:
// an access in this process is refused with HW_NOT_FOUND and its reason.
bool FlashNotIdentified(const VNHW_HANDLE_STRUCT& record) {
    if (record.flash.number_of_regions > 0 && record.flash.size_in_bytes > 0) return false;
    VNLOG(Poco::Message::PRIO_ERROR, "The board's flash was not identified: it cannot be read, written or compared");
    return true;
}

}  // namespace

VNHWSTATUS VNHW_ReadFlash(VNHWHANDLE handle, unsigned int address, void* buffer, unsigned int size, bool local) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = CheckHandle(handle, &record);
    if (status != HW_OK) return status;
    if (buffer == nullptr && size != 0) return HW_WRONG_PARAMETER;
    if (ThroughService(*record, local)) return ReadThroughService(handle, address, buffer, size);
    // Tested only after the service route has been ruled out, because a process that goes through
    // the service does not use its own flash geometry.
    if (FlashNotIdentified(*record)) return HW_NOT_FOUND;

    // Arguments that do not fit get a flash result code of their own, so they pass through the
    // same translation and logging as an error from the flash routine.
    const int result = FitsFlashArguments(address, size)
                           ? alt_epcs_flash_read(*record->boardEntry->driverTable, record->flash,
                                                 static_cast<int>(address), buffer, static_cast<int>(size))
                           : ALT_EPCS_ADDRESS_OUTSIDE;
    const VNHWSTATUS read = StatusOfFlashResult(result);
    if (read != HW_OK) VNHW_LOG_EXIT_ERROR(read);
    return read;
}

VNHWSTATUS VNHW_WriteFlash(VNHWHANDLE handle, unsigned int address, const void* data, unsigned int size, bool local) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = CheckHandle(handle, &record);
    if (status != HW_OK) return status;
    if (data == nullptr && size != 0) return HW_WRONG_PARAMETER;
    if (ThroughService(*record, local)) return WriteThroughService(handle, address, data, size);
    if (FlashNotIdentified(*record)) return HW_NOT_FOUND;

    const int result = FitsFlashArguments(address, size)
                           ? alt_epcs_flash_write(*record->boardEntry->driverTable, record->flash,
                                                  static_cast<int>(address), data, static_cast<int>(size))
                           : ALT_EPCS_RANGE_BEYOND_END;
    // Logs the raw result, because the status returned next folds the different flash errors into
    // HW_FAILED.
    if (result != 0) VNLOG(Poco::Message::PRIO_ERROR, "alt_epcs_flash_write result %d", result);
    return StatusOfFlashResult(result);
}

// Has no service route, so even on a shared board the compare reads the flash from this process.
VNHWSTATUS VNHW_ValidateFlash(VNHWHANDLE handle, unsigned int address, const void* data, unsigned int size) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = CheckHandle(handle, &record);
    if (status != HW_OK) return status;
    // Null data with a nonzero size gives HW_FAILED here, where reading and writing give
    // HW_WRONG_PARAMETER.
    if ((data == nullptr && size != 0) || !FitsFlashArguments(address, size)) return HW_FAILED;
    if (FlashNotIdentified(*record)) return HW_NOT_FOUND;
    const uint32_t result = alt_epcs_flash_validate(*record->boardEntry->driverTable, record->flash,
                                                    static_cast<int>(address), data, static_cast<int>(size));
    if (result == 0) return HW_OK;
    // This routine reports its timeout as HW_TIMEOUT and not as ALT_SPI_TIMEOUT, so
    // StatusOfFlashResult would not recognise it.
    return result == HW_TIMEOUT ? HW_TIMEOUT : HW_FAILED;
}
