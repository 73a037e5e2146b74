/*
 * Carries I2C and SPI requests from a device handle to the board's bus masters. Each call first
 * checks the handle and fetches its record. The I2C transfers and the re-initialisation then share
 * one template, which takes the process-wide lock, validates the controller index and runs the
 * caller's lambda on the controller. The SPI call does not use that lock: it bounds both lengths,
 * logs the start of the data and hands over to SPIcommand. The set of already logged indexes is
 * shared by all devices and relies on the I2C lock.
 */
#include "VNHWBusCalls.h"

#include <mutex>
#include <set>
#include <tuple>

#include "I2CController.h"
#include "Internal/VNHWFrame.h"
#include "Internal/VNHWHandleCheck.h"
#include "SPIMaster.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// Part of the logging key, so the same wrong index is reported once for a write and once more for
// a read.
enum class I2CCall { Write, Read, ReInit };

// {call, device, index} pairs whose wrong index has been logged; used under
// the I2C lock.
std::set<std::tuple<I2CCall, uint32_t, uint64_t>>& LoggedWrongIndexes() {
    // Never destroyed: threads still in the library use it while the process exits.
    static std::set<std::tuple<I2CCall, uint32_t, uint64_t>>& logged =
        *new std::set<std::tuple<I2CCall, uint32_t, uint64_t>>;
    return logged;
}

// The insertion itself is the test: it reports false when the triple is already in the set. The
// caller must hold the I2C lock, which guards the set.
void LogWrongIndexOnce(I2CCall call, VNHWHANDLE device, uint64_t index, size_t count) {
    if (!LoggedWrongIndexes().insert(std::make_tuple(call, device.value(), index)).second) return;
    VNLOG(Poco::Message::PRIO_ERROR,
          "Device 0x%X: Wrong I2C Controller index %zu >= %zu (this log printed only once per {Controller, index})",
          device.value(), static_cast<size_t>(index), count);
}

// The handle checks of every call; HW_NOT_FOUND is logged.
VNHWSTATUS CheckDevice(VNHWHANDLE device, VNHW_HANDLE_STRUCT** record) {
    const VNHWSTATUS status = VNHW_CheckDriverAccess(device, record);
    if (status == HW_NOT_FOUND) VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_NOT_FOUND (0x%X)", status);
    return status;
}

// Runs `transfer` on the indexed controller under the process-wide I2C lock.
template <class Transfer>
VNHWSTATUS WithI2CController(I2CCall call, VNHWHANDLE device, uint64_t index, Transfer transfer) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = CheckDevice(device, &record);
    if (status != HW_OK) return status;

    // Taken after the handle check, so a bad handle returns without waiting for a running
    // transfer. It is held to the end of `transfer`, which makes the lazy initialisation and the
    // transfer after it one unit.
    std::lock_guard<VN_FlexMutex::FastMux> lock(g_VNHW_I2CFastMux);
    const size_t count = record->i2cControllers.size();
    // An empty slot within the list is refused like an index past its end.
    if (index >= count || !record->i2cControllers[index]) {
        LogWrongIndexOnce(call, device, index, count);
        return HW_WRONG_PARAMETER;
    }
    return transfer(*record->i2cControllers[index]);
}

}  // namespace

VNHWSTATUS VNHW_I2CWrite(VNHWHANDLE device, uint64_t controllerIndex, uint8_t slave, uint8_t reg, const uint8_t* data,
                         uint16_t length) {
    return WithI2CController(I2CCall::Write, device, controllerIndex, [&](I2CController& controller) {
        // A failed initialisation is returned as it is, and nothing is sent to the slave.
        const VNHWSTATUS status = controller.LazyInit();
        return status == HW_OK ? controller.I2CWrite(slave, reg, data, length) : status;
    });
}

VNHWSTATUS VNHW_I2CRead(VNHWHANDLE device, uint64_t controllerIndex, uint8_t slave, uint8_t reg, uint8_t* data,
                        uint16_t length) {
    return WithI2CController(I2CCall::Read, device, controllerIndex, [&](I2CController& controller) {
        const VNHWSTATUS status = controller.LazyInit();
        return status == HW_OK ? controller.I2CRead(slave, reg, data, length) : status;
    });
}

VNHWSTATUS VNHW_I2CReInit(VNHWHANDLE device, uint64_t controllerIndex) {
    // Goes straight to ForceInit, without the LazyInit step of the transfers.
    return WithI2CController(I2CCall::ReInit, device, controllerIndex,
                             [](I2CController& controller) { return controller.ForceInit(); });
}

VNHWSTATUS VNHW_I2CGetWaitTIPSleepTime(VNHWHANDLE device, int64_t* out) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = CheckDevice(device, &record);
    if (status != HW_OK) return status;
    // Tested after the handle, so a bad handle together with a null `out` gives the handle's
    // status.
    if (out == nullptr) return HW_WRONG_PARAMETER;
    const auto& controllers = record->i2cControllers;
    *out = controllers.empty() || !controllers.front() ? 0 : controllers.front()->TIPSleepTime();
    VNLOG(Poco::Message::PRIO_INFORMATION, "s_I2C_WaitTIPSleepTime: %ld", static_cast<long>(*out));
    return HW_OK;
}

VNHWSTATUS VNHW_SPICommand(VNHWHANDLE device, uint64_t index, uint32_t slave, uint32_t writeLength,
                           const uint8_t* writeData, uint64_t readLength, uint8_t* readData, uint32_t flags) {
    (void)index;
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = CheckDevice(device, &record);
    if (status != HW_OK) return status;

    // Must come before the read length is narrowed to 32 bits below: 0x100000000 would otherwise
    // turn into 0. A length of exactly 0x10000 passes.
    if (readLength > VNHW_SPI_MAX_TRANSFER_LENGTH || writeLength > VNHW_SPI_MAX_TRANSFER_LENGTH)
        return HW_WRONG_PARAMETER;
    // Bytes that do not exist are logged as 0: a two-byte write shows its two bytes and two zeros.
    // The loop never reads past the write length or through a null pointer.
    unsigned int shown[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < 4 && i < writeLength && writeData != nullptr; ++i) shown[i] = writeData[i];
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "slave = %d, write_length = %d, read_length = %d, flags = %d, write_data[0] = %X, write_data[1] = %X, "
          "write_data[2] = %X, write_data[3] = %X",
          static_cast<int>(slave), static_cast<int>(writeLength), static_cast<int>(readLength), static_cast<int>(flags),
          shown[0], shown[1], shown[2], shown[3]);
    // Only the low eight bits of `flags` reach the master, while the log above shows the whole
    // value.
    return SPIcommand(device, SPIMasterRegs::BASE, slave, writeLength, writeData, static_cast<uint32_t>(readLength),
                      readData, static_cast<uint8_t>(flags));
}
