/*
 * Prepares an opened board's flash for reading, in an order that matters. The flash identification
 * is filled first, copied from shared memory or made in this process, because the record reader
 * checks lengths against its size. A size computed from a field low in the flash then tells where
 * the data records begin. They are read one after another, each starting where the last one ended,
 * until one cannot be accepted. The results stay in the implementation object until the next
 * Init(), and the getters only read them.
 */
#include "FlashController.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CRC32.h"
#include "DEVICE_INFO_DATA.h"
#include "Internal/VNHWHandleCheck.h"
#include "SerialFlash.h"
#include "SharedFlashIdentification.h"
#include "VNHWFlashAccess.h"
#include "VNHWSharedMemory.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "VNSettings.h"
#include "WD_Library.h"

VNLOGGER_BIND_FILE();

namespace {

// Results of reading one data record.
constexpr int NON_FPGA_NO_MAGIC = static_cast<int>(0x85001005);
// Like the other result codes here, this has bit 31 set and is negative as an int, which is what
// ends the loop in Init().
constexpr int NON_FPGA_BAD_LENGTH = static_cast<int>(0x83001004);
constexpr int NON_FPGA_ALLOCATION_FAILED = static_cast<int>(0x83001003);
constexpr int NON_FPGA_BAD_CRC = static_cast<int>(0x83001007);

constexpr char NON_FPGA_MAGIC_WORD[4] = {'N', 'F', 'D', 'F'};
// Left in the header buffer when its read fails, so that the magic test fails.
constexpr char NO_RECORD_MARKER[4] = {'M', 'W', 'N', 'D'};
// The magic word, the reserved word, the type and the length, four bytes each.
constexpr size_t RECORD_HEADER_SIZE = 16;
constexpr size_t RECORD_TYPE_OFFSET = 8;
constexpr size_t RECORD_LENGTH_OFFSET = 12;
constexpr size_t RECORD_CRC_SIZE = 4;

// The FPGA image's size is encoded in bytes 808 to 1143 of the flash, read
// as they are stored: bit i (0 to 11) of the unit count N is bit 5 of byte
// 920 + 4 i, bit 12 + j (0 to 4) is bit 4 of byte 808 + 4 j; the image ends
// at (N + 1) units.
constexpr uint32_t IMAGE_SIZE_FIELD_ADDRESS = 808;
constexpr uint32_t IMAGE_SIZE_FIELD_BYTES = 168;
constexpr uint32_t IMAGE_SIZE_LOW_BITS_ADDRESS = 920;
constexpr int IMAGE_SIZE_LOW_BITS = 12;
constexpr int IMAGE_SIZE_HIGH_BITS = 5;
constexpr uint8_t IMAGE_SIZE_LOW_BIT = 0x20;
constexpr uint8_t IMAGE_SIZE_HIGH_BIT = 0x10;
constexpr uint32_t IMAGE_SIZE_UNIT = 4096;

constexpr const char* FORCE_PER_PROCESS_INIT = "VNHWLib.Flash.ForcePerProcessInit";

// Swaps the nibbles, then the bit pairs, then neighbouring bits: 0x12 becomes 0x21, then 0x84,
// then 0x48.
uint8_t ReverseBits(uint8_t byte) {
    byte = static_cast<uint8_t>((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
    byte = static_cast<uint8_t>((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
    return static_cast<uint8_t>((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
}

uint32_t LittleEndianU32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

uint32_t ImageSizeFromField(const uint8_t* field) {
    uint32_t units = 0;
    const uint32_t lowBits = IMAGE_SIZE_LOW_BITS_ADDRESS - IMAGE_SIZE_FIELD_ADDRESS;
    for (int i = 0; i < IMAGE_SIZE_LOW_BITS; ++i)
        if ((field[lowBits + 4 * i] & IMAGE_SIZE_LOW_BIT) != 0) units |= 1u << i;
    for (int j = 0; j < IMAGE_SIZE_HIGH_BITS; ++j)
        if ((field[4 * j] & IMAGE_SIZE_HIGH_BIT) != 0) units |= 1u << (IMAGE_SIZE_LOW_BITS + j);
    // The count has 17 bits, so the result runs from 4096 for a count of 0 to 0x20000000 for
    // 0x1FFFF and fits in 32 bits.
    return (units + 1) * IMAGE_SIZE_UNIT;
}

bool ReadForcePerProcessInit() {
    bool force = false;
    VNSettings::Get<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, FORCE_PER_PROCESS_INIT, force, false, true,
                          "In grabber sharing mode, force local flash initialization instead of reading it from "
                          "service provided shared memory");
    return force;
}

}  // namespace

// Valid only on a header that has already been bit-reversed, as ReadNonFPGAData() stores it.
uint32_t FlashDataRecord::Type() const { return LittleEndianU32(header + RECORD_TYPE_OFFSET); }

// Holds the state behind FlashController and reads flash through its owner's ReadBytesFromFlash().
// The owner holds this object by unique_ptr, so the back reference stays valid for its whole life.
class FlashControllerPimpl {
public:
    explicit FlashControllerPimpl(FlashController& controller) : m_controller(controller) {}

    void Identify(VNHW_HANDLE_STRUCT& record);
    // Reads one record at `address` and moves `address` past it: 0, or a
    // negative number when no further record can be read.
    int ReadNonFPGAData(unsigned int& address);

    FlashController& m_controller;
    // Only records whose CRC matched get in here.
    std::vector<FlashDataRecord> m_records;
    uint32_t m_imageSize = 0;
};

namespace {

// Copies the identification the service published; false when there is
// none, or when the record is not complete or not plausible (a service that
// is starting has made the object but not yet written it).
bool TakeServiceIdentification(VNHW_HANDLE_STRUCT& record) {
    if (!record.flashData || record.flashData->get() == nullptr) {
        VNLOG(Poco::Message::PRIO_WARNING, "Couldn't retrive flash data from service, reading it in this process");
        return false;
    }
    // An empty string means the identification was accepted; otherwise the text gives the reason
    // for the log.
    const std::string refusal =
        alt_epcs_flash_load_identification(record.flashData->get(), record.flashData->size(), record.flash);
    if (!refusal.empty()) {
        VNLOG(Poco::Message::PRIO_WARNING, "The service's flash data is not usable (%s), reading it in this process",
              refusal.c_str());
        return false;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Successfully retrived flash data from service");
    return true;
}

}  // namespace

// The service identifies the flash itself and then publishes the result. Another process first
// tries to copy that result, and identifies the flash locally when the debug setting demands it or
// the copy is refused.
void FlashControllerPimpl::Identify(VNHW_HANDLE_STRUCT& record) {
    void* shared = record.flashData ? record.flashData->get() : nullptr;
    const bool service = record.ServiceProcess != 0;
    if (!service && !ReadForcePerProcessInit() && TakeServiceIdentification(record)) return;
    // Without driver access the identification is skipped, and the size test below reports a flash
    // whose size is still not positive.
    if (VNHW_CheckDriverOf(record) == HW_OK)
        alt_epcs_flash_init(*record.boardEntry->driverTable, record.driverDevice, record.flash);
    if (record.flash.size_in_bytes <= 0)
        VNLOG(Poco::Message::PRIO_ERROR, "The flash was not identified: it cannot be read, written or updated");
    if (!service) return;
    if (shared != nullptr) {
        alt_epcs_flash_store_identification(record.flash, shared);
        VNLOG(Poco::Message::PRIO_INFORMATION, "Successfully stored flash data in the service provided shared memory");
    } else {
        VNLOG(Poco::Message::PRIO_WARNING, "Couldn't store flash data in the service provided shared memory");
    }
}

// `address` moves in steps, so how far it gets depends on the result: not at all without the magic
// word, past the header for a bad length, past the whole record for a bad CRC. A good record at
// 0x1000 with 100 data bytes has its data at 0x1010 and its CRC at 0x1074, and leaves `address` at
// 0x1078.
int FlashControllerPimpl::ReadNonFPGAData(unsigned int& address) {
    FlashDataRecord entry;
    std::memcpy(entry.header, NO_RECORD_MARKER, sizeof NO_RECORD_MARKER);
    m_controller.ReadBytesFromFlash(address, RECORD_HEADER_SIZE, entry.header, true);
    if (std::memcmp(entry.header, NON_FPGA_MAGIC_WORD, sizeof NON_FPGA_MAGIC_WORD) != 0) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "NON_FPGA_MAGIC_WORD not detected: '%.4s'",
              reinterpret_cast<const char*>(entry.header));
        return NON_FPGA_NO_MAGIC;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Found NON_FPGA_MAGIC_WORD '%.4s', reading NonFPGAData...",
          reinterpret_cast<const char*>(entry.header));
    address += RECORD_HEADER_SIZE;

    // The length comes from flash: nothing is allocated or read for a record
    // that cannot fit in what is left of the flash.
    const uint32_t length = LittleEndianU32(entry.header + RECORD_LENGTH_OFFSET);
    // A negative size counts as 0, so no record fits in a flash that was not identified.
    const uint64_t flashSize = static_cast<uint64_t>(std::max(m_controller.Record().flash.size_in_bytes, 0));
    // Summed in 64 bits: in 32 bits, a length of 0xFFFFFFF0 at address 0x20 would wrap to a small
    // number and pass.
    if (uint64_t{address} + length + RECORD_CRC_SIZE > flashSize) {
        VNLOG(Poco::Message::PRIO_ERROR, "Flash data length %u at 0x%X runs past the end of the flash (%lu bytes)",
              length, address, static_cast<unsigned long>(flashSize));
        return NON_FPGA_BAD_LENGTH;
    }
    try {
        entry.data.resize(length);
    } catch (const std::bad_alloc&) {
        VNLOG(Poco::Message::PRIO_ERROR, "Flash binary data allocation error");
        return NON_FPGA_ALLOCATION_FAILED;
    }
    // ReadBytesFromFlash() reports no failure. The data and CRC buffers start as zeros and stay so
    // when a read fails, which leaves the CRC comparison as the only test of what arrived.
    m_controller.ReadBytesFromFlash(address, length, entry.data.data(), true);
    address += length;
    uint8_t crc[RECORD_CRC_SIZE] = {};
    m_controller.ReadBytesFromFlash(address, RECORD_CRC_SIZE, crc, true);
    address += RECORD_CRC_SIZE;

    F_CRC_InicializaTabla();
    entry.crc = LittleEndianU32(crc);
    // Covers the data bytes only, not the header with its type and length. A record without data
    // needs a stored CRC of 0.
    const uint32_t calculated = F_CRC_CalculaCheckSum(entry.data.data(), entry.data.size());
    if (calculated != entry.crc) {
        VNLOG(Poco::Message::PRIO_ERROR, "CRC mismatch: required 0x%08X, calculated 0x%08X", entry.crc, calculated);
        return NON_FPGA_BAD_CRC;
    }
    m_records.push_back(std::move(entry));
    return 0;
}

FlashController::FlashController(VNHW_HANDLE_STRUCT& device, const Json::Value& section)
    : AbstractHWController(device, section), m_pimpl(new FlashControllerPimpl(*this)) {}

// Defined here because unique_ptr needs the complete FlashControllerPimpl to delete it.
FlashController::~FlashController() = default;

VNHWSTATUS FlashController::Init() {
    AbstractHWController::Init();
    VNHW_HANDLE_STRUCT& record = Record();
    // Set before Identify(), which can return with the copied identification and never reach the
    // local initialisation that receives this device.
    record.flash.driver_device = record.driverDevice;
    m_pimpl->Identify(record);

    // Zeros survive a failed read and give a size of 4096, so the search for records then starts
    // at that address.
    uint8_t field[IMAGE_SIZE_FIELD_BYTES] = {};
    ReadBytesFromFlash(IMAGE_SIZE_FIELD_ADDRESS, sizeof field, field, false);
    m_pimpl->m_imageSize = ImageSizeFromField(field);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Calculated size %d", static_cast<int>(m_pimpl->m_imageSize));

    // Keeps a repeated Init() from listing the same records twice.
    m_pimpl->m_records.clear();
    unsigned int address = m_pimpl->m_imageSize;
    // The loop must end: each accepted record moves the address on by at least 20 bytes, and none
    // may run past the flash size.
    while (m_pimpl->ReadNonFPGAData(address) >= 0)
        VNLOG(Poco::Message::PRIO_INFORMATION, "Finished reading non FPGA data chunk no. %d",
              static_cast<int>(m_pimpl->m_records.size()));
    return HW_OK;
}

void FlashController::ReadBytesFromFlash(unsigned long address, unsigned long size, void* buffer, bool reverse) {
    if (VNHW_ReadFlash(VNHWHANDLE(Record().handle), static_cast<unsigned int>(address), buffer,
                       static_cast<unsigned int>(size), false) != HW_OK)
        return;
    if (!reverse) return;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    for (unsigned long i = 0; i < size; ++i) bytes[i] = ReverseBits(bytes[i]);
}

void FlashController::GetEmbeddedJsonFromFlash(std::string& text) const {
    for (const FlashDataRecord& entry : m_pimpl->m_records) {
        if (entry.Type() != FlashDataRecord::kEmbeddedDescriptor) continue;
        // Copied byte for byte by length; nothing here checks that the text is valid JSON.
        text.assign(entry.data.begin(), entry.data.end());
        return;
    }
}

// Refers to the live list, which the next Init() clears and refills.
const std::vector<FlashDataRecord>& FlashController::Records() const { return m_pimpl->m_records; }

uint32_t FlashController::ImageSize() const { return m_pimpl->m_imageSize; }
