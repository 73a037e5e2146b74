/*
 * Models camera power per channel from three inputs: the enable bits written by the host, and the
 * readings and faults set by a test. Status is computed from these on demand and never stored. The
 * ADC registers, in contrast, are copies, so each change of an input ends in UpdateAdcsLocked
 * under the same lock. Attaching places two models on the board, the register block and the I2C
 * master that leads to the ADCs.
 */
#include "blocks/SimPoCXPBlock.h"

#include "WD_Device_Software.h"

#include <cstring>
#include <iterator>
#include <map>

namespace {

// Where each channel's readings sit: ADC (0: address byte 0x90, 1: 0x92)
// and its voltage and current registers.
struct AdcPlace {
    uint8_t adc;
    uint8_t volt;
    uint8_t curr;
};
constexpr AdcPlace kPlaces[SimPoCXPBlock::kChannels] = {
    {0, 0xBC, 0xFC}, {0, 0xAC, 0xEC}, {0, 0x9C, 0xDC}, {0, 0x8C, 0xCC},
    {1, 0x8C, 0xCC}, {1, 0x9C, 0xDC}, {1, 0xAC, 0xEC}, {1, 0xBC, 0xFC},
};
// The shift drops the read/write bit of the address byte: 0x90 becomes 0x48 and 0x92 becomes 0x49.
constexpr uint8_t kAdcAddresses[2] = {0x90 >> 1, 0x92 >> 1};

std::mutex s_pocxpBlocksMutex;
std::map<const WD_Device_Software*, std::weak_ptr<SimPoCXPBlock>> s_pocxpBlocks;

}  // namespace

SimPoCXPBlock::SimPoCXPBlock() {
    for (size_t i = 0; i < m_adcs.size(); ++i) m_master->AttachTarget(kAdcAddresses[i], m_adcs[i]);
    std::lock_guard<std::mutex> lock(m_mutex);
    UpdateAdcsLocked();
}

void SimPoCXPBlock::SetVoltage(uint32_t channel, uint16_t reading) {
    if (channel >= kChannels) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels[channel].voltage = reading;
    UpdateAdcsLocked();
}

void SimPoCXPBlock::SetCurrent(uint32_t channel, uint16_t reading) {
    if (channel >= kChannels) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels[channel].current = reading;
    UpdateAdcsLocked();
}

// A fault takes away power good and the current reading but leaves the enable bit set, so
// releasing it powers an enabled channel again.
void SimPoCXPBlock::SetFault(uint32_t channel, bool fault) {
    if (channel >= kChannels) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels[channel].fault = fault;
    UpdateAdcsLocked();
}

uint32_t SimPoCXPBlock::EnableRegister() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enable;
}

uint32_t SimPoCXPBlock::StatusRegister() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return StatusLocked();
}

uint64_t SimPoCXPBlock::EnableWrites() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enableWrites;
}

// The caller holds m_mutex. With channel 2 alone enabled and no faults the result is 0x00FF0004; a
// fault on channel 2 clears bits 2 and 18 and gives 0x00FB0000.
uint32_t SimPoCXPBlock::StatusLocked() const {
    uint32_t status = 0;
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        const bool fault = m_channels[channel].fault;
        if (!fault) status |= 1u << (channel + kFaultLineShift);
        if (!fault && (m_enable & (1u << channel)) != 0) status |= 1u << channel;
    }
    return status;
}

void SimPoCXPBlock::UpdateAdcsLocked() {
    const uint32_t powered = StatusLocked();
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        const AdcPlace& place = kPlaces[channel];
        SimI2CAdc& adc = *m_adcs[place.adc];
        adc.SetRegister(place.volt, m_channels[channel].voltage);
        // The set current stays in m_channels while the channel is off, so it reappears once power
        // returns. The voltage does not depend on power.
        adc.SetRegister(place.curr, (powered & (1u << channel)) != 0 ? m_channels[channel].current : 0);
    }
}

void SimPoCXPBlock::Read(uint64_t offset, uint32_t bytes, const uint8_t*, uint8_t* out) {
    uint32_t words[2];
    {
        // Both words are taken under one lock, so an 8-byte read shows a status that matches its
        // enable bits.
        std::lock_guard<std::mutex> lock(m_mutex);
        words[0] = m_enable;
        words[1] = StatusLocked();
    }
    std::memcpy(out, reinterpret_cast<const uint8_t*>(words) + offset, bytes);
}

void SimPoCXPBlock::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t*) {
    if (offset >= kStatusRegister) return;  // the status register is read-only
    // The write is cut off at the status register: 8 bytes at offset 0 store the first 4, and 4
    // bytes at offset 2 store 2. Enable bytes outside the range keep their value.
    const uint64_t end = offset + bytes < kStatusRegister ? offset + bytes : kStatusRegister;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::memcpy(reinterpret_cast<uint8_t*>(&m_enable) + offset, data, end - offset);
    ++m_enableWrites;
    UpdateAdcsLocked();
}

std::shared_ptr<SimPoCXPBlock> AttachSimPoCXPBlock(WD_Device_Software& board) {
    auto block = std::make_shared<SimPoCXPBlock>();
    // The register block goes first; if its range is taken, the ADC master is not attached.
    if (!board.AttachRegisterModel(SimPoCXPBlock::kBar, SimPoCXPBlock::kOffset, SimPoCXPBlock::kLength, block) ||
        !board.AttachRegisterModel(SimPoCXPBlock::kBar, SimPoCXPBlock::kAdcMasterOffset, SimI2CMasterModel::kLength,
                                   block->AdcMaster()))
        return nullptr;
    std::lock_guard<std::mutex> guard(s_pocxpBlocksMutex);
    for (auto entry = s_pocxpBlocks.begin(); entry != s_pocxpBlocks.end();)
        entry = entry->second.expired() ? s_pocxpBlocks.erase(entry) : std::next(entry);
    s_pocxpBlocks[&board] = block;
    return block;
}

std::shared_ptr<SimPoCXPBlock> SimPoCXPBlockOf(const WD_Device_Software& board) {
    std::lock_guard<std::mutex> guard(s_pocxpBlocksMutex);
    const auto entry = s_pocxpBlocks.find(&board);
    return entry != s_pocxpBlocks.end() ? entry->second.lock() : nullptr;
}
