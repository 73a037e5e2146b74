// The board's shared flash record ("_FlashData") as a process other than the
// service finds it: a service that is starting has made the object but not
// yet written it, or is writing it. Such a record is never taken: the process
// identifies the flash itself, and its firmware load and export work on the
// flash's own geometry. A complete record is taken as it is.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "DemoBoardTestSupport.h"
#include "FirmwareUpdateFile.h"
#include "SharedFlashIdentification.h"
#include "VNHWFirmwareLoad.h"
#include "VNHWFlashAccess.h"
#include "VNHWSharedObjectNames.h"
#include "VNTestFolder.h"
#include "flash/SimSerialFlashModel.h"

namespace SharedFlashRecord_test {
namespace {

constexpr int32_t kFlashSize = static_cast<int32_t>(SimSerialFlashModel::kSize);
constexpr uint32_t kFlashId = 0x20BA18;  // the simulated flash: 256 blocks of 64 KiB
// Offsets in the record.
constexpr std::size_t kRegisterBaseOffset = 0;
constexpr std::size_t kFirstRegionBlocksOffset = 12;
constexpr std::size_t kRegionCountOffset = 136;
constexpr std::size_t kSizeOffset = 140;
constexpr std::size_t kSiliconIdOffset = 144;
constexpr std::size_t kFourBytesModeOffset = 152;

// The simulated flash's identification as the service publishes it.
alt_flash_epcs_dev SimulatedFlash() {
    alt_flash_epcs_dev dev;
    dev.register_base = EPCS_FLASH_BASE;
    dev.region_info[0] = flash_region{0, kFlashSize, 256, 0x10000};
    dev.number_of_regions = 1;
    dev.size_in_bytes = kFlashSize;
    dev.silicon_id = kFlashId;
    dev.page_size = 256;
    return dev;
}

// A published record's bytes (4-byte aligned, as a mapping is).
struct RecordBytes {
    alignas(uint32_t) uint8_t bytes[EPCS_SHARED_IDENTIFICATION_SIZE] = {};

    static RecordBytes Of(const alt_flash_epcs_dev& dev) {
        RecordBytes record;
        alt_epcs_flash_store_identification(dev, record.bytes);
        return record;
    }
    void Put(std::size_t offset, uint32_t value) { std::memcpy(bytes + offset, &value, sizeof value); }
    void ZeroFrom(std::size_t offset) { std::memset(bytes + offset, 0, sizeof bytes - offset); }
};

// A record as it is while a service writes it, or as this layer cannot
// drive it.
struct Damage {
    const char* name;
    void (*apply)(RecordBytes&);
    const char* reason;  // a piece of the refusal
};

// What a service that is starting leaves: the object before anything is
// written, a record whose size is not yet written, and a record whose size
// came before the words behind it.
const Damage kUnfinished[] = {
    {"zero-filled", [](RecordBytes& r) { r.ZeroFrom(0); }, "not complete"},
    {"written up to the size", [](RecordBytes& r) { r.Put(kSizeOffset, 0); }, "not complete"},
    {"size written before the words behind it", [](RecordBytes& r) { r.ZeroFrom(kSiliconIdOffset); }, "page size 0"},
};

const Damage kImplausible[] = {
    {"no regions", [](RecordBytes& r) { r.Put(kRegionCountOffset, 0); }, "0 regions"},
    {"nine regions", [](RecordBytes& r) { r.Put(kRegionCountOffset, 9); }, "9 regions"},
    {"regions short of the size", [](RecordBytes& r) { r.Put(kSizeOffset, 2 * kFlashSize); }, "regions end at"},
    {"blocks that do not fill their region", [](RecordBytes& r) { r.Put(kFirstRegionBlocksOffset, 128); },
     "region 0 holds 128 blocks"},
    {"another register base", [](RecordBytes& r) { r.Put(kRegisterBaseOffset, 0x7000); }, "register base 0x7000"},
    {"four-byte mode 2", [](RecordBytes& r) { r.Put(kFourBytesModeOffset, 2); }, "four-byte mode 2"},
    {"negative size", [](RecordBytes& r) { r.Put(kSizeOffset, 0x80000000u); }, "none this layer"},
};

// A record that is not complete or not plausible is refused with its reason
// and leaves the reader's identification as it was.
TEST(SharedFlashIdentification, AnIncompleteOrImplausibleRecordIsRefusedWithItsReason) {
    std::vector<Damage> damages(std::begin(kUnfinished), std::end(kUnfinished));
    damages.insert(damages.end(), std::begin(kImplausible), std::end(kImplausible));
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        RecordBytes record = RecordBytes::Of(SimulatedFlash());
        damage.apply(record);
        alt_flash_epcs_dev dev;
        dev.silicon_id = 0x1234;
        const std::string refusal = alt_epcs_flash_load_identification(record.bytes, sizeof record.bytes, dev);
        EXPECT_NE(refusal.find(damage.reason), std::string::npos) << refusal;
        EXPECT_EQ(dev.silicon_id, 0x1234u);
        EXPECT_EQ(dev.size_in_bytes, 0);
        EXPECT_EQ(dev.number_of_regions, 0);
    }

    const RecordBytes whole = RecordBytes::Of(SimulatedFlash());
    alt_flash_epcs_dev dev;
    EXPECT_NE(alt_epcs_flash_load_identification(whole.bytes, EPCS_SHARED_IDENTIFICATION_SIZE - 1, dev)
                  .find("fewer than 156"),
              std::string::npos);
    EXPECT_NE(alt_epcs_flash_load_identification(nullptr, 0, dev), "");
    EXPECT_EQ(dev.size_in_bytes, 0);
    EXPECT_EQ(alt_epcs_flash_load_identification(whole.bytes, sizeof whole.bytes, dev), "");
    EXPECT_EQ(dev.size_in_bytes, kFlashSize);
}

// The service's size word is the record's completion mark: it reads 0 until
// the rest is written, also when an earlier record was there.
TEST(SharedFlashIdentification, TheSizeIsTheLastWordTheServiceWrites) {
    RecordBytes record = RecordBytes::Of(SimulatedFlash());
    alt_flash_epcs_dev other = SimulatedFlash();
    other.silicon_id = 0x18;
    alt_epcs_flash_store_identification(other, record.bytes);
    uint32_t size = 0;
    std::memcpy(&size, record.bytes + kSizeOffset, sizeof size);
    EXPECT_EQ(size, static_cast<uint32_t>(kFlashSize));
    alt_flash_epcs_dev read;
    ASSERT_EQ(alt_epcs_flash_load_identification(record.bytes, sizeof record.bytes, read), "");
    EXPECT_EQ(read.silicon_id, 0x18u);
    EXPECT_EQ(read.page_size, 256u);

    // An unidentified flash publishes a record that stays incomplete.
    alt_epcs_flash_store_identification(alt_flash_epcs_dev(), record.bytes);
    std::memcpy(&size, record.bytes + kSizeOffset, sizeof size);
    EXPECT_EQ(size, 0u);
}

// The demo board's "_FlashData" object, made before the board is opened, the
// way a service that is starting leaves it; removed again at the end.
class PlantedRecord {
public:
    PlantedRecord(uint32_t bus, const uint8_t* bytes, std::size_t size)
        : m_name("/VORN_HW_" + ConstructUniqueString(static_cast<int>(bus), 0, 0) + "_Shared" +
                 VNHW_SHARED_FLASH_DATA_SUFFIX) {
        const int fd = ::shm_open(m_name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) return;
        m_made =
            ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::write(fd, bytes, size) == static_cast<ssize_t>(size);
        ::close(fd);
    }
    ~PlantedRecord() { ::shm_unlink(m_name.c_str()); }
    PlantedRecord(const PlantedRecord&) = delete;
    PlantedRecord& operator=(const PlantedRecord&) = delete;

    bool Made() const { return m_made; }

private:
    std::string m_name;
    bool m_made = false;
};

class SharedFlashRecordTest : public DemoBoardTest {
protected:
    uint32_t Bus() const { return VNHW_DEVICES_INFO[kSlot].cardInfo.pciSlot.dwBus; }

    // An update file without header: its image goes to half the flash.
    std::string ImageFile(const std::vector<uint8_t>& image) {
        const std::string path = VNTest::FreshFolder() + "/image.bin";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return path;
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
        return path;
    }

    static std::vector<uint8_t> Image() {
        std::vector<uint8_t> image(512);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 11 + 3);
        return image;
    }

    // Loads a small image and reads it back from the flash.
    void ExpectALoadLandsAtHalfTheFlash() {
        const std::vector<uint8_t> image = Image();
        ASSERT_EQ(VNHW_LoadFirmware(handle, ImageFile(image).c_str(), false, nullptr, nullptr), HW_OK);
        std::vector<uint8_t> flash(image.size());
        ASSERT_EQ(VNHW_ReadFlash(handle, kFlashSize / 2, flash.data(), flash.size(), true), HW_OK);
        BitReverse(flash.data(), flash.data(), flash.size());
        EXPECT_EQ(flash, image);
    }
};

// Whatever the service has written so far, a process that opens the board
// takes no part of it: it reads the flash's own identification, and its
// firmware load works. So does one beside a record it cannot use.
TEST_F(SharedFlashRecordTest, AnOpenBesideARecordNotYetWrittenUsesTheFlashsOwnGeometry) {
    std::vector<Damage> damages(std::begin(kUnfinished), std::end(kUnfinished));
    damages.push_back(kImplausible[0]);
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        RecordBytes record = RecordBytes::Of(SimulatedFlash());
        damage.apply(record);
        const PlantedRecord planted(Bus(), record.bytes, sizeof record.bytes);
        ASSERT_TRUE(planted.Made());
        ASSERT_EQ(Open(), HW_OK);
        ASSERT_EQ(Record().ServiceProcess, 0);
        EXPECT_EQ(Record().flash.size_in_bytes, kFlashSize);
        EXPECT_EQ(Record().flash.silicon_id, kFlashId);
        EXPECT_EQ(Record().flash.number_of_regions, 1);
        ExpectALoadLandsAtHalfTheFlash();
        DemoBoard::Close(kSlot);
        DemoBoard::Prepare(kSlot);
    }
}

// An object smaller than a record is not read past its end.
TEST_F(SharedFlashRecordTest, AnObjectShorterThanARecordIsNotTaken) {
    const RecordBytes record = RecordBytes::Of(SimulatedFlash());
    const PlantedRecord planted(Bus(), record.bytes, 100);
    ASSERT_TRUE(planted.Made());
    ASSERT_EQ(Open(), HW_OK);
    EXPECT_EQ(Record().flash.size_in_bytes, kFlashSize);
    EXPECT_EQ(Record().flash.silicon_id, kFlashId);
}

// The export of a board opened beside a zero-filled record holds the flash.
TEST_F(SharedFlashRecordTest, AnExportBesideAZeroFilledRecordHoldsTheFlash) {
    const uint8_t zeros[EPCS_SHARED_IDENTIFICATION_SIZE] = {};
    const PlantedRecord planted(Bus(), zeros, sizeof zeros);
    ASSERT_TRUE(planted.Made());
    ASSERT_EQ(Open(), HW_OK);
    ExpectALoadLandsAtHalfTheFlash();
    const std::string exported = VNTest::FreshFolder() + "/export.bin";
    ASSERT_EQ(VNHW_ExportFirmware(handle, exported.c_str(), false, nullptr, nullptr), HW_OK);
    std::FILE* file = std::fopen(exported.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes(Image().size());
    ASSERT_EQ(std::fseek(file, kFlashSize / 2, SEEK_SET), 0);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    EXPECT_EQ(bytes, Image());
}

// A complete record is the service's identification: the process takes it
// as it is, without asking the flash (the silicon id shows which it took).
TEST_F(SharedFlashRecordTest, ACompleteRecordIsTaken) {
    alt_flash_epcs_dev published = SimulatedFlash();
    published.silicon_id = 0x00ABCDEF;
    const RecordBytes record = RecordBytes::Of(published);
    const PlantedRecord planted(Bus(), record.bytes, sizeof record.bytes);
    ASSERT_TRUE(planted.Made());
    ASSERT_EQ(Open(), HW_OK);
    EXPECT_EQ(Record().flash.silicon_id, 0x00ABCDEFu);
    EXPECT_EQ(Record().flash.size_in_bytes, kFlashSize);
    ExpectALoadLandsAtHalfTheFlash();
}

}  // namespace
}  // namespace SharedFlashRecord_test
