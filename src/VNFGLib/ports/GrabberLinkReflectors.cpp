/*
 * Serves grabber features that sit behind hardware calls instead of plain registers.
 * InstallGrabberLinkReflectors asks the node map for the address a feature has under each link
 * selection and installs an object for that link there; the port calls the object when that
 * address is accessed. The reflectors move a 32-bit word between the caller's buffer and the board
 * or the CoaXPress device and return the outcome as an FGSTATUS, while the counter rule answers
 * with an action. The grabber's device must exist before installation, since it supplies both the
 * port and the link type.
 */
#include "ports/GrabberLinkReflectors.h"

#include <cstring>
#include <memory>
#include <string>

#include "VNHWControllerAccess.h"
#include "core/FGLibLogger.h"
#include "core/StatusCodes.h"
#include "device/VNFG_CXP_Device.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "ports/WordAccess.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "device/DeviceFactory.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kReflectorChannelSpeedRegister = 4;
// Upper bound on the links visited at installation: a record with 12 available links gets objects
// for links 0 to 7, one with 2 for links 0 and 1.
constexpr uint32_t kReflectorBoardLinks = 8;

// Reflector objects whose incompatible device was logged.
std::mutex s_reflectorLoggedLock;
// The pointers serve as keys only and are not dereferenced, so an entry may outlive its object.
std::set<const void*> s_loggedIncompatible;

// The insertion reports whether the key was new, so the first call for an object gives true and
// later ones false. Test and marking happen under one lock, so two threads cannot both get true.
bool ReflectorFirstTime(const void* object) {
    std::lock_guard<std::mutex> guard(s_reflectorLoggedLock);
    return s_loggedIncompatible.insert(object).second;
}

// The address of a grabber feature of link `link`; -1 when the node map has
// no such register.
long ReadLinkFeature(FG_HANDLE_INFO& record, uint32_t handle, const char* name, uint32_t link) {
    // The selector is set first because the address may depend on the selected link. It stays on
    // `link` afterwards; InstallGrabberLinkReflectors puts the earlier selection back when its
    // loop is done.
    if (SetGrabberValueInt(handle, "ConnectionChannelSelector", link, true) != FGSTATUS_OK) return -1;
    try {
        GenApi::CRegisterPtr reg(record.nodes._GetNode(name));
        // A node that is not a register leaves the pointer invalid, which ends in -1 just like a
        // missing one.
        if (reg.IsValid()) return static_cast<long>(reg->GetAddress());
    } catch (const GenICam::GenericException& e) {
        VNLOG(Poco::Message::PRIO_WARNING, "Address of '%s' of link %u: %s", name, link, e.GetDescription());
    }
    return -1;
}

// Whether the grabber's node map has a node of that name; asks quietly.
bool HasGrabberNode(FG_HANDLE_INFO& record, const char* name) {
    // A missing node can show up as a null pointer or as an exception; both count as absent.
    try {
        return record.nodes._GetNode(name) != nullptr;
    } catch (const GenICam::GenericException&) {
        return false;
    }
}

}  // namespace

// Link and board are fixed at construction, so an object serves one link and the installer creates
// one for each.
ConnectionSpeedAddressReflector::ConnectionSpeedAddressReflector(unsigned int grabberHandle, VNHWHANDLE board,
                                                                 unsigned long link)
    : LogicalAddressAbstractReflector(grabberHandle), m_link(link), m_board(board) {}

uint32_t ConnectionSpeedAddressReflector::ReflectWrite(const void* buffer, long address, long length) {
    const uint32_t speed = WordOfAccess(buffer, length);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Writing speed %d to address 0x%lX", speed, address);
    return VNHW2FGStatus(VNHW_SpeedControlChangeSpeed(m_board, m_link, speed));
}

uint32_t ConnectionSpeedAddressReflector::ReflectRead(void* buffer, long /*address*/, long length) {
    uint32_t speed = 0;
    const VNHWSTATUS status = VNHW_SpeedControlGetSpeed(m_board, m_link, &speed);
    // The buffer is filled only on success; after a failed read it is unchanged and the status
    // alone tells the outcome.
    if (status == HW_OK) PutWordOfAccess(buffer, length, speed);
    return VNHW2FGStatus(status);
}

// Both accesses call this before they cast the device: FGSTATUS_OK is what makes their static_cast
// to VNFG_CXP_Device valid.
FGSTATUS CoaXPressConnectionSpeedAddressReflector::Check() {
    if (IsNullOrInvalidHandle(m_grabberHandle) || !GrabberRecord().HasValidHardwareHandle()) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    VNFG_Device* device = GrabberRecord().device.get();
    // A cast of a null pointer gives null, so a record without a device is refused here as well.
    if (dynamic_cast<VNFG_CXP_Device*>(device) == nullptr) {
        // The test runs on each access, so the message is limited to one per object while the
        // status is returned every time.
        if (ReflectorFirstTime(this))
            VNLOG(Poco::Message::PRIO_ERROR, "Incompatible VNFG_CXP_Device 0x%p", static_cast<void*>(device));
        return FGSTATUS_WRONG_PARAMETER_TYPE;
    }
    return FGSTATUS_OK;
}

uint32_t CoaXPressConnectionSpeedAddressReflector::ReflectWrite(const void* buffer, long address, long length) {
    // Comes before the log line below, so a write through an invalid handle returns without
    // recording a speed; Check() then repeats the test together with the device type.
    if (IsNullOrInvalidHandle(m_grabberHandle) || !GrabberRecord().HasValidHardwareHandle()) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const uint32_t speed = WordOfAccess(buffer, length);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Writing speed %d to address 0x%lX", speed, address);
    const FGSTATUS checked = Check();
    if (checked != FGSTATUS_OK) return checked;
    auto& device = static_cast<VNFG_CXP_Device&>(*GrabberRecord().device);
    // The channel-control register goes first: when that write fails, the board's speed
    // configuration is left alone and the device's status is returned. When the second step fails,
    // the register has already been written.
    const FGSTATUS status =
        device.ChannelControlWrite(static_cast<unsigned>(m_link), kReflectorChannelSpeedRegister, speed);
    if (status != FGSTATUS_OK) return status;
    return VNHW2FGStatus(VNHW_SpeedControlChangeSpeed(m_board, m_link, speed));
}

uint32_t CoaXPressConnectionSpeedAddressReflector::ReflectRead(void* buffer, long /*address*/, long length) {
    const FGSTATUS checked = Check();
    if (checked != FGSTATUS_OK) return checked;
    auto& device = static_cast<VNFG_CXP_Device&>(*GrabberRecord().device);
    // Only the channel-control register is read; the board's speed configuration is not consulted.
    unsigned value = 0;
    const FGSTATUS status =
        device.ChannelControlRead(static_cast<unsigned>(m_link), kReflectorChannelSpeedRegister, &value);
    if (status != FGSTATUS_OK) return status;
    // A write sends the whole word but a read drops the upper half: a register value of 0x00120034
    // is returned as 0x34.
    PutWordOfAccess(buffer, length, value & 0xFFFF);
    return FGSTATUS_OK;
}

// Takes no link, because the board calls have no link argument; one object serves the whole
// grabber.
CoaXPressHeartbeatsThrottlingAddressReflector::CoaXPressHeartbeatsThrottlingAddressReflector(unsigned int grabberHandle,
                                                                                             VNHWHANDLE board)
    : LogicalAddressAbstractReflector(grabberHandle), m_board(board) {}

uint32_t CoaXPressHeartbeatsThrottlingAddressReflector::ReflectWrite(const void* buffer, long /*address*/,
                                                                     long length) {
    return VNHW2FGStatus(VNHW_SetHeartbeatsThrottling(m_board, WordOfAccess(buffer, length)));
}

uint32_t CoaXPressHeartbeatsThrottlingAddressReflector::ReflectRead(void* buffer, long /*address*/, long length) {
    uint32_t throttling = 0;
    const VNHWSTATUS status = VNHW_GetHeartbeatsThrottling(m_board, &throttling);
    if (status == HW_OK) PutWordOfAccess(buffer, length, throttling);
    return VNHW2FGStatus(status);
}

CofFECAddressFirewallRule::CofFECAddressFirewallRule(VNHWHANDLE board,
                                                     TranscieverReconfigController::FECCounterType type,
                                                     unsigned long link)
    : m_board(board), m_link(link), m_type(type) {}

AbstractAddressAccessRule::Action CofFECAddressFirewallRule::ReadAction(void* buffer, long /*address*/,
                                                                        long length) {
    std::shared_ptr<TranscieverReconfigController> controller;
    // A failed call and a successful call that yields no controller are treated alike. The shared
    // pointer keeps the controller alive while its counter is read.
    if (VNHW_GetTranscieverReconfigController(m_board, controller) != HW_OK || !controller) return Error;
    // A controller without counters cannot answer; the register is never read.
    uint32_t counter = 0;
    if (controller->GetFECCounterValue(m_link, m_type, &counter) != HW_OK) return Error;
    PutWordOfAccess(buffer, length, counter);
    return Handled;
}

AbstractAddressAccessRule::Action CofFECAddressFirewallRule::WriteAction(const void* /*buffer*/, long /*address*/,
                                                                         long /*length*/) {
    // No hardware call is made, so a counter can be neither set nor cleared through this address.
    return Error;
}

FGSTATUS InstallGrabberLinkReflectors(uint32_t grabberHandle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(grabberHandle);
    if (record == nullptr || !record->device) return FGSTATUS_UNKNOWN_HANDLE;
    const std::shared_ptr<VN_GenApi_Transport_Abstract>& port = record->device->RegistersTransport();
    // A missing port or another link type is a success with nothing installed, unlike the unknown
    // handle above.
    if (!port) return FGSTATUS_OK;
    const uint32_t linkType = record->device->LinkType();
    if (linkType != LINK_TYPE_COAXPRESS && linkType != LINK_TYPE_CLHS) return FGSTATUS_OK;
    const VNHWHANDLE board = record->hwHandle;
    // The CoaXPress speed lives in a channel-control register that only a
    // CoaXPress device reaches; on another device of that link type (the demo
    // grabber) the feature stays the register its description gives.
    const bool channelControl = dynamic_cast<VNFG_CXP_Device*>(record->device.get()) != nullptr;
    // A description without link features (no selector) gets no link
    // reflectors; the selector is looked up quietly so that such a grabber
    // logs nothing here.
    const bool linkFeatures = HasGrabberNode(*record, "ConnectionChannelSelector");
    // The loop moves the selector, so its current value is kept for the end. INT64_MAX stands for
    // "nothing to restore".
    const int64_t selected = linkFeatures ? GetGrabberValueInt(grabberHandle, "ConnectionChannelSelector") : INT64_MAX;
    const uint32_t links = linkFeatures ? std::min<uint32_t>(record->maxAvailableLinks, kReflectorBoardLinks) : 0;
    for (uint32_t link = 0; link < links; ++link) {
        const long speed = ReadLinkFeature(*record, grabberHandle, "ConnectionSpeed", link);
        // A CLHS link gets the speed reflector only; the `continue` skips the channel-control
        // variant and the error-correction counters.
        if (linkType == LINK_TYPE_CLHS) {
            if (speed >= 0)
                port->InstallAddressReflector(
                    speed, std::make_shared<ConnectionSpeedAddressReflector>(grabberHandle, board, link));
            continue;
        }
        if (speed >= 0 && channelControl)
            port->InstallAddressReflector(
                speed, std::make_shared<CoaXPressConnectionSpeedAddressReflector>(grabberHandle, board, link));
        const long corrected = ReadLinkFeature(*record, grabberHandle, "ConnectionFECCorrectedPackets", link);
        if (corrected >= 0)
            port->InstallAddressFirewallRule(corrected, std::make_shared<CofFECAddressFirewallRule>(
                                                            board, TranscieverReconfigController::Corrected, link));
        const long corrupted = ReadLinkFeature(*record, grabberHandle, "ConnectionFECCorruptedPackets", link);
        if (corrupted >= 0)
            port->InstallAddressFirewallRule(corrupted, std::make_shared<CofFECAddressFirewallRule>(
                                                            board, TranscieverReconfigController::Corrupted, link));
    }
    // Without this the grabber would be left on the last link visited.
    if (selected != INT64_MAX) SetGrabberValueInt(grabberHandle, "ConnectionChannelSelector", selected, true);
    if (linkType == LINK_TYPE_COAXPRESS) {
        GenApi::CRegisterPtr reg;
        try {
            // The feature is optional: when the lookup throws, `reg` stays unassigned and the
            // validity test below skips the installation.
            reg = record->nodes._GetNode("CxpHeartbeatsThrottling");
        } catch (const GenICam::GenericException&) {
        }
        if (reg.IsValid())
            port->InstallAddressReflector(
                static_cast<long>(reg->GetAddress()),
                std::make_shared<CoaXPressHeartbeatsThrottlingAddressReflector>(grabberHandle, board));
    }
    return FGSTATUS_OK;
}
