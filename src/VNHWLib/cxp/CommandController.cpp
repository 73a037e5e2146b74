/*
 * Runs the CoaXPress control channels that software serves itself: it works out where each
 * channel's FIFO pair lies, claims links and their interrupts for this process, and turns an
 * interrupt into the handling of received packets. The constructor fills the channel table that
 * the later steps index, Init decides by service and sharing state whether to claim the links, and
 * Uninit goes the other way. Two interrupt routes, ProcessInterrupt and GenericMsgHandler, meet in
 * ProcessChannel. The port callbacks at the end find the controller again from a device handle and
 * hold a per-channel transmit lock around a send.
 */
#include "CommandController.h"

#include <atomic>
#include <cstring>
#include <ctime>

#include "VNFlexMutex.h"
#include "VNHWFrame.h"
#include "VNHWMessages.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNHexString.h"
#include "VNLogger.h"
#include "VNSettings.h"
#include "avalon_fifo_util.h"
#include "cxp_control.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint32_t kInterruptControlReset = 2;
constexpr size_t kChannelMaskByte = 14;  // 16-bit channel mask of a hardware message

// Sleeps the whole time even when signals interrupt the sleep.
void SleepMilliseconds(long ms) {
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part has to stay below one second, or
    // nanosleep refuses the request.
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    // An interrupted nanosleep stores the time still to go in left, so the next turn sleeps for
    // that rest.
    while (nanosleep(&left, &left) != 0) {
    }
}

// All ones means that counting is off; any other value of the setting is where the count starts.
uint64_t MultipleChannelCounterSetting() {
    uint64_t value = ~0ull;
    VNSettings::Get<uint64_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG,
                              "VNHWLib.CxpControl.MultipleChannelInterruptCount", value, ~0ull, true,
                              "When initialized with 0, it will count interrupts indicating more than one channel");
    return value;
}

}  // namespace

// Per-controller state behind the public class. The two interrupt tables are opposite views of the
// same descriptor records, so AddChannelDescription writes both together.
class CommandControllerPimpl {
public:
    explicit CommandControllerPimpl(VNHW_HANDLE_STRUCT& device) : record(device) {
        // -1 marks a channel without an interrupt of its own, which LinksWithoutOwnInterrupt looks
        // for; a zeroed table would claim interrupt 0 for each channel.
        for (auto& entry : channelToInterrupt) entry = -1;
    }

    VNHW_HANDLE_STRUCT& record;
    // One lock per channel, taken before a send and released after it, so senders on different
    // links do not block each other.
    VN_FlexMutex::FastMux channelLocks[CommandController::kMaxChannels];
    // Read by the interrupt path while another thread locks or unlocks links.
    std::atomic<uint32_t> linksMask{0};
    // Next free slot of the channel table; it jumps to eight when the layout is computed rather
    // than taken from the descriptor.
    uint32_t channelRecords = 0;
    int32_t interruptToChannel[CommandController::kInterruptNumbers] = {};
    int32_t channelToInterrupt[CommandController::kMaxChannels];
    uint64_t multipleChannelCounter = ~0ull;
    // When set, ProcessChannel keeps calling the receive handler until it returns something other
    // than 0.
    bool processAll = false;
};

// Reads the descriptor, then the capability word, and only then fills the channel table, because
// bit 0 of that word decides where the channel addresses come from. Missing interrupt fields leave
// their defaults in place.
CommandController::CommandController(VNHW_HANDLE_STRUCT& record, const Json::Value& element)
    : InterruptController(record, element), m_pimpl(new CommandControllerPimpl(record)) {
    m_space.deviceHandle = record.handle;
    m_space.bar = kFifoBar;
    // The port callbacks are given a device handle and no controller pointer; they find their way
    // back here through the global handle table.
    m_space.beforeSend = HW_LOCK_PORT_IMPL;
    m_space.afterSend = HW_UNLOCK_PORT_IMPL;
    m_pimpl->multipleChannelCounter = MultipleChannelCounterSetting();

    if (element.isObject()) {
        const Json::Value& interruptBase = element["interrupt_base"];
        if (interruptBase.isString() && !interruptBase.asString().empty())
            enableRegister = HexString2Uint32(interruptBase.asString());
        if (element["interrupt"].isInt()) interruptNumber = static_cast<uint32_t>(element["interrupt"].asInt());
        std::string base = element["command_base"].isString() ? element["command_base"].asString() : std::string();
        if (base.empty() && element["command_base_tx"].isString()) base = element["command_base_tx"].asString();
        m_commandBase = HexString2Uint32(base);
    }

    // Preset to 0, so a read that stores nothing counts as a board without capabilities and takes
    // the computed layout.
    m_capabilities = 0;
    ReadRegisters(kFifoBar, uint64_t{m_commandBase} + kCapabilitiesOffset, &m_capabilities, 1);
    VNLOG(Poco::Message::PRIO_INFORMATION, "capabilities detected: %u", m_capabilities);

    if (m_capabilities & kChannelsFromDescriptor) {
        AddChannelDescription(element);
    } else {
        // Regular layout: with a command base of 0x1000, channel 2 transmits at 0x1000 + 2 * 0x80
        // = 0x1100 and receives 0x40 further on, at 0x1140.
        for (uint32_t n = 0; n < kMaxChannels; ++n) {
            VN_HW_DEVICE_CHANNEL& channel = m_space.channels[n];
            channel.command_base_tx = m_commandBase + kChannelStride * n;
            channel.command_base_rx = channel.command_base_tx + kRxFromTx;
            channel.tag = 0;
            VNLOG(Poco::Message::PRIO_DEBUG, "Channel %d FIFO bases: tx=0x%X, rx=0x%X", static_cast<int>(n),
                  channel.command_base_tx, channel.command_base_rx);
        }
        // The table is full from here on, so a later AddChannelDescription is refused and marks
        // the placement invalid.
        m_pimpl->channelRecords = kMaxChannels;
    }
    if (m_capabilities & kInterProcessSharing) meta = false;
}

CommandController::~CommandController() = default;

// Checks a record completely before touching the tables, so a refused one changes nothing but
// m_placementValid. Each accepted record takes the next channel number; the order of the calls is
// therefore the channel numbering.
void CommandController::AddChannelDescription(const Json::Value& element) {
    CommandControllerPimpl& p = *m_pimpl;
    const bool shaped = element.isObject() && element["interrupt"].isInt() && element["command_base_tx"].isString() &&
                        element["command_base_rx"].isString();
    // The table holds eight channels and interrupt numbers below 32; a record
    // beyond either is as unusable as a malformed one.
    const int interrupt = shaped ? element["interrupt"].asInt() : -1;
    // A number below 32 keeps the table index in range and the later shifts of 1u by it defined.
    if (!shaped || interrupt < 0 || interrupt >= static_cast<int>(kInterruptNumbers) ||
        p.channelRecords >= kMaxChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid channel record #%d", static_cast<int>(p.channelRecords));
        m_placementValid = false;
        return;
    }
    const uint32_t c = p.channelRecords;
    VN_HW_DEVICE_CHANNEL& channel = m_space.channels[c];
    channel.tag = 0;
    channel.command_base_tx = HexString2Uint32(element["command_base_tx"].asString());
    channel.command_base_rx = HexString2Uint32(element["command_base_rx"].asString());
    p.interruptToChannel[interrupt] = static_cast<int32_t>(c);
    p.channelToInterrupt[c] = interrupt;
    ++p.channelRecords;
    VNLOG(Poco::Message::PRIO_DEBUG, "Added command channel:InterruptController's index %d", static_cast<int>(c));
}

bool CommandController::SupportsInterProcessGrabberSharing() const {
    return (m_capabilities & kInterProcessSharing) != 0;
}

// Two conditions meet here: the record asks for interrupt sharing and the firmware offers it in
// capability bit 1. Init and Uninit leave the links alone when both hold.
bool CommandController::SharedWithService() const {
    return m_record.InterruptSharing != 0 && SupportsInterProcessGrabberSharing();
}

// Resets the interrupt block, gives it 1 ms and then enables the interrupt. With capability bit 1
// set the control register stays untouched and HW_OK comes back.
VNHWSTATUS CommandController::InitHardware() {
    if (m_capabilities & kInterProcessSharing) return HW_OK;
    WriteRegister32(kEnableBar, enableRegister, kInterruptControlReset);
    SleepMilliseconds(1);
    return InterruptEnable(true);
}

// Works in stages that may each end it early: base class, service, shared board, hardware. The
// channel count has to be settled before the links are locked, because LockLinksToProcess walks
// that many channels.
VNHWSTATUS CommandController::Init() {
    VNLOG_SCOPE(scope);
    InterruptController::Init();
    if (m_status != HW_OK) return m_status;
    if (m_record.ServiceProcess != 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "Currently not implemented in Linux daemon");
        return m_status;
    }
    if (SharedWithService()) return m_status;

    m_status = InitHardware();
    if (m_status != HW_OK) return m_status;

    // The preset equals the marker of an absent register, so a read that stores nothing also keeps
    // the count chosen beforehand.
    uint32_t channels = kNotImplemented;
    ReadRegisters(kFifoBar, uint64_t{m_commandBase} + kChannelCountOffset, &channels, 1);
    if (channels != kNotImplemented) {
        m_channelCount = channels;
        VNLOG(Poco::Message::PRIO_INFORMATION, "Number of channels detected: %u", channels);
    } else {
        VNLOG(Poco::Message::PRIO_WARNING, "Number of channels in firmware: %X - ignoring it, assuming %u", channels,
              m_channelCount);
    }
    LockLinksToProcess(0xFF);
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning success m_InitStatus (0x%X)", m_status);
    return m_status;
}

// Counterpart of Init: a board shared with the service is left alone; elsewhere the interrupt is
// switched off before the receive FIFOs it announces are taken down.
VNHWSTATUS CommandController::Uninit() {
    VNLOG_SCOPE(scope);
    if (SharedWithService()) return HW_OK;
    if (!(m_capabilities & kInterProcessSharing)) InterruptEnable(false);
    UnlockLinksFromProcess(m_pimpl->linksMask);
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning success HW_OK (0x%X)", HW_OK);
    return HW_OK;
}

// Sets up the receive FIFO of each link in the mask and marks the interrupt that announces it as
// served here. A mask of 0x05 on an eight-channel board handles channels 0 and 2. A link that is
// already locked gets its FIFO initialized again.
void CommandController::LockLinksToProcess(uint32_t mask) {
    if (m_status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning error due to VNHWSTATUS 0x%X", m_status);
        return;
    }
    CommandControllerPimpl& p = *m_pimpl;
    // Recorded before the interrupts are marked as served, since GenericMsgHandler and
    // ProcessLockedLinks skip a link whose bit is missing.
    p.linksMask |= mask;
    // The channel count comes from the board; the table holds eight.
    for (uint32_t c = 0; c < m_channelCount && c < kMaxChannels; ++c) {
        if (!(mask & (1u << c))) continue;
        const VN_HW_DEVICE_CHANNEL& channel = m_space.channels[c];
        VNLOG(Poco::Message::PRIO_INFORMATION, "Initializing avalon RX fifo on channel %d (rxFifoBase: 0x%x)",
              static_cast<int>(c), channel.command_base_rx);
        avalon_fifo_init(&m_space, channel.command_base_rx, kRxInterruptEnable);
        // The capability words are read for the log alone; a failed read is logged as 0 and does
        // not keep the link from being locked.
        uint32_t tx = 0;
        uint32_t rx = 0;
        if (ReadRegisters(kFifoBar, uint64_t{channel.command_base_tx} + kFifoCapabilitiesOffset, &tx, 1) != HW_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "Could not read TX FIFO_CAPABILITIES on channel %u", c);
            tx = 0;
        }
        if (ReadRegisters(kFifoBar, uint64_t{channel.command_base_rx} + kFifoCapabilitiesOffset, &rx, 1) != HW_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "Could not read RX FIFO_CAPABILITIES on channel %u", c);
            rx = 0;
        }
        VNLOG(Poco::Message::PRIO_INFORMATION, "Channel %u FIFO capabilities: TX=0x%X, RX=0x%X", c, tx, rx);
        int32_t interrupt = p.channelToInterrupt[c];
        if (interrupt < 0 && ServesBlockInterrupt()) interrupt = static_cast<int32_t>(interruptNumber);
        if (interrupt >= 0) {
            VNLOG(Poco::Message::PRIO_INFORMATION, "Locking interrupt %d to this process", interrupt);
            // Interrupt 5 sets bit 0x20. The atomic OR keeps bits that other threads change at the
            // same moment.
            __atomic_fetch_or(&m_record.servedInterruptMask, 1u << interrupt, __ATOMIC_SEQ_CST);
        }
    }
}

// Takes down the links that are both named in the mask and locked, so a second call for the same
// link does not touch its FIFO.
void CommandController::UnlockLinksFromProcess(uint32_t mask) {
    if (m_status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning error due to VNHWSTATUS 0x%X", m_status);
        return;
    }
    CommandControllerPimpl& p = *m_pimpl;
    for (uint32_t c = 0; c < m_channelCount && c < kMaxChannels; ++c) {
        if (!(mask & p.linksMask & (1u << c))) continue;
        const VN_HW_DEVICE_CHANNEL& channel = m_space.channels[c];
        VNLOG(Poco::Message::PRIO_INFORMATION, "Uninitializing avalon RX fifo on channel %d (rxFifoBase: 0x%x)",
              static_cast<int>(c), channel.command_base_rx);
        avalon_fifo_uninit(&m_space, channel.command_base_rx);
        const int32_t interrupt = p.channelToInterrupt[c];
        if (interrupt >= 0) {
            VNLOG(Poco::Message::PRIO_INFORMATION, "Unlocking interrupt %d from this process", interrupt);
            __atomic_fetch_and(&m_record.servedInterruptMask, ~(1u << interrupt), __ATOMIC_SEQ_CST);
        }
    }
    // Cleared before the test below, which needs the links that remain. With links 0 and 1 locked
    // and neither owning an interrupt, unlocking 0x1 leaves 0x2 and the block's interrupt stays
    // served; unlocking 0x2 as well drops it.
    p.linksMask &= ~mask;
    // The block's own interrupt stays served while a locked link relies on it.
    if (ServesBlockInterrupt() && (p.linksMask & LinksWithoutOwnInterrupt()) == 0 &&
        (mask & LinksWithoutOwnInterrupt()) != 0) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Unlocking interrupt %u from this process", interruptNumber);
        __atomic_fetch_and(&m_record.servedInterruptMask, ~(1u << interruptNumber), __ATOMIC_SEQ_CST);
    }
}

uint32_t CommandController::LinksMask() const { return m_pimpl->linksMask; }

int32_t CommandController::ChannelOfInterrupt(uint32_t interrupt) const {
    return interrupt < kInterruptNumbers ? m_pimpl->interruptToChannel[interrupt] : -1;
}

// Serves one channel with its FIFO interrupt masked. The event is cleared before the enable bit
// returns; the other way round, the event just served could raise the interrupt again.
void CommandController::ProcessChannel(uint32_t c) {
    if (c >= kMaxChannels) return;
    const uint32_t rx = m_space.channels[c].command_base_rx;
    avalon_fifo_write_ienable(&m_space, rx, 0);
    int result = cxp_control_rx_handler(&m_space, rx, static_cast<int>(c));
    while (m_pimpl->processAll && result == 0) result = cxp_control_rx_handler(&m_space, rx, static_cast<int>(c));
    avalon_fifo_clear_event(&m_space, rx, kRxInterruptEnable);
    avalon_fifo_write_ienable(&m_space, rx, kRxInterruptEnable);
}

// The bound on interruptNumber keeps the shifts by it in the lock and unlock paths defined.
bool CommandController::ServesBlockInterrupt() const {
    return SharedWithService() && m_record.ServiceProcess == 0 && interruptNumber < kInterruptNumbers;
}

// If channels 0 to 5 have interrupts of their own, the result is 0xC0.
uint32_t CommandController::LinksWithoutOwnInterrupt() const {
    uint32_t links = 0;
    for (uint32_t c = 0; c < kMaxChannels; ++c)
        if (m_pimpl->channelToInterrupt[c] < 0) links |= 1u << c;
    return links;
}

// Each locked link that has no interrupt of its own and holds a packet: the
// block's interrupt does not tell which link it was raised for.
void CommandController::ProcessLockedLinks() {
    const uint32_t links = m_pimpl->linksMask & LinksWithoutOwnInterrupt();
    for (uint32_t c = 0; c < m_channelCount && c < kMaxChannels; ++c) {
        if (!(links & (1u << c))) continue;
        if (avalon_fifo_read_level(&m_space, m_space.channels[c].command_base_rx) != 0) ProcessChannel(c);
    }
}

// The block's interrupt is tested first, as it can stand for several links; another number is
// looked up as a channel's own interrupt. Negative numbers and those from 32 up end without
// effect.
void CommandController::ProcessInterrupt(int n) {
    if (ServesBlockInterrupt() && n >= 0 && static_cast<uint32_t>(n) == interruptNumber) {
        ProcessLockedLinks();
        return;
    }
    const int32_t channel = n >= 0 ? ChannelOfInterrupt(static_cast<uint32_t>(n)) : -1;
    if (channel >= 0) ProcessChannel(static_cast<uint32_t>(channel));
}

// Handles a message whose 16-bit mask names the channels concerned. The service just logs them;
// another process serves the links it has locked and leaves the rest untouched. The message is
// marked handled in both cases.
int CommandController::GenericMsgHandler(VNHWMSG_DETAILS* message) {
    if (message == nullptr) return 0;
    uint16_t mask = 0;
    // Copying the two bytes avoids assuming that a 16-bit object is aligned at that place.
    std::memcpy(&mask, reinterpret_cast<const uint8_t*>(message) + kChannelMaskByte, sizeof(mask));
    CommandControllerPimpl& p = *m_pimpl;
    // Clearing the lowest set bit leaves something only when more than one was set: 0x06 gives
    // 0x04 and is counted, 0x04 gives 0 and is not.
    if (p.multipleChannelCounter != ~0ull && (mask & (mask - 1)) != 0) ++p.multipleChannelCounter;
    for (uint32_t c = 0; c < kMaxChannels; ++c) {
        if (!(mask & (1u << c))) continue;
        if (m_record.ServiceProcess != 0) {
            VNLOG_SCOPE_MSG(scope, "Channel: %d", static_cast<int>(c));
            continue;
        }
        if (p.linksMask & (1u << c)) ProcessChannel(c);
    }
    message->handled = 1;
    return 0;
}

void CommandController::EnableProcessAllCommandsInQueue(bool all) { m_pimpl->processAll = all; }

// A channel beyond the table is ignored here and in UnlockChannel alike, so the two calls stay
// balanced.
void CommandController::LockChannel(uint32_t channel) {
    if (channel < kMaxChannels) m_pimpl->channelLocks[channel].lock();
}

void CommandController::UnlockChannel(uint32_t channel) {
    if (channel < kMaxChannels) m_pimpl->channelLocks[channel].unlock();
}

// Defaults for a controller without these features; a derived class overrides what its hardware
// supports.
int CommandController::RxMsgHandler(VN_RX_DATA*) { return 0; }
VNHWSTATUS CommandController::SetHeartbeatPeriod(double) { return HW_NOT_FOUND; }
VNHWSTATUS CommandController::SetHeartbeatPaused(bool) { return HW_NOT_FOUND; }
VNHWSTATUS CommandController::GetHeartbeatsThrottling(uint32_t*) { return HW_NOT_FOUND; }
VNHWSTATUS CommandController::SetHeartbeatsThrottling(uint32_t) { return HW_NOT_FOUND; }
VNHWSTATUS CommandController::GenerateCxpEvent(_VN_CXPEVENT_PACK*) { return HW_NOT_FOUND; }
void CommandController::RegisterKnownAddress(const std::string&, int64_t) {}

VNHWSTATUS CommandController::INT3ServiceActivate() {
    VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_OPERATION_NOTIMPLEMENTED (0x%X)",
          HW_OPERATION_NOTIMPLEMENTED);
    return HW_OPERATION_NOTIMPLEMENTED;
}

VNHWSTATUS CommandController::INT3ServiceDectivate() {
    VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_OPERATION_NOTIMPLEMENTED (0x%X)",
          HW_OPERATION_NOTIMPLEMENTED);
    return HW_OPERATION_NOTIMPLEMENTED;
}

namespace {

// The command controller of the board `handle` points at, or the status that
// explains why there is none.
int CommandControllerOf(VNHWHANDLE* handle, CommandController** controller) {
    // Unsigned arithmetic folds the cases into one test: a null handle becomes all ones, and a
    // value below the base wraps round to a large number.
    const uint32_t slot = handle != nullptr ? handle->value() - VNHW_HANDLE_BASE : ~0u;
    if (slot >= VNHW_MAX_DEVICES) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_NOT_FOUND (0x%X)", HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    VNHW_HANDLE_STRUCT& record = HW_HANDLE_ARRAY[slot];
    if (record.boardEntry == nullptr) return HW_DEVICE_NOT_OPEN;
    if (record.boardEntry->driverTable == nullptr) return HW_CANNOT_LOAD_LIBRARY;
    *controller = record.commandController.get();
    // Success can come with a null controller, for an open board that has none, so callers test
    // both.
    return 0;
}

}  // namespace

// Runs before a send. Without a command controller it returns 0 and takes no lock, and
// HW_UNLOCK_PORT_IMPL likewise releases none.
int HW_LOCK_PORT_IMPL(VNHWHANDLE* handle, unsigned channel, AVALON_FIFO_PKT*, int) {
    if (channel >= CommandController::kMaxChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_NOT_FOUND (0x%X)", HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    CommandController* controller = nullptr;
    const int status = CommandControllerOf(handle, &controller);
    if (status == 0 && controller != nullptr) controller->LockChannel(channel);
    return status;
}

int HW_UNLOCK_PORT_IMPL(VNHWHANDLE* handle, unsigned channel) {
    if (channel >= CommandController::kMaxChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_NOT_FOUND (0x%X)", HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    CommandController* controller = nullptr;
    const int status = CommandControllerOf(handle, &controller);
    if (status == 0 && controller != nullptr) controller->UnlockChannel(channel);
    return status;
}
