#pragma once
// The general-purpose SPI master core of the simulated board with the devices
// on its bus. Attach it with WD_Device_Software::AttachRegisterModel(0,
// 0x300300, kLength, model). Its 32-bit registers:
//
//     0x00 receive data   0x04 transmit data   0x08 status   0x0C control
//     0x14 slave select (one bit per slave)
//
// Status: 0x20 transmitter empty, 0x40 transmit ready, 0x80 receive ready.
// Control 0x400 holds the selected slave selected; without it the slave is
// selected for each byte only. A byte written to the transmit register is
// exchanged with the selected device at once. The model keeps the bus
// sequence it has seen as text, one token per event:
//
//     CSn+   slave n selected          CSn-   slave n released
//     X:oo/ii  byte oo sent, byte ii received
//     OVERRUN  a byte arrived while the previous one was still unread

#include "board/SimRegisterModel.h"
#include "buses/SimSpiTarget.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SimSpiMasterModel : public SimRegisterModel {
public:
    static constexpr uint64_t kLength = 0x18;

    void AttachTarget(uint32_t slave, std::shared_ptr<SimSpiTarget> target);

    std::string Trace() const;
    void ClearTrace();

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    void Transmit(uint8_t byte);
    void SetControl(uint32_t control);
    void SelectSlaves(bool select);
    void Token(const std::string& token);

    mutable std::mutex m_mutex;
    std::map<uint32_t, std::shared_ptr<SimSpiTarget>> m_targets;
    std::vector<std::string> m_trace;
    uint32_t m_slaveSelect = 0;
    uint32_t m_control = 0;
    bool m_selected = false;
    uint8_t m_receive = 0;
    bool m_receiveReady = false;
};
