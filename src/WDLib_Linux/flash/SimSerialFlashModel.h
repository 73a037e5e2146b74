#pragma once
// Serial NOR flash of the simulated board behind the SPI master core of the
// flash block (BAR 2, core registers at 0x6400): 16 MiB in 256 sectors of
// 64 KiB, pages of 256 bytes, identification 0x20BA18.
//
// The core moves one byte at a time: a byte written to the transmit register
// is exchanged with the flash at once, and the flash's answer waits in the
// receive register until it is read; the transmit register accepts the next
// byte only then. The slave select is asserted while slave 0 is selected and
// the control register forces it; releasing it ends the flash command, which
// is when an erase or a page program takes effect. Erases and programs need
// a preceding write enable, and they keep the flash busy for a few status
// reads. Flash content lives in memory sector by sector: sectors never
// written read as erased and take no memory.
//
// Opcodes: 0x01 write status, 0x02 page program, 0x03 read, 0x05 read
// status, 0x06 write enable, 0x9F read identification, 0xAB read signature,
// 0xB7 and 0xE9 enter and leave four-byte addresses, 0xD8 sector erase.

#include "board/SimRegisterModel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class WD_Device_Software;

class SimSerialFlashModel : public SimRegisterModel {
public:
    static constexpr uint32_t kBar = 2;
    static constexpr uint64_t kOffset = 0x6400;  // SPI core registers
    static constexpr uint64_t kLength = 0x18;

    // SPI core registers, relative to kOffset, and their bits.
    static constexpr uint64_t kRxData = 0x00;
    static constexpr uint64_t kTxData = 0x04;
    static constexpr uint64_t kStatus = 0x08;
    static constexpr uint64_t kControl = 0x0C;
    static constexpr uint64_t kSlaveSelect = 0x14;
    static constexpr uint32_t kStatusTmt = 0x20;
    static constexpr uint32_t kStatusTrdy = 0x40;
    static constexpr uint32_t kStatusRrdy = 0x80;
    static constexpr uint32_t kControlSso = 0x400;

    // The flash.
    static constexpr uint32_t kJedecId = 0x20BA18;
    static constexpr uint8_t kSignature = 0x17;
    static constexpr uint32_t kSize = 0x1000000;
    static constexpr uint32_t kSectorSize = 0x10000;
    static constexpr uint32_t kPageSize = 256;
    static constexpr uint8_t kStatusWip = 0x01;
    static constexpr uint8_t kStatusWel = 0x02;
    // Status reads for which an erase or a program keeps the flash busy.
    static constexpr unsigned kBusyStatusReads = 2;

    // Ways the simulated hardware can fail, for tests of the driver.
    enum class Fault {
        None,
        CoreNeverReady,  // the core never reports transmit or receive ready
        FlashStaysBusy,  // the write-in-progress bit never clears
    };

    SimSerialFlashModel();
    ~SimSerialFlashModel() override;

    // Flash content without going through the SPI core, to seed an image and
    // to check what the driver wrote.
    void Load(uint32_t address, const uint8_t* data, size_t length);
    void Peek(uint32_t address, uint8_t* out, size_t length) const;
    // Sectors erased since construction, in order.
    std::vector<uint32_t> ErasedSectors() const;

    void SetFault(Fault fault);

    // Keeps the flash in a file, as a real board keeps it across power
    // cycles: the whole content is read from `path` now (when the file holds
    // exactly one flash) and written back when the model is destroyed, that
    // is when the board is closed.
    void KeepIn(const std::string& path);
    // Clocks `length` zero bytes through the core while the slave stays
    // selected and stores the flash's answers in `out`, as the same number of
    // transmit and receive register accesses would, without them: the data
    // of a read command moves in whole pages at memory speed; everything
    // else (no command, another opcode, a busy flash) answers byte by byte
    // under the same rules. False, and nothing clocked, when the core is
    // failing (it would never become ready).
    bool Receive(uint8_t* out, size_t length);
    // Clocks `length` bytes of `data` through the core while the slave stays
    // selected, dropping the answers, as the same number of transmit and
    // receive register accesses would: the data of a page program in one
    // go. False, and nothing clocked, while the core is failing.
    bool Transmit(const uint8_t* data, size_t length);
    // Register reads and writes that reached the model.
    uint64_t RegisterAccesses() const { return m_accesses.load(std::memory_order_relaxed); }

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    struct Chip;
    std::unique_ptr<Chip> m_chip;
    mutable std::mutex m_mutex;
    std::atomic<uint64_t> m_accesses{0};
    std::string m_keptIn;
};

// Attaches a flash seeded with the demo board's image (see SimFlashImage.h)
// to a simulated board; null when the range is taken. When the conf setting
// "VNHWLib.Demo_Device.FlashFolder" names a folder, the flash of a board is
// kept there in "SimFlash_<product id>.bin" across opens and processes.
std::shared_ptr<SimSerialFlashModel> AttachSimSerialFlash(WD_Device_Software& board);
// The flash attached to a board by AttachSimSerialFlash; null when none is.
std::shared_ptr<SimSerialFlashModel> SimSerialFlashOf(const WD_Device_Software& board);
