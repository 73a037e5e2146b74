#include "SerialFlashSpi.h"

#include "Internal/vnhw_regs.h"
#include "WD_Library.h"

namespace {

// While credits are negative nothing more is sent: far below zero, so that
// the bytes still in flight cannot bring it back up.
constexpr int NO_MORE_CREDITS = -1024;

class SpiCore {
public:
    SpiCore(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base)
        : m_driver(driver), m_device(device), m_registers(uint64_t{base} + ALT_SPI_REGISTERS) {}

    uint32_t Read(uint32_t reg) const {
        return VNHW_RegisterRead32(m_driver, m_device, ALT_SPI_BAR, m_registers + reg);
    }
    void Write(uint32_t reg, uint32_t value) const {
        VNHW_RegisterWrite32(m_driver, m_device, ALT_SPI_BAR, m_registers + reg, value);
    }

    // Reads the status until `ready` accepts it; false when `limit` passed
    // first. The clock is only consulted once the first read was not ready.
    template <class Ready>
    bool PollStatus(Ready ready, std::chrono::microseconds limit, uint32_t& status) const {
        status = Read(ALT_SPI_STATUS);
        if (ready(status)) return true;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            status = Read(ALT_SPI_STATUS);
            if (ready(status)) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
    }

private:
    WD_Library& m_driver;
    WDC_DEVICE_HANDLE m_device;
    uint64_t m_registers;
};

}  // namespace

int alt_avalon_spi_command(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t slave,
                           uint32_t writeLength, const uint8_t* writeData, uint32_t readLength, uint8_t* readData,
                           uint32_t flags, const EpcsPollLimits& limits) {
    const SpiCore core(driver, device, base);
    core.Write(ALT_SPI_SLAVE_SEL, 1u << slave);
    if ((flags & ALT_AVALON_SPI_COMMAND_TOGGLE_SS_N) == 0) core.Write(ALT_SPI_CONTROL, ALT_SPI_CONTROL_SSO);
    // A byte left over from an interrupted transfer must not be taken for
    // the first reply byte.
    core.Read(ALT_SPI_RXDATA);

    uint32_t toWrite = writeLength;
    uint32_t zerosToSend = readLength;
    uint32_t toDrop = writeLength;
    uint32_t stored = 0;
    int credits = 1;  // one byte in flight at most
    bool done = writeLength == 0 && readLength == 0;
    uint32_t status = 0;
    while (!done) {
        const auto canSend = [&credits](uint32_t s) { return (s & ALT_SPI_STATUS_TRDY) != 0 && credits > 0; };
        const auto ready = [&canSend](uint32_t s) { return canSend(s) || (s & ALT_SPI_STATUS_RRDY) != 0; };
        if (!core.PollStatus(ready, limits.spiReady, status)) {
            core.Write(ALT_SPI_CONTROL, 0);
            return ALT_SPI_TIMEOUT;
        }
        if (canSend(status)) {
            --credits;
            if (toWrite > 0) {
                core.Write(ALT_SPI_TXDATA, *writeData++);
                --toWrite;
            } else if (zerosToSend > 0) {
                core.Write(ALT_SPI_TXDATA, 0);
                --zerosToSend;
            } else {
                credits = NO_MORE_CREDITS;
            }
        }
        if ((status & ALT_SPI_STATUS_RRDY) != 0) {
            const uint8_t byte = static_cast<uint8_t>(core.Read(ALT_SPI_RXDATA));
            if (toDrop > 0)
                --toDrop;
            else if (stored < readLength)
                readData[stored++] = byte;
            ++credits;
            done = toDrop == 0 && stored == readLength;
        }
    }

    const auto empty = [](uint32_t s) { return (s & ALT_SPI_STATUS_TMT) != 0; };
    if (!core.PollStatus(empty, limits.spiReady, status)) {
        core.Write(ALT_SPI_CONTROL, 0);
        return ALT_SPI_TIMEOUT;
    }
    if ((flags & ALT_AVALON_SPI_COMMAND_MERGE) == 0) core.Write(ALT_SPI_CONTROL, 0);
    return static_cast<int>(readLength);
}
