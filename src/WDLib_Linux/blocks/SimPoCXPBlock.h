#pragma once
// The camera power block of the simulated board (BAR 0) with its ADCs:
//
//     0x300000 power enable: bit n switches channel n on
//     0x300004 power status (read-only): bit n power good, bit n + 16 the
//              channel's fault line, active low
//
// A channel is powered while its enable bit is set and no fault is present;
// power good reports exactly that. Every channel has a voltage and a current
// ADC input on an I2C master of its own (kAdcMasterOffset): channels 0-3 on
// the ADC at address byte 0x90, channels 4-7 on the one at 0x92, voltage and
// current registers as the power-monitoring channel table of the board
// descriptor lists them. The voltage input reads what a test sets (the idle
// line's voltage); the current input reads the set current while the channel
// is powered and 0 otherwise, so a camera draws current only once powered.

#include "buses/SimI2CAdc.h"
#include "buses/SimI2CMasterModel.h"
#include "board/SimRegisterModel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

class WD_Device_Software;

class SimPoCXPBlock : public SimRegisterModel {
public:
    static constexpr uint32_t kBar = 0;
    static constexpr uint64_t kOffset = 0x300000;
    static constexpr uint64_t kLength = 8;
    static constexpr uint64_t kEnableRegister = 0;  // relative to kOffset
    static constexpr uint64_t kStatusRegister = 4;
    static constexpr uint32_t kFaultLineShift = 16;
    static constexpr uint64_t kAdcMasterOffset = 0x300500;
    static constexpr uint32_t kChannels = 8;

    SimPoCXPBlock();

    // The channel's voltage reading.
    void SetVoltage(uint32_t channel, uint16_t reading);
    // The current reading of the powered channel.
    void SetCurrent(uint32_t channel, uint16_t reading);
    // Activates or releases the channel's fault line.
    void SetFault(uint32_t channel, bool fault);

    uint32_t EnableRegister() const;
    uint32_t StatusRegister() const;
    // Writes that reached the enable register.
    uint64_t EnableWrites() const;
    // The I2C master that carries the ADCs.
    std::shared_ptr<SimI2CMasterModel> AdcMaster() const { return m_master; }

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    struct Channel {
        uint16_t voltage = 0;
        uint16_t current = 0;
        bool fault = false;
    };

    uint32_t StatusLocked() const;
    // Brings the ADC registers in line with the channels and the enable bits.
    void UpdateAdcsLocked();

    mutable std::mutex m_mutex;
    std::array<Channel, kChannels> m_channels{};
    uint32_t m_enable = 0;
    uint64_t m_enableWrites = 0;
    std::shared_ptr<SimI2CMasterModel> m_master = std::make_shared<SimI2CMasterModel>();
    std::array<std::shared_ptr<SimI2CAdc>, 2> m_adcs{{std::make_shared<SimI2CAdc>(), std::make_shared<SimI2CAdc>()}};
};

// Attaches a power block and its ADC master to a simulated board; null when
// either range is taken.
std::shared_ptr<SimPoCXPBlock> AttachSimPoCXPBlock(WD_Device_Software& board);
// The power block attached to a board by AttachSimPoCXPBlock; null when none is.
std::shared_ptr<SimPoCXPBlock> SimPoCXPBlockOf(const WD_Device_Software& board);
