/*
 * Brings CoaXPress links into sync, groups them by camera and changes a camera's speed and link
 * count. Results are kept per link in record.links: sync_link marks a link SYNCHRONIZED, then
 * detect_link_role and assign_links turn it into MASTER or SLAVE. Later steps choose links by that
 * state, so the order of calls matters. resetLinkConnection resets links and writes
 * configurations, while silentLinkConnection groups links by the configuration each camera already
 * holds. The camera-level functions first build a mask that leaves out other cameras' links, and
 * end by powering off links the camera does not use.
 */
#include "cameras/CxpLinkDiscovery.h"

#include <chrono>
#include <thread>

#include "VNFGLibCamera.h"
#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "VNSettings.h"
#include "cameras/CameraRegisters.h"
#include "cameras/CameraRegistration.h"
#include "cameras/CameraScan.h"
#include "cameras/PowerOverCoaXPress.h"
#include "cameras/ScanDeadline.h"
#include "cameras/SharedCameraEntry.h"
#include "core/FGLibLogger.h"
#include "core/LibraryInit.h"
#include "core/StatusCodes.h"
#include "device/VNFG_CXP_Device.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "streams/StreamControl.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kCxpBoardLinks = 8;
constexpr uint32_t kTransferDefault = 0xFFFFFFFF;
constexpr uint32_t kDiscoverySpeedLow = 0x28;
constexpr uint32_t kDiscoverySpeedHigh = 0x38;
// Silent discovery tries these in ascending order. sync_link skips links that are already
// synchronized, so a link keeps the first speed at which it answered.
constexpr uint32_t kSilentSpeeds[] = {0x28, 0x30, 0x38, 0x40, 0x48};
constexpr uint32_t kSynchronizedBits = 0x3;
// Stands for "no override" of the link count, because 0 already has a meaning there: CxpLinkCount
// turns it into all eight links.
constexpr uint32_t kCxpNoOverwrite = 0xFFFFFFFF;
constexpr int kMagicTries = 3;
constexpr int kLinkSpeedTries = 5;
constexpr auto kBusyRetryWait = std::chrono::milliseconds(100);
constexpr auto kLinkSpeedRetryWait = std::chrono::milliseconds(40);

uint32_t CxpConfSetting(const char* key, uint32_t defaultValue, VNSettings::FeatureType type = VNSettings::FT_CONF) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, type, key, value, defaultValue, true, nullptr);
    return value;
}

// A pause of discovery; it ends at the scan's deadline.
void CxpSleepMs(uint32_t milliseconds) { ScanDeadline::Sleep(milliseconds); }

bool CxpBit(uint32_t mask, uint32_t link) { return ((mask >> link) & 1) != 0; }

// The open grabber of an index, with its device; null otherwise.
FG_HANDLE_INFO* CxpOpenGrabber(uint32_t grabberIndex) {
    // The index is checked before the table is touched, since callers pass indexes taken straight
    // from handles. Both the hardware handle and the device must be present, so callers may use
    // record.device without testing it again.
    if (grabberIndex >= VN_MAX_GRABBERS) return nullptr;
    FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    return record.HasValidHardwareHandle() && record.device ? &record : nullptr;
}

FG_HANDLE_INFO* CxpGrabberOfHandle(uint32_t handle) {
    if (IsNullOrInvalidHandle(handle)) return nullptr;
    return CxpOpenGrabber(GrabberIndexOfHandle(handle));
}

// The grabber's link count, at most the eight board links.
uint32_t CxpLinkCount(const FG_HANDLE_INFO& record) {
    // A stored count of 0 means unknown and gives 8; 4 stays 4, and 12 is cut to 8. The upper
    // limit keeps loops over the count inside the eight-entry found array and the 8-bit power
    // masks.
    return std::min<uint32_t>(record.maxAvailableLinks == 0 ? kCxpBoardLinks : record.maxAvailableLinks,
                              kCxpBoardLinks);
}

VNFG_CXP_Device* CxpDevice(FG_HANDLE_INFO& record) { return dynamic_cast<VNFG_CXP_Device*>(record.device.get()); }

// Both low status bits must be set: 0x1 is not synchronized, while 0x3 and 0x7 are. A failed read
// or a device that is not a CoaXPress one counts as not synchronized, so callers need no separate
// error path.
bool LinkSynchronized(FG_HANDLE_INFO& record, uint32_t link) {
    VNFG_CXP_Device* device = CxpDevice(record);
    unsigned status = 0;
    if (device == nullptr || device->ChannelControlRead(link, kChannelStatusRegister, &status) != FGSTATUS_OK)
        return false;
    return (status & kSynchronizedBits) == kSynchronizedBits;
}

void Resynchronize(FG_HANDLE_INFO& record, uint32_t link) {
    VNFG_CXP_Device* device = CxpDevice(record);
    if (device == nullptr) return;
    // With channel control the request goes to the one link. The other branch writes a single
    // register of the host core and does not use the link number.
    if (device->isHostIPResyncUseChannelControl()) {
        device->ChannelControlWrite(link, kChannelResyncRegister, 1);
    } else {
        uint32_t one = 1;
        VNHW_RegisterWrite(record.hwHandle, VNHW_HostIPAddress(record.hwHandle) + kHostCoreResyncRegister, &one, 1);
    }
}

// The links of other cameras: every MASTER link's mask but the one of `except`.
uint32_t OtherCamerasLinks(const FG_HANDLE_INFO& record, uint32_t except) {
    // Example: link 0 is MASTER with mask 0x03 and link 4 is MASTER with mask 0x30. With except =
    // 4 the result is 0x03. An except value beyond the link count, such as 255, leaves no master
    // out and gives 0x33.
    uint32_t mask = 0;
    for (uint32_t link = 0; link < CxpLinkCount(record); ++link)
        if (link != except && record.links[link].state == LINK_STATE_MASTER) mask |= record.links[link].linkMask;
    return mask;
}

void PowerOff(uint32_t grabberIndex, uint32_t mask) {
    uint8_t bits = static_cast<uint8_t>(mask);
    // An empty mask is common here, when a camera uses every link that was powered for the search,
    // and it makes no power call.
    if (bits != 0) pocxp_change_value(grabberIndex, bits, false);
}

uint32_t PowerOn(uint32_t grabberIndex, uint32_t mask) {
    uint8_t bits = static_cast<uint8_t>(mask);
    pocxp_change_value(grabberIndex, bits, true);
    return bits;
}

// The status of a register transfer with the camera on `link`; a failure is
// logged with the transfer's direction.
FGSTATUS LinkTransferStatus(uint32_t result, const char* direction, uint64_t address, uint32_t link) {
    if (result == 0) return FGSTATUS_OK;
    VNLOG(Poco::Message::PRIO_ERROR, "Failed to %s reg 0x%x to link %u", direction, static_cast<unsigned>(address),
          link);
    VNFG_LOG_EXIT_ERROR("VN_RESULT2FGSTATUS(ret)", VN_RESULT2FGSTATUS(result));
    return VN_RESULT2FGSTATUS(result);
}

}  // namespace

const char* CxpSpeedText(uint32_t speed) {
    switch (speed) {
    case 0x28: return "1.25 Gbps";
    case 0x30: return "2.5 Gbps";
    case 0x38: return "3.125 Gbps";
    case 0x40: return "5 Gbps";
    case 0x48: return "6.25 Gbps";
    case 0x50: return "10 Gbps";
    case 0x58: return "12.5 Gbps";
    default: return "Wrong speed";
    }
}

FGSTATUS indirect_read_device_reg(uint32_t grabberIndex, uint32_t link, uint64_t address, uint32_t* value,
                                  bool checkStatus) {
    FG_HANDLE_INFO* record = CxpOpenGrabber(grabberIndex);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // CoaXPress registers are big-endian, so the word is swapped for a little-endian host: the
    // bytes 00 04 00 48 load as 0x48000400 and become 0x00040048. On failure *value keeps what the
    // caller put there, which is why callers preset it or test the status first.
    uint32_t raw = 0;
    const FGSTATUS status =
        LinkTransferStatus(record->device->RemotePortRead(link, address, &raw, sizeof raw, checkStatus,
                                                          kTransferDefault, kTransferDefault),
                           "read", address, link);
    if (status == FGSTATUS_OK) *value = __builtin_bswap32(raw);
    return status;
}

FGSTATUS indirect_write_device_reg(uint32_t grabberIndex, uint32_t link, uint64_t address, uint32_t value,
                                   bool checkStatus) {
    FG_HANDLE_INFO* record = CxpOpenGrabber(grabberIndex);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    const uint32_t raw = __builtin_bswap32(value);
    return LinkTransferStatus(record->device->RemotePortWrite(link, address, &raw, sizeof raw, checkStatus,
                                                              kTransferDefault, kTransferDefault),
                              "write", address, link);
}

// Tells a camera's first link from its extension links by the connection id read through the link:
// 0 is the master, anything else a slave. A failed read gives DISCONNECTED, which takes the link
// out of the grouping that follows. The function stores nothing; callers decide whether to write
// the role into record.links.
LINK_STATE detect_link_role(uint32_t grabberIndex, uint32_t link) {
    uint32_t id = 0;
    if (indirect_read_device_reg(grabberIndex, link, kDeviceConnectionIdRegister, &id) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_WARNING, "Wasn't able to read LinkID from camera link %d", link);
        return LINK_STATE_DISCONNECTED;
    }
    if (id == 0) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Master Link detected on link %u", link);
        return LINK_STATE_MASTER;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Slave Link %u detected on link %u", id, link);
    return LINK_STATE_SLAVE;
}

// Finds the links that belong to one master and returns the configuration they can carry. The
// upper half of linkConfig is the wanted number of links, the lower half the speed code. A return
// equal to linkConfig means the group was stored in the master's record; a different nonzero value
// from the fallback below is a smaller configuration to try next, and 0 means that no group could
// be formed. The master's own link must be in candidateMask and in state SYNCHRONIZED, as it is
// collected like the others.
uint32_t assign_links(uint32_t grabberIndex, uint32_t masterLink, uint32_t candidateMask, uint32_t linkConfig) {
    FG_HANDLE_INFO* record = CxpOpenGrabber(grabberIndex);
    if (record == nullptr || masterLink >= kCxpBoardLinks) return 0;
    LINK_INFO& master = record->links[masterLink];
    // The old group is dropped first, so an early return leaves the master with an empty mask and
    // not with links from an earlier configuration.
    master.linkMask = 0;
    master.linkConfig = 0;
    std::fill(std::begin(master.connections), std::end(master.connections), 0u);
    const uint32_t hostId = CxpHostConnectionId(grabberIndex, masterLink);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Trying to find links with Master Host id: %u (0x%X)", hostId, hostId);
    // The id is the mark by which the camera's other links are recognized below, so it has to be
    // written before they are read. In silent discovery this write is left out, because
    // silentLinkConnection has already put the id in place.
    if (record->silentDiscovery == 0 &&
        indirect_write_device_reg(grabberIndex, masterLink, kMasterHostConnectionIdRegister, hostId) != FGSTATUS_OK)
        return 0;
    const uint32_t links = CxpLinkCount(*record);
    uint32_t found[kCxpBoardLinks] = {};
    for (uint32_t link = 0; link < links; ++link) {
        if (!CxpBit(candidateMask, link) || record->links[link].state != LINK_STATE_SYNCHRONIZED) continue;
        // The id is read twice and one match is enough, so a single wrong value does not drop a
        // link that belongs to the group.
        uint32_t first = 0, second = 0;
        FGSTATUS status = indirect_read_device_reg(grabberIndex, link, kMasterHostConnectionIdRegister, &first);
        if (status == FGSTATUS_OK)
            status = indirect_read_device_reg(grabberIndex, link, kMasterHostConnectionIdRegister, &second);
        if (status != FGSTATUS_OK) {
            VNFG_LOG_EXIT_ERROR("_status", status);
            return status;
        }
        if (first != hostId && second != hostId) continue;
        uint32_t connection = 0;
        status = indirect_read_device_reg(grabberIndex, link, kDeviceConnectionIdRegister, &connection);
        if (status != FGSTATUS_OK) {
            VNFG_LOG_EXIT_ERROR("_status", status);
            return status;
        }
        // The table is indexed by connection id, not by board link. If board link 5 reports
        // connection 1, found[1] becomes 0x20. Ids at or above the link count are ignored, which
        // also keeps the index in range.
        if (connection < links) found[connection] = 1u << link;
    }
    const uint32_t requested = linkConfig >> 16;
    uint32_t mask = 0;
    uint32_t count = 0;
    // Connections count only as an unbroken run from 0: with ids 0, 1 and 3 present, count ends at
    // 2 and the link of id 3 stays out of the mask. When the run is long enough the master regains
    // its MASTER state, which the loop further down relies on to mark just the other links as
    // SLAVE.
    if (requested != 0) {
        while (count < links && found[count] != 0) mask |= found[count++];
        if (count >= requested) {
            if (CxpBit(mask, masterLink)) master.state = LINK_STATE_MASTER;
        } else if (count > 0) {
            // Too few links were found, so the largest power of two that fits is offered at the
            // same speed. With 0x00040048 requested and three links found, power becomes 2 and the
            // result is 0x00020048. Nothing is stored in the master's record; the caller has to
            // apply the new value and group again.
            uint32_t power = 1;
            while (power * 2 <= count) power *= 2;
            const uint32_t different = (power << 16) | (linkConfig & 0xFFFF);
            VNLOG(Poco::Message::PRIO_WARNING, "Different requested LinkConfig = 0x%X", different);
            return different;
        } else {
            VNLOG(Poco::Message::PRIO_ERROR,
                  "Bad requsted LinkConfig, ch0=0x%X, ch1=0x%X, ch2=0x%X, ch3=0x%X, ch4=0x%X, ch5=0x%X, ch6=0x%X, "
                  "ch7=0x%X",
                  found[0], found[1], found[2], found[3], found[4], found[5], found[6], found[7]);
            return 0;
        }
    }
    for (uint32_t link = 0; link < links; ++link)
        if (CxpBit(mask, link) && record->links[link].state != LINK_STATE_MASTER)
            record->links[link].state = LINK_STATE_SLAVE;
    std::copy(std::begin(found), std::end(found), master.connections);
    master.linkMask = mask;
    master.linkConfig = linkConfig;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Link mask for master link %d is: 0x%X, LinkConfig: %u (0x%X)", masterLink,
          mask, linkConfig, linkConfig);
    return linkConfig;
}

// Tries to synchronize the masked links at one speed and records that speed for those that
// succeed. Links already SYNCHRONIZED are passed over, so calls with different speeds can follow
// each other without disturbing earlier results. MASTER and SLAVE links are not passed over: with
// changeSpeed they are set to DISCONNECTED and retuned, so the mask must leave out links of
// cameras that are to keep running.
void sync_link(uint8_t grabberIndex, uint32_t linkMask, uint32_t speed, bool changeSpeed) {
    FG_HANDLE_INFO* record = CxpOpenGrabber(grabberIndex);
    if (record == nullptr) return;
    VNFG_CXP_Device* device = CxpDevice(*record);
    if (device == nullptr) return;
    VNLOG(Poco::Message::PRIO_DEBUG, "Detection for speed %s :", CxpSpeedText(speed));
    const uint32_t links = CxpLinkCount(*record);
    const auto pending = [&](uint32_t link) {
        return CxpBit(linkMask, link) && record->links[link].state != LINK_STATE_SYNCHRONIZED;
    };
    if (changeSpeed) {
        // The speed is set on all pending links before the first resync request, and a single
        // pause then serves them all. Pausing per link would multiply the wait by the number of
        // links.
        for (uint32_t link = 0; link < links; ++link) {
            if (!pending(link)) continue;
            record->links[link].state = LINK_STATE_DISCONNECTED;
            device->ChannelControlWrite(link, kChannelSpeedRegister, speed);
            VNHW_SpeedControlChangeSpeed(record->hwHandle, link, speed);
        }
        for (uint32_t link = 0; link < links; ++link)
            if (pending(link)) device->ChannelControlWrite(link, kChannelResyncRegister, 1);
        CxpSleepMs(CxpConfSetting("Discovery.PostSpeedResyncTime", 200));
    }
    const uint32_t retryWait = CxpConfSetting("Discovery.SpeedSyncRetryTimeout", 100);
    const uint32_t passes = CxpConfSetting("Discovery.SpeedSyncRetryCount", 5);
    // Being static, this limit is read once per process, while the wait and pass settings above
    // are read again on each call. Pending links at or beyond the limit are not examined and keep
    // their state.
    static const uint32_t s_maxLinks = CxpConfSetting("sync_link.MaxAvailableLinks", 0xFFFFFFFF, VNSettings::FT_DEBUG);
    const uint32_t examined = std::min(s_maxLinks, links);
    uint32_t newlySynchronized = 0;
    // Each pass tests just the links that are still pending and asks for a resync of those that
    // fail, giving them retryWait to settle before the next pass. The loop ends early once a pass
    // finds no failing link. A pass count of 0 examines nothing.
    for (uint32_t pass = 0; pass < passes; ++pass) {
        bool complete = true;
        for (uint32_t link = 0; link < examined; ++link) {
            if (!pending(link)) continue;
            bool good = LinkSynchronized(*record, link);
            if (good) {
                // The status bits alone are not trusted; the camera must also return the expected
                // magic number through the link. good is cleared so that it now stands for this
                // second test. A busy transfer costs one of the three tries and a 100 ms wait,
                // while a wrong value or another error is retried at once.
                good = false;
                for (int tries = 0; tries < kMagicTries && !good; ++tries) {
                    uint32_t magic = 0;
                    const FGSTATUS status = indirect_read_device_reg(grabberIndex, link, kCxpStandardRegister, &magic);
                    if (status == FGSTATUS_BUSY) {
                        std::this_thread::sleep_for(kBusyRetryWait);
                    } else if (status == FGSTATUS_OK && magic == kCxpStandardMagic) {
                        good = true;
                    } else {
                        VNLOG(Poco::Message::PRIO_WARNING, "Failed to read magic number, value=0x%xtry=%zu", magic,
                              static_cast<size_t>(tries));
                    }
                }
                if (!good) VNLOG(Poco::Message::PRIO_WARNING, "CXP Magic number does not match on link  %d", link);
            }
            if (good) {
                newlySynchronized |= 1u << link;
                record->links[link].state = LINK_STATE_SYNCHRONIZED;
                record->links[link].speed = speed;
                VNLOG(Poco::Message::PRIO_INFORMATION, "Good synchronization on link %d, speed %s", link,
                      CxpSpeedText(speed));
            } else {
                Resynchronize(*record, link);
                complete = false;
            }
        }
        if (complete) break;
        CxpSleepMs(retryWait);
    }
    if (newlySynchronized == 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "No new synchronizations for speed %s", CxpSpeedText(speed));
        return;
    }
    // This runs over all links of the grabber, not just the masked ones, so the debug log shows
    // the whole board after each speed that brought something new.
    for (uint32_t link = 0; link < links; ++link) {
        if (record->links[link].state != LINK_STATE_SYNCHRONIZED)
            VNLOG(Poco::Message::PRIO_DEBUG, "No synchronization on link %d", link);
        else if (!CxpBit(newlySynchronized, link))
            VNLOG(Poco::Message::PRIO_DEBUG, "Already synchronized on link %d, speed %s", link,
                  CxpSpeedText(record->links[link].speed));
    }
}

// Writes a new configuration to the camera, synchronizes its links at the new speed and groups
// them again. If fewer links answer than asked for, the reduced value from assign_links gets one
// more attempt. On success *linkConfig holds the value in effect, which may differ from the one
// passed in; on failure it is unchanged. Example: 0x00040048 with two usable links comes back as
// 0x00020048, is applied again, and is then reported to the caller.
bool change_linkconfig_value(uint8_t grabberIndex, uint32_t masterLink, uint32_t linkMask, uint32_t* linkConfig) {
    FG_HANDLE_INFO* record = CxpOpenGrabber(grabberIndex);
    if (record == nullptr || masterLink >= kCxpBoardLinks) return false;
    if (record->silentDiscovery != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot change camera speed (LinkConfig=0x%X) because Silent Discovery is ON",
              *linkConfig);
        return false;
    }
    static const bool s_waitAck = CxpConfSetting("ChangeLinkconfigWaitACK", 0, VNSettings::FT_DEBUG) != 0;
    const uint32_t postChangeWait = CxpConfSetting("Discovery.PostCameraSpeedChangeWaitTime", 0);
    // UINT32_MAX marks a failed write, to keep it apart from the configurations that assign_links
    // returns.
    const auto apply = [&](uint32_t value) -> uint32_t {
        if (indirect_write_device_reg(grabberIndex, masterLink, kConnectionConfigRegister, value, s_waitAck) !=
            FGSTATUS_OK)
            return UINT32_MAX;
        // The links must lose their SYNCHRONIZED state here. Otherwise sync_link would take them
        // as done and leave the host at the old speed while the camera has moved to the new one.
        for (uint32_t link = 0; link < kCxpBoardLinks; ++link)
            if (CxpBit(linkMask, link)) record->links[link].state = LINK_STATE_DISCONNECTED;
        CxpSleepMs(postChangeWait);
        sync_link(grabberIndex, linkMask, value & 0xFFFF, true);
        return assign_links(grabberIndex, masterLink, linkMask, value);
    };
    VNLOG(Poco::Message::PRIO_INFORMATION, "Setting new LinkConfig value 0x%X for link mask 0x%X (masterLink=%d)...",
          *linkConfig, linkMask, masterLink);
    const uint32_t held = apply(*linkConfig);
    if (held == UINT32_MAX) return false;
    // The second attempt must return exactly what was applied. A further reduction is not
    // followed, and 0 counts as failure even when it matches, since it means no links. The
    // master's entry is then cleared so that later steps do not take it for a usable group.
    if (held != *linkConfig) {
        VNLOG(Poco::Message::PRIO_WARNING, "FAILED Setting new LinkConfig 0x%X!", *linkConfig);
        VNLOG(Poco::Message::PRIO_WARNING, "Setting new LinkConfig value 0x%X for link mask 0x%X (masterLink=%d) ",
              held, linkMask, masterLink);
        const uint32_t second = apply(held);
        if (second == UINT32_MAX) return false;
        if (second != held || second == 0) {
            VNLOG(Poco::Message::PRIO_ERROR, "FAILED Setting new LinkConfig 0x%X!", held);
            record->links[masterLink].Clear();
            return false;
        }
    }
    *linkConfig = held;
    return true;
}

// Sends a connection reset through each masked link that is not yet synchronized. The transfer
// timeout is changed for these writes and put back afterwards, also when a write fails and ends
// the loop early. If the current timeout cannot be read, the record's fallback value is restored
// instead.
void reset_camera_links(uint8_t grabberIndex, uint32_t linkMask) {
    FG_HANDLE_INFO* record = CxpOpenGrabber(grabberIndex);
    if (record == nullptr) return;
    uint32_t saved = 0;
    if (get_rw_timeout(grabberIndex, &saved) != FGSTATUS_OK) saved = record->resetFallbackTimeout;
    set_rw_timeout(grabberIndex, record->PreCameraResetIPRegsTimeout);
    bool complete = true;
    for (uint32_t link = 0; link < CxpLinkCount(*record); ++link) {
        // The comparison relies on the order of the LINK_STATE values: SYNCHRONIZED and everything
        // above it is skipped, so links that already work are not reset.
        if (!CxpBit(linkMask, link) || record->links[link].state >= LINK_STATE_SYNCHRONIZED) continue;
        if (indirect_write_device_reg(grabberIndex, link, kConnectionResetRegister, 1, false) != FGSTATUS_OK) {
            complete = false;
            break;
        }
        VNLOG(Poco::Message::PRIO_DEBUG, "Reset Camera Link %d", link);
    }
    set_rw_timeout(grabberIndex, saved);
    // The pause gives cameras time to come back after the reset. It is left out when a write
    // failed.
    if (complete) CxpSleepMs(record->PostCameraResetTimeout);
}

// Full discovery on the masked links: reset and synchronize until a master link answers, then
// group links for each master at its default configuration. FGSTATUS_OK is also returned when time
// runs out without a camera, so callers have to look for MASTER states, as reconnectCamera does.
// It refuses to run in silent discovery, because it resets links and writes to cameras.
FGSTATUS resetLinkConnection(FGHANDLE handle, uint32_t linkMask) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "resetLinkConnection(handle, link_mask) Entry ...");
    FG_HANDLE_INFO* record = CxpGrabberOfHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (record->silentDiscovery != 0) return FGSTATUS_GENICAM_EXCEPTION;
    const uint8_t grabberIndex = static_cast<uint8_t>(GrabberIndexOfHandle(handle));
    const auto start = std::chrono::steady_clock::now();
    const uint32_t maxTimeout = CxpConfSetting("CAMERA_DISCOVERY_MAX_TIMEOUT", 60000);
    const uint32_t linksOverwrite = CxpConfSetting("links_num-Overwrite", kCxpNoOverwrite, VNSettings::FT_DEBUG);
    // The override is stored in the grabber's record, so it also applies to later calls that use
    // CxpLinkCount.
    if (linksOverwrite != kCxpNoOverwrite) record->maxAvailableLinks = linksOverwrite;
    const uint32_t links = CxpLinkCount(*record);
    // The role is only asked for here, not stored. The links must stay SYNCHRONIZED, because
    // sync_link would set a link marked MASTER back to DISCONNECTED in the next round.
    const auto findMaster = [&]() {
        for (uint32_t link = 0; link < links; ++link)
            if (CxpBit(linkMask, link) && record->links[link].state == LINK_STATE_SYNCHRONIZED &&
                detect_link_role(grabberIndex, link) == LINK_STATE_MASTER)
                return true;
        return false;
    };
    // The time limits are tested after a round, so at least one full round runs whatever their
    // values.
    for (;;) {
        reset_camera_links(grabberIndex, linkMask);
        sync_link(grabberIndex, linkMask, kDiscoverySpeedLow, true);
        sync_link(grabberIndex, linkMask, kDiscoverySpeedHigh, true);
        if (findMaster()) break;
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(maxTimeout)) {
            VNLOG(Poco::Message::PRIO_WARNING, "Breaking upon cameraDiscoveryMaxTimeout %d", maxTimeout);
            return FGSTATUS_OK;
        }
        if (ScanDeadline::Passed()) {
            VNLOG(Poco::Message::PRIO_WARNING, "Breaking upon the scan's deadline");
            return FGSTATUS_OK;
        }
    }
    // One more round, with the speeds in reverse order, for links that were still silent when the
    // first master answered. Links already synchronized pass through all three calls untouched.
    reset_camera_links(grabberIndex, linkMask);
    sync_link(grabberIndex, linkMask, kDiscoverySpeedHigh, true);
    sync_link(grabberIndex, linkMask, kDiscoverySpeedLow, true);
    for (uint32_t link = 0; link < links; ++link) {
        if (!CxpBit(linkMask, link) || record->links[link].state != LINK_STATE_SYNCHRONIZED) continue;
        const LINK_STATE role = detect_link_role(grabberIndex, link);
        // Extension links synchronise again while their master groups them.
        record->links[link].state = role == LINK_STATE_SLAVE ? LINK_STATE_DISCONNECTED : role;
    }
    // remaining holds the links that no master has claimed. With linkMask 0xFF and masters on
    // links 0 and 4 it starts as 0xEE, so master 0 searches 0xEF. If it takes 0x0F, remaining
    // becomes 0xE0 and master 4 searches 0xF0. Taking all masters out first keeps one camera's
    // search from retuning another camera's master link.
    uint32_t remaining = linkMask;
    for (uint32_t link = 0; link < links; ++link)
        if (CxpBit(linkMask, link) && record->links[link].state == LINK_STATE_MASTER) remaining &= ~(1u << link);
    for (uint32_t master = 0; master < links; ++master) {
        if (!CxpBit(linkMask, master) || record->links[master].state != LINK_STATE_MASTER) continue;
        const uint32_t group = (1u << master) | remaining;
        uint32_t defaultConfig = 0;
        const FGSTATUS status =
            indirect_read_device_reg(grabberIndex, master, kConnectionConfigDefaultRegister, &defaultConfig);
        if (status != FGSTATUS_OK) {
            VNFG_LOG_EXIT_ERROR("_status", status);
            return status;
        }
        const bool supported = VNHW_HostIPIsSpeedSupported(record->hwHandle, defaultConfig & 0xFFFF);
        VNLOG(Poco::Message::PRIO_DEBUG,
              "Default connection LinkConfigDefault value 0x%X (%s) for Master Link %d, supported: %s", defaultConfig,
              CxpSpeedText(defaultConfig & 0xFFFF), master, supported ? "true" : "false");
        uint32_t connectionConfig = defaultConfig;
        if (!supported) {
            // The link count in the upper half is kept and the speed is replaced by the one at
            // which the link was found. A default of 0x00040048 on a link found at 0x38 becomes
            // 0x00040038.
            connectionConfig = (defaultConfig & 0xFFFF0000) | record->links[master].speed;
            VNLOG(Poco::Message::PRIO_WARNING,
                  "Falling back to discovery speed 0x%X (%s), LinkConfigDefault value 0x%X",
                  record->links[master].speed, CxpSpeedText(record->links[master].speed), connectionConfig);
        }
        change_linkconfig_value(grabberIndex, master, group, &connectionConfig);
        remaining = group & ~record->links[master].linkMask;
    }
    return FGSTATUS_OK;
}

// Discovers cameras without resetting them or changing their speed and link count. Synchronized
// links are found by trying each known speed, and the grouping uses the configuration read from
// each camera. The one value written to a camera is its master host connection id, which is
// exchanged for this host's id during grouping and written back at the end.
FGSTATUS silentLinkConnection(FGHANDLE handle, uint32_t linkMask) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Initiating Silent Camera Discovery...");
    FG_HANDLE_INFO* record = CxpGrabberOfHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const uint8_t grabberIndex = static_cast<uint8_t>(GrabberIndexOfHandle(handle));
    uint32_t zero = 0;
    VNHW_RegisterWrite(record->hwHandle, VNHW_HostIPAddress(record->hwHandle) + kHostCoreSilentRegister, &zero, 1);
    // When this is false, sync_link leaves the channel speed alone and just tests the links and
    // asks for resyncs.
    const bool forceSpeed = VNFGLib_PublicParameters().noVideoStreamProcess == 0;
    for (uint32_t speed : kSilentSpeeds) sync_link(grabberIndex, linkMask, speed, forceSpeed);
    const uint32_t links = CxpLinkCount(*record);
    for (uint32_t link = 0; link < links; ++link)
        if (CxpBit(linkMask, link) && record->links[link].state == LINK_STATE_SYNCHRONIZED)
            record->links[link].state = detect_link_role(grabberIndex, link);
    const auto isMaster = [&](uint32_t link) {
        return CxpBit(linkMask, link) && record->links[link].state == LINK_STATE_MASTER;
    };
    uint32_t remaining = linkMask;
    for (uint32_t link = 0; link < links; ++link)
        if (isMaster(link)) remaining &= ~(1u << link);
    // Each master answers to this host while its links are grouped.
    for (uint32_t master = 0; master < links; ++master) {
        if (!isMaster(master)) continue;
        LINK_INFO& info = record->links[master];
        // linkDeviceId keeps the id found in the camera until the last loop restores it. If the
        // camera already holds this host's id, the field is set to 0, which tells that loop there
        // is nothing to write back.
        FGSTATUS status =
            indirect_read_device_reg(grabberIndex, master, kMasterHostConnectionIdRegister, &info.linkDeviceId);
        if (status != FGSTATUS_OK) {
            VNFG_LOG_EXIT_ERROR("_status", status);
            return status;
        }
        const uint32_t hostId = CxpHostConnectionId(grabberIndex, master);
        if (info.linkDeviceId == hostId) {
            info.linkDeviceId = 0;
            continue;
        }
        status = indirect_write_device_reg(grabberIndex, master, kMasterHostConnectionIdRegister, hostId);
        if (status != FGSTATUS_OK) {
            VNFG_LOG_EXIT_ERROR("_status", status);
            return status;
        }
    }
    for (uint32_t master = 0; master < links; ++master) {
        if (!isMaster(master)) continue;
        const uint32_t group = (1u << master) | remaining;
        // assign_links accepts only links in state SYNCHRONIZED, but the roles were already stored
        // above. The master and the slaves nobody has claimed are therefore set back before
        // grouping, and assign_links gives the roles out again.
        for (uint32_t link = 0; link < links; ++link)
            if (CxpBit(group, link) && (link == master || record->links[link].state == LINK_STATE_SLAVE))
                record->links[link].state = LINK_STATE_SYNCHRONIZED;
        uint32_t connectionConfig = 0;
        const FGSTATUS status =
            indirect_read_device_reg(grabberIndex, master, kConnectionConfigRegister, &connectionConfig);
        if (status != FGSTATUS_OK) {
            VNFG_LOG_EXIT_ERROR("_status", status);
            return status;
        }
        assign_links(grabberIndex, master, group, connectionConfig);
        remaining = group & ~record->links[master].linkMask;
    }
    // Give every camera its own master host id back.
    for (uint32_t master = 0; master < links; ++master) {
        LINK_INFO& info = record->links[master];
        if (!isMaster(master) || info.linkDeviceId == 0) continue;
        // A camera that cannot get its id back is marked DISCONNECTED, so it is not treated as a
        // found master.
        if (indirect_write_device_reg(grabberIndex, master, kMasterHostConnectionIdRegister, info.linkDeviceId) !=
            FGSTATUS_OK)
            info.state = LINK_STATE_DISCONNECTED;
    }
    return FGSTATUS_OK;
}

// Tunes one link of the host to a speed without writing to the camera. A link already synchronized
// at that speed is left alone, which avoids interrupting it. Otherwise up to five checks are made,
// each failed one followed by a new resync request and 40 ms of waiting. Unlike sync_link it does
// not update the link's state or speed in record.links.
FGSTATUS synchronizeLinkSpeed_CoaXPress(uint32_t handle, uint32_t link, uint32_t speed) {
    FG_HANDLE_INFO* record = CxpGrabberOfHandle(handle);
    VNFG_CXP_Device* device = record != nullptr ? CxpDevice(*record) : nullptr;
    if (device == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    unsigned current = 0, status = 0;
    device->ChannelControlRead(link, kChannelSpeedRegister, &current);
    device->ChannelControlRead(link, kChannelStatusRegister, &status);
    if (current == speed && (status & kSynchronizedBits) == kSynchronizedBits) return FGSTATUS_OK;
    device->ChannelControlWrite(link, kChannelSpeedRegister, speed);
    VNHW_SpeedControlChangeSpeed(record->hwHandle, link, speed);
    device->ChannelControlWrite(link, kChannelResyncRegister, 1);
    for (int tries = 0; tries < kLinkSpeedTries; ++tries) {
        if (LinkSynchronized(*record, link)) {
            VNLOG(Poco::Message::PRIO_DEBUG, "Good synchronization on link %u for speed %s", link, CxpSpeedText(speed));
            return FGSTATUS_OK;
        }
        device->ChannelControlWrite(link, kChannelResyncRegister, 1);
        std::this_thread::sleep_for(kLinkSpeedRetryWait);
    }
    VNLOG(Poco::Message::PRIO_ERROR, "Failed to synchronize link %u for speed %s", link, CxpSpeedText(speed));
    VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
    return FGSTATUS_UNKNOWN_ERROR;
}

FGSTATUS changeCameraSpeed(CAMHANDLE camera, uint32_t masterLink, uint32_t linkConfig) {
    const uint32_t grabberIndex = GrabberIndexOfHandle(camera);
    FG_HANDLE_INFO* record = CxpOpenGrabber(grabberIndex);
    const uint32_t cameraIndex = CameraIndexOfHandle(camera);
    if (record == nullptr || cameraIndex >= VN_MAX_CAMERAS || masterLink >= kCxpBoardLinks)
        return FGSTATUS_UNKNOWN_HANDLE;
    FG_CAMERA_INTERNAL_INFO& cameraRecord = record->cameras[cameraIndex];
    // Every link but the other cameras': the camera's own links, powered
    // already, stay in the mask.
    const uint32_t mask = 0xFF & ~OtherCamerasLinks(*record, masterLink);
    PowerOn(grabberIndex, mask);
    // Marks the links as being reconfigured for the length of the change. Each way out from here
    // has to set it back to 0.
    record->linksInReconfiguration = mask;
    uint32_t held = linkConfig;
    if (!change_linkconfig_value(static_cast<uint8_t>(grabberIndex), masterLink, mask, &held)) {
        record->linksInReconfiguration = 0;
        // Links powered just for the search are switched off again. With mask 0xF0 and a camera on
        // 0x30, 0xC0 loses power and the camera's own links keep it.
        PowerOff(grabberIndex, mask & ~cameraRecord.info.linkMask);
        return FGSTATUS_CONFIG_NOT_LOADED;
    }
    update_camera_connectivity_data(static_cast<uint8_t>(grabberIndex), static_cast<uint8_t>(cameraIndex), masterLink,
                                    held);
    update_grabber_mask(static_cast<uint8_t>(grabberIndex), static_cast<uint8_t>(cameraIndex), camera);
    PowerOff(grabberIndex, mask & ~cameraRecord.info.linkMask);
    record->linksInReconfiguration = 0;
    return FGSTATUS_OK;
}

// Runs discovery again on all links that other cameras do not use and attaches the camera to the
// first master link found, which may be a different one than before. The result starts as
// FGSTATUS_TRANSFER_FAILED and turns to OK when such a link exists.
FGSTATUS reconnectCamera(CAMHANDLE camera) {
    CheckedCamera checked;
    if (const FGSTATUS check = CheckOpenCameraLogged(camera, &checked); check != FGSTATUS_OK) return check;
    FG_HANDLE_INFO& record = *checked.grabber;
    if (record.silentDiscovery != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Error issuing camera Reset, Silent Discovery is ON");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_OPERATION_BLOCKED", FGSTATUS_OPERATION_BLOCKED);
        return FGSTATUS_OPERATION_BLOCKED;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Issuing camera Reset...");
    const uint32_t grabberIndex = GrabberIndexOfHandle(camera);
    FG_CAMERA_INTERNAL_INFO& cameraRecord = *checked.camera;
    // A camera without links has no valid master link to leave out. 255 matches no link, so the
    // links of all current masters are then treated as belonging to others.
    const uint32_t ownMaster = cameraRecord.info.linkMask != 0 ? cameraRecord.info.masterLink : 255;
    const uint32_t freeMask = 0xFF & ~OtherCamerasLinks(record, ownMaster);
    PowerOn(grabberIndex, freeMask);
    record.linksInReconfiguration = freeMask;
    // The old entries have to go before discovery, since reset_camera_links skips links whose
    // state is SYNCHRONIZED or higher.
    for (uint32_t link = 0; link < kCxpBoardLinks; ++link)
        if (CxpBit(cameraRecord.info.linkMask, link)) record.links[link].Clear();
    resetLinkConnection(MakeGrabberHandle(grabberIndex), freeMask);
    FGSTATUS result = FGSTATUS_TRANSFER_FAILED;
    for (uint32_t link = 0; link < CxpLinkCount(record); ++link) {
        if (!CxpBit(freeMask, link) || record.links[link].state != LINK_STATE_MASTER) continue;
        updateCameraConnectionData(camera, link, record.links[link].linkConfig);
        getCameraDescriptiveDetails(camera);
        cameraRecord.reconnected = true;
        result = FGSTATUS_OK;
        break;
    }
    // This follows the update of the connection data, and the camera's link mask is read at this
    // point, so the links it names stay powered.
    PowerOff(grabberIndex, freeMask & ~cameraRecord.info.linkMask);
    record.linksInReconfiguration = 0;
    return result;
}

// Changes the speed of an open camera: stops it, reserves links when the board is shared between
// processes, runs changeCameraSpeed, then updates the camera's record and its stream decoder. The
// camera is not started again here, neither after success nor after a failure.
FGSTATUS CameraSpeedChange(CAMHANDLE camera, uint32_t connectionConfig) {
    CheckedCamera checked;
    if (const FGSTATUS check = CheckOpenCameraLogged(camera, &checked); check != FGSTATUS_OK) return check;
    FG_HANDLE_INFO& record = *checked.grabber;
    FG_CAMERA_INTERNAL_INFO& cameraRecord = *checked.camera;
    uint32_t current = 0;
    // ReadCameraRegs delivers the bytes in the camera's order, so the swap that
    // indirect_read_device_reg does itself is needed here. A failed read counts as 0, so a nonzero
    // request still goes ahead.
    if (ReadCameraRegs(camera, kConnectionConfigRegister, &current, sizeof current) == FGSTATUS_OK)
        current = __builtin_bswap32(current);
    else
        current = 0;
    if (current == connectionConfig) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Not changing camera 0x%x speed because it is the same as read from camera 0x%x", camera,
              connectionConfig);
        return FGSTATUS_OK;
    }
    VNFG_CameraStop(camera);
    VNLOG(Poco::Message::PRIO_DEBUG, "Request to change speed, ConnectionConfig current=0x%x, new=0x%x", current,
          connectionConfig);
    CameraScanEx_Releaser releaser(&record, 0);
    uint32_t mask = CameraDiscoveryLinkMask(MakeGrabberHandle(GrabberIndexOfHandle(camera)));
    if (record.device->SharedBoard()) {
        if (!releaser.LockDevice()) {
            VNLOG(Poco::Message::PRIO_ERROR, "couldn't lock device to the process");
            VNFG_LOG_EXIT_ERROR("FGSTATUS_FAILED_LOCKING_DEVICE", FGSTATUS_FAILED_LOCKING_DEVICE);
            return FGSTATUS_FAILED_LOCKING_DEVICE;
        }
        const uint32_t requested = mask;
        // The call may narrow mask to the links this process could get. The releaser is given that
        // narrowed mask, not the requested one, so it covers just the links locked here.
        VNHW_LockLinksToProcess(record.hwHandle, &mask);
        if (mask != requested)
            VNLOG(Poco::Message::PRIO_WARNING, "Not all requested links could be locked, continue with links: 0x%X",
                  mask);
        releaser.LinkMask() = mask;
        // Shared table entries whose links overlap the locked ones get their master link marked
        // free, because those links are about to be regrouped. The loop is limited by both the
        // board's camera count and the library's maximum.
        for (uint32_t i = 0; i < std::min<uint32_t>(record.info.maxCameras, VN_MAX_CAMERAS); ++i) {
            uint8_t* entry = SharedCameraEntry::Entry(record.camerasTable, i);
            if (entry != nullptr && (entry[SharedCameraEntry::kLinkMaskOffset] & mask) != 0)
                entry[SharedCameraEntry::kMasterLinkOffset] = SharedCameraEntry::kFree;
        }
    }
    const uint32_t master = cameraRecord.info.masterLink;
    if (changeCameraSpeed(camera, master, connectionConfig) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to sync on new speed: 0x%X", connectionConfig);
        return FGSTATUS_CONFIG_NOT_LOADED;
    }
    cameraRecord.connectionConfig = connectionConfig;
    cameraRecord.info.linkSpeed = connectionConfig & 0xFFFF;
    // The group may have changed with the new link count, so the mask is taken over from the
    // master's entry, where assign_links stored it. The two steps below use the new mask and must
    // come after this.
    if (master < kCxpBoardLinks) cameraRecord.info.linkMask = static_cast<uint8_t>(record.links[master].linkMask);
    // The camera goes on using its own links, so they are taken out of the releaser's mask and
    // just the surplus links remain in it.
    if (record.device->SharedBoard()) releaser.LinkMask() &= ~static_cast<uint32_t>(cameraRecord.info.linkMask);
    // The decoder was set up for the earlier links and has to be given the new mask. For link type
    // 1 it gets 0xFFFFFFFF in place of a camera index.
    if (cameraRecord.streamControl)
        cameraRecord.streamControl->configure_stream_decoder(
            record.device->LinkType() == 1 ? 0xFFFFFFFF : checked.cameraIndex, cameraRecord.info.streamId,
            cameraRecord.info.linkMask);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Successful speed sync, new LinkConfig: 0x%X", connectionConfig);
    return FGSTATUS_OK;
}
