#pragma once
// An I2C master core of the simulated board with the devices on its bus.
// Attach it with WD_Device_Software::AttachRegisterModel(bar, base, kLength,
// model). Its five 32-bit registers (low 8 bits used):
//
//     0x00 prescale low     0x04 prescale high     0x08 control (0x80 enable)
//     0x0C transmit / receive byte     0x10 command / status
//
// A command runs at once on the bus when the core is enabled. The model keeps
// the bus sequence it has seen as text, one token per event:
//
//     S      start                 Sr     repeated start      P   stop
//     W:xx/A byte xx written, acknowledged (/N: not acknowledged)
//     R:xx/A byte xx read, the master acknowledging it (/N: not)
//
// so "S W:90/A W:05/A W:12/A P" is a one-byte register write to the device
// at address byte 0x90. A byte addressed to no attached device is not
// acknowledged and reads 0xFF.

#include "buses/SimI2CTarget.h"
#include "board/SimRegisterModel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SimI2CMasterModel : public SimRegisterModel {
public:
    static constexpr uint64_t kLength = 0x14;

    // Puts `target` on the bus at the 7-bit address `address`.
    void AttachTarget(uint8_t address, std::shared_ptr<SimI2CTarget> target);

    // After every command the status reports a transfer in progress for this
    // many reads (0 by default).
    void SetBusyReads(uint32_t reads);
    // The transfer in progress never ends: a bus that does not answer.
    void SetStuck(bool stuck);
    // The status reports lost arbitration.
    void SetArbitrationLost(bool lost);

    std::string Trace() const;
    void ClearTrace();
    // Commands the core received while enabled, in order.
    std::vector<uint8_t> Commands() const;
    uint32_t Prescale() const;
    uint8_t Control() const;

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    void RunCommand(uint8_t command);
    void WriteByte(uint8_t byte, bool start);
    void ReadByte(bool acknowledge);
    void Token(const std::string& token);
    uint8_t Status();

    mutable std::mutex m_mutex;
    std::map<uint8_t, std::shared_ptr<SimI2CTarget>> m_targets;
    std::vector<std::string> m_trace;
    std::vector<uint8_t> m_commands;
    uint8_t m_prescaleLow = 0;
    uint8_t m_prescaleHigh = 0;
    uint8_t m_control = 0;
    uint8_t m_transmit = 0;
    uint8_t m_receive = 0;
    bool m_lastNotAcknowledged = false;
    bool m_inTransaction = false;
    std::shared_ptr<SimI2CTarget> m_selected;
    uint32_t m_busyReadsPerCommand = 0;
    uint32_t m_busyReadsLeft = 0;
    bool m_stuck = false;
    bool m_arbitrationLost = false;
};
