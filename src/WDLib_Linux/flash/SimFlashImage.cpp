/*
 * Collects the parts of a flash image through chained calls and places them in a flash model in
 * one go. Records are encoded as they are added, but their addresses are summed from the image
 * size when asked for, so FpgaImage may still be called after Record. The information blocks get
 * their addresses from the end of the flash. WriteTo makes the FPGA part afresh and loads it
 * first, then the records, then the information blocks.
 */
#include "flash/SimFlashImage.h"

#include "flash/SimSerialFlashModel.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kRecordMagic[4] = {'N', 'F', 'D', 'F'};
constexpr size_t kRecordHeader = 16;
constexpr size_t kRecordCrc = 4;
// The size encoding: bit i (0 to 11) of the unit count minus one is bit 5 of
// byte kLowBitsAt + 4 i; bit 12 + j (j 0 to 4) is bit 4 of byte kHighBitsAt + 4 j.
constexpr uint32_t kLowBitsAt = 920;
constexpr uint32_t kHighBitsAt = 808;
constexpr int kLowBits = 12;
constexpr int kHighBits = 5;
constexpr uint8_t kLowBitMask = 0x20;
constexpr uint8_t kHighBitMask = 0x10;
constexpr size_t kBoardInformationBytes = 32;
constexpr size_t kSoftInformationBytes = 20;
constexpr size_t kDeviceUserIdBytes = 16;
constexpr uint32_t kSoftInformationVersion = 1;

// Mirrors the bits of a byte: 0x4E (01001110) becomes 0x72 (01110010).
uint8_t ReverseBits(uint8_t byte) {
    uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
        if ((byte & (1u << bit)) != 0) reversed = static_cast<uint8_t>(reversed | (0x80u >> bit));
    return reversed;
}

// Copies the value in the host's byte order, so the little-endian layout holds on a little-endian
// host. The caller makes sure that four bytes fit at `at`.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

}  // namespace

const char* const SIM_DEMO_EMBEDDED_JSON =
    "{\n"
    "    \"EmbeddedDescriptor\" : {\n"
    "        \"Origin\" : \"flash of the simulated board\",\n"
    "        \"Version\" : 1\n"
    "    }\n"
    "}\n";

SimFlashImage::SimFlashImage(uint32_t flashSize, uint32_t sectorSize)
    : m_flashSize(flashSize), m_sectorSize(sectorSize) {}

SimFlashImage& SimFlashImage::FpgaImage(uint32_t bytes) {
    // Rounds down to whole units, with one unit as the minimum: 10000 gives 8192, and 100 gives
    // 4096.
    m_imageSize = bytes < kImageUnit ? kImageUnit : bytes / kImageUnit * kImageUnit;
    return *this;
}

SimFlashImage& SimFlashImage::Record(uint32_t type, const std::string& data) {
    m_records.push_back(EncodeRecord(type, data));
    return *this;
}

SimFlashImage& SimFlashImage::BoardInformation(uint32_t serialNumber, uint32_t revision, uint32_t maxPhysicalLinks,
                                               uint32_t memorySize) {
    // Bytes that get no value below (8 to 15 and 20 to 27) stay 0xFF, as in erased flash.
    std::vector<uint8_t> record(kBoardInformationBytes, 0xFF);
    PutU32(record, 0, serialNumber);
    PutU32(record, 4, revision);
    PutU32(record, 16, maxPhysicalLinks);
    PutU32(record, 28, memorySize);
    m_information.push_back(Placed{BoardInformationAddress(), std::move(record)});
    return *this;
}

SimFlashImage& SimFlashImage::SoftInformation(const std::string& deviceUserId) {
    std::vector<uint8_t> record(kSoftInformationBytes, 0);
    PutU32(record, 0, kSoftInformationVersion);
    // A longer id is cut to 16 bytes without a terminator; a shorter one is followed by the zeros
    // already there.
    std::memcpy(record.data() + 4, deviceUserId.data(), std::min(deviceUserId.size(), kDeviceUserIdBytes));
    m_information.push_back(Placed{SoftInformationAddress(), std::move(record)});
    return *this;
}

uint32_t SimFlashImage::RecordAddress(size_t index) const {
    uint32_t address = m_imageSize;
    // An index past the last record gives the address just behind it, where the next record would
    // start.
    for (size_t i = 0; i < index && i < m_records.size(); ++i) address += static_cast<uint32_t>(m_records[i].size());
    return address;
}

std::vector<uint8_t> SimFlashImage::EncodeRecord(uint32_t type, const std::string& data) {
    std::vector<uint8_t> record(kRecordHeader + data.size() + kRecordCrc, 0);
    std::memcpy(record.data(), kRecordMagic, sizeof kRecordMagic);
    PutU32(record, 8, type);
    PutU32(record, 12, static_cast<uint32_t>(data.size()));
    std::memcpy(record.data() + kRecordHeader, data.data(), data.size());
    // The CRC covers the data bytes only, not the header, and is taken before the bits are
    // reversed. With 4 data bytes it lies at 20 and the record is 24 bytes long.
    PutU32(record, kRecordHeader + data.size(),
           static_cast<uint32_t>(
               crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), data.size())));
    // Reversal comes last, so it covers the header, data and CRC alike.
    for (uint8_t& byte : record) byte = ReverseBits(byte);
    return record;
}

void SimFlashImage::WriteTo(SimSerialFlashModel& model) const {
    std::vector<uint8_t> image(m_imageSize, 0);
    // Stores the unit count minus one. For 0x10000 bytes that is 16 - 1 = 15, so bits 0 to 3 set
    // mask 0x20 in bytes 920, 924, 928 and 932. The highest byte touched is 964, which the minimum
    // image of one unit still holds.
    const uint32_t units = m_imageSize / kImageUnit - 1;
    for (int i = 0; i < kLowBits; ++i)
        if ((units >> i) & 1) image[kLowBitsAt + 4 * i] |= kLowBitMask;
    for (int j = 0; j < kHighBits; ++j)
        if ((units >> (kLowBits + j)) & 1) image[kHighBitsAt + 4 * j] |= kHighBitMask;
    model.Load(0, image.data(), image.size());

    for (size_t i = 0; i < m_records.size(); ++i)
        model.Load(RecordAddress(i), m_records[i].data(), m_records[i].size());
    // Loaded last, so these blocks win where records reach into their sectors.
    for (const Placed& placed : m_information) model.Load(placed.address, placed.bytes.data(), placed.bytes.size());
}

SimFlashImage DemoFlashImage() {
    SimFlashImage image(SimSerialFlashModel::kSize, SimSerialFlashModel::kSectorSize);
    // 0x10000 is 16 units, so the descriptor record starts at address 0x10000.
    image.FpgaImage(0x10000)
        .Record(SimFlashImage::kEmbeddedDescriptorType, SIM_DEMO_EMBEDDED_JSON)
        .BoardInformation(1, 1, 4, 1024)
        .SoftInformation("");
    return image;
}
