// Loading an update file into the simulated board's flash, exporting the
// flash, and the firmware status register.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CRC32.h"
#include "FirmwareImagePlace.h"
#include "FirmwareUpdateFile.h"
#include "Internal/VNHWControllerRegs.h"
#include "Internal/vorn_lspci.h"
#include "SerialFlash.h"
#include "flash/SimSerialFlashModel.h"
#include "VNHWFirmwareLoad.h"
#include "VNHWFlashAccess.h"
#include "VNHWTestBoard.h"
#include "WD_Device_Software.h"

namespace FirmwareLoad_test {
namespace {

// Runs the firmware load, export and status calls on a simulated board and then looks straight
// into the simulated flash to see what they did. Small builders make the image bytes, with no
// header, a header that holds flags alone, or a complete one; the fixture writes them to a
// temporary folder and the tests hand the path to the call under test. The flash has to be
// identified before a load can work, so the fixture does that first, and some tests undo it on
// purpose. Expected flash content is the image with the bits of each byte reversed. Where a call
// must refuse, an empty list of erased sectors shows that the flash was not touched.
constexpr uint32_t kFlashSize = SimSerialFlashModel::kSize;

struct Progress {
    std::vector<_update_status_hw> reports;
};

// The context is the Progress object that the test passed next to this function. The report is
// copied, so the test can still go through the whole sequence after the load has returned.
unsigned char Record(const _update_status_hw* status, void* context) {
    static_cast<Progress*>(context)->reports.push_back(*status);
    return 0;  // a zero answer does not stop the load
}

// Byte i is i * 31 + seed, cut to 8 bits: seed 5 gives 5, 36, 67 and so on. Because 31 is odd, the
// values repeat only after 256 bytes, so a write that is shifted or cut short does not compare
// equal by chance.
std::vector<unsigned char> Pattern(std::size_t length, unsigned seed) {
    std::vector<unsigned char> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 31 + seed);
    return bytes;
}

// Fills in nothing but the flags, at offset 16 with the lowest byte first; ids, versions and CRC
// stay 0. That is enough for VNHW_LoadFirmware, which does not look at the ids, but
// VNHW_ReadCheckedUpdateFile refuses such a file for its vendor id.
std::vector<unsigned char> WithHeader(const std::vector<unsigned char>& image, uint32_t flags) {
    std::vector<unsigned char> bytes(FIRMWARE_HEADER_SIZE, 0);
    for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<unsigned char>(flags >> (8 * i));
    bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}

// A complete header: ids, CRC-32 of the image, flags.
std::vector<unsigned char> Checked(const std::vector<unsigned char>& image, uint32_t boardId, uint32_t vendorId,
                                   uint32_t crcFlip = 0) {
    std::vector<unsigned char> bytes = WithHeader(image, FIRMWARE_FLAG_WRITE_AT_ZERO);
    F_CRC_InicializaTabla();
    // The CRC covers the image alone, in the bit order of the file, not the header. A crcFlip of 0
    // leaves it right; 1 inverts its lowest bit, which is sure to give a wrong value.
    const uint32_t crc = F_CRC_CalculaCheckSum(image.data(), image.size()) ^ crcFlip;
    for (int i = 0; i < 4; ++i) {
        bytes[0 + i] = static_cast<unsigned char>(boardId >> (8 * i));
        bytes[4 + i] = static_cast<unsigned char>(vendorId >> (8 * i));
        bytes[12 + i] = static_cast<unsigned char>(crc >> (8 * i));
    }
    return bytes;
}

// The vector is taken by value, so reversing it in place leaves the caller's image as it was for
// further comparisons.
std::vector<unsigned char> Reversed(std::vector<unsigned char> bytes) {
    BitReverse(bytes.data(), bytes.data(), bytes.size());
    return bytes;
}

// Gives each test a board with an identified flash and a temporary folder of its own. Paths must
// come from Write or Path, since TearDown removes just the names that those two recorded.
class FirmwareLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vn_fwload_XXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        model = SimSerialFlashOf(*static_cast<WD_Device_Software*>(board.Record().driverDevice));
        ASSERT_NE(model, nullptr);
        VNHW_HANDLE_STRUCT& record = board.Record();
        record.flash.driver_device = record.driverDevice;
        // This call fills in the flash's geometry. The size is asserted below because loads answer
        // HW_NOT_FOUND while it is 0, which would hide what a test is really after.
        alt_epcs_flash_init(board.Driver(), record.driverDevice, record.flash);
        ASSERT_EQ(record.flash.size_in_bytes, static_cast<int32_t>(kFlashSize));
    }
    void TearDown() override {
        // The files go first, as rmdir removes only an empty folder. For a recorded name that was
        // never created, remove just fails; it also takes away a FIFO, an empty folder, or a link
        // without its target.
        for (const std::string& file : m_files) std::remove(file.c_str());
        rmdir(m_dir.c_str());
    }

    std::string Write(const std::vector<unsigned char>& bytes) {
        // The number is the count of names recorded so far, so each call gets a new file, also
        // when Path was called in between: after Path("missing") the next file is file1.
        const std::string path = Path("file" + std::to_string(m_files.size()));
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // An empty vector may have a null data pointer, so nothing is written and the file stays
        // empty.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return path;
    }
    // Records the name for clean-up but creates nothing. Tests use it for files that must not
    // exist and for those that the code under test makes.
    std::string Path(const std::string& name) {
        m_files.push_back(m_dir + "/" + name);
        return m_files.back();
    }
    // Reads the model directly and not through the hardware layer, so it works on an unidentified
    // flash too and gives the bytes in flash bit order.
    std::vector<unsigned char> Flash(uint32_t address, std::size_t length) const {
        std::vector<unsigned char> bytes(length);
        model->Peek(address, bytes.data(), length);
        return bytes;
    }

    VNHWTestBoard board{4};
    std::shared_ptr<SimSerialFlashModel> model;

private:
    std::string m_dir;
    std::vector<std::string> m_files;
};

TEST_F(FirmwareLoadTest, HeaderFlagSelectsAddressZeroOrHalfSize) {
    struct Case {
        bool hasHeader;
        uint32_t flags;
        uint32_t address;
    };
    // Without a header there are no flags that could ask for address 0, so the third case lands at
    // half the flash like the second.
    for (const Case& c :
         {Case{true, FIRMWARE_FLAG_WRITE_AT_ZERO, 0}, Case{true, 0, kFlashSize / 2}, Case{false, 0, kFlashSize / 2}}) {
        SCOPED_TRACE(c.address);
        // The second and third cases write to the same address, so their seeds must differ (1 and
        // 0). With equal images, a third load that wrote nothing would still pass on the bytes
        // left by the second.
        const std::vector<unsigned char> image = Pattern(700, c.flags + (c.hasHeader ? 1 : 0));
        const std::string path = Write(c.hasHeader ? WithHeader(image, c.flags) : image);
        EXPECT_EQ(VNHW_LoadFirmware(board.Handle(), path.c_str(), c.hasHeader, nullptr, nullptr), HW_OK);
        EXPECT_EQ(Flash(c.address, image.size()), Reversed(image));
    }
}

TEST_F(FirmwareLoadTest, ProgressReportsProgrammingThenComparing) {
    Progress progress;
    const std::vector<unsigned char> image = Pattern(300, 5);
    const std::string path = Write(WithHeader(image, FIRMWARE_FLAG_WRITE_AT_ZERO));
    ASSERT_EQ(VNHW_LoadFirmware(board.Handle(), path.c_str(), true, &Record, &progress), HW_OK);

    ASSERT_FALSE(progress.reports.empty());
    // Starting at the size means "no comparing report found", which the ASSERT_LT below turns into
    // a failure.
    std::size_t firstCompare = progress.reports.size();
    for (std::size_t i = 0; i < progress.reports.size(); ++i)
        if (progress.reports[i].programming == 0) {
            firstCompare = i;
            break;
        }
    ASSERT_GT(firstCompare, 0u) << "the programming pass comes first";
    ASSERT_LT(firstCompare, progress.reports.size()) << "a comparing pass follows";
    // The last programming report must have reached all 300 bytes, and from the first comparing
    // report on no programming may follow.
    EXPECT_EQ(progress.reports[firstCompare - 1].done, image.size());
    for (std::size_t i = firstCompare; i < progress.reports.size(); ++i) EXPECT_EQ(progress.reports[i].programming, 0);
    EXPECT_EQ(progress.reports.back().done, image.size());
    // The callback's context is a local of this test. If the flash record kept it after the load,
    // a later flash call could report into an object that is gone.
    EXPECT_EQ(board.Record().flash.progress_callback, nullptr);
    EXPECT_EQ(board.Record().flash.progress_context, nullptr);
}

TEST_F(FirmwareLoadTest, BadFilesWriteNothing) {
    const std::string missing = Path("missing");
    // A header with no image behind it, and below a file of 20 bytes, shorter than the 32-byte
    // header. FirmwareUpdateFile reads a short file with status HW_OK and an image length of 0, so
    // it is the load that has to refuse it.
    const std::string headerOnly = Write(WithHeader({}, FIRMWARE_FLAG_WRITE_AT_ZERO));
    const std::string shortFile = Write(std::vector<unsigned char>(20, 0x11));
    EXPECT_EQ(VNHW_LoadFirmware(board.Handle(), missing.c_str(), true, nullptr, nullptr), HW_FILE_READ_ERROR);
    EXPECT_EQ(VNHW_LoadFirmware(board.Handle(), headerOnly.c_str(), true, nullptr, nullptr), HW_FILE_READ_ERROR);
    EXPECT_EQ(VNHW_LoadFirmware(board.Handle(), shortFile.c_str(), true, nullptr, nullptr), HW_FILE_READ_ERROR);
    // Passed without a header, the 20 bytes are an image in their own right, so the handle is the
    // only thing wrong here.
    EXPECT_EQ(VNHW_LoadFirmware(VNHWHANDLE(0x108), shortFile.c_str(), false, nullptr, nullptr), HW_NOT_FOUND);
    EXPECT_TRUE(model->ErasedSectors().empty());
}

// A file that the update check refuses is not written, and what is written
// is the checked content even when the file changes after the check.
TEST_F(FirmwareLoadTest, CheckedLoadWritesOnlyTheBytesThatPassedTheCheck) {
    const uint32_t productId = board.Record().productId;
    const std::vector<unsigned char> image = Pattern(400, 9);
    struct Refusal {
        std::vector<unsigned char> file;
        VNHWSTATUS status;
    };
    // The first three files each have one fault: the vendor id, the board id, or one bit of the
    // CRC. The board id differs only in bit 16, so a comparison of the low 16 bits would miss it.
    // The last file has ids of 0 and fails at the vendor id, which is checked first.
    const Refusal refusals[] = {
        {Checked(image, productId, VNHW_PCI_VENDOR_ID + 1), HW_UPDATE_WRONG_VID},
        {Checked(image, productId ^ 0x10000, VNHW_PCI_VENDOR_ID), HW_UPDATE_WRONG_BOARD_ID},
        {Checked(image, productId, VNHW_PCI_VENDOR_ID, 1), HW_UPDATE_WRONG_CRC},
        {WithHeader(image, FIRMWARE_FLAG_WRITE_AT_ZERO), HW_UPDATE_WRONG_VID},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.status);
        const std::string path = Write(refusal.file);
        std::unique_ptr<FirmwareUpdateFile> file;
        EXPECT_EQ(VNHW_ReadCheckedUpdateFile(board.Handle(), path.c_str(), file), refusal.status);
        EXPECT_EQ(file, nullptr);
    }
    EXPECT_TRUE(model->ErasedSectors().empty());

    const std::string path = Write(Checked(image, productId, VNHW_PCI_VENDOR_ID));
    std::unique_ptr<FirmwareUpdateFile> file;
    ASSERT_EQ(VNHW_ReadCheckedUpdateFile(board.Handle(), path.c_str(), file), HW_OK);
    ASSERT_NE(file, nullptr);
    // The file is replaced between the check and the write.
    std::FILE* replaced = std::fopen(path.c_str(), "wb");
    // The replacement also asks for address 0 and would load without complaint, so a load that
    // read the path again would leave pattern 77 in the flash instead of pattern 9.
    const std::vector<unsigned char> other = WithHeader(Pattern(400, 77), FIRMWARE_FLAG_WRITE_AT_ZERO);
    std::fwrite(other.data(), 1, other.size(), replaced);
    std::fclose(replaced);
    ASSERT_EQ(VNHW_LoadFirmwareImage(board.Handle(), *file, nullptr, nullptr), HW_OK);
    EXPECT_EQ(Flash(0, image.size()), Reversed(image));

    // The path now holds the replacement, whose vendor id is 0. HW_NOT_FOUND shows that the bad
    // handle is reported ahead of anything wrong with the file.
    EXPECT_EQ(VNHW_ReadCheckedUpdateFile(VNHWHANDLE(0x108), path.c_str(), file), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_ReadCheckedUpdateFile(board.Handle(), nullptr, file), HW_FILE_READ_ERROR);
    EXPECT_EQ(VNHW_ReadCheckedUpdateFile(board.Handle(), Path("missing").c_str(), file), HW_FILE_READ_ERROR);
}

TEST_F(FirmwareLoadTest, UnidentifiedFlashAndOversizedImageFail) {
    // With no header the image would start at half the flash, so this one would run one byte past
    // the end.
    const std::string big = Write(Pattern(kFlashSize / 2 + 1, 3));
    EXPECT_EQ(VNHW_LoadFirmware(board.Handle(), big.c_str(), false, nullptr, nullptr), HW_FAILED);

    board.Record().flash.size_in_bytes = 0;
    const std::string small = Write(Pattern(64, 1));
    EXPECT_EQ(VNHW_LoadFirmware(board.Handle(), small.c_str(), false, nullptr, nullptr), HW_NOT_FOUND);
    EXPECT_TRUE(model->ErasedSectors().empty());
}

// A flash that was not identified has no geometry: every flash call of the
// process refuses with HW_NOT_FOUND (the grabber library's hardware error),
// not with an unknown error, and leaves the flash and the export's path alone.
TEST_F(FirmwareLoadTest, AnUnidentifiedFlashIsRefusedByEveryFlashCall) {
    VNHW_HANDLE_STRUCT& record = board.Record();
    alt_flash_epcs_dev unidentified;
    unidentified.driver_device = record.driverDevice;
    // Replaces all that SetUp found out about the flash; only the driver device is kept.
    record.flash = unidentified;
    const std::vector<unsigned char> before = Flash(kFlashSize / 2, 64);

    const std::string image = Write(Pattern(64, 1));
    EXPECT_EQ(VNHW_LoadFirmware(board.Handle(), image.c_str(), false, nullptr, nullptr), HW_NOT_FOUND);
    const std::string exported = Path("export.bin");
    EXPECT_EQ(VNHW_ExportFirmware(board.Handle(), exported.c_str(), false, nullptr, nullptr), HW_NOT_FOUND);
    // The refusal has to come before the export creates its file, or an empty one would be left at
    // the path.
    EXPECT_NE(access(exported.c_str(), F_OK), 0);
    // The fill value shows that a refused read leaves the caller's buffer as it was.
    std::vector<unsigned char> bytes(64, 0x5A);
    EXPECT_EQ(VNHW_ReadFlash(board.Handle(), 0, bytes.data(), 64, true), HW_NOT_FOUND);
    EXPECT_EQ(bytes, std::vector<unsigned char>(64, 0x5A));
    EXPECT_EQ(VNHW_WriteFlash(board.Handle(), kFlashSize / 2, bytes.data(), 64, true), HW_NOT_FOUND);
    // The bytes handed over are the ones the model holds at that address, so the refusal is about
    // the missing geometry and not about a difference in content.
    EXPECT_EQ(VNHW_ValidateFlash(board.Handle(), kFlashSize / 2, before.data(), 64), HW_NOT_FOUND);
    EXPECT_TRUE(model->ErasedSectors().empty());
    EXPECT_EQ(Flash(kFlashSize / 2, 64), before);
}

// An image at half the flash has room up to the software information
// record, two sectors before the end, so that it leaves both information
// records as they are; an image at 0 may fill the whole flash. An image one
// byte too long is refused before any sector is erased.
TEST_F(FirmwareLoadTest, AnImageAtHalfTheFlashEndsBeforeTheInformationRecords) {
    constexpr uint32_t kRecordsAddress = kFlashSize - 2 * SimSerialFlashModel::kSectorSize;
    constexpr std::size_t kRoomAtHalf = kRecordsAddress - kFlashSize / 2;
    struct Case {
        uint32_t flags;
        std::size_t length;
        VNHWSTATUS status;
        uint32_t end;
    };
    // At half the flash, an image of kFlashSize / 2 bytes would still end inside the flash, but it
    // would cover the last two sectors, so it is refused just like the one that is a single byte
    // too long.
    const Case cases[] = {
        {0, kRoomAtHalf, HW_OK, kRecordsAddress},
        {0, kRoomAtHalf + 1, HW_FAILED, kRecordsAddress},
        {0, kFlashSize / 2, HW_FAILED, kRecordsAddress},
        {FIRMWARE_FLAG_WRITE_AT_ZERO, kFlashSize, HW_OK, kFlashSize},
        {FIRMWARE_FLAG_WRITE_AT_ZERO, kFlashSize + 1, HW_FAILED, kFlashSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", " << c.length << " bytes");
        const std::string path = Write(WithHeader(std::vector<unsigned char>(c.length, 0x5A), c.flags));
        const FirmwareUpdateFile file(path.c_str(), true);
        ASSERT_EQ(file.status, HW_OK);
        FirmwareImagePlace place;
        EXPECT_EQ(VNHW_PlaceFirmwareImage(board.Handle(), file, place), c.status);
        // The address and the end are filled in for refused images too, so a caller can still tell
        // how much room there was.
        EXPECT_EQ(place.end, c.end);
        EXPECT_EQ(place.Room(), c.end - place.address);
        // Images that fit are not loaded here. Loading one would erase sectors, and the check for
        // an empty list in a later case would then fail.
        if (c.status == HW_OK) continue;
        EXPECT_EQ(VNHW_LoadFirmwareImage(board.Handle(), file, nullptr, nullptr), HW_FAILED);
        EXPECT_TRUE(model->ErasedSectors().empty());
    }
}

TEST_F(FirmwareLoadTest, ExportWhoseFlashReadFailsReportsItAndLeavesAnExistingFileAlone) {
    const std::vector<unsigned char> kept = Pattern(10, 2);
    const std::string existing = Write(kept);
    EXPECT_EQ(VNHW_ExportFirmware(VNHWHANDLE(0x108), existing.c_str(), false, nullptr, nullptr), HW_NOT_FOUND);
    // The buffer is larger than the 10 bytes kept, so a file that had grown would be noticed as
    // well as one that had changed.
    std::vector<unsigned char> back(20);
    std::FILE* file = std::fopen(existing.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    back.resize(std::fread(back.data(), 1, back.size(), file));
    std::fclose(file);
    EXPECT_EQ(back, kept);

    const std::string fresh = Path("export.bin");
    // Slot 6 has no open device, which is a different answer from that for the unknown handle
    // above; here too no file may appear.
    EXPECT_EQ(VNHW_ExportFirmware(VNHW_HandleOfSlot(6), fresh.c_str(), false, nullptr, nullptr), HW_DEVICE_NOT_OPEN);
    EXPECT_NE(access(fresh.c_str(), F_OK), 0);
}

// The export's path is the caller's: a link planted there (to a file only
// root may write), a FIFO and a folder are refused at once and left as they
// were; an existing file is replaced whole by the flash image.
TEST_F(FirmwareLoadTest, ExportWritesOnlyARegularFileAndFollowsNoLink) {
    const std::string victim = Write(Pattern(10, 2));
    const std::string link = Path("link.bin");
    const std::string fifo = Path("fifo.bin");
    const std::string folder = Path("folder.bin");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const std::string& planted : {link, fifo, folder}) {
        // lstat describes the link itself and not its target. The same inode and mode afterwards
        // mean that the entry was neither replaced nor changed into another kind of file.
        struct stat before {};
        ASSERT_EQ(::lstat(planted.c_str(), &before), 0);
        // Nobody reads from the FIFO, so a plain blocking open for writing would hang the test
        // here instead of returning an error.
        EXPECT_EQ(VNHW_ExportFirmware(board.Handle(), planted.c_str(), false, nullptr, nullptr), HW_FILE_READ_ERROR)
            << planted;
        struct stat after {};
        ASSERT_EQ(::lstat(planted.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << planted;
        EXPECT_EQ(after.st_mode, before.st_mode) << planted;
    }
    struct stat kept {};
    ASSERT_EQ(::stat(victim.c_str(), &kept), 0);
    // Still 10 bytes, so the export did not write through the link to this file.
    EXPECT_EQ(kept.st_size, 10);

    // The same file named directly is accepted, so the refusal above was for the link and not for
    // its target. The result has the size of the whole flash, 64 MiB.
    ASSERT_EQ(VNHW_ExportFirmware(board.Handle(), victim.c_str(), false, nullptr, nullptr), HW_OK);
    ASSERT_EQ(::stat(victim.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_size, 0x4000000);
}

TEST_F(FirmwareLoadTest, FirmwareStatusRegister) {
    // Bit 0 of this register is the firmware type and bit 1 the update error. Setting one at a
    // time (0x1, then 0x2) shows that neither call picks up the other's bit.
    ASSERT_EQ(VNHW_RecordWrite32(board.Record(), 2, 0x5004, 0x1), HW_OK);
    EXPECT_EQ(VNHW_FirmwareType(board.Handle()), 1u);
    EXPECT_EQ(VNHW_FirmwareUpdateError(board.Handle()), 0u);
    ASSERT_EQ(VNHW_RecordWrite32(board.Record(), 2, 0x5004, 0x2), HW_OK);
    EXPECT_EQ(VNHW_FirmwareType(board.Handle()), 0u);
    EXPECT_EQ(VNHW_FirmwareUpdateError(board.Handle()), 1u);

    // These calls have no separate status. The type call returns the status code as its value, so
    // callers must tell it from a type, while the error call answers 1, as if an update had
    // failed.
    EXPECT_EQ(VNHW_FirmwareType(VNHWHANDLE(0x108)), static_cast<unsigned int>(HW_NOT_FOUND));
    EXPECT_EQ(VNHW_FirmwareUpdateError(VNHWHANDLE(0x108)), 1u);
    EXPECT_EQ(VNHW_FirmwareType(VNHW_HandleOfSlot(6)), static_cast<unsigned int>(HW_NOT_FOUND));
}

// On this board the id comes out equal to the record's product id. An unknown handle and a slot
// with no open device both give HW_NOT_FOUND, unlike the export, which tells the two apart.
TEST_F(FirmwareLoadTest, UpdatedDevicePid) {
    unsigned int pid = 0;
    EXPECT_EQ(VNHW_GetUpdatedDevicePid(board.Handle(), &pid), HW_OK);
    EXPECT_EQ(pid, board.Record().productId);
    EXPECT_EQ(VNHW_GetUpdatedDevicePid(VNHWHANDLE(0x108), &pid), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_GetUpdatedDevicePid(VNHW_HandleOfSlot(6), &pid), HW_NOT_FOUND);
}

}  // namespace
}  // namespace FirmwareLoad_test
