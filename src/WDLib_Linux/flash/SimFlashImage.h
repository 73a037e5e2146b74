#pragma once
// Builds the content of a simulated board's configuration flash, laid out as
// a board keeps it:
//
//   0                       FPGA image; bytes 808 to 1143 encode its size in
//                           4 KiB units
//   image size              data records one after the other, stored with
//                           the bit order of every byte reversed: "NFDF",
//                           reserved word, type, length L, L data bytes,
//                           CRC-32 of the data (numbers little-endian)
//   size - 2 sectors        software information, 20 bytes
//   size - 1 sector         board information, 32 bytes
//
//     SimFlashImage image(SimSerialFlashModel::kSize, SimSerialFlashModel::kSectorSize);
//     image.FpgaImage(0x10000).Record(7, json).BoardInformation(1, 1, 4, 1024);
//     image.WriteTo(model);

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SimSerialFlashModel;

class SimFlashImage {
public:
    static constexpr uint32_t kImageUnit = 4096;
    static constexpr uint32_t kEmbeddedDescriptorType = 7;

    SimFlashImage(uint32_t flashSize, uint32_t sectorSize);

    // The FPGA image: `bytes` (a multiple of kImageUnit, at least one unit)
    // of zeros carrying the size encoding. Data records follow it.
    SimFlashImage& FpgaImage(uint32_t bytes);
    SimFlashImage& Record(uint32_t type, const std::string& data);
    SimFlashImage& BoardInformation(uint32_t serialNumber, uint32_t revision, uint32_t maxPhysicalLinks,
                                    uint32_t memorySize);
    SimFlashImage& SoftInformation(const std::string& deviceUserId);

    // Where the image ends and record `index` starts.
    uint32_t ImageSize() const { return m_imageSize; }
    uint32_t RecordAddress(size_t index) const;
    uint32_t BoardInformationAddress() const { return m_flashSize - m_sectorSize; }
    uint32_t SoftInformationAddress() const { return m_flashSize - 2 * m_sectorSize; }

    // Places everything in the model's flash; the rest stays as it is.
    void WriteTo(SimSerialFlashModel& model) const;

    // One record as stored in flash (bit-reversed).
    static std::vector<uint8_t> EncodeRecord(uint32_t type, const std::string& data);

private:
    struct Placed {
        uint32_t address;
        std::vector<uint8_t> bytes;
    };
    uint32_t m_flashSize;
    uint32_t m_sectorSize;
    uint32_t m_imageSize = kImageUnit;
    std::vector<std::vector<uint8_t>> m_records;
    std::vector<Placed> m_information;
};

// The embedded descriptor the demo board carries.
extern const char* const SIM_DEMO_EMBEDDED_JSON;

// The image of the demo board: a 64 KiB FPGA image, the embedded descriptor
// record, board and software information.
SimFlashImage DemoFlashImage();
