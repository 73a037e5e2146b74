// The serial flash driver against the simulated board's flash.

#include "SerialFlash.h"
#include "SerialFlashCommands.h"
#include "SharedFlashIdentification.h"
#include "flash/SimSerialFlashModel.h"
#include "VNHWTestBoard.h"
#include "WD_Device_Software.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "VNTestFolder.h"

namespace SerialFlash_test {
namespace {

constexpr int kSize = static_cast<int>(SimSerialFlashModel::kSize);
constexpr int kSector = static_cast<int>(SimSerialFlashModel::kSectorSize);
constexpr int kHalf = kSize / 2;

std::vector<uint8_t> RandomBytes(size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

// The file that keeps the simulated flash: a FIFO in its place is neither
// read nor written (neither waits for a peer) and stays as it was; a regular
// file of the flash's size is loaded and written back.
TEST(SerialFlashKeptFile, OnlyARegularFileIsLoadedAndWrittenBack) {
    const std::string folder = VNTest::FreshFolder();
    ASSERT_FALSE(folder.empty());
    const std::string fifo = folder + "/fifo.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        SimSerialFlashModel model;
        model.KeepIn(fifo);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    const std::string file = folder + "/flash.bin";
    const std::vector<uint8_t> content = RandomBytes(static_cast<size_t>(kSize), 7);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), kSize);
    {
        SimSerialFlashModel model;
        model.KeepIn(file);
        std::vector<uint8_t> start(64);
        model.Peek(0, start.data(), start.size());
        EXPECT_EQ(start, std::vector<uint8_t>(content.begin(), content.begin() + 64));
        ASSERT_EQ(::unlink(file.c_str()), 0);
    }
    ASSERT_EQ(::lstat(file.c_str(), &info), 0) << "written back";
    EXPECT_EQ(info.st_size, kSize);
}

class SerialFlash : public ::testing::Test {
protected:
    void SetUp() override {
        model = SimSerialFlashOf(*static_cast<WD_Device_Software*>(board.Record().driverDevice));
        ASSERT_NE(model, nullptr);
        dev.driver_device = board.Record().driverDevice;
        alt_epcs_flash_init(board.Driver(), dev.driver_device, dev);
    }

    std::vector<uint8_t> Peek(uint32_t address, size_t length) const {
        std::vector<uint8_t> bytes(length);
        model->Peek(address, bytes.data(), length);
        return bytes;
    }

    int Write(int offset, const std::vector<uint8_t>& data) {
        return alt_epcs_flash_write(board.Driver(), dev, offset, data.data(), static_cast<int>(data.size()));
    }

    VNHWTestBoard board;
    std::shared_ptr<SimSerialFlashModel> model;
    alt_flash_epcs_dev dev;
};

TEST_F(SerialFlash, IdentifiesSixteenMebibytesInSectorsOf64KiB) {
    EXPECT_EQ(dev.silicon_id, 0x20BA18u);
    EXPECT_EQ(dev.register_base, EPCS_FLASH_BASE);
    EXPECT_EQ(dev.number_of_regions, 1);
    EXPECT_EQ(dev.size_in_bytes, 0x1000000);
    EXPECT_EQ(dev.region_info[0].offset, 0);
    EXPECT_EQ(dev.region_info[0].region_size, 0x1000000);
    EXPECT_EQ(dev.region_info[0].number_of_blocks, 256);
    EXPECT_EQ(dev.region_info[0].block_size, 0x10000);
    EXPECT_EQ(dev.page_size, 256u);
    EXPECT_EQ(dev.four_bytes_mode, 0u);
}

// Writes at the two allowed places, across page and sector boundaries; each
// reads back, compares equal, and erased exactly the sectors it touched.
TEST_F(SerialFlash, WriteReadAndValidateRoundTrip) {
    struct Case {
        int offset;
        int length;
        std::vector<uint32_t> sectors;
    };
    const Case cases[] = {
        {0, 1000, {0}},
        {kHalf, 1000, {static_cast<uint32_t>(kHalf)}},
        {kHalf + kSector - 100, 300, {static_cast<uint32_t>(kHalf), static_cast<uint32_t>(kHalf + kSector)}},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const auto data = RandomBytes(static_cast<size_t>(c.length), seed++);
        const size_t erasedBefore = model->ErasedSectors().size();
        ASSERT_EQ(Write(c.offset, data), 0);

        const auto erased = model->ErasedSectors();
        EXPECT_EQ(std::vector<uint32_t>(erased.begin() + static_cast<long>(erasedBefore), erased.end()), c.sectors);
        std::vector<uint8_t> back(data.size());
        ASSERT_EQ(alt_epcs_flash_read(board.Driver(), dev, c.offset, back.data(), c.length), 0);
        EXPECT_EQ(back, data);
        EXPECT_EQ(alt_epcs_flash_validate(board.Driver(), dev, c.offset, data.data(), c.length), 0u);
    }
}

// A write that covers part of a sector erases the whole sector but keeps
// the bytes outside the written range.
TEST_F(SerialFlash, PartialSectorWriteKeepsTheRestOfTheSector) {
    const uint32_t lastSector = static_cast<uint32_t>(kSize - kSector);
    const auto before = RandomBytes(static_cast<size_t>(kSector), 7);
    model->Load(lastSector, before.data(), before.size());
    const auto data = RandomBytes(32, 8);

    ASSERT_EQ(Write(static_cast<int>(lastSector), data), 0);

    EXPECT_EQ(model->ErasedSectors(), std::vector<uint32_t>{lastSector});
    auto expected = before;
    std::copy(data.begin(), data.end(), expected.begin());
    EXPECT_EQ(Peek(lastSector, static_cast<size_t>(kSector)), expected);
}

TEST_F(SerialFlash, RefusedWritesEraseNothing) {
    const std::vector<uint8_t> data(64, 0x5A);
    struct Case {
        int offset;
        int length;
        int result;
    };
    const Case cases[] = {
        {1, 64, ALT_EPCS_START_NOT_ALLOWED},
        {kHalf - 1, 64, ALT_EPCS_START_NOT_ALLOWED},
        {kSize - 32, 64, ALT_EPCS_RANGE_BEYOND_END},
        {-64, 64, ALT_EPCS_RANGE_BEYOND_END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(alt_epcs_flash_write(board.Driver(), dev, c.offset, data.data(), c.length), c.result);
    }
    EXPECT_TRUE(model->ErasedSectors().empty());

    // A geometry without a page size is refused, not programmed without end.
    dev.page_size = 0;
    EXPECT_EQ(alt_epcs_flash_write(board.Driver(), dev, kHalf, data.data(), 64), ALT_EPCS_ADDRESS_OUTSIDE);
    EXPECT_EQ(alt_epcs_flash_write_block(board.Driver(), dev, kHalf, kHalf, data.data(), 64), ALT_EPCS_ADDRESS_OUTSIDE);
    EXPECT_TRUE(model->ErasedSectors().empty());
}

TEST_F(SerialFlash, ValidateReportsDifferencesAndBadRanges) {
    const auto data = RandomBytes(100, 3);
    ASSERT_EQ(Write(kHalf, data), 0);
    auto differing = data;
    differing[0] ^= 1;
    EXPECT_EQ(alt_epcs_flash_validate(board.Driver(), dev, kHalf, differing.data(), 100), HW_FAILED);
    EXPECT_EQ(alt_epcs_flash_validate(board.Driver(), dev, kSize, data.data(), 100), HW_WRONG_PARAMETER);
    EXPECT_EQ(alt_epcs_flash_validate(board.Driver(), dev, kSize - 50, data.data(), 100), HW_FAILED);
}

TEST_F(SerialFlash, ProgressCountsUpToTheTotalInBothPasses) {
    struct Seen {
        std::vector<uint64_t> done;
        std::vector<int> programming;
        uint64_t total = 0;
    } seen;
    dev.progress_context = &seen;
    dev.progress_callback = [](const _update_status_hw* status, void* context) -> unsigned char {
        auto* s = static_cast<Seen*>(context);
        EXPECT_EQ(status->always_one, 1u);
        s->done.push_back(status->done);
        s->programming.push_back(status->programming);
        s->total = status->total;
        return 0;  // ignored: the operation goes on
    };
    const auto data = RandomBytes(static_cast<size_t>(kSector + 10), 4);
    ASSERT_EQ(Write(kHalf + kSector - 10, data), 0);
    ASSERT_EQ(
        alt_epcs_flash_validate(board.Driver(), dev, kHalf + kSector - 10, data.data(), static_cast<int>(data.size())),
        0u);

    const uint64_t total = data.size();
    EXPECT_EQ(seen.total, total);
    EXPECT_EQ(seen.done, (std::vector<uint64_t>{10, total, 10, total}));
    EXPECT_EQ(seen.programming, (std::vector<int>{1, 1, 0, 0}));
}

TEST_F(SerialFlash, SharedIdentificationKeepsEveryField) {
    alignas(uint32_t) uint8_t shared[EPCS_SHARED_IDENTIFICATION_SIZE];
    alt_epcs_flash_store_identification(dev, shared);
    uint32_t size = 0;
    std::memcpy(&size, shared + 140, sizeof size);
    EXPECT_EQ(size, 0x1000000u);

    alt_flash_epcs_dev copy;
    ASSERT_EQ(alt_epcs_flash_load_identification(shared, sizeof shared, copy), "");
    EXPECT_EQ(copy.register_base, dev.register_base);
    EXPECT_EQ(copy.number_of_regions, dev.number_of_regions);
    EXPECT_EQ(copy.size_in_bytes, dev.size_in_bytes);
    EXPECT_EQ(copy.silicon_id, dev.silicon_id);
    EXPECT_EQ(copy.page_size, dev.page_size);
    EXPECT_EQ(copy.four_bytes_mode, dev.four_bytes_mode);
    EXPECT_EQ(std::memcmp(copy.region_info, dev.region_info, sizeof dev.region_info), 0);
}

// Status polls give up: a core that never gets ready, a flash that stays
// busy, and an identification that never succeeds.
TEST_F(SerialFlash, StatusPollsEndInATimeOut) {
    dev.poll_limits.spiReady = std::chrono::milliseconds(2);
    dev.poll_limits.writeInProgress = std::chrono::milliseconds(20);
    uint8_t buffer[16];

    model->SetFault(SimSerialFlashModel::Fault::FlashStaysBusy);
    EXPECT_EQ(Write(kHalf, std::vector<uint8_t>(16, 1)), ALT_SPI_TIMEOUT);
    EXPECT_EQ(alt_epcs_flash_read(board.Driver(), dev, 0, buffer, 16), ALT_SPI_TIMEOUT);
    EXPECT_EQ(alt_epcs_flash_validate(board.Driver(), dev, 0, buffer, 16), HW_TIMEOUT);

    model->SetFault(SimSerialFlashModel::Fault::CoreNeverReady);
    EXPECT_EQ(alt_epcs_flash_read(board.Driver(), dev, 0, buffer, 16), ALT_SPI_TIMEOUT);
    alt_epcs_flash_init(board.Driver(), dev.driver_device, dev);
    EXPECT_EQ(dev.number_of_regions, 0);
    EXPECT_EQ(dev.size_in_bytes, 0);
    EXPECT_EQ(alt_epcs_flash_read(board.Driver(), dev, 0, buffer, 16), ALT_EPCS_ADDRESS_OUTSIDE);
}

// A read moves its data in whole pages, not through the core's registers a
// byte at a time: a command costs the same few accesses whatever its length.
// The data is the flash's, across sector boundaries, from sectors never
// written, and wrapping at the end of the flash.
TEST_F(SerialFlash, ReadsCostAFewRegisterAccessesWhateverTheirLength) {
    const auto seeded = RandomBytes(static_cast<size_t>(2 * kSector), 11);
    model->Load(static_cast<uint32_t>(kSector), seeded.data(), seeded.size());
    const auto tail = RandomBytes(1000, 12);
    model->Load(static_cast<uint32_t>(kSize - 1000), tail.data(), tail.size());
    struct Case {
        int offset;
        int length;
    };
    const Case cases[] = {
        {kSector - 300, 2 * kSector + 700},  // unwritten, two seeded sectors, unwritten again
        {kSector + 13, 1},
        {kSize - 1000, 3000},  // wraps to address 0
        {kHalf + 7, 4 * kSector},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<uint8_t> back(static_cast<size_t>(c.length));
        const uint64_t before = model->RegisterAccesses();
        ASSERT_EQ(alt_epcs_flash_read(board.Driver(), dev, c.offset, back.data(), c.length), 0);
        EXPECT_LT(model->RegisterAccesses() - before, 64u);
        std::vector<uint8_t> expected(back.size());
        model->Peek(static_cast<uint32_t>(c.offset), expected.data(), expected.size());
        EXPECT_EQ(back, expected);
    }
}

// A page program sends its data in one go as well: a write costs the
// accesses of its commands and status polls, a fraction of one per byte.
TEST_F(SerialFlash, WritesCostLessThanOneRegisterAccessPerByte) {
    const auto data = RandomBytes(static_cast<size_t>(kSector + 300), 14);
    const uint64_t before = model->RegisterAccesses();
    ASSERT_EQ(Write(kHalf + 100, data), 0);
    EXPECT_LT(model->RegisterAccesses() - before, data.size() / 2);
    EXPECT_EQ(Peek(static_cast<uint32_t>(kHalf + 100), data.size()), data);
}

// Clocking bytes in without the registers answers as the registers would:
// data only for a read command under way; the idle line outside a command,
// while the flash is busy or after another opcode; the status for a status
// read; nothing at all while the core fails.
TEST_F(SerialFlash, ModelAnswersClockedBytesAsItsRegistersWould) {
    const auto seeded = RandomBytes(600, 13);
    model->Load(0x20000, seeded.data(), seeded.size());
    const auto reg = [this](uint64_t offset, uint32_t value) {
        model->Write(offset, 4, reinterpret_cast<const uint8_t*>(&value), nullptr);
    };
    const auto command = [&](std::initializer_list<uint8_t> bytes) {
        reg(SimSerialFlashModel::kSlaveSelect, 1);
        reg(SimSerialFlashModel::kControl, SimSerialFlashModel::kControlSso);
        for (uint8_t byte : bytes) reg(SimSerialFlashModel::kTxData, byte);
    };
    const auto release = [&]() { reg(SimSerialFlashModel::kControl, 0); };
    const std::vector<uint8_t> idle(600, 0xFF);
    std::vector<uint8_t> in(600);

    command({EPCS_READ_BYTES, 0x02, 0x00, 0x00});
    ASSERT_TRUE(model->Receive(in.data(), in.size()));
    EXPECT_EQ(in, seeded) << "a read command under way";
    release();

    ASSERT_TRUE(model->Receive(in.data(), in.size()));
    EXPECT_EQ(in, idle) << "no command: every byte is an opcode of its own";

    command({EPCS_READ_BYTES, 0x02, 0x00});
    ASSERT_TRUE(model->Receive(in.data(), 2));
    EXPECT_EQ(in[0], 0xFF) << "the last address byte";
    EXPECT_EQ(in[1], seeded[0]);
    release();

    ASSERT_EQ(epcs_write_enable(board.Driver(), dev.driver_device, EPCS_FLASH_BASE), 0);
    command({EPCS_SECTOR_ERASE, 0x02, 0x00, 0x00});
    release();
    command({EPCS_READ_BYTES, 0x02, 0x00, 0x00});
    ASSERT_TRUE(model->Receive(in.data(), in.size()));
    EXPECT_EQ(in, idle) << "a command sent while the flash is busy is ignored";
    release();

    std::vector<uint8_t> status(SimSerialFlashModel::kBusyStatusReads + 1);
    command({EPCS_READ_STATUS});
    ASSERT_TRUE(model->Receive(status.data(), status.size()));
    release();
    EXPECT_EQ(status.front() & EPCS_STATUS_WIP, EPCS_STATUS_WIP);
    EXPECT_EQ(status.back() & EPCS_STATUS_WIP, 0);

    // Clocked out, the data of a page program lands when the slave is
    // released, and only after a write enable.
    const std::vector<uint8_t> page(seeded.begin(), seeded.begin() + 256);
    for (const bool enabled : {false, true}) {
        if (enabled) {
            ASSERT_EQ(epcs_write_enable(board.Driver(), dev.driver_device, EPCS_FLASH_BASE), 0);
        }
        command({EPCS_PAGE_PROGRAM, 0x02, 0x01, 0x00});
        ASSERT_TRUE(model->Transmit(page.data(), page.size()));
        release();
        EXPECT_EQ(Peek(0x20100, page.size()), enabled ? page : std::vector<uint8_t>(page.size(), 0xFF)) << enabled;
    }

    model->SetFault(SimSerialFlashModel::Fault::CoreNeverReady);
    EXPECT_FALSE(model->Receive(in.data(), in.size()));
    EXPECT_FALSE(model->Transmit(page.data(), page.size()));
}

// The flash model itself: erases and programs need a write enable, and
// programming only clears bits.
TEST_F(SerialFlash, ModelNeedsWriteEnableAndOnlyClearsBits) {
    WD_Library& driver = board.Driver();
    const uint8_t first[4] = {0xF0, 0xF0, 0xF0, 0xF0};
    const uint8_t second[4] = {0x3C, 0x3C, 0x3C, 0x3C};
    const uint8_t program[4] = {EPCS_PAGE_PROGRAM, 0x80, 0x00, 0x00};

    // A page program without write enable does nothing.
    alt_avalon_spi_command(driver, dev.driver_device, EPCS_FLASH_BASE, 0, 4, program, 0, nullptr, 0);
    EXPECT_EQ(Peek(0x800000, 4), std::vector<uint8_t>(4, 0xFF));

    ASSERT_EQ(epcs_write_buffer(driver, dev.driver_device, EPCS_FLASH_BASE, 0x800000, first, 4, false), 4);
    ASSERT_EQ(epcs_write_buffer(driver, dev.driver_device, EPCS_FLASH_BASE, 0x800000, second, 4, false), 4);
    EXPECT_EQ(Peek(0x800000, 4), std::vector<uint8_t>(4, 0x30));
    EXPECT_EQ(epcs_read_status_register(driver, dev.driver_device, EPCS_FLASH_BASE) & EPCS_STATUS_WIP, 0);
}

}  // namespace
}  // namespace SerialFlash_test
