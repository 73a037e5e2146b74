/*
 * Plays an SPI master that exchanges a byte with the selected devices during the write to its
 * transmit register. The slave select word decides which devices take part, and the control
 * register decides whether they stay selected between bytes. The byte received waits, with a ready
 * flag, until the receive register is read. Devices are called while the model's mutex is held, so
 * they must not call back into the model.
 */
#include "buses/SimSpiMasterModel.h"
#include "buses/SimBusTrace.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kRxData = 0x00;
constexpr uint64_t kTxData = 0x04;
constexpr uint64_t kSpiStatus = 0x08;
constexpr uint64_t kSpiControl = 0x0C;
constexpr uint64_t kSlaveSelect = 0x14;

constexpr uint32_t kTransmitterEmpty = 0x20;
constexpr uint32_t kTransmitReady = 0x40;
constexpr uint32_t kReceiveReady = 0x80;
constexpr uint32_t kForceSlaveSelect = 0x400;

}  // namespace

// `slave` is the bit position in the slave select word, so it must be 0 to 31.
void SimSpiMasterModel::AttachTarget(uint32_t slave, std::shared_ptr<SimSpiTarget> target) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_targets[slave] = std::move(target);
}

std::string SimSpiMasterModel::Trace() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return SimJoinTrace(m_trace);
}

void SimSpiMasterModel::ClearTrace() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trace.clear();
}

void SimSpiMasterModel::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    if (bytes != 4 || (offset != kRxData && offset != kSpiStatus)) {
        SimRegisterModel::Read(offset, bytes, window, out);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t value = 0;
    if (offset == kRxData) {
        value = m_receive;
        // Reading consumes the byte; without this the next transmit would record an OVERRUN.
        m_receiveReady = false;
    } else {
        // Transmit finishes within the register write, so the transmitter reports empty and ready
        // at every status read.
        value = kTransmitterEmpty | kTransmitReady | (m_receiveReady ? kReceiveReady : 0);
    }
    std::memcpy(out, &value, sizeof(value));
}

void SimSpiMasterModel::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    SimRegisterModel::Write(offset, bytes, data, window);
    if (bytes != 4) return;
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof(value));
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (offset) {
    case kTxData: Transmit(static_cast<uint8_t>(value)); break;
    case kSpiControl: SetControl(value); break;
    case kSlaveSelect: m_slaveSelect = value; break;
    default: break;
    }
}

void SimSpiMasterModel::Transmit(uint8_t byte) {
    // Taken before SelectSlaves(true), which sets m_selected and would hide that this byte needs
    // its own release.
    const bool perByte = !m_selected;
    if (perByte) SelectSlaves(true);
    uint8_t received = 0xFF;  // an undriven line reads high
    // Each device whose bit is set gets the byte; with several, the highest slave number supplies
    // the received one.
    for (const auto& entry : m_targets)
        if (m_slaveSelect & (1u << entry.first)) received = entry.second->Exchange(byte);
    if (m_receiveReady) Token("OVERRUN");
    char text[16];
    std::snprintf(text, sizeof(text), "X:%02X/%02X", byte, received);
    Token(text);
    if (perByte) SelectSlaves(false);
    m_receive = received;
    m_receiveReady = true;
}

void SimSpiMasterModel::SetControl(uint32_t control) {
    const bool force = (control & kForceSlaveSelect) != 0;
    // Only a change of the force bit moves the select lines, so rewriting the same control value
    // adds no tokens and does not reselect a device.
    if (force != m_selected) SelectSlaves(force);
    m_control = control;
}

void SimSpiMasterModel::SelectSlaves(bool select) {
    m_selected = select;
    // With slave select 0x2, no device there and no forced select, sending 0x9F records CS1+,
    // X:9F/FF and CS1-: the select tokens do not depend on an attached device.
    for (uint32_t slave = 0; slave < 32; ++slave) {
        if (!(m_slaveSelect & (1u << slave))) continue;
        char text[16];
        std::snprintf(text, sizeof(text), "CS%u%c", slave, select ? '+' : '-');
        Token(text);
        auto found = m_targets.find(slave);
        if (found == m_targets.end()) continue;
        if (select)
            found->second->Select();
        else
            found->second->Deselect();
    }
}

void SimSpiMasterModel::Token(const std::string& token) { m_trace.push_back(token); }
