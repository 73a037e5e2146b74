#include "SPIMaster.h"

#include "VNHWBusPoll.h"
#include "VNHWRegisters.h"

namespace {

// The register names stay inside this file's own namespace: in a unity
// batch a using-directive at file scope would reach the files after it.
namespace SPIMasterLocal {

using namespace SPIMasterRegs;

class SPICore {
public:
    SPICore(VNHWHANDLE device, uint32_t base) : m_device(device), m_base(base) {}

    VNHWSTATUS Write(uint32_t offset, uint32_t value) const {
        return VNHW_RegisterWrite(m_device, m_base + offset, &value, 1);
    }

    VNHWSTATUS Read(uint32_t offset, uint32_t* value) const {
        return VNHW_RegisterRead(m_device, m_base + offset, value, 1);
    }

    template <class Done>
    VNHWSTATUS WaitStatus(Done done, uint32_t* status) const {
        return VNHW_PollStatus([this](uint32_t* value) { return Read(STATUS, value); }, done, status);
    }

private:
    VNHWHANDLE m_device;
    uint32_t m_base;
};

// Credit-based exchange: one byte may be in flight at a time; every byte
// received returns its credit. Bytes received while the write data goes out
// are dropped, those received while zeros go out are stored.
class Exchange {
public:
    Exchange(const SPICore& core, uint32_t writeLength, const uint8_t* writeData, uint32_t readLength,
             uint8_t* readData)
        : m_core(core),
          m_writeData(writeData),
          m_writeLength(writeLength),
          m_readData(readData),
          m_readLength(readLength),
          m_toIgnore(writeLength),
          m_zerosToSend(readLength) {}

    VNHWSTATUS Run() {
        while (!IsComplete()) {
            uint32_t status = 0;
            VNHWSTATUS result = m_core.WaitStatus(
                [this](uint32_t value) { return CanTransmit(value) || (value & STATUS_RECEIVE_READY); }, &status);
            if (result == HW_OK && CanTransmit(status)) result = TransmitNext();
            if (result == HW_OK && (status & STATUS_RECEIVE_READY)) result = ReceiveOne();
            if (result != HW_OK) return result;
        }
        return HW_OK;
    }

private:
    // No more transmits once everything is sent.
    static constexpr int32_t NO_MORE_CREDITS = -1024;

    bool IsComplete() const { return m_toIgnore == 0 && m_stored == m_readLength; }
    bool CanTransmit(uint32_t status) const { return (status & STATUS_TRANSMIT_READY) && m_credits > 0; }

    VNHWSTATUS TransmitNext() {
        --m_credits;
        if (m_written < m_writeLength) return m_core.Write(TXDATA, m_writeData[m_written++]);
        if (m_zerosToSend > 0) {
            --m_zerosToSend;
            return m_core.Write(TXDATA, 0);
        }
        m_credits = NO_MORE_CREDITS;
        return HW_OK;
    }

    VNHWSTATUS ReceiveOne() {
        uint32_t word = 0;
        const VNHWSTATUS result = m_core.Read(RXDATA, &word);
        if (result != HW_OK) return result;
        if (m_toIgnore > 0)
            --m_toIgnore;
        else if (m_stored < m_readLength)
            m_readData[m_stored++] = static_cast<uint8_t>(word);
        ++m_credits;
        return HW_OK;
    }

    const SPICore& m_core;
    const uint8_t* m_writeData;
    uint32_t m_writeLength;
    uint8_t* m_readData;
    uint32_t m_readLength;
    int32_t m_credits = 1;
    uint32_t m_written = 0;
    uint32_t m_toIgnore;
    uint32_t m_zerosToSend;
    uint32_t m_stored = 0;
};

}  // namespace SPIMasterLocal

using SPIMasterLocal::Exchange;
using SPIMasterLocal::SPICore;

}  // namespace

VNHWSTATUS SPIcommand(VNHWHANDLE device, uint32_t base, uint32_t slave, uint32_t writeLength, const uint8_t* writeData,
                      uint32_t readLength, uint8_t* readData, uint8_t flags) {
    using namespace SPIMasterRegs;
    if (slave > 31 || (writeLength > 0 && writeData == nullptr) || (readLength > 0 && readData == nullptr))
        return HW_WRONG_PARAMETER;

    const SPICore core(device, base);
    uint32_t dropped = 0;
    VNHWSTATUS status = core.Write(SLAVE_SELECT, 1u << slave);
    if (status == HW_OK && !(flags & SPI_FLAG_TOGGLE)) status = core.Write(CONTROL, CONTROL_FORCE_SLAVE_SELECT);
    if (status == HW_OK) status = core.Read(RXDATA, &dropped);
    if (status == HW_OK) status = Exchange(core, writeLength, writeData, readLength, readData).Run();

    uint32_t last = 0;
    if (status == HW_OK)
        status = core.WaitStatus([](uint32_t value) { return (value & STATUS_TRANSMITTER_EMPTY) != 0; }, &last);
    // The slave is released even after a failure, unless the caller merges
    // the next command into this one.
    if (!(flags & SPI_FLAG_MERGE)) {
        const VNHWSTATUS released = core.Write(CONTROL, 0);
        if (status == HW_OK) status = released;
    }
    return status;
}
