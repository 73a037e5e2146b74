/*
 * Drives link chips behind an SPI master: an access to a chip register selects the chip, loads a
 * transfer word, issues a command and polls the status, all under one lock. The implementation
 * object owns that lock, the one-time set-up of the master and the last code stored for each
 * channel. The controller classes decide which chip registers are written and when: Init sets up
 * the master and then writes the start-up values, and the high-speed SetSpeed writes one of two
 * tables before it stores the code. GetSpeed reports the stored code and does not ask the chip.
 */
#include "SpeedConfigControllerMacom.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Internal/VNHWControllerRegs.h"
#include "VNBoostNamedMutex.h"
#include "VNFlexMutex.h"
#include "VNHWBusPoll.h"
#include "VNHWSharedObjectNames.h"
#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

// Registers of the SPI master in front of the link chips, from the base.
namespace MacomSpiRegs {
constexpr uint32_t COMMAND = 0x00;
constexpr uint32_t STATUS = 0x04;
constexpr uint32_t SPI_SPEED = 0x08;
constexpr uint32_t SETUP_0C = 0x0C;
constexpr uint32_t SETUP_10 = 0x10;
constexpr uint32_t SETUP_14 = 0x14;
constexpr uint32_t TRANSFER = 0x18;
constexpr uint32_t SETUP_1C = 0x1C;
constexpr uint32_t RECEIVED = 0x20;
constexpr uint32_t SETUP_24 = 0x24;
constexpr uint32_t CHIP_SELECT = 0x28;

constexpr uint32_t CMD_SETUP = 1;
constexpr uint32_t CMD_READ_BACK = 2;
constexpr uint32_t CMD_TRANSFER = 4;
constexpr uint32_t STATUS_BUSY = 0x1;

// Transfer word: bit 31 read, bits 24-30 chip register, bits 16-23 data.
constexpr uint32_t TRANSFER_READ = 0x80000000;
constexpr uint32_t TRANSFER_READ_REQUEST = 0x80FF0000;
constexpr uint32_t TRANSFER_READ_BACK = 0xFFFF0000;
constexpr uint32_t TRANSFER_REG_MASK = 0x7F000000;
constexpr uint32_t TRANSFER_DATA_MASK = 0x00FF0000;
}  // namespace MacomSpiRegs

constexpr unsigned int DEFAULT_MACOM_SPEED = 0x28;

const char* const LOCK_KIND_DESCRIPTION =
    "0 - Dummy, 1 - Fast, 3 - Std, 4 - Spin, 5 - Platform, 6 - BoostNamed, 7 - VNIpc";

// One chip register value of a speed setting.
struct ChipSetting {
    unsigned int reg;
    unsigned int value;
};

}  // namespace

class SpeedConfigControllerMacomPimpl {
public:
    // Chip registers written by this controller.
    enum MacomRegs : unsigned int {
        // The numbers are decimal: REG_48 appears as 0x30 in a transfer word.
        REG_6 = 6,
        REG_8 = 8,
        REG_16 = 16,
        REG_17 = 17,
        REG_32 = 32,
        REG_48 = 48,
        REG_50 = 50,
        REG_55 = 55,
        REG_58 = 58,
        REG_67 = 67,
    };

    SpeedConfigControllerMacomPimpl(VNHW_HANDLE_STRUCT& record, unsigned int baseAddress, unsigned int bar,
                                    unsigned int spiSpeed)
        : m_record(record), m_baseAddress(baseAddress), m_bar(bar), m_spiSpeed(spiSpeed) {
        // Called from the body because BuildLock fills m_lockKind and m_lockName, which are
        // declared after m_lock and must be constructed before they are assigned.
        BuildLock();
    }
    virtual ~SpeedConfigControllerMacomPimpl() = default;

    // Only the name is removed; this controller keeps its m_lock object and goes on using it.
    virtual void Reset() { RemoveNamedLock(); }

    unsigned int StoredSpeed(unsigned int channel) const {
        return channel < m_speeds.size() ? m_speeds[channel] : DEFAULT_MACOM_SPEED;
    }

    // Channels skipped over are filled with 0x28. The controller's lock covers chip transfers
    // only, not this vector.
    void StoreSpeed(unsigned int channel, unsigned int code) {
        if (m_speeds.size() <= channel) m_speeds.resize(channel + 1, DEFAULT_MACOM_SPEED);
        m_speeds[channel] = code;
    }

    // Once per controller; not under the lock.
    void SetUpSpi() {
        // The atomic exchange lets exactly one caller see 0 and do the writes. Nothing sets the
        // flag back, not even Reset, so a second Init repeats the chip writes but not this set-up.
        if (m_setUpDone.exchange(1) != 0) return;
        using namespace MacomSpiRegs;
        Write(COMMAND, CMD_SETUP);
        Write(SPI_SPEED, m_spiSpeed);
        Write(SETUP_0C, 5);
        Write(SETUP_10, 5);
        Write(SETUP_14, 1);
        Write(SETUP_1C, 0x10);
        Write(SETUP_24, 2);
        VNLOG(Poco::Message::PRIO_INFORMATION, "Macom SPI Init");
    }

    void ChipWrite(unsigned int channel, unsigned int reg, unsigned int value) {
        using namespace MacomSpiRegs;
        // Held from the chip select until the master is idle. Without it another thread could
        // change CHIP_SELECT or TRANSFER before the command starts, and the value would reach the
        // wrong chip or register.
        std::lock_guard<VN_FlexMutex> guard(*m_lock);
        Write(CHIP_SELECT, channel);
        // Bit 31 stays 0, which marks a write. Register 48 with value 0x80 gives 0x30000000 |
        // 0x00800000 = 0x30800000. The masks cut the register to 7 bits and the value to 8.
        Write(TRANSFER, ((reg << 24) & TRANSFER_REG_MASK) | ((value << 16) & TRANSFER_DATA_MASK));
        Write(COMMAND, CMD_TRANSFER);
        // A time-out is only logged; the caller learns nothing of it and carries on.
        if (!WaitIdle())
            VNLOG(Poco::Message::PRIO_ERROR, "Macom SPI write of reg %u on channel %u timed out (%s)", reg, channel,
                  VNHWSTATUS_2_String(HW_TIMEOUT));
    }

    // False when the SPI master did not finish.
    bool ChipRead(unsigned int channel, unsigned int reg, unsigned int* value) {
        using namespace MacomSpiRegs;
        // A read takes two commands, and the lock has to span both of them and the fetch of
        // RECEIVED, or another transfer could replace the byte in between.
        std::lock_guard<VN_FlexMutex> guard(*m_lock);
        Write(CHIP_SELECT, channel);
        // For register 8 the word is 0x80FF0000 | 0x08000000 = 0x88FF0000.
        Write(TRANSFER, TRANSFER_READ_REQUEST | ((reg << 24) & TRANSFER_REG_MASK));
        Write(COMMAND, CMD_TRANSFER);
        bool done = WaitIdle();
        // The read-back is started only after the request has finished; after a time-out the
        // second command is not issued.
        if (done) {
            Write(TRANSFER, TRANSFER_READ_BACK);
            Write(COMMAND, CMD_READ_BACK);
            done = WaitIdle();
        }
        if (!done) {
            VNLOG(Poco::Message::PRIO_ERROR, "Macom SPI read of reg %u on channel %u timed out (%s)", reg, channel,
                  VNHWSTATUS_2_String(HW_TIMEOUT));
            return false;
        }
        uint32_t received = 0;
        VNHW_RecordRead32(m_record, m_bar, m_baseAddress + RECEIVED, &received);
        *value = received & 0xFF;
        return true;
    }

    // Writes in list order and takes the lock anew for each entry, so a transfer of another thread
    // can fall between two settings. An entry that times out does not stop the ones after it.
    void ChipWrites(unsigned int channel, const std::vector<ChipSetting>& writes) {
        for (const ChipSetting& write : writes) ChipWrite(channel, write.reg, write.value);
    }

private:
    // Chooses the lock kind from one of two settings, depending on whether the board is shared, so
    // changing one leaves the other case alone. The default is the named lock for a shared board
    // and the fast one otherwise.
    void BuildLock() {
        const bool shared = m_record.InterruptSharing != 0;
        uint32_t kind = shared ? VN_FlexMutex::BoostNamed : VN_FlexMutex::Fast;
        VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                                  shared ? "Serialize.SpeedConfigControllerMacom.ReadWriteMutexShared"
                                         : "Serialize.SpeedConfigControllerMacom.ReadWriteMutex",
                                  kind, kind, true, LOCK_KIND_DESCRIPTION);
        // Processes sharing a board have to arrive at the same name, or each would lock a mutex of
        // its own and their transfers could mix.
        m_lockName = ConstructSharedObjectName(m_record) + "_MacomControllerMutex";
        m_lockKind = static_cast<VN_FlexMutex::Impl>(kind);
        // Without the service nobody else cleans the named lock: one left
        // taken by a process that died would block the first chip transfer.
        if (m_record.ServiceLessRun != 0 && m_lockKind == VN_FlexMutex::BoostNamed) RemoveNamedLock();
        try {
            m_lock = std::make_unique<VN_FlexMutex>(m_lockKind, m_lockName.c_str());
        } catch (const std::exception& error) {
            // Without the named lock, at least the threads of this process
            // stay serialised.
            VNLOG(Poco::Message::PRIO_ERROR, "%s: lock kind %u unavailable (%s), using a process-local lock",
                  m_lockName.c_str(), kind, error.what());
            // The kind has to change along with the lock, or RemoveNamedLock would later unlink a
            // name that this controller does not use.
            m_lockKind = VN_FlexMutex::Fast;
            m_lock = std::make_unique<VN_FlexMutex>(m_lockKind, m_lockName.c_str());
        }
    }

    // Unlinks the named inter-process lock, when the lock is one.
    void RemoveNamedLock() {
        // Stays false for the other lock kinds, so the log says "no" both when there was nothing
        // to remove and when the removal failed.
        bool cleaned = false;
        if (m_lockKind == VN_FlexMutex::BoostNamed) cleaned = VN_BoostNamedMutex::remove(m_lockName.c_str());
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s cleaned: %s", m_lockName.c_str(), cleaned ? "yes" : "no");
    }

    void Write(uint32_t offset, uint32_t value) { VNHW_RecordWrite32(m_record, m_bar, m_baseAddress + offset, value); }

    // Rounds of one status read and a 1 ms sleep, until a round reads the
    // master idle or the bus poll time-out has passed.
    bool WaitIdle() {
        // One round per millisecond of the time-out: 250 ms gives 250 rounds. A time-out below 1
        // ms counts as 0 and is raised to one round, so the status is read at least once. Since
        // the reads take time as well, the wait can outlast the time-out.
        const auto rounds =
            std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(VNHW_BusPollTimeout()).count());
        for (int64_t round = 0; round < rounds; ++round) {
            // Preset to busy, and the read has to succeed too, so a failed status read never
            // passes for an idle master.
            uint32_t status = MacomSpiRegs::STATUS_BUSY;
            const VNHWSTATUS read = VNHW_RecordRead32(m_record, m_bar, m_baseAddress + MacomSpiRegs::STATUS, &status);
            // The sleep comes before the verdict, so even an idle master costs 1 ms: a chip write
            // takes at least 1 ms, a completed chip read at least 2 ms, and a table of six
            // settings at least 6 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (read == HW_OK && !(status & MacomSpiRegs::STATUS_BUSY)) return true;
        }
        return false;
    }

    std::vector<unsigned int> m_speeds;
    std::atomic<uint8_t> m_setUpDone{0};
    VNHW_HANDLE_STRUCT& m_record;
    unsigned int m_baseAddress;
    unsigned int m_bar;
    unsigned int m_spiSpeed;
    std::unique_ptr<VN_FlexMutex> m_lock;
    VN_FlexMutex::Impl m_lockKind = VN_FlexMutex::Fast;
    std::string m_lockName;
};

namespace {

using Regs = SpeedConfigControllerMacomPimpl;

// The groups interleave: 0x38 lies between 0x30 and 0x40 but belongs to the second one, so a range
// test could not replace these lists.
bool IsSpeedOfFirstGroup(unsigned int code) { return code == 0x28 || code == 0x30 || code == 0x40 || code == 0x50; }
bool IsSpeedOfSecondGroup(unsigned int code) { return code == 0x38 || code == 0x48 || code == 0x58; }

// Both tables write the same six registers, so changing groups overwrites all that the other group
// left behind. A register added to one table needs an entry in the other.
const std::vector<ChipSetting> FIRST_GROUP_SETTINGS = {
    {Regs::REG_8, 0x53},  {Regs::REG_48, 0x80}, {Regs::REG_50, 0xBC},
    {Regs::REG_55, 0xF0}, {Regs::REG_58, 0x0A}, {Regs::REG_67, 0x45},
};
const std::vector<ChipSetting> SECOND_GROUP_SETTINGS = {
    {Regs::REG_8, 0x0B},  {Regs::REG_48, 0x00}, {Regs::REG_50, 0x3C},
    {Regs::REG_55, 0x00}, {Regs::REG_58, 0x00}, {Regs::REG_67, 0x65},
};
const std::vector<ChipSetting> HIGH_SPEED_START = {{Regs::REG_17, 3}, {Regs::REG_6, 1}};
const std::vector<ChipSetting> LOW_SPEED_START = {{Regs::REG_32, 0x81}, {Regs::REG_16, 0x1F}};

}  // namespace

SpeedConfigControllerMacomAbstract::SpeedConfigControllerMacomAbstract(unsigned int baseAddress, unsigned int bar,
                                                                       unsigned int spiSpeed,
                                                                       VNHW_HANDLE_STRUCT& device,
                                                                       const Json::Value& section)
    : SpeedConfigController(baseAddress, bar, spiSpeed, device, section),
      m_pimpl(std::make_unique<SpeedConfigControllerMacomPimpl>(device, baseAddress, bar, spiSpeed)) {}

// Defined where the implementation class is complete, as unique_ptr needs for the deletion.
SpeedConfigControllerMacomAbstract::~SpeedConfigControllerMacomAbstract() = default;

void SpeedConfigControllerMacomAbstract::Reset() { m_pimpl->Reset(); }

void SpeedConfigControllerMacomAbstract::GetSpeed(unsigned int channel, unsigned int* code) {
    if (code != nullptr) *code = m_pimpl->StoredSpeed(channel);
}

void SpeedConfigControllerMacomAbstract::SetSpeed(unsigned int channel, unsigned int code) {
    m_pimpl->StoreSpeed(channel, code);
}

// Leaves the stored speed code alone, even when the register is one that the speed tables write.
void SpeedConfigControllerMacomAbstract::SetValue(unsigned int channel, unsigned int reg, unsigned int value) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Set new Macom value=%x for reg=%x", value, reg);
    m_pimpl->ChipWrite(channel, reg, value);
}

void SpeedConfigControllerMacomAbstract::GetValue(unsigned int channel, unsigned int reg, unsigned int* value) {
    unsigned int received = 0;
    // A null pointer ends the call before any bus traffic.
    if (value == nullptr || !m_pimpl->ChipRead(channel, reg, &received)) return;
    *value = received;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Got new Macom value=%x for reg=%x", received, reg);
}

// True for a board that is not shared and for the service process itself. A client process that
// ran Init on a high-speed link would set it back to 0x28 while other processes may be using it,
// so there the setting decides, with false as its default.
bool SpeedConfigControllerMacomAbstract::MayInitialiseLocally() const {
    if (!(m_record.InterruptSharing && !m_record.ServiceProcess)) return true;
    bool force = false;
    VNSettings::Get<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG,
                          "VNHWLib.ForcePerProcessSpeedConfigControllerMacomInit", force, false, true,
                          "In grabber sharing mode, force local in-process SpeedConfigControllerMacom initialization");
    return force;
}

void SpeedConfigControllerMacomHighSpeed::Init(unsigned int channel) {
    if (!MayInitialiseLocally()) {
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "local in-process Macom init High speed skipped in grabber sharing mode");
        return;
    }
    // Has to come first: the chip writes below go through the SPI master configured here.
    Pimpl().SetUpSpi();
    Pimpl().ChipWrites(channel, HIGH_SPEED_START);
    // 0x28 is in the first group, so this writes that table's six registers and then stores the
    // code.
    SetSpeed(channel, DEFAULT_MACOM_SPEED);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Macom init High speed 0x%x for channel %u", DEFAULT_MACOM_SPEED, channel);
}

void SpeedConfigControllerMacomHighSpeed::SetSpeed(unsigned int channel, unsigned int code) {
    if (IsSpeedOfFirstGroup(code))
        Pimpl().ChipWrites(channel, FIRST_GROUP_SETTINGS);
    else if (IsSpeedOfSecondGroup(code))
        Pimpl().ChipWrites(channel, SECOND_GROUP_SETTINGS);
    else
        return;
    // Reached only for a known code, so a rejected one leaves both the chip settings and the code
    // GetSpeed reports as they were.
    SpeedConfigControllerMacomAbstract::SetSpeed(channel, code);
}

void SpeedConfigControllerMacomHighAndLowSpeed::Init(unsigned int channel) {
    if (!MayInitialiseLocally()) {
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "local in-process Macom init High and Low speed skipped in grabber sharing mode");
        return;
    }
    Pimpl().SetUpSpi();
    Pimpl().ChipWrites(channel, HIGH_SPEED_START);
    // Init(0) therefore handles chips 0 and 1. The neighbour gets only this one register, not the
    // REG_16 value of LOW_SPEED_START, and no speed code is stored for it.
    Pimpl().ChipWrite(channel + 1, Regs::REG_32, 0x81);
    SetSpeed(channel, DEFAULT_MACOM_SPEED);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Macom init High and Low speed 0x%x for channel %u", DEFAULT_MACOM_SPEED,
          channel);
}

void SpeedConfigControllerMacomLowSpeed::Init(unsigned int channel) {
    if (!MayInitialiseLocally()) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "local in-process Macom init Low speed skipped in grabber sharing mode");
        return;
    }
    Pimpl().SetUpSpi();
    // No speed is set afterwards: an untouched channel reports 0x28 by default, and a repeated
    // Init keeps the code stored earlier.
    Pimpl().ChipWrites(channel, LOW_SPEED_START);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Macom init Low speed");
}

// Accepts any code, as no chip setting depends on it here.
void SpeedConfigControllerMacomLowSpeed::SetSpeed(unsigned int channel, unsigned int code) {
    SpeedConfigControllerMacomAbstract::SetSpeed(channel, code);
}
