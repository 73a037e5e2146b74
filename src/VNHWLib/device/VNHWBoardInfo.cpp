/*
 * Collects what is known about an open board into one VNHWINFO, and reads and writes two records
 * in its flash, the board information and the software information. VNHW_GetInfo combines state
 * held by the device record and its system controller with version registers, PCI configuration
 * space and the temperature. The entry points first turn the handle into a record through
 * OpenRecord and give up if that fails. After new board information is written, the system
 * controller is told, since VNHW_GetInfo reports the controller's copy.
 */
#include "VNHWBoardInfo.h"

#include "DMAController.h"
#include "FanController.h"
#include "FlashRecordAddresses.h"
#include "Internal/DEVICE_INFO_DATA.h"
#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"
#include "Internal/VNHW_HANDLE_STRUCT.h"
#include "Internal/vnhw_regs.h"
#include "SystemController.h"
#include "VNHWControllerAccess.h"
#include "VNHWFirmwareLoad.h"
#include "VNHWFlashAccess.h"
#include "WD_Library.h"

VNHWLIB_BIND_UNIT_LOGGER();

namespace {

// Identification registers of BAR 2.
constexpr uint32_t ID_BAR = 2;
constexpr uint64_t ID_FIRMWARE_VERSION = 0x500C;  // major << 16 | minor
constexpr uint64_t ID_VERSION_5018 = 0x5018;
constexpr uint64_t ID_VERSION_MAJOR = 0x501C;
constexpr uint64_t ID_VERSION_MINOR = 0x5020;
constexpr uint64_t ID_VERSION_FOURTH = 0x5024;
constexpr uint64_t ID_VERSION_TIMESTAMP = 0x5028;
constexpr uint64_t ID_VERSION_THIRD = 0x502C;
constexpr uint64_t ID_MINIMAL_SOFTWARE = 0x5030;  // major << 16 | minor << 8 | third
constexpr uint32_t VERSION_NOT_IMPLEMENTED = 0xDEADFACE;
// Stored as newVersionMajor for a board without usable version registers; the other new version
// fields are then not written.
constexpr uint32_t NO_NEW_VERSION = 0xFFFFFFFF;

// Memory size reported for an installed module whose board record has none.
constexpr uint32_t DEFAULT_MEMORY_SIZE = 4096;

// PCI configuration space: the capability list and the PCI Express
// capability's link-capabilities and link-status words, which keep the speed
// and the width at the same bits.
constexpr uint32_t PCI_CAPABILITIES_POINTER = 0x34;
constexpr uint16_t PCI_CAPABILITY_ID_EXPRESS = 0x10;
constexpr uint32_t PCIE_LINK_CAPABILITIES_OFFSET = 0x0C;
constexpr uint32_t PCIE_LINK_STATUS_OFFSET = 0x12;
constexpr uint16_t PCIE_LINK_SPEED_MASK = 0x000F;
constexpr uint16_t PCIE_LINK_WIDTH_MASK = 0x03F0;
constexpr unsigned PCIE_LINK_WIDTH_SHIFT = 4;
constexpr uint32_t SOFTWARE_BOARD_PID = 0xFACE0000;
// Any bit but bit 4 of a next-capability pointer.
constexpr uint16_t CAPABILITY_POINTER_MASK = 0xEF;
// A walk longer than the configuration space has capabilities is a loop.
constexpr int MAX_CAPABILITIES = 48;

constexpr uint32_t SOFTINFO_CURRENT_VERSION = 1;
constexpr uint32_t SOFTINFO_ERASED_VERSION = 0xFFFFFFFF;

VNHW_HANDLE_STRUCT* OpenRecord(VNHWHANDLE handle) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    if (VNHW_CheckDriverAccess(handle, &record) != HW_OK) return nullptr;
    return record;
}

uint32_t ReadId(const VNHW_HANDLE_STRUCT& record, uint64_t offset) {
    return VNHW_RegisterRead32(*record.boardEntry->driverTable, record.driverDevice, ID_BAR, offset);
}

// Reads two bytes of configuration space. False covers a driver library without this entry point
// as well as a failed call.
bool ReadConfigWord(const VNHW_HANDLE_STRUCT& record, uint32_t offset, uint16_t& value) {
    WD_Library& driver = *record.boardEntry->driverTable;
    if (driver.WD_PciConfigDumpImp == nullptr) return false;
    WD_PCI_CONFIG_DUMP dump{};
    dump.pciSlot = record.boardEntry->cardInfo.pciSlot;
    dump.pBuffer = &value;
    dump.dwOffset = offset;
    dump.dwBytes = sizeof value;
    dump.fIsRead = 1;
    return driver.WD_PciConfigDumpImp(record.driverDevice, &dump) == WD_STATUS_SUCCESS;
}

// Finds the PCI Express capability through the capability list and stores
// the speed and width of the link the board runs on (link status) and of the
// link it is built for (link capabilities). A failed read leaves its pair 0.
void ReadPcieLink(const VNHW_HANDLE_STRUCT& record, VNHWINFO& info) {
    // Cleared first, so each early return below reports an unknown link as 0.
    info.pcieLinkSpeed = 0;
    info.pcieLinkWidth = 0;
    info.pcieMaxLinkSpeed = 0;
    info.pcieMaxLinkWidth = 0;
    uint16_t p = 0;
    if (!ReadConfigWord(record, PCI_CAPABILITIES_POINTER, p)) return;
    const bool hardwareBoard = record.productId < SOFTWARE_BOARD_PID;
    uint32_t offset = PCI_CAPABILITIES_POINTER;
    bool found = false;
    for (int walked = 0; hardwareBoard && (p & CAPABILITY_POINTER_MASK) != 0; ++walked) {
        // After the 64-byte header 192 bytes remain, room for 48 capabilities of at least 4 bytes,
        // so a longer walk is going in a circle.
        if (walked == MAX_CAPABILITIES) return;
        offset = p & 0xFFu;
        // The low byte is the capability id, the high byte the offset of the next one: 0x6005 is
        // capability 0x05, followed by the one at 0x60.
        uint16_t header = 0;
        if (!ReadConfigWord(record, offset, header)) return;
        if ((header & 0xFFu) == PCI_CAPABILITY_ID_EXPRESS) {
            found = true;
            break;
        }
        p = header >> 8;
    }
    // A list that ends in 0 without an Express capability leaves the fields at 0. A software board
    // skips the walk, so offset is still 0x34: with a non-zero pointer its link status is read at
    // 0x46 and its link capabilities at 0x40.
    if (!found && p == 0) return;
    uint16_t status = 0;
    if (ReadConfigWord(record, offset + PCIE_LINK_STATUS_OFFSET, status)) {
        // A status word of 0x1083 gives speed code 3 and width 0x080 >> 4 = 8 lanes.
        info.pcieLinkSpeed = status & PCIE_LINK_SPEED_MASK;
        info.pcieLinkWidth = (status & PCIE_LINK_WIDTH_MASK) >> PCIE_LINK_WIDTH_SHIFT;
    }
    uint16_t capabilities = 0;
    if (ReadConfigWord(record, offset + PCIE_LINK_CAPABILITIES_OFFSET, capabilities)) {
        info.pcieMaxLinkSpeed = capabilities & PCIE_LINK_SPEED_MASK;
        info.pcieMaxLinkWidth = (capabilities & PCIE_LINK_WIDTH_MASK) >> PCIE_LINK_WIDTH_SHIFT;
    }
}

void ReadFirmwareVersions(const VNHW_HANDLE_STRUCT& record, const SystemController& system, VNHWINFO& info) {
    info.firmwareVersion = ReadId(record, ID_FIRMWARE_VERSION);
    // The bit must be in the hardware capabilities too; HasCapability alone does not lead to a
    // read of these registers.
    const bool hasVersionRegisters = system.HasCapability(SYSTEM_CAPABILITY_VersionRegisters) &&
                                     (system.HardwareCapabilities() & SYSTEM_CAPABILITY_VersionRegisters) != 0;
    if (!hasVersionRegisters) {
        info.newVersionMajor = NO_NEW_VERSION;
        return;
    }
    info.newVersionMajor = ReadId(record, ID_VERSION_MAJOR);
    // An announced register can still read as the marker, which is turned into the same answer as
    // a missing capability.
    if (info.newVersionMajor == VERSION_NOT_IMPLEMENTED) {
        info.newVersionMajor = NO_NEW_VERSION;
        return;
    }
    info.newVersionMinor = ReadId(record, ID_VERSION_MINOR);
    info.newVersionThird = ReadId(record, ID_VERSION_THIRD);
    info.newVersionFourth = ReadId(record, ID_VERSION_FOURTH);
    info.newVersionTimestamp = ReadId(record, ID_VERSION_TIMESTAMP);
    info.versionRegister5018 = ReadId(record, ID_VERSION_5018);
    info.firmwareType = VNHW_FirmwareType(VNHWHANDLE(record.handle));
    info.flashSize = static_cast<uint32_t>(record.flash.size_in_bytes);
}

// A word of 0x00050203 gives 5, 2 and 3. Without the capability the fields keep the caller's
// values.
void ReadMinimalSoftwareVersion(const VNHW_HANDLE_STRUCT& record, const SystemController& system, VNHWINFO& info) {
    if (!system.HasCapability(SYSTEM_CAPABILITY_MinimalSoftwareVersion)) return;
    const uint32_t word = ReadId(record, ID_MINIMAL_SOFTWARE);
    info.minimalSoftwareMajor = word >> 16;
    info.minimalSoftwareMinor = static_cast<uint16_t>((word >> 8) & 0xFFu);
    info.minimalSoftwareThird = static_cast<uint16_t>(word & 0xFFu);
}

void CopyOpenState(const VNHW_HANDLE_STRUCT& record, const SystemController& system, VNHWINFO& info) {
    info.descriptor = record.descriptor;
    // Emptied first, so a VNHWINFO used twice does not list its channels twice. Null controllers
    // are skipped, so positions here can differ from those in dmaControllers.
    info.dmaChannels.clear();
    for (const auto& dma : record.dmaControllers)
        if (dma) info.dmaChannels.push_back(dma->channel);
    info.systemModule = record.systemController;
    info.systemCapabilities = system.SystemCapabilities();
    info.dmaCapabilities = record.dmaCapabilities;
    info.imageProcessingCapabilities = record.imgprocCapabilities;
    info.fanCapabilities = record.fanController ? record.fanController->Capabilities() : 0;
    info.fanFormula = record.fanController ? record.fanController->FormulaFlags() : 0;
    info.ioFeatures = record.ioFeatures;
    info.enabledFacilities = system.EnabledFacilities();
    info.deviceClassification = static_cast<uint32_t>(system.Classification());
    info.communicationProtocol = static_cast<uint32_t>(system.Protocol());
}

}  // namespace

// An unusable handle, a missing system controller and a null info all give HW_NOT_FOUND. Past that
// check the result is HW_OK, whatever the temperature, link and software information reads return.
VNHWSTATUS VNHW_GetInfo(VNHWHANDLE handle, VNHWINFO* info) {
    VNHW_HANDLE_STRUCT* record = OpenRecord(handle);
    if (record == nullptr || record->systemController == nullptr || info == nullptr) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    const SystemController& system = *record->systemController;
    const VNHWINFO& kept = system.DeviceInfo();
    info->boardInfo = kept.boardInfo;
    info->memorySize = 0;
    // No module gives 0; an installed one gives the size in its record, or 4096 when the record
    // says 0.
    if ((kept.memoryModule & VNHW_MEMORY_MODULE_INSTALLED) != 0)
        info->memorySize = kept.boardInfo.memorySize != 0 ? kept.boardInfo.memorySize : DEFAULT_MEMORY_SIZE;

    ReadFirmwareVersions(*record, system, *info);
    ReadMinimalSoftwareVersion(*record, system, *info);
    info->productId = record->productId;
    VNHW_InfoTemperature(handle, info->temperature);
    ReadPcieLink(*record, *info);
    CopyOpenState(*record, system, *info);
    VNHW_GetSoftInfo(handle, info->softInfo);
    return HW_OK;
}

// Reads the record from flash, not the system controller's copy. No status is returned, and info
// stays as it was when the handle has no usable record.
void VNHW_GetBoardInfo(VNHWHANDLE handle, VNHW_BOARD_INFO& info) {
    VNHW_HANDLE_STRUCT* record = OpenRecord(handle);
    if (record == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "");
        return;
    }
    VNHW_ReadFlash(handle, BoardInformationAddress(record->flash), &info, sizeof info, false);
}

VNHWSTATUS VNHW_GetSoftInfo(VNHWHANDLE handle, VNHW_BOARD_SOFTINFO& info) {
    VNHW_HANDLE_STRUCT* record = OpenRecord(handle);
    if (record == nullptr) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    // The version is input as well as output. With 0 on entry it becomes 1 and flash is not read;
    // with another value the stored record is fetched.
    if (info.version == 0) {
        info.version = SOFTINFO_CURRENT_VERSION;
        return HW_OK;
    }
    // Read into a local, so a failed read leaves info as the caller passed it.
    VNHW_BOARD_SOFTINFO stored;
    const VNHWSTATUS status =
        VNHW_ReadFlash(handle, SoftwareInformationAddress(record->flash), &stored, sizeof stored, false);
    if (status != HW_OK) return status;
    // Erased flash reads as all ones. That is reported as version 0, and deviceUserID is left
    // untouched.
    if (stored.version == SOFTINFO_ERASED_VERSION) {
        info.version = 0;
        return HW_OK;
    }
    info.version = stored.version;
    if (stored.version != 0) std::memcpy(info.deviceUserID, stored.deviceUserID, sizeof info.deviceUserID);
    return HW_OK;
}

// The system controller is told to update only once the write has succeeded; after a failed write
// its copy is left alone and the flash status is returned.
VNHWSTATUS VNHW_ParametersUpdate(VNHWHANDLE handle, const VNHW_BOARD_INFO& info) {
    VNHW_HANDLE_STRUCT* record = OpenRecord(handle);
    if (record == nullptr) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    const VNHWSTATUS status =
        VNHW_WriteFlash(handle, BoardInformationAddress(record->flash), &info, sizeof info, false);
    if (status == HW_OK && record->systemController) record->systemController->UpdateBoardInfo();
    return status;
}

// Writes info as given, including its version. A record stored with version 0 or 0xFFFFFFFF is
// later reported by VNHW_GetSoftInfo as version 0 without a user id.
VNHWSTATUS VNHW_UpdateSoftInfo(VNHWHANDLE handle, const VNHW_BOARD_SOFTINFO& info) {
    VNHW_HANDLE_STRUCT* record = OpenRecord(handle);
    if (record == nullptr) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    return VNHW_WriteFlash(handle, SoftwareInformationAddress(record->flash), &info, sizeof info, false);
}
