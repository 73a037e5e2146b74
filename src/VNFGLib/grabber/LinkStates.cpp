/*
 * Works out in one monitor cycle which state the links are in, shows it on their LEDs and handles
 * lost and reconnected cameras. VeryBigStepToBeRedesigned moves the lamps' current states to
 * previous and then runs the state functions in order of priority; a lamp claimed by one is
 * refused to the later ones, because claiming needs a current state of LINK_STATE_NONE. While
 * links are being detected, just the two detection states run. Otherwise over-current goes first,
 * followed by the synchronisation check, the reconnected cameras and the two connected states. Bit
 * n of a link mask stands for link n.
 */
#include "grabber/LinkStates.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "cameras/CameraConfiguration.h"
#include "cameras/PowerOverCoaXPress.h"
#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "grabber/DeviceEvents.h"
#include "grabber/GrabberLeds.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "streams/StreamControl.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kVisitedCameras = 16;
constexpr uint32_t kLostAfterFailures = 3;
// Lower than kLostAfterFailures, so a camera that regains synchronisation after two failing
// cycles, before it would be declared lost, already qualifies for the restart event.
constexpr uint32_t kRestartAfterFailures = 2;
constexpr uint16_t kAcquisitionRestartEvent = 0x8002;
constexpr uint32_t kAcquisitionRestartValue = 174;
constexpr uint32_t kLinkTypeCoaXPress = 0;
constexpr uint32_t kLinkTypeCameraLinkHS = 1;
constexpr uint32_t kLinkType10GigE = 2;

FG_HANDLE_INFO& RecordOf(unsigned int grabberIndex) { return FG_HANDLES[grabberIndex]; }

// Whether a camera record takes part in the link states.
bool Participates(const FG_CAMERA_INTERNAL_INFO& camera) {
    // Setting connectionLost takes the camera out of the masks, the synchronisation check and the
    // connected states at once. This is also what keeps DeclareLost from firing again for the same
    // loss in later cycles.
    return camera.cameraHandle != INVALID_CAMERA_HANDLE && camera.opened && camera.connectionLost == 0;
}

uint32_t VisitedCameras() { return kVisitedCameras; }

// A hold above one period protects the previous state from being replaced. Claims made with hold 0
// pass this test in the next cycle whatever their code was.
bool StandardClaimAllowed(const lamp_state& lamp) {
    return lamp.current == LINK_STATE_NONE && (lamp.previous == LINK_STATE_NONE || lamp.hold <= kLampHoldStepMs);
}

// The hold is overwritten, not added to, so a new claim ends whatever was left of the old one.
void Claim(lamp_state& lamp, uint32_t code, uint32_t hold) {
    lamp.current = code;
    lamp.hold = hold;
}

// The detection states: lamps of links in the detection mask whose power
// bit matches `powered`.
bool DetectionState(unsigned int grabberIndex, Lamps& lamps, uint32_t pocxpMask, uint32_t detectionMask, bool powered,
                    uint32_t code, _led_col colour) {
    uint32_t claimed = 0;
    // The bound of 32 keeps the shift within the width of the mask; a larger shift would be
    // undefined.
    for (uint32_t i = 0; i < lamps.size() && i < 32; ++i) {
        const uint32_t bit = 1u << i;
        // Splits the detected links between the two callers. With detectionMask 0x3 and pocxpMask
        // 0x5, link 0 belongs to the powered call, link 1 to the unpowered one, and link 2 to
        // neither because it is not being detected.
        if ((detectionMask & bit) == 0 || ((pocxpMask & bit) != 0) != powered) continue;
        lamp_state& lamp = lamps[i];
        if (lamp.current != LINK_STATE_NONE) continue;
        // Unlike StandardClaimAllowed, a lamp that showed this same code may be claimed again at
        // once. That renews its hold to 1000 ms in each detection cycle; a change between the
        // powered and unpowered codes has to wait until the hold is down to 500 ms.
        if (lamp.previous == LINK_STATE_NONE || lamp.previous == code || lamp.hold <= kLampHoldStepMs) {
            Claim(lamp, code, kDetectionHoldMs);
            claimed |= bit;
        }
    }
    set_leds_value(grabberIndex, claimed & detectionMask, LED_BEH_FAST_FLASH, colour);
    return claimed != 0;
}

// The stream channel a camera's traffic is reported on, by link type.
uint32_t ActiveQueryChannel(uint32_t linkType, uint32_t cameraIndex, uint32_t link, bool dataState) {
    // For camera index 1 on link 3, Camera Link HS gives channel 3 in both states and CoaXPress
    // gives channel 1 in both. On 10GigE the data state asks for channel 3 and the no-data state
    // for channel 1.
    if (linkType == kLinkTypeCameraLinkHS) return link;
    if (dataState) {
        if (linkType == kLinkTypeCoaXPress) return cameraIndex;
        if (linkType == kLinkType10GigE) return link;
        return 0;
    }
    return cameraIndex;
}

// Whether the camera has a stream controller; a camera closed on another
// thread releases it under the lock.
bool HasStreamControl(const FG_CAMERA_INTERNAL_INFO& camera) {
    const std::lock_guard<std::mutex> guard(camera.streamControlLock);
    return camera.streamControl != nullptr;
}

// Whether the camera's stream controller reports the stream channel active;
// the controller is held for the query.
bool StreamCarriesData(FG_CAMERA_INTERNAL_INFO& camera, uint32_t channel) {
    // The controller is fetched again under the lock because HasStreamControl has let go of it
    // since, and a close may have released it in between. No controller, a failed query and a zero
    // answer are alike reported as no traffic.
    const std::lock_guard<std::mutex> guard(camera.streamControlLock);
    StreamControl* control = camera.streamControl.get();
    uint32_t active = 0;
    return control != nullptr && control->stream_read_active(channel, &active) == FGSTATUS_OK && active != 0;
}

// The position at which the master link's record lists the failing link; 0
// when it does not.
uint64_t LinkPosition(const FG_HANDLE_INFO& record, uint32_t masterLink, uint32_t link) {
    // Entries of connections are single-bit masks, so link 2 is found where the entry is 0x4. A
    // result of 0 can mean either the first position or not listed.
    if (masterLink >= FG_LINK_RECORDS) return 0;
    const LINK_INFO& master = record.links[masterLink];
    for (uint32_t k = 0; k < LINK_INFO_CONNECTIONS; ++k)
        if (master.connections[k] == (1u << link)) return k;
    return 0;
}

// Marks the camera lost, switches off power on its links, clears their records and fires the lost
// event. The number counts from 1, so it is the camera index plus one.
void DeclareLost(unsigned int grabberIndex, FG_CAMERA_INTERNAL_INFO& camera, uint32_t number,
                 unsigned long failedLink) {
    FG_HANDLE_INFO& record = RecordOf(grabberIndex);
    camera.connectionLost = 1;
    // The shift binds tighter than the OR: camera number 1 adds 0x100 to the grabber handle,
    // number 2 adds 0x200.
    const uint32_t handle = MakeGrabberHandle(grabberIndex) | number << 8;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", handle);
    camera.lastErrorDescription = "Lost synchronization on link " + std::to_string(failedLink) + " for camera 0x" + hex;
    VNLOG(Poco::Message::PRIO_ERROR, "%s", camera.lastErrorDescription.c_str());
    unsigned char power = camera.info.linkMask;
    pocxp_change_value(grabberIndex, power, false);
    // Has to be read before the loop below, which clears the records of the camera's links and may
    // so wipe the master link's connection list.
    const uint64_t position = LinkPosition(record, camera.info.masterLink, static_cast<uint32_t>(failedLink));
    for (uint32_t link = 0; link < 8; ++link)
        if ((camera.info.linkMask & (1u << link)) != 0) record.links[link].Clear();
    _VNDEVICE_EVENT event{};
    event.eventId = 1;
    event.cameraLost.cameraHandle = handle;
    event.cameraLost.failedLink = failedLink;
    event.cameraLost.failedLinkPosition = position;
    if (record.device) record.device->EventFire(event);
}

}  // namespace

bool connection_detection_in_progress_pocxp_active_state(unsigned int grabberIndex, Lamps& lamps, uint32_t pocxpMask,
                                                         uint32_t detectionMask) {
    return DetectionState(grabberIndex, lamps, pocxpMask, detectionMask, true, LINK_STATE_DETECTION_POWERED,
                          LED_COL_ALT_GREEN_ORANGE);
}

bool connection_detection_in_progress_pocxp_not_use_state(unsigned int grabberIndex, Lamps& lamps, uint32_t pocxpMask,
                                                          uint32_t detectionMask) {
    return DetectionState(grabberIndex, lamps, pocxpMask, detectionMask, false, LINK_STATE_DETECTION_NOT_POWERED,
                          LED_COL_ORANGE);
}

bool pocxp_over_current_state(unsigned int grabberIndex, Lamps& lamps, uint32_t pocxpMask,
                              unsigned int* overCurrentMask) {
    unsigned char good = 0;
    pocxp_good(grabberIndex, &good);
    bool claimed = false;
    // Stops at 8 because the power-good mask is a single byte.
    for (uint32_t i = 0; i < lamps.size() && i < 8; ++i) {
        const uint32_t bit = 1u << i;
        // With pocxpMask 0x0F and good 0x0D, link 1 is powered but not good, so its lamp is
        // claimed and 0x02 is added to the mask.
        if ((pocxpMask & bit) == 0 || (good & bit) != 0 || !StandardClaimAllowed(lamps[i])) continue;
        Claim(lamps[i], LINK_STATE_OVER_CURRENT, 0);
        *overCurrentMask |= bit;
        claimed = true;
    }
    set_leds_value(grabberIndex, *overCurrentMask, LED_BEH_STEADY, LED_COL_RED);
    return claimed;
}

// Camera link masks 0x3 and 0xC give connected 0xF and unconnected 0xFFFFFFF0. The complement also
// covers bits for which the board may have no link.
void get_mask_camera_links(unsigned int grabberIndex, unsigned int* connectedMask, unsigned int* unconnectedMask) {
    FG_HANDLE_INFO& record = RecordOf(grabberIndex);
    uint32_t connected = 0;
    for (uint32_t c = 0; c < VisitedCameras(); ++c)
        if (Participates(record.cameras[c])) connected |= record.cameras[c].info.linkMask;
    *connectedMask = connected;
    *unconnectedMask = ~connected;
}

// Claims no lamp, which is why it returns false: the links without a camera are handled through
// the LED mask alone and stay free for the hold countdown.
bool powered_nothing_connected_state(unsigned int grabberIndex, Lamps& /*lamps*/, unsigned int* connectedMask,
                                     unsigned int* unconnectedMask, unsigned int* overCurrentMask) {
    FG_HANDLE_INFO& record = RecordOf(grabberIndex);
    for (uint32_t c = 0; c < VisitedCameras(); ++c)
        if (Participates(record.cameras[c])) *connectedMask |= record.cameras[c].info.linkMask;
    // Over-current links are taken out so that the slow pulse does not replace their steady red.
    // Unconnected 0xF0 with over-current 0x10 pulses 0xE0.
    set_leds_value(grabberIndex, *unconnectedMask & ~*overCurrentMask, LED_BEH_SLOW_PULSE, LED_COL_RED);
    return false;
}

bool device_host_connected_data_transferred_state(unsigned int grabberIndex, Lamps& lamps,
                                                  unsigned int overCurrentMask) {
    FG_HANDLE_INFO& record = RecordOf(grabberIndex);
    // 0xFFFF equals none of the link types known here, so without a device the channel choice
    // falls through to its last cases.
    const uint32_t linkType = record.device ? record.device->LinkType() : 0xFFFF;
    uint32_t claimed = 0;
    for (uint32_t c = 0; c < VisitedCameras(); ++c) {
        FG_CAMERA_INTERNAL_INFO& camera = record.cameras[c];
        if (!Participates(camera) || !HasStreamControl(camera)) continue;
        for (uint32_t i = 0; i < lamps.size() && i < 8; ++i) {
            if ((camera.info.linkMask & (1u << i)) == 0 || !StandardClaimAllowed(lamps[i])) continue;
            if (camera.frameSeen != 0 && StreamCarriesData(camera, ActiveQueryChannel(linkType, c, i, true))) {
                Claim(lamps[i], LINK_STATE_CONNECTED_DATA, 0);
                claimed |= 1u << i;
            }
        }
        // Reset after the camera's links have been gone through, not inside the loop; otherwise a
        // camera on several links could claim just the first of them.
        camera.frameSeen = 0;
    }
    set_leds_value(grabberIndex, claimed & ~overCurrentMask, LED_BEH_FAST_FLASH, LED_COL_GREEN);
    return claimed != 0;
}

bool device_host_connected_no_data_transferred_state(unsigned int grabberIndex, Lamps& lamps,
                                                     unsigned int overCurrentMask) {
    FG_HANDLE_INFO& record = RecordOf(grabberIndex);
    const uint32_t linkType = record.device ? record.device->LinkType() : 0xFFFF;
    uint32_t claimed = 0;
    for (uint32_t c = 0; c < VisitedCameras(); ++c) {
        FG_CAMERA_INTERNAL_INFO& camera = record.cameras[c];
        if (!Participates(camera) || !HasStreamControl(camera)) continue;
        for (uint32_t i = 0; i < lamps.size() && i < 8; ++i) {
            if ((camera.info.linkMask & (1u << i)) == 0 || !StandardClaimAllowed(lamps[i])) continue;
            // The data state has cleared frameSeen by the time this runs in the cycle, so the
            // first test normally holds and the camera's links that are still claimable end up
            // here. The stream is queried only if a new frame has set the flag since.
            if (camera.frameSeen == 0 || !StreamCarriesData(camera, ActiveQueryChannel(linkType, c, i, false))) {
                Claim(lamps[i], LINK_STATE_CONNECTED_NO_DATA, 0);
                claimed |= 1u << i;
            }
        }
    }
    set_leds_value(grabberIndex, claimed & ~overCurrentMask, LED_BEH_STEADY, LED_COL_GREEN);
    return claimed != 0;
}

bool check_camera_connectivity(unsigned int grabberIndex, Lamps& /*lamps*/, unsigned int /*linkMask*/) {
    FG_HANDLE_INFO& record = RecordOf(grabberIndex);
    if (!record.cameraSyncLossCheck || !record.device) return record.cameraSyncLossCheck;
    VNFG_Device& device = *record.device;
    const uint32_t detection = record.linksInReconfiguration;
    for (uint32_t c = 0; c < VisitedCameras(); ++c) {
        FG_CAMERA_INTERNAL_INFO& camera = record.cameras[c];
        // Skipping leaves lostSyncCount as it is, so a detection under way neither adds to a run
        // of failures nor ends it.
        if (!Participates(camera) || camera.info.virtualCamera != 0 || (camera.info.linkMask & detection) != 0)
            continue;
        unsigned long failedLink = 0;
        if (device.IsLinkSynchronizedMask(camera.info.linkMask, failedLink)) {
            // The test comes before the count is reset below. One failing cycle followed by a good
            // one just clears the count; after two, a Camera Link HS camera also gets the restart
            // event.
            if (device.LinkType() == kLinkTypeCameraLinkHS && camera.lostSyncCount >= kRestartAfterFailures) {
                uint32_t value = kAcquisitionRestartValue;
                EventCallbackImpl(camera.info.masterLink, kAcquisitionRestartEvent, &value, sizeof value, &camera);
            }
            camera.lostSyncCount = 0;
            continue;
        }
        // The count goes 1, 2, 3 over consecutive failing checks: the first two go on to the next
        // camera and the third declares the loss. One synchronised check in between starts it
        // again from 0.
        if (++camera.lostSyncCount < kLostAfterFailures) continue;
        DeclareLost(grabberIndex, camera, c + 1, failedLink);
    }
    return true;
}

uint32_t VNFG_Device::VeryBigStepToBeRedesigned(MonitorSystemStateRoutineContext& context) {
    if (!context.linkStateAndLedUpdate) return 0;
    const unsigned int index = static_cast<unsigned int>(m_grabberIndex);
    FG_HANDLE_INFO& record = RecordOf(index);
    const uint32_t detection = record.linksInReconfiguration;
    // A camera scan rewrites the camera records the link states are read
    // from: the cycle is left out, the lamps as they were.
    std::unique_lock<std::recursive_mutex> records(record.cameraScanLock, std::try_to_lock);
    // Detection goes on without the lock because its two state functions work from the masks and
    // lamps and do not read camera records. If the lock was obtained, it is held until this
    // function returns, including while initial values are applied.
    if (detection == 0 && !records.owns_lock()) return 0;
    Lamps& lamps = context.lamps;
    for (lamp_state& lamp : lamps) {
        lamp.previous = lamp.current;
        lamp.current = LINK_STATE_NONE;
    }
    pocxp_read(index, &context.pocxpEnableMask);
    if (detection != 0) {
        connection_detection_in_progress_pocxp_active_state(index, lamps, context.pocxpEnableMask, detection);
        connection_detection_in_progress_pocxp_not_use_state(index, lamps, context.pocxpEnableMask, detection);
        return 0;
    }
    // Needed each time because the over-current and nothing-connected states OR into the masks
    // they are given; old bits would otherwise stay set.
    context.connectedLinkMask = context.unconnectedLinkMask = context.overCurrentLinkMask = 0;
    get_mask_camera_links(index, &context.connectedLinkMask, &context.unconnectedLinkMask);
    set_leds_value(index, context.unconnectedLinkMask, LED_BEH_SLOW_PULSE, LED_COL_RED);
    // Runs ahead of the connected states so that a link with bad power is claimed for over-current
    // and cannot turn green in the same cycle.
    if (BoardClass() == 0 && LinkType() == kLinkTypeCoaXPress)
        pocxp_over_current_state(index, lamps, context.pocxpEnableMask, &context.overCurrentLinkMask);
    // The link masks were taken before this check, so the links of a camera declared lost here
    // still count as connected until the next cycle.
    if (context.checkCameraConnectivity) check_camera_connectivity(index, lamps, context.connectedLinkMask);
    powered_nothing_connected_state(index, lamps, &context.connectedLinkMask, &context.unconnectedLinkMask,
                                    &context.overCurrentLinkMask);
    for (uint32_t c = 0; c < record.maxAvailableLinks && c < VN_MAX_CAMERAS; ++c) {
        FG_CAMERA_INTERNAL_INFO& camera = record.cameras[c];
        // The exchange reads and clears the flag in one step, so a reconnection is acted on once.
        // For a camera that does not participate the exchange is not reached, and its flag stays
        // set for a later cycle.
        if (!Participates(camera) || !camera.reconnected.exchange(false)) continue;
        context.lastCameraGivenInitialValues = MakeGrabberHandle(index) | (c + 1) << 8;
        CameraConfigInitialParams(context.lastCameraGivenInitialValues);
    }
    if (context.connectedLinkMask == 0) return 0;
    // The order matters: links carrying data are claimed first, and the no-data state then takes
    // what is left.
    device_host_connected_data_transferred_state(index, lamps, context.overCurrentLinkMask);
    device_host_connected_no_data_transferred_state(index, lamps, context.overCurrentLinkMask);
    for (lamp_state& lamp : lamps) {
        if (lamp.current != LINK_STATE_NONE) continue;
        // Keeps an unclaimed lamp in its previous state while its hold lasts. After a detection
        // claim of 1000 ms, the first cycle here lowers the hold to 500 and carries the code over;
        // in the next, 500 no longer blocks a standard claim, and if none comes the hold drops to
        // 0 and the lamp stays at LINK_STATE_NONE.
        if (lamp.hold > kLampHoldStepMs) {
            lamp.hold -= kLampHoldStepMs;
            lamp.current = lamp.previous;
        } else {
            lamp.hold = 0;
        }
    }
    return 0;
}
