/*
 * Encodes the serial flash's commands and runs them as SPI transactions through
 * alt_avalon_spi_command. Releasing the slave ends a command; the merge flag keeps it selected so
 * that a following transaction continues the same command. Erasing and programming follow a fixed
 * order: write enable, the command with its address, then polling the status register until the
 * flash is idle. Sector erase, read and page program run inside InAddressMode, which switches to
 * four address bytes just for that operation where the caller asks for it.
 */
#include "SerialFlashCommands.h"

#include "WD_Library.h"

#include <cstddef>

namespace {

// Selects bit 0 of the slave select register, where alt_avalon_spi_command writes 1 << slave.
constexpr uint32_t FLASH_SLAVE = 0;

// Opcode followed by the address, most significant byte first; the length.
size_t CommandWithAddress(uint8_t opcode, uint32_t address, bool fourBytesAddress, uint8_t (&command)[5]) {
    size_t length = 0;
    command[length++] = opcode;
    // Address 0x01234567 with opcode 0xD8 gives D8 01 23 45 67 and length 5. In three-byte form it
    // gives D8 23 45 67 and length 4, so the top byte is lost and addresses must stay below 16
    // MiB.
    if (fourBytesAddress) command[length++] = static_cast<uint8_t>(address >> 24);
    command[length++] = static_cast<uint8_t>(address >> 16);
    command[length++] = static_cast<uint8_t>(address >> 8);
    command[length++] = static_cast<uint8_t>(address);
    return length;
}

// Gives the read length on success, hence 0 for a pure write, or ALT_SPI_TIMEOUT. After a timeout
// the control register has already been cleared, even with the merge flag, so callers need not
// release the slave.
int Transfer(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, size_t writeLength, const uint8_t* write,
             size_t readLength, uint8_t* read, uint32_t flags, const EpcsPollLimits& limits) {
    return alt_avalon_spi_command(driver, device, base, FLASH_SLAVE, static_cast<uint32_t>(writeLength), write,
                                  static_cast<uint32_t>(readLength), read, flags, limits);
}

int SendOpcode(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint8_t opcode,
               const EpcsPollLimits& limits) {
    const int result = Transfer(driver, device, base, 1, &opcode, 0, nullptr, 0, limits);
    return result < 0 ? result : 0;
}

// Runs `command` between entering and leaving four-byte mode when asked to;
// the flash is never left in four-byte mode.
template <class Command>
int InAddressMode(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, bool fourBytesAddress,
                  const EpcsPollLimits& limits, Command command) {
    if (fourBytesAddress) {
        const int entered = epcs_enter_4_bytes_mode(driver, device, base, limits);
        // Nothing more is sent when the switch fails: a flash still expecting three address bytes
        // would misread a fourth.
        if (entered < 0) return entered;
    }
    const int result = command();
    if (fourBytesAddress) {
        // Sent after a failed command too, so that later commands with three address bytes are
        // understood.
        const int left = epcs_exit_4_bytes_mode(driver, device, base, limits);
        // The command's own error takes precedence; a failed exit is reported only when the
        // command itself succeeded.
        if (left < 0 && result >= 0) return left;
    }
    return result;
}

}  // namespace

int epcs_read_status_register(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base,
                              const EpcsPollLimits& limits) {
    const uint8_t opcode = EPCS_READ_STATUS;
    uint8_t status = 0;
    const int result = Transfer(driver, device, base, 1, &opcode, 1, &status, 0, limits);
    // A status byte lies in 0 to 255, so it cannot be confused with a negative failure.
    return result < 0 ? result : status;
}

int epcs_await_write_done(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, const EpcsPollLimits& limits) {
    // Polled once before the clock is consulted, so an idle flash costs a single status read.
    int status = epcs_read_status_register(driver, device, base, limits);
    if (status >= 0 && (status & EPCS_STATUS_WIP) == 0) return 0;
    const auto deadline = std::chrono::steady_clock::now() + limits.writeInProgress;
    while (status >= 0) {
        status = epcs_read_status_register(driver, device, base, limits);
        if (status >= 0 && (status & EPCS_STATUS_WIP) == 0) return 0;
        // The deadline is tested after the status, so a flash that finishes during the last poll
        // still counts as done.
        if (std::chrono::steady_clock::now() > deadline) return ALT_SPI_TIMEOUT;
    }
    // Reached only when a status read itself failed; its error is passed on.
    return status;
}

// Serial flashes ignore a program or erase unless a write enable came before it as a transaction
// of its own, and they drop the permission when the operation ends. Each page and each sector
// therefore needs a fresh one.
int epcs_write_enable(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, const EpcsPollLimits& limits) {
    return SendOpcode(driver, device, base, EPCS_WRITE_ENABLE, limits);
}

int epcs_write_status_register(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint8_t value,
                               const EpcsPollLimits& limits) {
    const uint8_t command[2] = {EPCS_WRITE_STATUS, value};
    const int result = Transfer(driver, device, base, sizeof command, command, 0, nullptr, 0, limits);
    if (result < 0) return result;
    // The transfer only delivers the value; the flash goes on storing it afterwards.
    return epcs_await_write_done(driver, device, base, limits);
}

int epcs_read_electronic_signature(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base,
                                   const EpcsPollLimits& limits) {
    // Three filler bytes follow the opcode. The transfer drops the replies to all four bytes sent,
    // so the stored byte is the fifth one clocked.
    const uint8_t command[4] = {EPCS_READ_SIGNATURE, 0, 0, 0};
    uint8_t signature = 0;
    const int result = Transfer(driver, device, base, sizeof command, command, 1, &signature, 0, limits);
    return result < 0 ? result : signature;
}

uint32_t epcs_read_device_id(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base,
                             const EpcsPollLimits& limits) {
    const uint8_t opcode = EPCS_READ_DEVICE_ID;
    uint8_t id[3] = {};
    const int result = Transfer(driver, device, base, 1, &opcode, sizeof id, id, 0, limits);
    // 0 matches no known flash, so alt_epcs_flash_init treats a failed reading like an unknown id
    // and reads again.
    if (result < static_cast<int>(sizeof id)) return 0;
    // The bytes 0x20, 0xBA, 0x18 become 0x20BA18, the form that the 24-bit table entries compare.
    return uint32_t{id[0]} << 16 | uint32_t{id[1]} << 8 | id[2];
}

// Some flashes accept the mode switch only after a write enable, so one is sent first; leaving the
// mode works the same way.
int epcs_enter_4_bytes_mode(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, const EpcsPollLimits& limits) {
    const int enabled = epcs_write_enable(driver, device, base, limits);
    if (enabled < 0) return enabled;
    return SendOpcode(driver, device, base, EPCS_ENTER_4_BYTES_MODE, limits);
}

int epcs_exit_4_bytes_mode(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, const EpcsPollLimits& limits) {
    const int enabled = epcs_write_enable(driver, device, base, limits);
    if (enabled < 0) return enabled;
    return SendOpcode(driver, device, base, EPCS_EXIT_4_BYTES_MODE, limits);
}

int epcs_sector_erase(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t address,
                      bool fourBytesAddress, const EpcsPollLimits& limits) {
    return InAddressMode(driver, device, base, fourBytesAddress, limits, [&]() {
        // The erase sends its own enable and does not count on the one used for entering four-byte
        // mode.
        const int enabled = epcs_write_enable(driver, device, base, limits);
        if (enabled < 0) return enabled;
        uint8_t command[5];
        const size_t length = CommandWithAddress(EPCS_SECTOR_ERASE, address, fourBytesAddress, command);
        const int sent = Transfer(driver, device, base, length, command, 0, nullptr, 0, limits);
        if (sent < 0) return sent;
        // Waiting inside the command also lets the exit from four-byte mode reach an idle flash.
        return epcs_await_write_done(driver, device, base, limits);
    });
}

int epcs_read_buffer(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t address, uint8_t* buffer,
                     int length, bool fourBytesAddress, const EpcsPollLimits& limits) {
    return InAddressMode(driver, device, base, fourBytesAddress, limits, [&]() {
        // A flash that is still erasing or programming ignores read commands, so it must be idle
        // first.
        const int idle = epcs_await_write_done(driver, device, base, limits);
        if (idle < 0) return idle;
        uint8_t command[5];
        const size_t commandLength = CommandWithAddress(EPCS_READ_BYTES, address, fourBytesAddress, command);
        const uint64_t registers = uint64_t{base} + ALT_SPI_REGISTERS;
        // A receive of zero bytes asks whether the table can be used before any command goes out.
        // If not, command and data go in one plain transfer, which returns the length itself.
        if (length <= 0 || !driver.SpiReceive(device, ALT_SPI_BAR, registers, 0, nullptr))
            return Transfer(driver, device, base, commandLength, command, static_cast<size_t>(length), buffer, 0,
                            limits);
        // The table clocks the data in without a register access per byte:
        // the command goes out with the slave kept selected, the data comes
        // in through the table, and a transaction of nothing releases the
        // slave, which ends the command.
        const int addressed =
            Transfer(driver, device, base, commandLength, command, 0, nullptr, ALT_AVALON_SPI_COMMAND_MERGE, limits);
        if (addressed < 0) return addressed;
        // The slave is still selected and the flash has its address, so the plain transfer only
        // clocks the data in. It sends no command bytes, hence drops no replies, and releases the
        // slave at its end.
        if (!driver.SpiReceive(device, ALT_SPI_BAR, registers, static_cast<uint32_t>(length), buffer))
            return Transfer(driver, device, base, 0, nullptr, static_cast<size_t>(length), buffer, 0, limits);
        const int released = Transfer(driver, device, base, 0, nullptr, 0, nullptr, 0, limits);
        // The releasing transfer reads nothing and returns 0, so the byte count has to be given
        // here.
        return released < 0 ? released : length;
    });
}

// The range must lie inside one page and be erased already; alt_epcs_flash_write_block does the
// splitting.
int epcs_write_buffer(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t address,
                      const uint8_t* data, int length, bool fourBytesAddress, const EpcsPollLimits& limits) {
    return InAddressMode(driver, device, base, fourBytesAddress, limits, [&]() {
        const int enabled = epcs_write_enable(driver, device, base, limits);
        if (enabled < 0) return enabled;
        uint8_t command[5];
        const size_t commandLength = CommandWithAddress(EPCS_PAGE_PROGRAM, address, fourBytesAddress, command);
        // Opcode, address and data form one command, so the slave has to stay selected after the
        // address.
        const int addressed =
            Transfer(driver, device, base, commandLength, command, 0, nullptr, ALT_AVALON_SPI_COMMAND_MERGE, limits);
        if (addressed < 0) return addressed;
        // The data, then the release of the slave that starts the program:
        // through the table in one go where it can, else byte by byte.
        const bool clocked = length > 0 && driver.SpiTransmit(device, ALT_SPI_BAR, uint64_t{base} + ALT_SPI_REGISTERS,
                                                              static_cast<uint32_t>(length), data);
        // Both branches leave out the merge flag and so release the slave. They return 0 on
        // success, as nothing is read, which is why only a negative value is tested.
        const int sent = clocked ? Transfer(driver, device, base, 0, nullptr, 0, nullptr, 0, limits)
                                 : Transfer(driver, device, base, static_cast<size_t>(length), data, 0, nullptr, 0,
                                            limits);
        if (sent < 0) return sent;
        // The flash programs on its own after the release; returning earlier would let the next
        // command meet a busy flash.
        const int done = epcs_await_write_done(driver, device, base, limits);
        return done < 0 ? done : length;
    });
}
