/*
 * Sets the line rate of a transceiver channel through a fixed register sequence: take the channel
 * over, start a profile, poll until the busy bit drops, load the tap, receiver and transmitter
 * bits, hand the channel back. The controller class forwards to a private implementation object,
 * which holds the polling settings and the last code set for each channel. GetSpeed answers from
 * those stored codes and not from the hardware, so a raw write through SetValue does not change
 * what it reports.
 */
#include "SpeedConfigControllerFPGATransceiverPhy.h"

#include <chrono>
#include <thread>
#include <vector>

#include "Internal/VNHWControllerRegs.h"
#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

// Registers of one transceiver channel, from its channel base.
namespace PhyRegs {
constexpr uint32_t CHANNEL_STRIDE = 0x1000;
constexpr uint32_t ARBITRATION = 0x000;  // 2: host owns the channel, 1: hand it back
constexpr uint32_t CALIBRATION_MASK = 0xB88;
constexpr uint32_t PROFILE_CONTROL = 0xD00;
constexpr uint32_t PROFILE_STATUS = 0xD04;
constexpr uint32_t TAP_PROFILES_LOW = 0x45C;
constexpr uint32_t TAP_PROFILES_HIGH = 0x460;
constexpr uint32_t TAP_SETTING = 0x444;
constexpr uint32_t RX_CONTROL = 0x400;
constexpr uint32_t RX_ADAPTATION = 0x598;
constexpr uint32_t TX_CONTROL = 0xA04;

constexpr uint32_t ARBITRATION_HOST = 2;
constexpr uint32_t ARBITRATION_RELEASE = 1;
constexpr uint32_t PROFILE_FIELD = 0x07 | 0x40 | 0x80;  // bits 0-2, 6 and 7
constexpr uint32_t PROFILE_START = 0x80;
constexpr uint32_t PROFILE_BUSY = 0x01;
constexpr uint32_t RX_CONTROL_FIELD = 0x62;   // bits 1, 5 and 6
constexpr uint32_t RX_CONTROL_VALUE = 0x22;   // bits 1 and 5
constexpr uint32_t RX_ADAPTATION_OFF = 0x80;  // bit 7, cleared
constexpr uint32_t TX_CONTROL_VALUE = 0x30;   // bits 4 and 5, set
}  // namespace PhyRegs

constexpr unsigned int DEFAULT_SPEED = 10;
constexpr unsigned int TRANSCEIVER_CHANNELS = 4;
constexpr unsigned int NO_PROFILE_OVERRIDE = 0xFFFFFFFF;

// Codes 13 and 15 share profile 0 with the unlisted codes, the start-up code 10 among them. The
// results 0 to 3 fit bits 0-2 of PROFILE_CONTROL.
unsigned int ProfileOfSpeed(unsigned int code) {
    switch (code) {
    case 12: return 1;
    case 13: return 0;
    case 14: return 2;
    case 15: return 0;
    case 16: return 3;
    default: return 0;
    }
}

uint32_t ReadConfSetting(const char* name, uint32_t defaultValue, const char* description) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, defaultValue, true,
                              description);
    return value;
}

}  // namespace

class SpeedConfigControllerFPGATransceiverPhyIIPimpl {
public:
    // The settings are read once, here, so a later change reaches only controllers built
    // afterwards. With the defaults a reconfiguration sleeps for at least 2000 x 1 ms = 2 seconds
    // before it counts as failed.
    SpeedConfigControllerFPGATransceiverPhyIIPimpl(VNHW_HANDLE_STRUCT& record, unsigned int baseAddress,
                                                   unsigned int bar)
        : m_pollTimeMs(ReadConfSetting("VNHWLib.SpeedConfig.ReconfigPollTimeMs", 1,
                                       "Sleep between two polls of a transceiver reconfiguration (0: no sleep)")),
          m_pollTries(ReadConfSetting("VNHWLib.SpeedConfig.ReconfigPollTries", 2000,
                                      "Polls before a transceiver reconfiguration counts as failed")),
          m_profileOverride(ReadConfSetting("VNHWLib.SpeedConfig.reconfigProfileSelect", NO_PROFILE_OVERRIDE,
                                            "Reconfiguration profile used for every speed (0xFFFFFFFF: by speed)")),
          m_record(record),
          m_baseAddress(baseAddress),
          m_bar(bar) {}

    uint32_t Read(unsigned int channel, uint32_t reg) const {
        const uint64_t address = Address(channel, reg);
        uint32_t value = 0;
        VNHW_RecordRead32(m_record, m_bar, address, &value);
        VNLOG(Poco::Message::PRIO_DEBUG, "Read transceiver phy reg =0x%x value=0x%x", static_cast<unsigned>(address),
              value);
        return value;
    }

    void Write(unsigned int channel, uint32_t reg, uint32_t value) const {
        const uint64_t address = Address(channel, reg);
        VNLOG(Poco::Message::PRIO_DEBUG, "Write transceiver phy reg =0x%x value=0x%x", static_cast<unsigned>(address),
              value);
        VNHW_RecordWrite32(m_record, m_bar, address, value);
    }

    // Clears before it sets, so a bit in both masks ends up set. For RX_CONTROL, a register
    // holding 0xFF becomes 0xFF & ~0x62 = 0x9D, then 0x9D | 0x22 = 0xBF: only bit 6 has changed.
    void Modify(unsigned int channel, uint32_t reg, uint32_t clear, uint32_t set) const {
        Write(channel, reg, (Read(channel, reg) & ~clear) | set);
    }

    void Reconfigure(unsigned int channel, unsigned int code) {
        using namespace PhyRegs;
        // The mask is written before the channel is taken and cleared after it is released, so it
        // covers the whole time the host owns the channel.
        Write(channel, CALIBRATION_MASK, 0xFF);
        Write(channel, ARBITRATION, ARBITRATION_HOST);
        // A forced profile replaces only this choice: the tap value and the stored code still
        // follow the requested speed. It is ORed in unmasked below, so it has to lie within 0 to
        // 7.
        const unsigned int profile =
            m_profileOverride != NO_PROFILE_OVERRIDE ? m_profileOverride : ProfileOfSpeed(code);
        // The old profile must be cleared first, or a former 1 ORed with a new 2 would select 3.
        // For code 16 the value set is 3 | 0x80 = 0x83, so a register holding 0x145 becomes 0x183.
        Modify(channel, PROFILE_CONTROL, PROFILE_FIELD, profile | PROFILE_START);
        if (!WaitReconfigured(channel))
            VNLOG(Poco::Message::PRIO_ERROR, "Reconfig to speed %u with profile %u has failed after %umsec", code,
                  profile, m_pollTries * m_pollTimeMs);
        Write(channel, TAP_SETTING, TapSetting(TapProfile(channel, code)));
        Modify(channel, RX_CONTROL, RX_CONTROL_FIELD, RX_CONTROL_VALUE);
        Modify(channel, RX_ADAPTATION, RX_ADAPTATION_OFF, 0);
        Modify(channel, TX_CONTROL, 0, TX_CONTROL_VALUE);
        // Undoes the two opening writes in reverse order. This also runs after a wait that timed
        // out, so a failed channel is not left in the host's hands.
        Write(channel, ARBITRATION, ARBITRATION_RELEASE);
        Write(channel, CALIBRATION_MASK, 0);
        StoreSpeed(channel, code);
    }

    // The vector starts empty and grows only in StoreSpeed, hence the bounds check; asking for a
    // speed never enlarges it.
    unsigned int StoredSpeed(unsigned int channel) const {
        return channel < m_speeds.size() ? m_speeds[channel] : DEFAULT_SPEED;
    }

private:
    // Widened to 64 bits before adding, so that a high base cannot wrap at 32 bits. TAP_SETTING of
    // channel 2 lies at base + 0x2000 + 0x444 = base + 0x2444.
    uint64_t Address(unsigned int channel, uint32_t reg) const {
        return static_cast<uint64_t>(m_baseAddress) + static_cast<uint64_t>(channel) * PhyRegs::CHANNEL_STRIDE + reg;
    }

    // Sleeps before every poll, the first one included. A poll time of 0 polls without a pause,
    // and 0 tries report failure without reading the status at all.
    bool WaitReconfigured(unsigned int channel) const {
        for (uint32_t attempt = 0; attempt < m_pollTries; ++attempt) {
            if (m_pollTimeMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_pollTimeMs));
            if (!(Read(channel, PhyRegs::PROFILE_STATUS) & PhyRegs::PROFILE_BUSY)) return true;
        }
        return false;
    }

    // The 4-bit tap value of the speed, from the tap-profile registers.
    uint32_t TapProfile(unsigned int channel, unsigned int code) const {
        // Each tap register packs two values: LOW holds the default in bits 0-3 and code 12 in
        // bits 4-7, HIGH holds code 14 and code 16 the same way. A HIGH of 0xA5 gives 5 for code
        // 14 and 10 for code 16.
        switch (code) {
        case 14: return Read(channel, PhyRegs::TAP_PROFILES_HIGH) & 0x0F;
        case 16: return (Read(channel, PhyRegs::TAP_PROFILES_HIGH) >> 4) & 0x0F;
        case 12: return (Read(channel, PhyRegs::TAP_PROFILES_LOW) >> 4) & 0x0F;
        default: return Read(channel, PhyRegs::TAP_PROFILES_LOW) & 0x0F;
        }
    }

    // Bits 0-3 are n itself, bit 4 repeats its bit 3, bits 5-6 repeat its bits 0-1, and bit 7 is
    // set when its bit 3 is clear. So 5 gives 0x05 | 0x20 | 0x80 = 0xA5, and 10 gives 0x0A | 0x40
    // | 0x10 = 0x5A. Expects n within 0 to 15, as TapProfile returns it.
    static uint32_t TapSetting(uint32_t n) { return n | ((n & 3) << 5) | ((n & 8) << 1) | (n < 8 ? 0x80 : 0); }

    void StoreSpeed(unsigned int channel, unsigned int code) {
        // Channels skipped over get the default: setting channel 2 first makes three entries, with
        // 0 and 1 at code 10.
        if (m_speeds.size() <= channel) m_speeds.resize(channel + 1, DEFAULT_SPEED);
        m_speeds[channel] = code;
    }

    uint32_t m_pollTimeMs;
    uint32_t m_pollTries;
    uint32_t m_profileOverride;
    std::vector<unsigned int> m_speeds;
    VNHW_HANDLE_STRUCT& m_record;
    unsigned int m_baseAddress;
    unsigned int m_bar;
};

SpeedConfigControllerFPGATransceiverPhyII::SpeedConfigControllerFPGATransceiverPhyII(unsigned int baseAddress,
                                                                                     unsigned int bar,
                                                                                     unsigned int spiSpeed,
                                                                                     VNHW_HANDLE_STRUCT& device,
                                                                                     const Json::Value& section)
    : SpeedConfigController(baseAddress, bar, spiSpeed, device, section),
      m_pimpl(std::make_unique<SpeedConfigControllerFPGATransceiverPhyIIPimpl>(device, baseAddress, bar)) {}

// Defined here because the header only forward-declares the implementation class, and unique_ptr
// needs the complete type to delete it.
SpeedConfigControllerFPGATransceiverPhyII::~SpeedConfigControllerFPGATransceiverPhyII() = default;

void SpeedConfigControllerFPGATransceiverPhyII::Init(unsigned int channel) {
    (void)channel;
    // The channels are set one after the other, so with the default settings four failing
    // reconfigurations sleep for at least 8 seconds in total.
    for (unsigned int c = 0; c < TRANSCEIVER_CHANNELS; ++c) SetSpeed(c, DEFAULT_SPEED);
}

void SpeedConfigControllerFPGATransceiverPhyII::SetSpeed(unsigned int channel, unsigned int code) {
    m_pimpl->Reconfigure(channel, code);
}

void SpeedConfigControllerFPGATransceiverPhyII::GetSpeed(unsigned int channel, unsigned int* code) {
    if (code != nullptr) *code = m_pimpl->StoredSpeed(channel);
}

// Goes straight to the register without the arbitration that Reconfigure performs; a caller that
// needs host ownership has to write that register itself.
void SpeedConfigControllerFPGATransceiverPhyII::SetValue(unsigned int channel, unsigned int reg, unsigned int value) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Set new FPGATransceiverPhy value=%x for reg=%x", value, reg);
    m_pimpl->Write(channel, reg, value);
}

void SpeedConfigControllerFPGATransceiverPhyII::GetValue(unsigned int channel, unsigned int reg, unsigned int* value) {
    // The register is read and logged even when the caller passes no place for the result.
    const uint32_t read = m_pimpl->Read(channel, reg);
    if (value != nullptr) *value = read;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Get new FPGATransceiverPhy value=%x for reg=%x", read, reg);
}
