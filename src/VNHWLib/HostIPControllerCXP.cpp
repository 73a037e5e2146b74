/*
 * Gives access to the control registers of a grabber's CoaXPress links. The links are reached in
 * one of two ways, chosen once in the constructor from the capability register: each link has its
 * own register window and lock, or all share one window in which a link must be selected before
 * use. ChannelControlRead and ChannelControlWrite check the channel, hold a ChannelLocker for the
 * access and add the offset to the link's base. Speeds, versions and windows come from the board's
 * descriptor section, with defaults where it gives none.
 */
#include "HostIPControllerCXP.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "DescriptorMember.h"
#include "SystemController.h"
#include "VNFlexMutex.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

// The value starts as the default, so that is what the caller gets if the lookup writes nothing.
uint32_t ConfSetting(const char* name, uint32_t defaultValue, const char* description = nullptr) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, defaultValue, true,
                              description);
    return value;
}

// The configured number is cast to the lock kind without a range check, so it must be one of the
// values of VN_FlexMutex::Impl.
VN_FlexMutex::Impl LockKind(const char* name) {
    return static_cast<VN_FlexMutex::Impl>(ConfSetting(name, VN_FlexMutex::Fast));
}

const char* YesNo(bool on) { return on ? "yes" : "no"; }

}  // namespace

class HostIPControllerCXPPimpl {
public:
    // Starts in shared mode: the list holds kDefaultBaseCount copies of the same base, so each
    // valid channel index leads to the one window and only the link selection tells the links
    // apart.
    explicit HostIPControllerCXPPimpl(uint32_t deviceHandle)
        : handle(deviceHandle),
          cameraRelay(LockKind("VNHWLib.HostIPControllerCXP.Serialize.CameraRelay"), nullptr),
          bases(HostIPControllerCXP::kDefaultBaseCount, HostIPControllerCXP::kDefaultBase) {}

    // Read and Write take no lock themselves; link accesses must hold a ChannelLocker around them.
    VNHWSTATUS Read(uint64_t address, uint32_t* value) const {
        return VNHW_RegisterReadEx(VNHWHANDLE(handle), address, value, 1);
    }
    VNHWSTATUS Write(uint64_t address, uint32_t value) const {
        return VNHW_RegisterWriteEx(VNHWHANDLE(handle), address, &value, 1);
    }

    uint32_t handle;
    VN_FlexMutex cameraRelay;
    std::vector<uint32_t> bases;
    // Filled only in per-link mode, one lock for each descriptor entry in bases and in the same
    // order, so a channel number indexes both. The locks are held by pointer so that their
    // addresses stay fixed while the vector grows.
    std::vector<std::unique_ptr<VN_FlexMutex>> baseRelays;
    bool controlPerLink = false;
    bool triggerStats = false;
    std::vector<uint32_t> supportedSpeeds;
    uint32_t versions = HostIPControllerCXP::kDefaultVersions;
    uint32_t commandTimeout = HostIPControllerCXP::kDefaultCommandTimeout;
};

namespace {

// Holds a link for one access: its own lock in per-link mode, else the
// shared window's lock with the link selected.
class ChannelLocker {
public:
    ChannelLocker(HostIPControllerCXPPimpl& pimpl, uint32_t channel) {
        if (pimpl.controlPerLink) {
            if (channel < pimpl.baseRelays.size()) {
                m_lock = pimpl.baseRelays[channel].get();
            } else {
                VNLOG(Poco::Message::PRIO_ERROR, "Wrong channel %u requested", channel);
            }
        } else {
            m_lock = &pimpl.cameraRelay;
        }
        if (m_lock != nullptr) m_lock->lock();
        // The selection is written only once the lock is held, and the lock is kept until the
        // access is done. Otherwise another thread could select its own link in between, and the
        // access would go to the wrong one.
        if (!pimpl.controlPerLink)
            selectStatus = pimpl.Write(pimpl.bases[0] + HostIPControllerCXP::kLinkSelect, channel);
    }
    ~ChannelLocker() {
        if (m_lock != nullptr) m_lock->unlock();
    }
    ChannelLocker(const ChannelLocker&) = delete;
    ChannelLocker& operator=(const ChannelLocker&) = delete;

    VNHWSTATUS selectStatus = HW_OK;

private:
    VN_FlexMutex* m_lock = nullptr;
};

// Appends the "0x..." texts of `list` to `out`; false (and a log) at the
// first entry that is no text.
bool ReadHexList(const Json::Value& list, std::vector<uint32_t>& out, const char* what) {
    // Entries read before a bad one stay in `out`, so a false result can still leave a partial
    // list.
    for (const Json::Value& entry : list) {
        if (!entry.isString()) {
            VNLOG(Poco::Message::PRIO_ERROR, "an entry in '%s' is not string", what);
            return false;
        }
        out.push_back(HexString2Uint32(entry.asString()));
    }
    return true;
}

}  // namespace

// A record without a system controller counts as no grabber and gets the plain HostIPController.
std::unique_ptr<HostIPController> HostIPControllerCXP::CreateInstance(VNHW_HANDLE_STRUCT& record,
                                                                      bool capabilityRegister,
                                                                      const Json::Value& section) {
    const bool grabber = record.systemController && record.systemController->Classification() == VORN::Host;
    if (!grabber) return std::unique_ptr<HostIPController>(new HostIPController(record, section));
    return std::unique_ptr<HostIPController>(new HostIPControllerCXP(record, capabilityRegister, section));
}

// The order matters: the capability bits decide whether the window list is read, the windows must
// be final before m_baseAddress and Reset use them, and the timeout must be known before Reset
// writes it.
HostIPControllerCXP::HostIPControllerCXP(VNHW_HANDLE_STRUCT& record, bool capabilityRegister,
                                         const Json::Value& section)
    : HostIPController(record, section), m_pimpl(new HostIPControllerCXPPimpl(record.handle)) {
    HostIPControllerCXPPimpl& p = *m_pimpl;
    if (capabilityRegister) {
        // Starting at 0 means that a read which delivers nothing leaves both features off, and the
        // links then use the shared window.
        uint32_t capabilities = 0;
        p.Read(p.bases[0] + kCapabilities, &capabilities);
        p.controlPerLink = (capabilities & kControlPerLink) != 0;
        p.triggerStats = (capabilities & kTriggerStats) != 0;
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "HostIP capabilities of hw device 0x%X: 0x%u, 'ControlPerLink': %s, 'TriggerStats': %s", p.handle,
              capabilities, YesNo(p.controlPerLink), YesNo(p.triggerStats));
    } else {
        VNLOG(Poco::Message::PRIO_WARNING, "HostIP capabilities register is not implemented for hw device 0x%X",
              p.handle);
    }

    if (p.controlPerLink) {
        // 'host_ip_bases' is preferred; 'bases' is looked at only if the first is no array.
        const Json::Value* bases = &DescriptorMember::Member(section, "host_ip_bases");
        if (!bases->isArray()) bases = &DescriptorMember::Member(section, "bases");
        if (!bases->isArray()) {
            VNLOG(Poco::Message::PRIO_ERROR, "No 'host_ip_bases' or 'bases' found or it is not an array");
        } else {
            p.bases.clear();
            for (const Json::Value& entry : *bases) {
                if (!entry.isString()) {
                    VNLOG(Poco::Message::PRIO_ERROR, "an entry in 'host_ip_bases' is not string");
                    // The windows found so far are kept. If the second of three entries is not a
                    // string, one link remains, and channel 1 is then answered with
                    // HW_WRONG_CHANNEL.
                    break;
                }
                const uint32_t base = HexString2Uint32(entry.asString());
                VNLOG(Poco::Message::PRIO_INFORMATION, "Found HostIP base of hw device 0x%X: 0x%X", p.handle, base);
                // Each base is added together with its lock, which keeps the two lists equally
                // long.
                p.bases.push_back(base);
                p.baseRelays.emplace_back(
                    new VN_FlexMutex(LockKind("VNHWLib.HostIPControllerCXP.Serialize.BaseRelay"), nullptr));
            }
            // A window list that came out empty leaves the links the default
            // shared window.
            if (p.bases.empty()) p.bases.assign(kDefaultBaseCount, kDefaultBase);
        }
    }

    const Json::Value& speeds = DescriptorMember::Member(section, "supported_speeds");
    if (!speeds.isArray()) {
        VNLOG(Poco::Message::PRIO_WARNING, "'supported_speeds' not found or is not an array");
    } else {
        // The result is not needed: a bad entry is already logged and the speeds before it remain
        // in use. A list that stays empty makes IsSpeedSupported accept any speed.
        ReadHexList(speeds, p.supportedSpeeds, "supported_speeds");
    }

    const Json::Value& versions = DescriptorMember::Member(section, "COAXPRESS_VERSIONS_SUPPORTED");
    if (versions.isString()) {
        p.versions = HexString2Uint32(versions.asString());
        VNLOG(Poco::Message::PRIO_INFORMATION, "'COAXPRESS_VERSIONS_SUPPORTED' indicates 0x%X", p.versions);
    } else {
        VNLOG(Poco::Message::PRIO_WARNING,
              "'COAXPRESS_VERSIONS_SUPPORTED' is empty or non-string, assuming only COAXPRESS_REVISION_1_1_SUPPORTED");
        p.versions = kDefaultVersions;
    }

    m_baseAddress = p.bases[0];
    // 0xFFFFFFFF stands for "not overwritten", which leaves 0 usable as a configured timeout.
    const uint32_t overwrite = ConfSetting("VNHWLib.HostIPControllerCXP.CommandTransportTimeout-Overwrite", 0xFFFFFFFF);
    p.commandTimeout = overwrite == 0xFFFFFFFF ? kDefaultCommandTimeout : overwrite;
    VNLOG(Poco::Message::PRIO_INFORMATION, "TransportRegisterTimeout will be set to %u", p.commandTimeout);
    Reset();
}

HostIPControllerCXP::~HostIPControllerCXP() = default;

void HostIPControllerCXP::Reset() {
    // In shared mode the bases are copies of one window, so the same register simply receives the
    // same value several times. No channel lock is taken here.
    for (uint32_t base : m_pimpl->bases) m_pimpl->Write(base + kCommandTimeout, m_pimpl->commandTimeout);
}

VNHWSTATUS HostIPControllerCXP::ChannelControlRead(uint32_t channel, uint32_t offset, uint32_t* value) {
    // The channel is checked before the lock is taken, because it indexes bases below.
    if (channel >= m_pimpl->bases.size()) return HW_WRONG_CHANNEL;
    ChannelLocker lock(*m_pimpl, channel);
    // The base is widened to 64 bits before the addition so that the sum cannot wrap: 0xFFFFFFF0
    // plus 0x20 gives 0x100000010, not 0x10. The lock is released only after the read has
    // returned.
    return m_pimpl->Read(uint64_t{m_pimpl->bases[channel]} + offset, value);
}

VNHWSTATUS HostIPControllerCXP::ChannelControlWrite(uint32_t channel, uint32_t offset, uint32_t value) {
    if (channel >= m_pimpl->bases.size()) return HW_WRONG_CHANNEL;
    ChannelLocker lock(*m_pimpl, channel);
    return m_pimpl->Write(uint64_t{m_pimpl->bases[channel]} + offset, value);
}

bool HostIPControllerCXP::IsSpeedSupported(uint32_t speed) const {
    const std::vector<uint32_t>& speeds = m_pimpl->supportedSpeeds;
    if (speeds.empty()) {
        VNLOG(Poco::Message::PRIO_WARNING, "'supported_speeds' is empty, assuming true for any speed");
        return true;
    }
    // The speed must equal a listed value exactly; there is no rounding or range.
    return std::find(speeds.begin(), speeds.end(), speed) != speeds.end();
}

uint32_t HostIPControllerCXP::CxpVersionsSupported() const { return m_pimpl->versions; }

bool HostIPControllerCXP::ControlPerLink() const { return m_pimpl->controlPerLink; }

// An unknown channel gets the default base instead of an error, so a caller that must tell the
// difference has to compare with LinkCount first.
uint32_t HostIPControllerCXP::LinkBase(uint32_t channel) const {
    return channel < m_pimpl->bases.size() ? m_pimpl->bases[channel] : kDefaultBase;
}

// In shared mode this is the fixed kDefaultBaseCount; in per-link mode it follows the descriptor's
// window list.
uint32_t HostIPControllerCXP::LinkCount() const { return static_cast<uint32_t>(m_pimpl->bases.size()); }
