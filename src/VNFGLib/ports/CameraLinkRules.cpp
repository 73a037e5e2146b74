/*
 * Keeps the grabber's links in step with a camera when software accesses the camera's link
 * registers. CameraAssignReflectors is the entry: for an open camera with a port it installs rules
 * and reflectors chosen by the device's link type. On CoaXPress, rules intercept the reset, link
 * configuration and version writes and answer the device texts from the camera record, and a
 * reflector repeats the version on the host's links. On Camera Link HS a single reflector runs the
 * whole speed change. The objects act later, whenever the port consults them.
 */
#include "ports/CameraLinkRules.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "GCException.h"
#include "VNFGLibCamera.h"
#include "VNHWControllerAccess.h"
#include "VNSettings.h"
#include "cameras/CameraRegisters.h"
#include "cameras/CxpLinkDiscovery.h"
#include "core/FGLibLogger.h"
#include "core/StatusCodes.h"
#include "device/VNFG_CXP_Device.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "ports/WordAccess.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "device/DeviceFactory.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Upper bound of the link loops; it matches the eight bits of the uint8_t link masks the rules
// capture.
constexpr uint32_t kLinkRuleBoardLinks = 8;
constexpr uint32_t kVersionUsedChannelRegister = 0xC4;
constexpr uint64_t kClhsHotPlugRegister = 0x10174;
constexpr uint64_t kClhsDeviceIdRegister = 0x10000;
constexpr uint64_t kClhsSpeedRegister = 0x10128;
// The board capability that allows a Camera Link HS speed change on the fly.
constexpr uint64_t kDynamicSpeedChangeCapability = 1ull << 16;
// With the 100 ms pause before each try, one wait for synchronisation lasts at most 2.1 s.
constexpr int kClhsSyncPolls = 21;
constexpr auto kClhsSyncPoll = std::chrono::milliseconds(100);
constexpr uint32_t kLinkRuleTransferDefault = 0xFFFFFFFF;
constexpr long kDeviceInformationFirst = 0x2000;
constexpr long kDeviceInformationLast = 0x20DF;
constexpr const char* kSpeedChangeFailed = "Wasn't able to configure new camera speed";

// The device-information registers answered from the camera record.
struct InformationText {
    long address;
    char (VNFGCAMERA_INFO2::*field)[VNFGCAMERA_TEXT_SIZE];
};
// Entries are matched by their exact start address, so each address here must lie between
// kDeviceInformationFirst and kDeviceInformationLast to be reached.
constexpr InformationText kInformationTexts[] = {
    {0x2000, &VNFGCAMERA_INFO2::deviceVendorName},       {0x2020, &VNFGCAMERA_INFO2::deviceModelName},
    {0x2040, &VNFGCAMERA_INFO2::deviceManufacturerInfo}, {0x2070, &VNFGCAMERA_INFO2::deviceVersion},
    {0x2090, &VNFGCAMERA_INFO2::deviceFirmwareVersion},  {0x20B0, &VNFGCAMERA_INFO2::deviceID},
    {0x20C0, &VNFGCAMERA_INFO2::deviceUserID},
};

// Objects whose invalid state was logged, process-wide.
std::mutex s_linkRuleLoggedLock;
std::set<const void*> s_loggedObjects;

// True only on the first call for an object address, which limits the log to one line even when a
// client keeps retrying the access. The lock is needed because ports of different cameras may be
// used from different threads.
bool LinkRuleFirstTime(const void* object) {
    std::lock_guard<std::mutex> guard(s_linkRuleLoggedLock);
    return s_loggedObjects.insert(object).second;
}

// The camera's own register, read over its link: the transfer's raw result.
uint32_t ReadCameraRegister(unsigned int camera, long address, void* buffer, long length) {
    const uint32_t result =
        ReadCameraRegsNew(camera, static_cast<unsigned long>(address), buffer, static_cast<unsigned int>(length));
    // Read as a signed number, a result with its top bit set is an error and is passed on
    // unchanged. Every other result becomes FGSTATUS_OK, because a port treats any other status as
    // a failed access.
    return static_cast<int32_t>(result) < 0 ? result : FGSTATUS_OK;
}

// A grabber in silent discovery leaves its cameras' links alone: a camera
// reset or speed change written to the camera is refused.
bool RefusedInSilentDiscovery(bool silentDiscovery) {
    if (!silentDiscovery) return false;
    VNLOG(Poco::Message::PRIO_WARNING, "Wasn't able to issue camera reset because FG is in Silent Discovery Mode");
    VNLOG(Poco::Message::PRIO_WARNING, "Exit, Returning warning AbstractAddressAccessRule::Action::Error (0x%X)",
          static_cast<unsigned>(AbstractAddressAccessRule::Error));
    return true;
}

// The camera that `camera` names on a grabber with its device, open or not;
// FGSTATUS_UNKNOWN_HANDLE, logged, otherwise.
FGSTATUS CheckCameraOfDevice(unsigned int camera, CheckedCamera& checked) {
    // The device test belongs here because the callers dereference grabber->device without
    // checking it again.
    if (CheckCamera(camera, &checked) == FGSTATUS_OK && checked.grabber->device) return FGSTATUS_OK;
    VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    return FGSTATUS_UNKNOWN_HANDLE;
}

}  // namespace

CameraCoaXPressLinkResetAddressFirewallRule::CameraCoaXPressLinkResetAddressFirewallRule(unsigned int camera,
                                                                                         bool silentDiscovery)
    : m_camera(camera), m_silentDiscovery(silentDiscovery) {
    valid = IsOpenCameraHandle(camera);
}

AbstractAddressAccessRule::Action CameraCoaXPressLinkResetAddressFirewallRule::WriteAction(const void* buffer,
                                                                                           long /*address*/,
                                                                                           long length) {
    if (RefusedInSilentDiscovery(m_silentDiscovery)) return Error;
    // A zero word is swallowed without a reset. It can be tested before any byte swap, since zero
    // reads the same in both orders.
    if (WordOfAccess(buffer, length) == 0) return Handled;
    VNLOG(Poco::Message::PRIO_INFORMATION, "VN_GenApi_Transport issue camera 0x%X reset", m_camera);
    // The camera is stopped before its link is reconnected. Handled then keeps the port from
    // sending the reset write to the camera itself.
    VNFG_CameraStop(m_camera);
    reconnectCamera(m_camera);
    return Handled;
}

CameraCoaXPressLinkConfigAddressFirewallRule_SyncGrabberLinks::
    CameraCoaXPressLinkConfigAddressFirewallRule_SyncGrabberLinks(unsigned int camera)
    : m_camera(camera) {
    valid = IsOpenCameraHandle(camera, &m_record, &m_device);
    if (!valid) return;
    m_linkMask = m_record->info.linkMask;
    // Constructing the rule already resets the links, so installing it on a port has an effect on
    // the hardware.
    ResetLinks();
}

// Resets each link in the mask captured at construction; a mask of 0x05 resets links 0 and 2. On a
// device that is not a CoaXPress one it does nothing beyond the log line.
void CameraCoaXPressLinkConfigAddressFirewallRule_SyncGrabberLinks::ResetLinks() {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Resetting links of the camera 0x%X", m_camera);
    auto* device = dynamic_cast<VNFG_CXP_Device*>(m_device);
    if (device == nullptr) return;
    for (uint32_t link = 0; link < kLinkRuleBoardLinks; ++link)
        if ((m_linkMask >> link) & 1) device->ResetLink(link);
}

AbstractAddressAccessRule::Action CameraCoaXPressLinkConfigAddressFirewallRule_SyncGrabberLinks::WriteAction(
    const void* /*buffer*/, long /*address*/, long /*length*/) {
    if (!valid) {
        if (LinkRuleFirstTime(this))
            VNLOG(Poco::Message::PRIO_ERROR, "AbstractAddressAccessRule::Action::Error for CAMHANDLE 0x%X", m_camera);
        return Error;
    }
    ResetLinks();
    // Pass, not Handled, so that the speed-changing rule bound to the same register is still
    // consulted after the reset.
    return Pass;
}

CameraCoaXPressLinkConfigAddressFirewallRule::CameraCoaXPressLinkConfigAddressFirewallRule(unsigned int camera,
                                                                                           bool silentDiscovery)
    : m_camera(camera), m_silentDiscovery(silentDiscovery) {
    valid = IsOpenCameraHandle(camera);
}

AbstractAddressAccessRule::Action CameraCoaXPressLinkConfigAddressFirewallRule::WriteAction(const void* buffer,
                                                                                            long /*address*/,
                                                                                            long length) {
    if (RefusedInSilentDiscovery(m_silentDiscovery)) return Error;
    // The word arrives in the camera's big-endian order and is swapped to host order for
    // CameraSpeedChange. Success is Handled because that call has carried out the change, and the
    // port must not write the register a second time.
    if (CameraSpeedChange(m_camera, __builtin_bswap32(WordOfAccess(buffer, length))) == FGSTATUS_OK) return Handled;
    VNLOG(Poco::Message::PRIO_ERROR, "VN_GenApi_Transport is throwing GenICam::GenericException '%s'",
          kSpeedChangeFailed);
    // A failed change leaves by exception instead of Error, so the caller gets this specific text
    // and not the port's general access error.
    throw GenICam::GenericException(kSpeedChangeFailed, "VN_GenApi_Transport.cpp", 0);
}

CameraCoaXPressCxpVersionUsedAddressAccessRule::CameraCoaXPressCxpVersionUsedAddressAccessRule(unsigned int camera) {
    valid = IsOpenCameraHandle(camera);
}

AbstractAddressAccessRule::Action CameraCoaXPressCxpVersionUsedAddressAccessRule::WriteAction(const void* /*buffer*/,
                                                                                              long /*address*/,
                                                                                              long /*length*/) {
    // Pass lets the write reach the camera register; CameraCxpVersionUsedReflector, installed at
    // the same address, then receives the value. Error stops both.
    return valid ? Pass : Error;
}

CameraCoaXPressDeviceInformationRule::CameraCoaXPressDeviceInformationRule(unsigned int camera) {
    FG_CAMERA_INTERNAL_INFO* record = nullptr;
    valid = IsOpenCameraHandle(camera, &record);
    // Points into the camera record and copies nothing: later changes to the texts are seen, and
    // the record must outlive this rule.
    if (valid) m_info = &record->info;
}

AbstractAddressAccessRule::Action CameraCoaXPressDeviceInformationRule::ReadAction(void* buffer, long address,
                                                                                   long length) {
    if (!valid || m_info == nullptr) return Error;
    // As a global rule this is consulted on every read of the port, so addresses outside the text
    // block are let through before anything is logged or searched.
    if (address < kDeviceInformationFirst || address > kDeviceInformationLast) return Pass;
    VNLOG(Poco::Message::PRIO_TRACE, "Reading CoaXPressDeviceInformation from address 0x%lX, length 0x%lX", address,
          length);
    for (const InformationText& text : kInformationTexts) {
        // A read that starts inside a text, such as one at 0x2004, matches no entry and goes on to
        // the camera.
        if (text.address != address) continue;
        // The clamp to zero comes before the cast, since a negative length would turn into a huge
        // unsigned one. A read longer than the field copies the field only, so memory behind it is
        // never read.
        const std::size_t bytes =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0L)), VNFGCAMERA_TEXT_SIZE);
        std::memcpy(buffer, m_info->*text.field, bytes);
        return Handled;
    }
    return Pass;
}

CameraCxpVersionUsedReflector::CameraCxpVersionUsedReflector(unsigned int camera)
    : CameraCxpAddressAbstractReflector(camera) {}

uint32_t CameraCxpVersionUsedReflector::ReflectWrite(const void* buffer, long /*address*/, long length) {
    if (!m_valid) {
        if (LinkRuleFirstTime(this))
            VNLOG(Poco::Message::PRIO_ERROR, "FGSTATUS_FACILITY_DISABLED for CAMHANDLE 0x%X", m_camera);
        return FGSTATUS_FACILITY_DISABLED;
    }
    const uint32_t value = __builtin_bswap32(WordOfAccess(buffer, length));
    uint32_t version = 0;
    // Maps the camera's value to the host's code: the bytes 00 01 00 01 become 0x00010001 and give
    // 2. An unlisted value is refused before any host link is written.
    switch (value) {
    case 0x00010000: version = 1; break;
    case 0x00010001: version = 2; break;
    case 0x00020000: version = 4; break;
    default:
        VNLOG(Poco::Message::PRIO_ERROR, "Unsupported 'VersionUsed' value 0x%X", value);
        return FGSTATUS_INVALID_VALUE;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Switching host HOST_REGS_CXP_USED to 0x%X, camera's connection mask 0x%X",
          version, m_linkMask);
    // The first failing link ends the loop. With a mask of 0x0A link 1 is written before link 3,
    // so a failure on link 1 leaves link 3 untouched.
    for (uint32_t link = 0; link < kLinkRuleBoardLinks; ++link) {
        if (((m_linkMask >> link) & 1) == 0) continue;
        const FGSTATUS status = m_cxpDevice->ChannelControlWrite(link, kVersionUsedChannelRegister, version);
        if (status != FGSTATUS_OK) return status;
    }
    return FGSTATUS_OK;
}

uint32_t CameraCxpVersionUsedReflector::ReflectRead(void* buffer, long address, long length) {
    // The answer comes from the camera and not from the host channel register that ReflectWrite
    // sets.
    return ReadCameraRegister(m_camera, address, buffer, length);
}

CameraCLHSSpeedChangeReflectorRule::CameraCLHSSpeedChangeReflectorRule(unsigned int camera, VNHWHANDLE board,
                                                                       unsigned int masterLink)
    : m_camera(camera), m_board(board), m_masterLink(masterLink) {}

// Runs the speed change as a fixed sequence: hot-plug write to the camera, pause, new speed on the
// host links, wait for the master link, device ID write, speed again, wait for all links. It
// blocks the writing thread; with a 400 ms pause the waits alone can add up to 4.6 s.
uint32_t CameraCLHSSpeedChangeReflectorRule::ReflectWrite(const void* buffer, long /*address*/, long length) {
    CheckedCamera checked;
    // The handle is resolved anew on every write, so the grabber, the device and the link mask
    // used below are current and not those of construction time.
    if (const FGSTATUS check = CheckCameraOfDevice(m_camera, checked); check != FGSTATUS_OK) return check;
    FG_HANDLE_INFO& grabber = *checked.grabber;
    VNFG_Device& device = *grabber.device;
    const uint32_t speed = __builtin_bswap32(WordOfAccess(buffer, length));
    VNLOG(Poco::Message::PRIO_INFORMATION, "Speed change request was detected, previous speed=%uGbps, new speed=%uGbps",
          m_speed, speed);
    // Writing the speed already in force is a no-op that spares the links a needless interruption.
    if (speed == m_speed) return FGSTATUS_OK;
    // Swapped so that the camera receives the bytes 00 00 00 01.
    const uint32_t hotPlug = __builtin_bswap32(1u);
    device.RemotePortWrite(m_masterLink, kClhsHotPlugRegister, &hotPlug, sizeof hotPlug, true, kLinkRuleTransferDefault,
                           kLinkRuleTransferDefault);
    uint32_t wait = 400;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "Discovery.CLHS.PostHotPlugEventWait",
                              wait, 400, true, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    // Bounds both link loops, so a mask bit at or above the grabber's available links is ignored.
    const uint32_t links = std::min<uint32_t>(grabber.maxAvailableLinks, kLinkRuleBoardLinks);
    const uint32_t mask = checked.camera->info.linkMask;
    const auto setSpeeds = [&] {
        for (uint32_t link = 0; link < links; ++link)
            if ((mask >> link) & 1) VNHW_SpeedControlChangeSpeed(m_board, link, speed);
    };
    // Sleeps before each test, so even a link that is synchronised at once costs 100 ms. It ends
    // at the first success or after the last try.
    const auto pollUntil = [&](auto synchronised) {
        for (int poll = 0; poll < kClhsSyncPolls; ++poll) {
            std::this_thread::sleep_for(kClhsSyncPoll);
            if (synchronised()) break;
        }
    };
    setSpeeds();
    // Only the master link matters at this point, because the device ID write that follows travels
    // over it.
    pollUntil([&] { return device.IsLinkSynchronized(m_masterLink); });
    // The range test protects the link record array; a master link beyond it sends the ID 0.
    const uint32_t deviceId =
        __builtin_bswap32(m_masterLink < FG_LINK_RECORDS ? grabber.links[m_masterLink].linkDeviceId : 0);
    device.RemotePortWrite(m_masterLink, kClhsDeviceIdRegister, &deviceId, sizeof deviceId, true,
                           kLinkRuleTransferDefault, kLinkRuleTransferDefault);
    setSpeeds();
    // Now every link of the mask has to be synchronised in the same poll; one that lags makes the
    // whole test run again.
    pollUntil([&] {
        for (uint32_t link = 0; link < links; ++link)
            if (((mask >> link) & 1) && !device.IsLinkSynchronized(link)) return false;
        return true;
    });
    // Stored after the sequence has run, as the value the next write is compared with.
    m_speed = speed;
    return FGSTATUS_OK;
}

uint32_t CameraCLHSSpeedChangeReflectorRule::ReflectRead(void* buffer, long address, long length) {
    return ReadCameraRegister(m_camera, address, buffer, length);
}

FGSTATUS CameraAssignReflectors(CAMHANDLE camera) {
    CheckedCamera checked;
    if (const FGSTATUS check = CheckCameraOfDevice(camera, checked); check != FGSTATUS_OK) return check;
    // The first check accepts a closed camera; this one demands an open one, which the rules need
    // because they capture the camera record when constructed.
    if (const FGSTATUS check = CheckOpenCameraLogged(camera, &checked); check != FGSTATUS_OK) return check;
    FG_HANDLE_INFO& grabber = *checked.grabber;
    FG_CAMERA_INTERNAL_INFO& record = *checked.camera;
    // A camera without a register port has nothing to install on, which counts as success.
    if (!record.port) return FGSTATUS_OK;
    VN_GenApi_Transport_Abstract& port = *record.port;
    VNFG_Device& device = *grabber.device;
    if (device.LinkType() == LINK_TYPE_COAXPRESS) {
        // Cameras of a grabber without CoaXPress links (the demo grabber's
        // in-memory ones) have no links to keep in step.
        if (dynamic_cast<VNFG_CXP_Device*>(&device) == nullptr) return FGSTATUS_OK;
        const bool silent = grabber.silentDiscovery != 0;
        port.InstallAddressFirewallRule(kConnectionResetRegister,
                                        std::make_shared<CameraCoaXPressLinkResetAddressFirewallRule>(camera, silent));
        // Must be added before the speed-changing rule for the same register. Rules of one address
        // are asked in the order they were added, and the other rule's Handled would end the
        // consultation before the links were reset.
        port.InstallAddressFirewallRule(
            kConnectionConfigRegister,
            std::make_shared<CameraCoaXPressLinkConfigAddressFirewallRule_SyncGrabberLinks>(camera));
        port.InstallAddressFirewallRule(kConnectionConfigRegister,
                                        std::make_shared<CameraCoaXPressLinkConfigAddressFirewallRule>(camera, silent));
        port.InstallAddressFirewallRule(kVersionUsedRegister,
                                        std::make_shared<CameraCoaXPressCxpVersionUsedAddressAccessRule>(camera));
        // Installed without an address, which makes it a global rule; one object thus serves all
        // the text registers.
        port.InstallAddressFirewallRule(std::make_shared<CameraCoaXPressDeviceInformationRule>(camera));
        port.InstallAddressReflector(kVersionUsedRegister, new CameraCxpVersionUsedReflector(camera));
        return FGSTATUS_OK;
    }
    if (device.LinkType() == LINK_TYPE_CLHS) {
        uint32_t allow = 0;
        VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_ALPHA, "Camera.CLHS.AllowDynamicSpeedChange",
                                  allow, 0, true, nullptr);
        // The reflector needs the setting, which is off by default, a physical board and the
        // board's capability bit. If one is lacking, speed writes get no special treatment.
        if (allow != 0 && device.DeviceInfo().isVirtual == 0 &&
            (device.HardwareInfo().systemCapabilities & kDynamicSpeedChangeCapability) != 0)
            port.InstallAddressReflector(kClhsSpeedRegister, new CameraCLHSSpeedChangeReflectorRule(
                                                                 camera, grabber.hwHandle, record.info.masterLink));
    }
    // Link types other than the two above get no rules and still report success.
    return FGSTATUS_OK;
}
