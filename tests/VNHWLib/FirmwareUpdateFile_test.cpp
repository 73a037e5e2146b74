// Firmware update files: reading, bit reversal, the check against a board,
// the header report and the image size.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "CRC32.h"
#include "FirmwareImageSize.h"
#include "FirmwareUpdateFile.h"
#include "Internal/VNHWControllerRegs.h"
#include "Internal/vorn_lspci.h"
#include "VNHWFirmwareUpdate.h"
#include "VNHWTestBoard.h"
#include "VNSettings.h"

namespace FirmwareUpdateFile_test {
namespace {

// Builds firmware update files byte by byte and tests how they are read, checked against a
// simulated board, reported and measured. A test changes the fields it cares about in an
// UpdateFileSpec, BuildUpdateFile turns that into a header and an image, and the fixture writes
// the result to a temporary folder whose path goes to the call under test. Header numbers are
// stored with the lowest byte first. Two process-wide settings steer the board id check and the
// CRC check, so the fixture sets both before each test, and a test that needs other values must
// change them before the file is read.
void PutLe32(std::vector<unsigned char>& bytes, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Overwrites two bytes that must already exist; the vector is not grown. The value 7 becomes 07
// 00.
void PutLe16(std::vector<unsigned char>& bytes, std::size_t offset, uint16_t value) {
    bytes[offset] = static_cast<unsigned char>(value);
    bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// The defaults describe a file that a board with product id 0x420 accepts, so a test needs to set
// only the field it is about.
struct UpdateFileSpec {
    uint32_t boardId = 0x420;
    uint32_t vendorId = VNHW_PCI_VENDOR_ID;
    uint16_t minor = 7;
    uint16_t major = 3;
    uint32_t flags = 0;
    uint32_t third = 11;
    uint32_t timestamp = 1700000000;
    std::vector<unsigned char> image = std::vector<unsigned char>(64, 0x5A);
    bool corruptCrc = false;
};

std::vector<unsigned char> BuildUpdateFile(const UpdateFileSpec& spec) {
    // The header is 32 bytes and starts as zeros; the fields below fill offsets 0 to 27, and the
    // last four bytes stay 0.
    std::vector<unsigned char> bytes(FIRMWARE_HEADER_SIZE);
    PutLe32(bytes, 0, spec.boardId);
    PutLe32(bytes, 4, spec.vendorId);
    PutLe16(bytes, 8, spec.minor);
    PutLe16(bytes, 10, spec.major);
    // The CRC is taken over the image as stored in the file. The header is not part of it, so a
    // test can change an id or a flag without making the CRC wrong.
    uint32_t crc = F_CRC_CalculaCheckSum(spec.image.data(), spec.image.size());
    if (spec.corruptCrc) crc ^= 1;
    PutLe32(bytes, 12, crc);
    PutLe32(bytes, 16, spec.flags);
    PutLe32(bytes, 20, spec.third);
    PutLe32(bytes, 24, spec.timestamp);
    bytes.insert(bytes.end(), spec.image.begin(), spec.image.end());
    return bytes;
}

// The value holds for the whole process and outlives the test that set it.
void SetFlag(const char* name, bool value) {
    VNSettings::Set<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, name, value, "");
}

// Gives each test its own folder and known settings. Files made with Write are removed afterwards,
// the folder last, since it has to be empty by then.
class FirmwareFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vn_fwfile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // Tests below switch these settings and TearDown does not put them back, so without these
        // two lines the result of a test would depend on which ones ran before it.
        SetFlag("VNHWLib.FirmwareUpdate.EnforceBoardIdChanges", true);
        SetFlag("VNHWLib.FirmwareUpdate.SuppressCrcCheck", false);
    }
    void TearDown() override {
        for (const std::string& file : m_files) std::remove(file.c_str());
        rmdir(m_dir.c_str());
    }

    std::string Write(const std::vector<unsigned char>& bytes) {
        const std::string path = m_dir + "/file" + std::to_string(m_files.size()) + ".bin";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        m_files.push_back(path);
        return path;
    }
    // Never created, and so not recorded for removal either.
    std::string Missing() const { return m_dir + "/missing.bin"; }

private:
    std::string m_dir;
    std::vector<std::string> m_files;
};

// ---- the file object ------------------------------------------------------

TEST(FirmwareBitReverse, ReversesEveryByteAndWorksInPlace) {
    // 0x12 is 00010010 in binary and turns into 01001000, which is 0x48. 0xA5, 0x00 and 0xFF read
    // the same both ways and stay. Source and target are the same buffer, as the image code needs.
    std::vector<unsigned char> bytes = {0x01, 0x80, 0x0F, 0xA5, 0x00, 0xFF, 0x12};
    const std::vector<unsigned char> expected = {0x80, 0x01, 0xF0, 0xA5, 0x00, 0xFF, 0x48};
    BitReverse(bytes.data(), bytes.data(), bytes.size());
    EXPECT_EQ(bytes, expected);
}

TEST_F(FirmwareFileTest, ReadsHeaderAndKeepsImageInFlashBitOrder) {
    UpdateFileSpec spec;
    spec.image = {0x01, 0x02, 0x80};
    spec.flags = FIRMWARE_FLAG_WRITE_AT_ZERO;
    // The path string is a temporary that is gone after this statement, so the checks below rest
    // on what the constructor has read.
    const FirmwareUpdateFile file(Write(BuildUpdateFile(spec)).c_str(), true);

    ASSERT_EQ(file.status, HW_OK);
    // 32 bytes of header and 3 of image.
    EXPECT_EQ(file.fileSize, 35u);
    EXPECT_EQ(file.boardId, 0x420u);
    EXPECT_EQ(file.vendorId, VNHW_PCI_VENDOR_ID);
    EXPECT_EQ(file.minorVersion, 7);
    EXPECT_EQ(file.majorVersion, 3);
    EXPECT_EQ(file.flags, FIRMWARE_FLAG_WRITE_AT_ZERO);
    EXPECT_EQ(file.thirdVersion, 11u);
    EXPECT_EQ(file.timestamp, 1700000000u);
    ASSERT_EQ(file.ImageLength(), 3u);
    // The image 01 02 80 becomes 80 40 01 in flash order, while FileImage still gives the bytes as
    // they are in the file, which is the order the CRC is taken over.
    EXPECT_EQ(file.FlashImage()[0], 0x80);
    EXPECT_EQ(file.FlashImage()[1], 0x40);
    EXPECT_EQ(file.FlashImage()[2], 0x01);
    EXPECT_EQ(file.FileImage()[0], 0x01);
}

TEST_F(FirmwareFileTest, WithoutHeaderTheWholeFileIsImage) {
    const FirmwareUpdateFile file(Write(std::vector<unsigned char>(40, 0x01)).c_str(), false);
    ASSERT_EQ(file.status, HW_OK);
    EXPECT_EQ(file.ImageLength(), 40u);
    EXPECT_EQ(file.FlashImage()[0], 0x80);
    // The file starts with 01 01 01 01, so an id read from it by mistake would be 0x01010101 and
    // not 0.
    EXPECT_EQ(file.boardId, 0u);
    EXPECT_EQ(file.flags, 0u);
}

TEST_F(FirmwareFileTest, ShortFileKeepsHeaderFieldsZero) {
    const FirmwareUpdateFile file(Write(std::vector<unsigned char>(20, 0xFF)).c_str(), true);
    // A file too short for its header still counts as read. Callers cannot rely on the status
    // alone and have to look at the image length, as the load does when it refuses such a file.
    ASSERT_EQ(file.status, HW_OK);
    EXPECT_EQ(file.boardId, 0u);
    EXPECT_EQ(file.vendorId, 0u);
    EXPECT_EQ(file.ImageLength(), 0u);
}

TEST_F(FirmwareFileTest, MissingFileIsAReadError) {
    EXPECT_EQ(FirmwareUpdateFile(Missing().c_str(), true).status, HW_FILE_READ_ERROR);
    EXPECT_EQ(FirmwareUpdateFile(nullptr, true).status, HW_FILE_READ_ERROR);
}

// The setting takes effect when the object is made: the same path gives a filled table first and
// an empty one once the setting is off.
TEST_F(FirmwareFileTest, ReplacementTableIsFilledOnlyWhenEnforced) {
    const std::string path = Write(BuildUpdateFile({}));
    EXPECT_FALSE(FirmwareUpdateFile(path.c_str(), true).boardIdReplacements.empty());
    SetFlag("VNHWLib.FirmwareUpdate.EnforceBoardIdChanges", false);
    EXPECT_TRUE(FirmwareUpdateFile(path.c_str(), true).boardIdReplacements.empty());
}

// ---- the check against a board ----------------------------------------------

struct CheckCase {
    // Also the name of the test instance, so it has to be unique and made of letters and digits.
    const char* name;
    // The direction matters: a board 0x250 takes a file for 0x210, but a board 0x210 refuses one
    // for 0x250.
    uint32_t boardProductId;
    uint32_t fileBoardId;
    uint32_t fileVendorId;
    bool corruptCrc;
    bool enforce;
    bool suppressCrc;
    VNHWSTATUS expected;
};

// GoogleTest finds this function by the argument's type and prints the name in its messages;
// without it, it would print the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class UpdateFileCheckTest : public FirmwareFileTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(UpdateFileCheckTest, ChecksVendorThenBoardThenCrc) {
    const CheckCase& c = GetParam();
    // Both settings replace those made in SetUp and must be in place before the check reads the
    // file, because the replacement table is filled at that moment.
    SetFlag("VNHWLib.FirmwareUpdate.EnforceBoardIdChanges", c.enforce);
    SetFlag("VNHWLib.FirmwareUpdate.SuppressCrcCheck", c.suppressCrc);
    VNHWTestBoard board;
    board.Record().productId = c.boardProductId;
    UpdateFileSpec spec;
    spec.boardId = c.fileBoardId;
    spec.vendorId = c.fileVendorId;
    spec.corruptCrc = c.corruptCrc;
    const std::string path = Write(BuildUpdateFile(spec));

    unsigned short fileBoardId = 0, fileVendorId = 0;
    EXPECT_EQ(VNHW_CheckUpdateFile(board.Handle(), path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &fileVendorId, &fileBoardId, nullptr, nullptr, nullptr, nullptr),
              c.expected);
    // The ids from the file are handed out even when the check refuses it, so a caller can say
    // what was wrong. The outputs have 16 bits, hence the casts.
    EXPECT_EQ(fileBoardId, static_cast<unsigned short>(c.fileBoardId));
    EXPECT_EQ(fileVendorId, static_cast<unsigned short>(c.fileVendorId));
}

constexpr uint32_t kVid = VNHW_PCI_VENDOR_ID;

// Several cases carry two faults at once to pin down the order of the checks: a wrong vendor with
// a wrong CRC reports the vendor, and a wrong board with a wrong CRC reports the board. With
// enforcement off, an unrelated board id no longer stops the check, which then goes on to the CRC,
// so a bad CRC is still refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFileCheckTest,
    ::testing::Values(
        CheckCase{"SameBoard", 0x420, 0x420, kVid, false, true, false, HW_OK},
        CheckCase{"SiblingAccepted", 0x420, 0x421, kVid, false, true, false, HW_OK},
        CheckCase{"UnrelatedRefused", 0x250, 0x420, kVid, false, true, false, HW_UPDATE_WRONG_BOARD_ID},
        CheckCase{"UnrelatedWithoutEnforcementGoesOnToCrc", 0x250, 0x420, kVid, true, false, false,
                  HW_UPDATE_WRONG_CRC},
        CheckCase{"UnrelatedWithoutEnforcementPasses", 0x250, 0x420, kVid, false, false, false, HW_OK},
        CheckCase{"OlderBoardReplaced", 0x250, 0x210, kVid, false, true, false, HW_OK},
        CheckCase{"TableIsNotSymmetric", 0x210, 0x250, kVid, false, true, false, HW_UPDATE_WRONG_BOARD_ID},
        CheckCase{"WrongVendorBeforeWrongCrc", 0x420, 0x420, 0x1234, true, true, false, HW_UPDATE_WRONG_VID},
        CheckCase{"WrongVendorBeforeWrongBoard", 0x210, 0x250, 0x1234, false, true, false, HW_UPDATE_WRONG_VID},
        CheckCase{"WrongBoardBeforeWrongCrc", 0x210, 0x250, kVid, true, true, false, HW_UPDATE_WRONG_BOARD_ID},
        CheckCase{"WrongCrc", 0x420, 0x420, kVid, true, true, false, HW_UPDATE_WRONG_CRC},
        CheckCase{"WrongCrcSuppressed", 0x420, 0x420, kVid, true, true, true, HW_OK}),
    [](const ::testing::TestParamInfo<CheckCase>& tested) { return std::string(tested.param.name); });

TEST_F(FirmwareFileTest, CheckReportsBoardAndFileValues) {
    VNHWTestBoard board;
    board.Record().productId = 0x420;
    UpdateFileSpec spec;
    const std::string path = Write(BuildUpdateFile(spec));

    // Outputs that are not wanted may be null, so this call asks only for the file's versions and
    // time stamp and the board's ids.
    unsigned short fileMinor = 0, fileMajor = 0, boardVid = 0, boardPid = 0;
    unsigned int fileThird = 0, fileStamp = 0;
    EXPECT_EQ(VNHW_CheckUpdateFile(board.Handle(), path.c_str(), nullptr, nullptr, &fileMinor, &fileMajor, &boardVid,
                                   &boardPid, nullptr, nullptr, nullptr, nullptr, &fileThird, &fileStamp),
              HW_OK);
    EXPECT_EQ(fileMinor, 7);
    EXPECT_EQ(fileMajor, 3);
    EXPECT_EQ(fileThird, 11u);
    EXPECT_EQ(fileStamp, 1700000000u);
    EXPECT_EQ(boardVid, VNHW_PCI_VENDOR_ID);
    EXPECT_EQ(boardPid, 0x420);
}

TEST_F(FirmwareFileTest, CheckWithoutPathGivesBoardValuesOnly) {
    VNHWTestBoard board;
    board.Record().productId = 0x421;
    // The version register holds the major number in its upper half and the minor in its lower
    // half: 0x00030002 is version 3.2.
    ASSERT_EQ(VNHW_RecordWrite32(board.Record(), 2, 0x500C, 0x00030002), HW_OK);
    // The starting value 99 tells an output that was left alone (fileMajor) from one that was set
    // to 0 (third).
    unsigned short minor = 0, major = 0, pid = 0, fileMajor = 99;
    unsigned int third = 99;
    EXPECT_EQ(VNHW_CheckUpdateFile(board.Handle(), nullptr, &minor, &major, nullptr, &fileMajor, nullptr, &pid, nullptr,
                                   nullptr, &third, nullptr, nullptr, nullptr),
              HW_OK);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(third, 0u);
    EXPECT_EQ(pid, 0x421);
    EXPECT_EQ(fileMajor, 99) << "file values are not touched without a file";
    // With no path and no outputs at all the call still succeeds, so a valid handle is all it
    // insists on.
    EXPECT_EQ(VNHW_CheckUpdateFile(board.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              HW_OK);
}

TEST_F(FirmwareFileTest, CheckRefusesBadHandleAndUnreadableFile) {
    // The same arguments succeed with a valid handle, so this result comes from the handle alone.
    EXPECT_EQ(VNHW_CheckUpdateFile(VNHWHANDLE(0x108), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              HW_NOT_FOUND);
    VNHWTestBoard board;
    EXPECT_EQ(VNHW_CheckUpdateFile(board.Handle(), Missing().c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              HW_FILE_READ_ERROR);
}

TEST_F(FirmwareFileTest, HeaderOnlyFileWithZeroCrcPassesCrcCheck) {
    VNHWTestBoard board;
    board.Record().productId = 0x420;
    UpdateFileSpec spec;
    spec.image.clear();
    std::vector<unsigned char> bytes = BuildUpdateFile(spec);
    ASSERT_EQ(bytes.size(), 32u);
    // The stored CRC is set to 0 whatever the checksum function gives for no bytes. Passing this
    // check does not make the file loadable: VNHW_LoadFirmware refuses a header without an image
    // with HW_FILE_READ_ERROR.
    PutLe32(bytes, 12, 0);
    EXPECT_EQ(VNHW_CheckUpdateFile(board.Handle(), Write(bytes).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              HW_OK);
}

// ---- header report and size ---------------------------------------------------

TEST_F(FirmwareFileTest, UpdateFileInfoReportsHeaderOrZeros) {
    // The outputs start at 1 so that a 0 further down can only have been written by the call.
    unsigned int vid = 1, bid = 1;
    unsigned short minor = 1, major = 1;
    EXPECT_EQ(VNHW_GetUpdateFileInfo(Write(BuildUpdateFile({})).c_str(), &vid, &bid, &minor, &major), HW_OK);
    EXPECT_EQ(vid, VNHW_PCI_VENDOR_ID);
    EXPECT_EQ(bid, 0x420u);
    EXPECT_EQ(minor, 7);
    EXPECT_EQ(major, 3);

    // Ten bytes are too few for a header, so the call succeeds and reports zeros, not the 0xFF
    // bytes of the file.
    EXPECT_EQ(VNHW_GetUpdateFileInfo(Write(std::vector<unsigned char>(10, 0xFF)).c_str(), &vid, &bid, &minor, &major),
              HW_OK);
    EXPECT_EQ(vid, 0u);
    EXPECT_EQ(bid, 0u);
    EXPECT_EQ(major, 0);

    // The previous call left 0 here. Setting it to 1 again shows that the outputs are cleared even
    // when the file cannot be read.
    vid = 1;
    EXPECT_EQ(VNHW_GetUpdateFileInfo(Missing().c_str(), &vid, &bid, &minor, &major), HW_FILE_READ_ERROR);
    EXPECT_EQ(vid, 0u);
}

// An image in file bit order whose size fields give `blocks`: bit i (0-11)
// is bit 5 of image byte 1032 + 8i, bit 12 + j (0-4) is bit 4 of byte
// 808 + 8j, both in flash bit order, i.e. bits 2 and 3 as stored in the file.
std::vector<unsigned char> ImageWithBlockCount(uint32_t blocks) {
    std::vector<unsigned char> flash(FIRMWARE_SIZE_FIELDS_END, 0);
    // For example, block count 0x800 is bit 11 alone and sets byte 1032 + 88 = 1120, while 0x1000
    // is bit 12 and sets byte 808.
    for (int i = 0; i < 12; ++i)
        if (blocks & (1u << i)) flash[1032 + 8 * i] |= 0x20;
    for (int j = 0; j < 5; ++j)
        if (blocks & (1u << (12 + j))) flash[808 + 8 * j] |= 0x10;
    flash[812] = 0xFF;  // bytes other than the lowest of a word do not count
    std::vector<unsigned char> file(flash.size());
    // The reader reverses each byte when it loads the file, so the image has to be stored
    // reversed: 0x20 is written as 0x04 and 0x10 as 0x08.
    BitReverse(flash.data(), file.data(), flash.size());
    return file;
}

TEST_F(FirmwareFileTest, SizeComesFromTheSeventeenBitBlockCount) {
    // 0 and 0x1FFFF are the ends of the 17-bit range; 0x800 and 0x1000 lie on either side of the
    // split between the two groups of bits, and 0x1ABCD mixes both.
    for (uint32_t blocks : {0u, 1u, 0x800u, 0x1000u, 0x1ABCDu, 0x1FFFFu}) {
        UpdateFileSpec spec;
        spec.image = ImageWithBlockCount(blocks);
        unsigned int size = 0;
        EXPECT_EQ(VNHW_CalculateFirmwareSizeFromFile(Write(BuildUpdateFile(spec)).c_str(), &size), HW_OK);
        // The stored count is one less than the number of 4096-byte blocks: 0 means 4096 bytes,
        // and 0x1FFFF means 0x20000 blocks or 512 MiB, which still fits in 32 bits.
        EXPECT_EQ(size, (blocks + 1) * 4096u) << blocks;
    }
}

TEST_F(FirmwareFileTest, SizeRefusesImagesTooShortForTheSizeFields) {
    unsigned int size = 77;
    // The last length is a single byte short of the size fields, so it catches a limit that is off
    // by one.
    for (std::size_t length : {std::size_t{0}, std::size_t{100}, FIRMWARE_SIZE_FIELDS_END - 1}) {
        UpdateFileSpec spec;
        spec.image.assign(length, 0xFF);
        EXPECT_EQ(VNHW_CalculateFirmwareSizeFromFile(Write(BuildUpdateFile(spec)).c_str(), &size), HW_FILE_READ_ERROR)
            << length;
    }
    EXPECT_EQ(VNHW_CalculateFirmwareSizeFromFile(nullptr, &size), HW_FILE_READ_ERROR);
    EXPECT_EQ(VNHW_CalculateFirmwareSizeFromFile(Missing().c_str(), &size), HW_FILE_READ_ERROR);
    // On failure the size keeps its old value, unlike the outputs of VNHW_GetUpdateFileInfo, which
    // are cleared. Callers must look at the status before they use it.
    EXPECT_EQ(size, 77u);
}

}  // namespace
}  // namespace FirmwareUpdateFile_test
