/*
 * Plays an SPI controller whose commands complete inside the register write that issues them. Each
 * 32-bit write is remembered by offset, and a write to the command register then acts on the
 * remembered chip select and transfer words, so those must be written first. A chip read leaves
 * its result for the received-data register, while the status register only counts down a
 * simulated busy time. Register accesses and test accessors share one mutex.
 */
#include "buses/SimSpeedChipSpiModel.h"
#include "buses/SimBusTrace.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kSpeedChipCommand = 0x00;
constexpr uint64_t kSpeedChipStatus = 0x04;
constexpr uint64_t kTransfer = 0x18;
constexpr uint64_t kReceived = 0x20;
constexpr uint64_t kChipSelect = 0x28;

constexpr uint32_t kSetup = 1;
constexpr uint32_t kReadBack = 2;
constexpr uint32_t kTransferWord = 4;
constexpr uint32_t kSpeedChipBusy = 0x1;
constexpr uint32_t kReadBit = 0x80000000;

}  // namespace

std::string SimSpeedChipSpiModel::Trace() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return SimJoinTrace(m_trace);
}

void SimSpeedChipSpiModel::ClearTrace() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trace.clear();
}

uint8_t SimSpeedChipSpiModel::ChipRegister(uint32_t chip, uint32_t reg) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_chips.find(chip);
    // A chip never accessed reads 0 here and gets no entry in the map.
    return found == m_chips.end() ? 0 : found->second[reg & 0x7F];
}

void SimSpeedChipSpiModel::SetChipRegister(uint32_t chip, uint32_t reg, uint8_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chips[chip][reg & 0x7F] = value;
}

uint32_t SimSpeedChipSpiModel::SetupWord(uint64_t offset) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_words.find(offset);
    return found == m_words.end() ? 0 : found->second;
}

void SimSpeedChipSpiModel::SetBusyReads(uint32_t reads) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busyReadsPerCommand = reads;
}

void SimSpeedChipSpiModel::SetStuck(bool stuck) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stuck = stuck;
}

void SimSpeedChipSpiModel::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    if (bytes != 4 || (offset != kSpeedChipStatus && offset != kReceived)) {
        SimRegisterModel::Read(offset, bytes, window, out);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t value = m_received;
    if (offset == kSpeedChipStatus) {
        value = (m_stuck || m_busyReadsLeft > 0) ? kSpeedChipBusy : 0;
        // Each status read uses up one busy report: with SetBusyReads(2), the two reads after a
        // command give 1 and the third gives 0, unless the model is stuck.
        if (m_busyReadsLeft > 0) --m_busyReadsLeft;
    }
    std::memcpy(out, &value, sizeof(value));
}

void SimSpeedChipSpiModel::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    SimRegisterModel::Write(offset, bytes, data, window);
    if (bytes != 4) return;
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof(value));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_words[offset] = value;
    if (offset == kSpeedChipCommand) RunCommand(value);
}

// Runs with m_mutex already held by Write, so it must not call the public methods, which lock it
// again.
void SimSpeedChipSpiModel::RunCommand(uint32_t command) {
    m_busyReadsLeft = m_busyReadsPerCommand;
    if (command == kSetup) {
        Token("SETUP");
        return;
    }
    // A word never written counts as 0, which selects chip 0.
    const uint32_t chip = m_words[kChipSelect];
    const uint32_t word = m_words[kTransfer];
    // 0x05120000 on chip 0 writes 0x12 to register 5 and records "c0:W5=12"; 0x85000000 reads that
    // register back and records "c0:R5".
    const uint32_t reg = (word >> 24) & 0x7F;
    char text[32];
    if (command == kTransferWord && !(word & kReadBit)) {
        const uint8_t value = static_cast<uint8_t>(word >> 16);
        m_chips[chip][reg] = value;
        std::snprintf(text, sizeof(text), "c%u:W%u=%02X", chip, reg, value);
        Token(text);
    } else if (command == kTransferWord) {
        m_received = m_chips[chip][reg];
        std::snprintf(text, sizeof(text), "c%u:R%u", chip, reg);
        Token(text);
    } else if (command != kReadBack) {
        // A read-back command gets no token and leaves m_received alone, since the transfer has
        // already fetched the byte; it only restarts the busy count.
        std::snprintf(text, sizeof(text), "CMD%u", command);
        Token(text);
    }
}

void SimSpeedChipSpiModel::Token(const std::string& token) { m_trace.push_back(token); }
