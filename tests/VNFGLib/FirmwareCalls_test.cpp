// The firmware calls of an open grabber on the simulated board's flash: an
// update file that passes the check is loaded, the flash is exported, the
// image size of an update file is measured, and the board is reset.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "CRC32.h"
#include "OpenGrabberSupport.h"
#include "VNFGLibBoardAccess.h"
#include "VNHWFirmwareLoad.h"
#include "VNHWFlashAccess.h"
#include "VNTestFolder.h"
#include "parameters/GrabberValues.h"

namespace FirmwareCalls_test {
namespace {

using namespace FGLibTest;

constexpr std::size_t kHeaderSize = 32;
// The simulated flash: 16 MiB, an update without the address flag lands in
// its upper half.
constexpr uint32_t kUpdateAddress = 8 * 1024 * 1024;

void PutLe32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint8_t Reversed(uint8_t byte) {
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (byte & (1u << i)) out |= static_cast<uint8_t>(0x80u >> i);
    return out;
}

// The whole file in one read: an export is 64 MiB, too much to take a
// character at a time.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : 0;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size > 0 ? size : 0));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) bytes.clear();
    return bytes;
}

class FirmwareCalls : public OpenGrabber {
protected:
    // An update file for this board: board id, vendor id, version, CRC-32 of
    // the image, no flags; then the image.
    std::string UpdateFile(const std::vector<uint8_t>& image) {
        uint16_t vendor = 0;
        EXPECT_EQ(VNFG_CheckUpdateFile(kGrabber, nullptr, nullptr, nullptr, nullptr, nullptr, &vendor, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr),
                  FGSTATUS_OK);
        unsigned int productId = 0;
        EXPECT_EQ(VNHW_GetUpdatedDevicePid(Record().hwHandle, &productId), HW_OK);
        std::vector<uint8_t> bytes(kHeaderSize, 0);
        PutLe32(bytes, 0, productId);
        PutLe32(bytes, 4, vendor);
        PutLe32(bytes, 8, 0x00030007);
        PutLe32(bytes, 12, F_CRC_CalculaCheckSum(image.data(), image.size()));
        bytes.insert(bytes.end(), image.begin(), image.end());
        const std::string path = VNTest::FreshFolder() + "/update.bin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
};

TEST_F(FirmwareCalls, AnUpdateThatPassesTheCheckIsWrittenAndItsSizeMeasured) {
    std::vector<uint8_t> image(2048);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 5);
    const std::string path = UpdateFile(image);
    uint16_t minor = 0, major = 0;
    ASSERT_EQ(VNFG_CheckUpdateFile(kGrabber, path.c_str(), &minor, &major, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr),
              FGSTATUS_OK);
    ASSERT_EQ(VNFG_LoadFirmware(kGrabber, path.c_str(), nullptr, nullptr), FGSTATUS_OK);
    std::vector<uint8_t> flash(image.size());
    ASSERT_EQ(VNHW_ReadFlash(Record().hwHandle, kUpdateAddress, flash.data(), flash.size(), true), HW_OK);
    for (std::size_t i = 0; i < image.size(); ++i) ASSERT_EQ(flash[i], Reversed(image[i])) << "byte " << i;

    uint32_t size = 0;
    EXPECT_EQ(VNFG_CalculateFirmwareSizeFromFile(kGrabber, path.c_str(), &size), FGSTATUS_OK);
    EXPECT_GT(size, 0u);
    const std::string shortImage = UpdateFile(std::vector<uint8_t>(100, 0x11));
    EXPECT_NE(VNFG_CalculateFirmwareSizeFromFile(kGrabber, shortImage.c_str(), &size), FGSTATUS_OK)
        << "an image too short to hold its size fields";
}

// The export reads the flash from address 0, in file bit order.
TEST_F(FirmwareCalls, TheExportHoldsTheFlashInFileBitOrder) {
    std::vector<uint8_t> image(2048);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_EQ(VNFG_LoadFirmware(kGrabber, UpdateFile(image).c_str(), nullptr, nullptr), FGSTATUS_OK);
    const std::string exported = VNTest::FreshFolder() + "/export.bin";
    ASSERT_EQ(VNFG_ExportFirmware(kGrabber, exported.c_str(), nullptr, nullptr), FGSTATUS_OK);
    const std::vector<uint8_t> bytes = FileBytes(exported);
    ASSERT_GT(bytes.size(), kUpdateAddress + image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin() + kUpdateAddress));
}

TEST_F(FirmwareCalls, TheBoardResetLeavesTheGrabberUsable) {
    ASSERT_EQ(VNFG_DeviceReset(kGrabber), FGSTATUS_OK);
    EXPECT_NE(VNFG_GetGrabberValueInt(kGrabber, "SerialNumber"), INT64_MAX) << "the grabber still answers";
    EXPECT_EQ(VNFG_DeviceReset(0x30000), FGSTATUS_UNKNOWN_HANDLE);
}

}  // namespace
}  // namespace FirmwareCalls_test
