/*
 * Carries out I2C transfers on a master core, one byte at a time, through 32-bit register
 * accesses. The public routines build a short-lived I2CCore for one device and base and chain its
 * steps: Address opens a transfer, then WriteData or ReadData completes it with a stop on the last
 * byte. Each step returns a status, and the first that is not HW_OK ends the chain. Nothing is
 * kept between calls and no lock is taken, so callers must keep two transfers on the same core
 * from overlapping.
 */
#include "I2CMaster.h"

#include "VNHWBusPoll.h"
#include "VNHWRegisters.h"

namespace {

// The register names stay inside this file's own namespace: in a unity
// batch a using-directive at file scope would reach the files after it.
namespace I2CMasterLocal {

using namespace I2CMasterRegs;

// One core of one board: register access and the byte-level steps that every
// routine is made of. Each step stops at the first failure.
class I2CCore {
public:
    I2CCore(VNHWHANDLE device, uint32_t base) : m_device(device), m_base(base) {}

    VNHWSTATUS Write(uint32_t offset, uint32_t value) const {
        return VNHW_RegisterWrite(m_device, m_base + offset, &value, 1);
    }

    VNHWSTATUS Read(uint32_t offset, uint32_t* value) const {
        return VNHW_RegisterRead(m_device, m_base + offset, value, 1);
    }

    VNHWSTATUS Wait() const {
        uint32_t status = 0;
        const VNHWSTATUS result = VNHW_PollStatus(
            [this](uint32_t* value) { return Read(COMMAND, value); },
            [](uint32_t value) {
                // Polling goes on only while the transfer bit stands alone: 0x02 continues,
                // whereas 0x00, 0x20 and 0x22 end the wait. Lost arbitration therefore ends it at
                // once instead of running into the time-out.
                return (value & (STATUS_TRANSFER_IN_PROGRESS | STATUS_ARBITRATION_LOST)) != STATUS_TRANSFER_IN_PROGRESS;
            },
            &status);
        if (result != HW_OK) return result;
        return (status & STATUS_ARBITRATION_LOST) ? HW_FAILED : HW_OK;
    }

    // Transmit register, then command, then wait.
    VNHWSTATUS Transmit(uint8_t byte, uint32_t command) const {
        VNHWSTATUS status = Write(DATA, byte);
        // The command starts the transmission, so the byte has to be in the data register by now.
        if (status == HW_OK) status = Write(COMMAND, command);
        if (status == HW_OK) status = Wait();
        return status;
    }

    // Command, wait, then the received register's whole word.
    VNHWSTATUS Receive(uint32_t command, uint32_t* word) const {
        VNHWSTATUS status = Write(COMMAND, command);
        if (status == HW_OK) status = Wait();
        if (status == HW_OK) status = Read(DATA, word);
        return status;
    }

    VNHWSTATUS ReceiveByte(uint32_t command, uint8_t* byte) const {
        uint32_t word = 0;
        const VNHWSTATUS status = Receive(command, &word);
        // Keeps the low 8 bits of the word; on failure the caller's byte is left as it was.
        if (status == HW_OK) *byte = static_cast<uint8_t>(word);
        return status;
    }

    // Wait, start + slave, then the register address bytes.
    VNHWSTATUS Address(uint8_t slave, const uint8_t* reg, int regBytes) const {
        // An earlier transfer may still be running, and its state must not be disturbed by a new
        // start. With regBytes 0 the loop below does not run, so reg may then be null.
        VNHWSTATUS status = Wait();
        if (status == HW_OK) status = Transmit(slave, CMD_START | CMD_WRITE);
        for (int i = 0; i < regBytes && status == HW_OK; ++i) status = Transmit(reg[i], CMD_WRITE);
        return status;
    }

    VNHWSTATUS WriteData(const uint8_t* data, uint16_t length) const {
        VNHWSTATUS status = HW_OK;
        // Sends all bytes but the last, which needs the stop. With length 3, bytes 0 and 1 go out
        // here and byte 2 below; with length 1 the loop is skipped. A length of 0 would index
        // before the buffer, so callers test it first.
        for (uint16_t i = 0; i + 1 < length && status == HW_OK; ++i) status = Transmit(data[i], CMD_WRITE);
        if (status == HW_OK) status = Transmit(data[length - 1], CMD_STOP | CMD_WRITE);
        return status;
    }

    // Repeated start + (slave | 1), then the bytes, the last one with stop
    // and not-acknowledge.
    VNHWSTATUS ReadData(uint8_t slave, uint8_t* data, uint16_t length) const {
        // A second start without a stop in between keeps the bus while the direction turns round:
        // slave 0xA0 is now addressed as 0xA1. The register address sent before stays in effect
        // for the read.
        VNHWSTATUS status = Transmit(static_cast<uint8_t>(slave | 1), CMD_START | CMD_WRITE);
        for (uint16_t i = 0; i + 1 < length && status == HW_OK; ++i) status = ReceiveByte(CMD_READ, &data[i]);
        // The not-acknowledge tells the slave that no further byte is wanted, so it lets go of the
        // data line and the stop can follow.
        if (status == HW_OK) status = ReceiveByte(CMD_STOP | CMD_READ | CMD_NACK, &data[length - 1]);
        return status;
    }

private:
    VNHWHANDLE m_device;
    uint32_t m_base;
};

// Guards the data[length - 1] access in WriteData and ReadData, which do not check for themselves.
bool IsDataUsable(const void* data, uint16_t length) { return data != nullptr && length > 0; }

VNHWSTATUS WriteTransfer(VNHWHANDLE device, uint32_t base, uint8_t slave, const uint8_t* reg, int regBytes,
                         const uint8_t* data, uint16_t length) {
    if (!IsDataUsable(data, length)) return HW_WRONG_PARAMETER;
    const I2CCore core(device, base);
    const VNHWSTATUS status = core.Address(slave, reg, regBytes);
    return status == HW_OK ? core.WriteData(data, length) : status;
}

VNHWSTATUS ReadTransfer(VNHWHANDLE device, uint32_t base, uint8_t slave, const uint8_t* reg, int regBytes,
                        uint8_t* data, uint16_t length) {
    if (!IsDataUsable(data, length)) return HW_WRONG_PARAMETER;
    const I2CCore core(device, base);
    const VNHWSTATUS status = core.Address(slave, reg, regBytes);
    return status == HW_OK ? core.ReadData(slave, data, length) : status;
}

}  // namespace I2CMasterLocal

using I2CMasterLocal::I2CCore;
using I2CMasterLocal::ReadTransfer;
using I2CMasterLocal::WriteTransfer;

}  // namespace

VNHWSTATUS InitI2C(VNHWHANDLE device, uint32_t base, uint32_t clock, uint32_t busFrequency, int interruptMode) {
    using namespace I2CMasterRegs;
    if (busFrequency == 0) return HW_WRONG_PARAMETER;
    // The 64-bit factor keeps the product from overflowing, and the division rounds down. A
    // 250000000 Hz clock with a 100000 Hz bus gives 500, or 0x1F4: 0xF4 goes to the low register
    // and 0x01 to the high one. Bits above the sixteenth are dropped.
    const uint64_t prescale = clock / (5ull * busFrequency);
    const I2CCore core(device, base);
    VNHWSTATUS status = core.Write(PRESCALE_LOW, static_cast<uint32_t>(prescale & 0xFF));
    if (status == HW_OK) status = core.Write(PRESCALE_HIGH, static_cast<uint32_t>((prescale >> 8) & 0xFF));
    // Every mode other than 1 enables the core without its interrupt.
    const uint32_t control = interruptMode == 1 ? (CONTROL_ENABLE | CONTROL_INTERRUPT) : CONTROL_ENABLE;
    if (status == HW_OK) status = core.Write(CONTROL, control);
    return status;
}

VNHWSTATUS I2CWaitTIP(VNHWHANDLE device, uint32_t base) { return I2CCore(device, base).Wait(); }

VNHWSTATUS I2CWrite(VNHWHANDLE device, uint32_t base, uint8_t slave, uint8_t reg, const uint8_t* data,
                    uint16_t length) {
    // The single register byte is passed as an address array of length 1.
    return WriteTransfer(device, base, slave, &reg, 1, data, length);
}

VNHWSTATUS I2CRead(VNHWHANDLE device, uint32_t base, uint8_t slave, uint8_t reg, uint8_t* data, uint16_t length) {
    return ReadTransfer(device, base, slave, &reg, 1, data, length);
}

VNHWSTATUS I2CWriteEE(VNHWHANDLE device, uint32_t base, uint8_t slave, uint32_t reg, const uint8_t* data,
                      uint16_t length) {
    // Register 0x1234 is sent as 0x34, then 0x12; the upper 16 bits of reg are ignored.
    const uint8_t address[2] = {static_cast<uint8_t>(reg), static_cast<uint8_t>(reg >> 8)};
    return WriteTransfer(device, base, slave, address, 2, data, length);
}

VNHWSTATUS I2CReadEE(VNHWHANDLE device, uint32_t base, uint8_t slave, uint32_t reg, uint8_t* data, uint16_t length) {
    const uint8_t address[2] = {static_cast<uint8_t>(reg), static_cast<uint8_t>(reg >> 8)};
    return ReadTransfer(device, base, slave, address, 2, data, length);
}

VNHWSTATUS I2CWriteMux(VNHWHANDLE device, uint32_t base, uint8_t slave, uint8_t value) {
    using namespace I2CMasterRegs;
    const I2CCore core(device, base);
    // No register bytes: only the start and the slave byte go out, and the value follows as the
    // sole data byte.
    const VNHWSTATUS status = core.Address(slave, nullptr, 0);
    return status == HW_OK ? core.Transmit(value, CMD_STOP | CMD_WRITE) : status;
}

VNHWSTATUS I2CReadMux(VNHWHANDLE device, uint32_t base, uint8_t slave, uint32_t* value) {
    using namespace I2CMasterRegs;
    if (value == nullptr) return HW_WRONG_PARAMETER;
    const I2CCore core(device, base);
    // There is no write phase, so Address, which sends the slave byte as given, is not used; the
    // idle wait it would have done is made here.
    VNHWSTATUS status = core.Wait();
    if (status == HW_OK) status = core.Transmit(static_cast<uint8_t>(slave | 1), CMD_START | CMD_WRITE);
    // The value is stored only when each step succeeded; otherwise the caller's variable is
    // unchanged.
    if (status == HW_OK) status = core.Receive(CMD_STOP | CMD_READ | CMD_NACK, value);
    return status;
}
