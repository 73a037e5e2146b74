/*
 * Models an I2C master behind a register window: register writes set up its state, and a write to
 * the command register runs the whole bus step before returning. The byte to send must therefore
 * be in the data register before the command is written. Each step calls the selected target and
 * adds tokens to the trace, while the outcome waits in the receive byte and status flags for later
 * reads. Targets are called with m_mutex held, so they must not call back into this model.
 */
#include "buses/SimI2CMasterModel.h"
#include "buses/SimBusTrace.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kPrescaleLow = 0x00;
constexpr uint64_t kPrescaleHigh = 0x04;
constexpr uint64_t kI2CControl = 0x08;
constexpr uint64_t kI2CData = 0x0C;
constexpr uint64_t kI2CCommand = 0x10;

constexpr uint8_t kControlEnable = 0x80;

constexpr uint8_t kI2CStart = 0x80;
constexpr uint8_t kStop = 0x40;
constexpr uint8_t kRead = 0x20;
constexpr uint8_t kWrite = 0x10;
constexpr uint8_t kNack = 0x08;

constexpr uint8_t kStatusNoAcknowledge = 0x80;
constexpr uint8_t kStatusArbitrationLost = 0x20;
constexpr uint8_t kStatusTransferInProgress = 0x02;

// A byte 0xA0 that was acknowledged gives "W:A0/A"; N stands for not acknowledged.
std::string ByteToken(const char* kind, uint8_t byte, bool acknowledged) {
    char text[16];
    std::snprintf(text, sizeof(text), "%s:%02X/%c", kind, byte, acknowledged ? 'A' : 'N');
    return text;
}

}  // namespace

void SimI2CMasterModel::AttachTarget(uint8_t address, std::shared_ptr<SimI2CTarget> target) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_targets[address & 0x7F] = std::move(target);
}

void SimI2CMasterModel::SetBusyReads(uint32_t reads) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Takes effect with the next command; a countdown already running is unchanged.
    m_busyReadsPerCommand = reads;
}

void SimI2CMasterModel::SetStuck(bool stuck) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stuck = stuck;
}

void SimI2CMasterModel::SetArbitrationLost(bool lost) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arbitrationLost = lost;
}

std::string SimI2CMasterModel::Trace() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return SimJoinTrace(m_trace);
}

void SimI2CMasterModel::ClearTrace() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trace.clear();
    m_commands.clear();
}

std::vector<uint8_t> SimI2CMasterModel::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

uint32_t SimI2CMasterModel::Prescale() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // High 0x01 and low 0x2C give 0x012C, which is 300.
    return static_cast<uint32_t>(m_prescaleHigh) << 8 | m_prescaleLow;
}

uint8_t SimI2CMasterModel::Control() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control;
}

void SimI2CMasterModel::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    // These two registers read back something other than what was written, namely the received
    // byte and the status, so the window's memory cannot answer for them.
    if (bytes != 4 || (offset != kI2CData && offset != kI2CCommand)) {
        SimRegisterModel::Read(offset, bytes, window, out);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t value = offset == kI2CData ? m_receive : Status();
    std::memcpy(out, &value, sizeof(value));
}

void SimI2CMasterModel::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    SimRegisterModel::Write(offset, bytes, data, window);
    if (bytes != 4) return;
    const uint8_t value = data[0];
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (offset) {
    case kPrescaleLow: m_prescaleLow = value; break;
    case kPrescaleHigh: m_prescaleHigh = value; break;
    case kI2CControl: m_control = value; break;
    case kI2CData: m_transmit = value; break;
    case kI2CCommand: RunCommand(value); break;
    default: break;
    }
}

uint8_t SimI2CMasterModel::Status() {
    uint8_t status = 0;
    // The count is tested before it drops, so a setting of 2 shows busy in exactly two status
    // reads after a command. Reading the status thus changes state.
    if (m_stuck || m_busyReadsLeft > 0) status |= kStatusTransferInProgress;
    if (m_busyReadsLeft > 0) --m_busyReadsLeft;
    if (m_arbitrationLost) status |= kStatusArbitrationLost;
    if (m_lastNotAcknowledged) status |= kStatusNoAcknowledge;
    return status;
}

void SimI2CMasterModel::RunCommand(uint8_t command) {
    // While the enable bit is clear a command leaves no trace, not even in m_commands, and does
    // not restart the busy count.
    if (!(m_control & kControlEnable)) return;
    m_commands.push_back(command);
    m_busyReadsLeft = m_busyReadsPerCommand;
    // The write bit wins when both are set, and the start bit matters only together with it.
    if (command & kWrite)
        WriteByte(m_transmit, (command & kI2CStart) != 0);
    else if (command & kRead)
        ReadByte(!(command & kNack));
    // Stop comes after the byte, so 0x50 sends the byte and then ends the transaction, while 0x40
    // only ends it.
    if (command & kStop) {
        Token("P");
        if (m_selected) m_selected->Stop();
        m_selected.reset();
        m_inTransaction = false;
    }
}

void SimI2CMasterModel::WriteByte(uint8_t byte, bool start) {
    bool acknowledged = false;
    if (start) {
        Token(m_inTransaction ? "Sr" : "S");
        m_inTransaction = true;
        // The low bit is the direction: 0xA1 selects target 0x50 for reading. When no target
        // matches, nothing stays selected, so later bytes go unacknowledged until another start.
        auto found = m_targets.find(byte >> 1);
        m_selected = found == m_targets.end() ? nullptr : found->second;
        acknowledged = m_selected && m_selected->Address((byte & 1) != 0);
    } else {
        acknowledged = m_selected && m_selected->Write(byte);
    }
    m_lastNotAcknowledged = !acknowledged;
    Token(ByteToken("W", byte, acknowledged));
}

void SimI2CMasterModel::ReadByte(bool acknowledge) {
    // With nothing selected the read yields 0xFF. The acknowledge bit reaches only the trace, and
    // the status flag from the last written byte stays as it was.
    m_receive = m_selected ? m_selected->Read() : 0xFF;
    Token(ByteToken("R", m_receive, acknowledge));
}

void SimI2CMasterModel::Token(const std::string& token) { m_trace.push_back(token); }
