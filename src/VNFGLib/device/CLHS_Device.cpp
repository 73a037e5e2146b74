/*
 * Drives the command channels of a CLHS board: it sets up and shuts down the links, takes in
 * command interrupts, and offers statistics, events and remote port access. An interrupt reaches
 * DevHwMsgCallback, which hands the channel to a waiting transfer or else to the message thread,
 * where ServiceChannel reads the message and ActOn handles it. Both sides share the per-channel
 * state in m_ChannelInfo. Init starts the thread before it registers the callback, and Close joins
 * the thread before it releases the events that the thread waits on.
 */
#include "device/CLHS_Device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "VNHWMessages.h"
#include "VNHWRegisters.h"
#include "VNHWThreadMessages.h"
#include "VNSettings.h"
#include "VNThreadScheduling.h"
#include "core/FGLibLogger.h"
#include "pevents.h"
#include "peThreadMessages.h"
#include "records/Handles.h"
#include "serial/SerialDeviceBridge.h"
#include "streams/StreamControlCLHS.h"

VNFG_BIND_UNIT_LOGGER("vn_clhs_comm");

namespace {

// The channels' register windows lie 4 KiB apart, so channel 2 starts at 0x408000 + (2 << 12) =
// 0x40A000.
constexpr uint64_t kChannelWindowBase = 0x408000;
constexpr uint32_t kChannelWindowShift = 12;
constexpr uint32_t kNoChannel = 0xFFFFFFFF;
// The board-wide stream controller: camera 0's channel handle, one vertical
// section per channel.
constexpr uint32_t kClhsCameraZeroChannel = 0x100;
constexpr uint32_t kClhsOneSectionPerChannel = 3;

// Channel registers.
constexpr uint32_t kControl = 0x00;
constexpr uint32_t kStatus = 0x04;
constexpr uint32_t kTxControl = 0x18;
constexpr uint32_t kRxStatus = 0x20;
constexpr uint32_t kSetup24 = 0x24;
constexpr uint32_t kSetup6C = 0x6C;
constexpr uint32_t kFecReceived = 0x50;
constexpr uint32_t kFecCorrected = 0x54;
constexpr uint32_t kFecCorrupted = 0x58;
constexpr uint32_t kStatusPending = 1u << 0;
constexpr uint32_t kStatusSynchronised = 1u << 3;
constexpr uint32_t kTxReset = 1;

// Board registers.
constexpr uint64_t kLinkBlockControl = 0x402000;
constexpr uint64_t kCsrEnable = 0x404000;
constexpr uint64_t kFiberCapabilities = 0x404014;
constexpr uint64_t kClhsDevicePhySelect = 0x301000;
constexpr uint64_t kClhsDevicePhyControl = 0x301004;
constexpr uint32_t kFgCsrCapability = 1u << 11;
// A capability read that returns this pattern counts as failed and is reported as no capabilities.
constexpr uint32_t kReadFailure = 0xDEADFACE;

constexpr uint32_t kCommandInterrupt = 3;
constexpr uint32_t kFailure = 0x80000000;

int64_t ClhsDeviceNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ClhsDeviceSleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t ClhsDeviceConfSetting(const char* key, uint32_t defaultValue, const char* description = nullptr) {
    // The value starts as the default, so a lookup that writes nothing still yields a usable
    // result.
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, defaultValue, true,
                              description);
    return value;
}

// The number in the settings is used directly as the lock implementation. The queue and channel
// locks default to 1, the device lock to 0.
VN_FlexMutex::Impl LockKind(const char* key, uint32_t defaultKind) {
    return static_cast<VN_FlexMutex::Impl>(ClhsDeviceConfSetting(key, defaultKind));
}

// Logs the error itself, so callers just return kFailure on true. They pass their own __LINE__ so
// that the shared log text still tells which call was refused.
bool ChannelOutOfRange(uint32_t channel, int line) {
    if (channel < CLHS_Device::kChannels) return false;
    VNLOG(Poco::Message::PRIO_ERROR, "Channel u exceeds the maximum available channels zu (%u, %u, line %d)", channel,
          CLHS_Device::kChannels, line);
    VNFG_LOG_EXIT_ERROR("0x80000000", kFailure);
    return true;
}

}  // namespace

bool VNCLHS_PostThreadMessage(uint32_t threadId, uint32_t message, uint64_t wParam, int64_t lParam) {
    return PostThreadMessage(threadId, message, wParam, lParam) != FALSE;
}

// ---- queue ------------------------------------------------------------------

CLHS_Device::MSG_QUEUE::MSG_QUEUE() : m_MsgQueueMutex(LockKind("Serialize.FiberCommand.MsgQueue", 1), nullptr) {
    // The slots need valid contents from the start because an entry can be queued without data,
    // which leaves the slot as it is.
    for (CLHS_COMM_DATA& entry : m_Entries) {
        entry.commandId = GenCP::READMEM_CMD;
        entry.status = GenCP::kStatusNone;
    }
    Reset();
}

// Appends at the tail of the ring and returns false when it is full. A null entry still takes up a
// slot and counts, but keeps the slot's previous contents.
bool CLHS_Device::MSG_QUEUE::FillNextAvailableQueueEntry(const CLHS_COMM_DATA* entry) {
    std::lock_guard<VN_FlexMutex> lock(m_MsgQueueMutex);
    if (m_Count >= kQueueEntries) return false;
    if (entry != nullptr) m_Entries[m_Tail] = *entry;
    m_Tail = (m_Tail + 1) % kQueueEntries;
    ++m_Count;
    return true;
}

// Removes the entry at a position counted from the oldest, not just the first one. A null `out`
// discards the entry. Positions at or past the count return false and change nothing.
bool CLHS_Device::MSG_QUEUE::PopQueueEntry(uint32_t position, CLHS_COMM_DATA* out) {
    std::lock_guard<VN_FlexMutex> lock(m_MsgQueueMutex);
    if (position >= kQueueEntries || position >= m_Count) return false;
    const uint32_t slot = (m_Head + position) % kQueueEntries;
    if (out != nullptr) *out = m_Entries[slot];
    // Later entries move one slot towards the head to close the gap, which keeps their order. With
    // A, B, C, D queued from slot 0, removing position 1 moves C to slot 1 and D to slot 2, and
    // the tail goes from 4 back to 3.
    for (uint64_t later = position + 1; later < m_Count; ++later)
        m_Entries[(m_Head + later - 1) % kQueueEntries] = m_Entries[(m_Head + later) % kQueueEntries];
    // Adding kQueueEntries - 1 steps back by one without an unsigned underflow: a tail of 0
    // becomes the last slot.
    m_Tail = (m_Tail + kQueueEntries - 1) % kQueueEntries;
    --m_Count;
    return true;
}

// Copies the entry out under the lock and leaves it queued, so a caller does not hold a reference
// into a ring that another thread may shift.
bool CLHS_Device::MSG_QUEUE::PeekQueueEntry(uint32_t position, CLHS_COMM_DATA& out) {
    std::lock_guard<VN_FlexMutex> lock(m_MsgQueueMutex);
    if (position >= kQueueEntries || position >= m_Count) return false;
    out = m_Entries[(m_Head + position) % kQueueEntries];
    return true;
}

uint64_t CLHS_Device::MSG_QUEUE::Count() {
    std::lock_guard<VN_FlexMutex> lock(m_MsgQueueMutex);
    return m_Count;
}

void CLHS_Device::MSG_QUEUE::Reset() {
    std::lock_guard<VN_FlexMutex> lock(m_MsgQueueMutex);
    // The old entries stay in their slots, but with a count of 0 neither peek nor pop can reach
    // them.
    m_Head = m_Tail = 0;
    m_Count = 0;
}

// ---- channel and device -------------------------------------------------------

CLHS_Device::ChannelInfo::ChannelInfo()
    : m_CommandMutex(LockKind("Serialize.FiberCommand.Channel", 1), nullptr),
      m_CommandCompleteMutex(LockKind("Serialize.FiberCommand.ChannelCommandComplete", 1), nullptr) {}

CLHS_Device::ChannelInfo::~ChannelInfo() {
    // Covers a device that was not closed. Close sets the pointer to null after destroying the
    // event, so it is not destroyed twice.
    if (m_HwEvent != nullptr) neosmart::DestroyEvent(m_HwEvent);
}

CLHS_Device::CLHS_Device()
    : m_HwDeviceHandle(0xFFFFFFFF), m_DeviceCommandMutex(LockKind("Serialize.FiberCommand.Device", 0), nullptr) {
    // Chooses how the callback wakes the message thread: by thread messages or by one event per
    // channel. Init may still switch to messages when an event cannot be created.
    m_UseThreadMessages = ClhsDeviceConfSetting("Fiber.CommandArrivallSignalingUsingMsgQueue", 0) != 0;
    m_TransferTimeout = ClhsDeviceConfSetting("Fiber.TransferTimeout", 0);
    m_WaitTxBusyTimeout = ClhsDeviceConfSetting("FiberWaitTxBusyTimeout", 1);
    uint32_t stitching = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_ALPHA,
                              "FGSTREAM.ImageStitchingImplemented-Overwrite", stitching, 0, true, nullptr);
    m_softwareCapable = stitching != 0 ? 1 : 0;
    // A camera is expected on the links.
    m_cameraDescriptors.push_back(CameraDescriptor{});
    VNLOG(Poco::Message::PRIO_DEBUG, "this: %p, &m_HwDeviceHandle: %p, &m_ChannelInfo[0]: %p", static_cast<void*>(this),
          static_cast<void*>(&m_HwDeviceHandle), static_cast<void*>(&m_ChannelInfo[0]));
}

// A device that was never closed still ends its message thread.
CLHS_Device::~CLHS_Device() { StopMessageThread(); }

uint64_t CLHS_Device::OverriddenSlots() const {
    return SlotBit(Slot_Init) | SlotBit(Slot_InitStreamController) | SlotBit(Slot_SerialPortIPCEnable) |
           SlotBit(Slot_getFiberDeviceCapabilities) | SlotBit(Slot_Close) | SlotBit(Slot_IsLinkSynchronized) |
           SlotBit(Slot_IsLinkSynchronizedMask) | SlotBit(Slot_ResetStatistics) | SlotBit(Slot_PrintStatistics) |
           SlotBit(Slot_SendEvent) | SlotBit(Slot_RegisterEventCallback) | SlotBit(Slot__RemotePortWrite) |
           SlotBit(Slot__RemotePortRead);
}

void CLHS_Device::SerialPortIPCEnable(bool enable) {
    if (enable)
        VNFGIPC_Init();
    else
        VNFGIPC_Release();
}

// Works through a temporary stream control for camera 0. The decoder parameters are reset before
// the number of supported streams is queried, and that number ends up in m_maxAvailableStreams.
uint32_t CLHS_Device::InitStreamController() {
    const FGHANDLE grabber = MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex));
    StreamControlCLHS control(m_hwHandle, grabber | kClhsCameraZeroChannel, nullptr, 0, false,
                              kClhsOneSectionPerChannel);
    control.stream_reset_decoder_parameters(grabber);
    control.stream_check_supported_amount(grabber, &m_maxAvailableStreams);
    return 0;
}

uint32_t CLHS_Device::GetChannelAddr(uint32_t channel) {
    if (channel >= kChannels) return kNoChannel;
    return static_cast<uint32_t>(kChannelWindowBase + (uint64_t{channel} << kChannelWindowShift));
}

uint32_t CLHS_Device::ReadChannel(uint32_t channel, uint32_t offset) {
    return ReadBoard(GetChannelAddr(channel) + offset);
}

void CLHS_Device::WriteChannel(uint32_t channel, uint32_t offset, uint32_t value) {
    WriteBoard(GetChannelAddr(channel) + offset, value);
}

uint32_t CLHS_Device::ReadBoard(uint64_t address) {
    // A read that does not fill in the value yields 0.
    uint32_t value = 0;
    VNHW_RegisterRead(m_HwDeviceHandle, address, &value, 1);
    return value;
}

void CLHS_Device::WriteBoard(uint64_t address, uint32_t value) {
    VNHW_RegisterWrite(m_HwDeviceHandle, address, &value, 1);
}

// Brings the board up in a fixed order: base class, completion signals, register access, channel
// setup, message thread, callback, and the link block last. A failure of the first two steps
// returns before this method has written a register.
uint32_t CLHS_Device::Init(int index, VNHWHANDLE hwHandle, uint64_t capabilities) {
    const uint32_t base = VNFG_Device::Init(index, hwHandle, capabilities);
    if (base != 0) return base;
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        // The name holds both the hardware handle and the channel, so that the signals of two
        // boards or two channels do not share one name.
        const std::string id =
            "clhsTransferCommand_" + std::to_string(hwHandle.value()) + "_" + std::to_string(channel);
        if (m_ChannelInfo[channel].m_CommandComplete.Init(id) != 0) return kFailure;
    }
    m_FgCSR = (capabilities & kFgCsrCapability) != 0;
    // The register helpers use this handle, so it has to be set before the first write below.
    m_HwDeviceHandle = hwHandle;
    // Boards with this capability get the enable write and 10 ms to settle before the other
    // registers are touched.
    if (m_FgCSR) {
        WriteBoard(kCsrEnable, 1);
        ClhsDeviceSleepMs(10);
    }
    // The link block stays at 0 while the channels are set up. It gets its 2 and then its 1 at the
    // end, when the thread and the callback are in place to take arrivals.
    WriteBoard(kLinkBlockControl, 0);
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        // The control register has one address for all channels, so the channel must be selected
        // before it is read and written.
        WriteBoard(kClhsDevicePhySelect, channel);
        // Clears bit 0, sets bits 1 and 2 and keeps the rest: 0x11 becomes 0x16.
        WriteBoard(kClhsDevicePhyControl, (ReadBoard(kClhsDevicePhyControl) & ~1u) | 6);
        // Bit 2 is raised for 10 ms and then dropped while bit 0 stays set.
        WriteChannel(channel, kControl, 5);
        ClhsDeviceSleepMs(10);
        WriteChannel(channel, kControl, 1);
        ClhsDeviceSleepMs(10);
        // Drops a flag left from before the setup, which would otherwise look like a first
        // arrival.
        VNCLHS_ResetInt(channel, true);
        WriteChannel(channel, kTxControl, kTxReset);
        WriteChannel(channel, kSetup24, 640);
        WriteChannel(channel, kSetup6C, 1250000);
        if (!m_UseThreadMessages) {
            // The event is auto-reset and starts unset, so a wake-up is used up by the wait that
            // it ends.
            m_ChannelInfo[channel].m_HwEvent = neosmart::CreateEvent(false, false);
            if (m_ChannelInfo[channel].m_HwEvent == nullptr) {
                VNLOG(Poco::Message::PRIO_ERROR,
                      "Wasn't able to create hw event handle for channel %u with error=%u. Changing to "
                      "'CommandArrivallSignalingUsingMsgQueue' stratagy.",
                      channel, 0xFFFFFFFFu);
                // The switch applies to the whole device, and later channels then get no event. It
                // happens before the thread starts, so the thread and the callback agree on one
                // way of signalling.
                m_UseThreadMessages = true;
            }
        }
    }
    // Must be true before the thread runs, because its loop ends at the first wake-up that finds
    // it false.
    m_Running = true;
    // The thread has its queue or its events before any arrival is posted.
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    // The lambda refers to the local promise, so Init has to stay in this scope until the thread
    // has signalled it.
    m_MsgThread = std::thread([this, &ready] {
        if (m_UseThreadMessages) {
            MSG message;
            // The peek removes nothing; it is there to give the thread a message queue before its
            // id becomes known to posters.
            PeekMessage(&message, nullptr, 0, 0, 0);
        }
        // A nonzero id marks the thread as able to take arrivals; the callback refuses them while
        // it is 0.
        m_MsgThreadId = neosmart::peGetCurrentThreadId();
        ready.set_value();
        HWMsgHandleRoutine();
    });
    started.wait();
    VNHW_HWMSGCallbackRegister(hwHandle, &CLHS_Device::VNCLHS_HwMsgCallback, this);
    WriteBoard(kLinkBlockControl, 2);
    ClhsDeviceSleepMs(1);
    WriteBoard(kLinkBlockControl, 1);
    return 0;
}

int CLHS_Device::VNCLHS_HwMsgCallback(VNHWMSG_DETAILS* details, void* context) {
    // Other interrupts are left alone: the result is 0 and their `handled` field stays untouched.
    if (details == nullptr || context == nullptr || details->interruptNumber != kCommandInterrupt) return 0;
    return static_cast<int>(static_cast<CLHS_Device*>(context)->DevHwMsgCallback(details));
}

// Runs on the interrupt's callback path, so it reads no channel itself and merely decides who
// will.
uint32_t CLHS_Device::DevHwMsgCallback(VNHWMSG_DETAILS* details) {
    if (m_remotePortStatisticsEnable)
        VNLOG(Poco::Message::PRIO_INFORMATION, "HW interrupt msg callback timepoint=%ld",
              static_cast<long>(ClhsDeviceNowMs()));
    uint16_t words[kChannels];
    std::memcpy(words, details->element, sizeof words);
    uint32_t mask = 0;
    // The element holds one 16-bit word per channel, with the arrival in bit 0. Words of 1 and 1
    // for channels 0 and 1 give mask 3; if a transfer waits on channel 0, the loop below leaves 2
    // for the message thread.
    for (uint32_t link = 0; link < kChannels; ++link) mask |= (words[link] & 1u) << link;
    const uint32_t thread = m_MsgThreadId.load();
    if (thread == 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "Device wasn't signaled of new command because msg event is invalid");
        return 0xFFFFFFFF;
    }
    // A transfer that waits on a channel reads it itself.
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        const uint32_t bit = 1u << channel;
        if ((mask & bit) != 0 && m_ChannelInfo[channel].m_HandOff.Offer()) mask &= ~bit;
    }
    PostToMessageThread(mask);
    // Set even when transfers took the whole mask and nothing was posted, since those arrivals
    // have a reader too.
    details->handled = 1;
    return 0;
}

// An empty mask or a stopped thread makes this do nothing. The check of the id also keeps it away
// from the events once Close has destroyed them.
void CLHS_Device::PostToMessageThread(uint32_t mask) {
    const uint32_t thread = m_MsgThreadId.load();
    if (mask == 0 || thread == 0) return;
    if (m_UseThreadMessages) {
        // One message carries the whole mask, whereas the other branch sets one event per channel.
        VNCLHS_PostThreadMessage(thread, kChannelMessage, mask, 0);
    } else {
        for (uint32_t channel = 0; channel < kChannels; ++channel)
            if ((mask & (1u << channel)) != 0) neosmart::SetEvent(m_ChannelInfo[channel].m_HwEvent);
    }
}

void CLHS_Device::HWMsgHandleRoutine() {
    VNSetThreadSchedulingFromSettings("HWMsgHandleRoutine", VNLOG_FILE_LOGGER, __LINE__);
    VNLOG(Poco::Message::PRIO_INFORMATION, "threadID: %u (0x%X)", m_MsgThreadId.load(), m_MsgThreadId.load());
    if (m_UseThreadMessages) {
        for (;;) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, 0);
            // Checked after the wake-up and before any channel is read, so the wake-ups from
            // StopMessageThread end the loop without touching the hardware.
            if (!m_Running) break;
            MSG message;
            // One wake-up can stand for several queued messages, so the queue is emptied before
            // the next wait.
            while (PeekMessage(&message, nullptr, 0, 0, 1))
                for (uint32_t channel = 0; channel < kChannels; ++channel)
                    if ((message.wParam & (uint64_t{1} << channel)) != 0) ServiceChannel(channel);
        }
    } else {
        neosmart::Event* events[kChannels];
        // The pointers are copied once for the life of the loop, which is why the events may be
        // destroyed only after the thread has been joined.
        for (uint32_t channel = 0; channel < kChannels; ++channel) events[channel] = m_ChannelInfo[channel].m_HwEvent;
        for (;;) {
            int index = -1;
            const int result =
                neosmart::WaitForMultipleEvents(events, kChannels, false, neosmart::WAIT_INFINITE, index);
            // A failed wait or an index outside the channels selects nothing to read, so the loop
            // waits again.
            if (result != 0 || index < 0 || index >= static_cast<int>(kChannels)) continue;
            if (!m_Running) break;
            if (m_remotePortStatisticsEnable)
                VNLOG(Poco::Message::PRIO_INFORMATION, "Arrived msg for channel timepoint=%ld",
                      static_cast<long>(ClhsDeviceNowMs()));
            ServiceChannel(static_cast<uint32_t>(index));
            if (m_remotePortStatisticsEnable)
                VNLOG(Poco::Message::PRIO_INFORMATION, "Read response msg for channel timepoint=%ld",
                      static_cast<long>(ClhsDeviceNowMs()));
        }
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Returning success WAIT_OBJECT_0 (0x%X)", 0u);
}

// Gathers the channel's messages under the receive lock and acts on them after releasing it.
// Deferred messages come first, then at most one fresh message from the channel.
void CLHS_Device::ServiceChannel(uint32_t channel) {
    ChannelInfo& info = m_ChannelInfo[channel];
    std::vector<std::vector<uint32_t>> messages;
    bool unflagged = false;
    {
        std::lock_guard<std::mutex> lock(info.m_ReceiveMutex);
        // What a waiting transfer took out before is older than what the FIFO holds now.
        messages.assign(std::make_move_iterator(info.m_Deferred.begin()),
                        std::make_move_iterator(info.m_Deferred.end()));
        info.m_Deferred.clear();
        uint32_t pending = 0;
        // The flag is cleared before the message is read. Clearing it afterwards could wipe the
        // flag of a message that arrived during the read.
        VNCLHS_ResetInt(channel, true, &pending);
        std::vector<uint32_t> words;
        if (pending != 0) {
            if (ReadMessage(channel, words) == 0) messages.push_back(std::move(words));
        } else {
            // A missing flag is counted only if there were no deferred messages either, because
            // those already explain the wake-up.
            unflagged = messages.empty();
        }
    }
    if (unflagged) Count(channel, [](ChannelStatistics& s) { ++s.InterruptUnflagged; });
    // Outside the receive lock: an event callback may start a transfer on the channel.
    for (const std::vector<uint32_t>& message : messages) ActOn(channel, message, true);
}

// Reports the pending flag as it was before clearing. With `clear` false it just looks, and
// without a pending flag it writes nothing.
uint32_t CLHS_Device::VNCLHS_ResetInt(uint32_t channel, bool clear, uint32_t* pending) {
    const uint32_t status = ReadChannel(channel, kStatus);
    if (pending != nullptr) *pending = status & kStatusPending;
    // Bits 2 to 4 go back as read, among them the synchronised bit, and bits 0 and 1 are set: a
    // status of 0x09 is written as 0x0B.
    if (clear && (status & kStatusPending) != 0) WriteChannel(channel, kStatus, (status & 0x1C) | 3);
    return 0;
}

// Can be called again after the thread has ended, as the destructor does after Close. It must not
// run on the message thread, which cannot join itself.
void CLHS_Device::StopMessageThread() {
    // Cleared before the wake-ups, so that the thread sees it as soon as it returns from its wait.
    m_Running = false;
    if (!m_MsgThread.joinable()) return;
    for (int wake = 0; wake < 3; ++wake) {
        // The message has an empty mask and so names no channel. In the other mode the event of
        // channel 0 is enough, because the thread waits for whichever event comes first.
        if (m_UseThreadMessages)
            VNCLHS_PostThreadMessage(m_MsgThreadId.load(), kChannelMessage, 0, 0);
        else
            neosmart::SetEvent(m_ChannelInfo[0].m_HwEvent);
    }
    m_MsgThread.join();
    // From here on the callback turns arrivals away instead of signalling a thread that is gone.
    m_MsgThreadId = 0;
}

uint32_t CLHS_Device::Close() {
    // Has to come first: the thread reads channels and waits on the events that are released
    // below.
    StopMessageThread();
    // A device that was never initialised or is already closed has no usable handle, so no
    // register is written and just the base class closes.
    if (m_HwDeviceHandle.value() == 0 || m_HwDeviceHandle.value() == 0xFFFFFFFF) {
        VNFG_Device::Close();
        return 0;
    }
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        WriteChannel(channel, kSetup6C, 0xFFFFFFFF);
        VNCLHS_ResetInt(channel, true);
        WriteChannel(channel, kControl, 4);
        WriteChannel(channel, kControl, 0);
        ChannelInfo& info = m_ChannelInfo[channel];
        if (info.m_HwEvent != nullptr) {
            neosmart::DestroyEvent(info.m_HwEvent);
            info.m_HwEvent = nullptr;
        }
        info.m_CommandComplete.Shutdown();
    }
    // One pause lets what the sockets still hold drain before all of them close.
    ClhsDeviceSleepMs(100);
    for (ChannelInfo& info : m_ChannelInfo) info.m_CommandComplete.Close();
    // Makes a second Close take the short way above.
    m_HwDeviceHandle = VNHWHANDLE(0);
    VNFG_Device::Close();
    return 0;
}

uint32_t CLHS_Device::getFiberDeviceCapabilities() {
    // The register is read only on boards that reported the capability to Init; others yield 0.
    if (!m_FgCSR) return 0;
    const uint32_t value = ReadBoard(kFiberCapabilities);
    return value == kReadFailure ? 0 : value;
}

bool CLHS_Device::IsLinkSynchronized(unsigned link) {
    if (link >= kChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Channel %u exceeds the maximum available channels %u", link, kChannels);
        VNFG_LOG_EXIT_ERROR("false", 0u);
        return false;
    }
    return (ReadChannel(link, kStatus) & kStatusSynchronised) != 0;
}

// Tests the links in the mask from the lowest bit up and stops at the first one that stays down,
// which it stores in failedLink. An empty mask returns false and leaves failedLink unchanged, as
// does success.
bool CLHS_Device::IsLinkSynchronizedMask(unsigned mask, unsigned long& failedLink) {
    if (mask == 0) return false;
    for (uint32_t link = 0; link < 32; ++link) {
        if ((mask & (1u << link)) == 0) continue;
        bool synchronised = false;
        // A link gets up to three looks with 2 ms after each miss, so a brief dropout is tolerated
        // and a dead link costs at least 6 ms. Mask 0x5 checks links 0 and 2.
        for (int check = 0; check < 3 && !synchronised; ++check) {
            synchronised = IsLinkSynchronized(link);
            if (!synchronised) ClhsDeviceSleepMs(2);
        }
        if (!synchronised) {
            failedLink = link;
            return false;
        }
    }
    return true;
}

ChannelStatistics CLHS_Device::StatisticsOf(unsigned channel) {
    ChannelStatistics copy;
    // The copy is made inside Count, the same path that the counter updates take.
    Count(channel, [&](ChannelStatistics& s) { copy = s; });
    return copy;
}

uint32_t CLHS_Device::ResetStatistics(unsigned channel) {
    // With resetting switched off this succeeds without effect, even for a channel out of range.
    if (!m_resetStatistics) return 0;
    if (ChannelOutOfRange(channel, __LINE__)) return kFailure;
    std::lock_guard<VN_FlexMutex> lock(m_ChannelInfo[channel].m_CommandCompleteMutex);
    Count(channel, [](ChannelStatistics& s) { s = ChannelStatistics(); });
    return 0;
}

// 0xFFFFFFFF prints all channels and does so even when m_printStatistics is off; a single channel
// is printed only when it is on.
uint32_t CLHS_Device::PrintStatistics(unsigned channel) {
    const bool all = channel == 0xFFFFFFFF;
    if (!all && !m_printStatistics) return 0;
    if (!all && ChannelOutOfRange(channel, __LINE__)) return kFailure;
    const uint32_t first = all ? 0 : channel;
    const uint32_t last = all ? kChannels - 1 : channel;
    for (uint32_t ch = first; ch <= last; ++ch) {
        std::lock_guard<VN_FlexMutex> lock(m_ChannelInfo[ch].m_CommandCompleteMutex);
        const ChannelStatistics s = StatisticsOf(ch);
        for (const auto& [name, value] : ChannelCounters(s))
            VNLOG(Poco::Message::PRIO_INFORMATION, "CH%u: %s = %u", ch, name, value);
        // The three FEC values are read from the channel's registers at this moment, unlike the
        // counters above, which the software keeps.
        VNLOG(Poco::Message::PRIO_INFORMATION, "CH%u: FECReceivedPackets = %u", ch, ReadChannel(ch, kFecReceived));
        VNLOG(Poco::Message::PRIO_INFORMATION, "CH%u: FECCorrectedPackets = %u", ch, ReadChannel(ch, kFecCorrected));
        VNLOG(Poco::Message::PRIO_INFORMATION, "CH%u: FECCorruptedPackets = %u", ch, ReadChannel(ch, kFecCorrupted));
    }
    PrintRemotePortStatistics(channel);
    return 0;
}

uint32_t CLHS_Device::RegisterEventCallback(unsigned channel, EventCallback callback, void* context) {
    if (ChannelOutOfRange(channel, __LINE__)) return kFailure;
    // Callback and context change under one lock, so a reader that holds it cannot pair a new
    // callback with an old context. Only the pointer to the context is kept, so the context must
    // outlive its registration.
    std::lock_guard<std::mutex> lock(m_ChannelInfo[channel].m_StatisticsMutex);
    m_ChannelInfo[channel].m_EventCallback = callback;
    m_ChannelInfo[channel].m_EventContext = context;
    return 0;
}

VN_RESULT CLHS_Device::SendEvent(unsigned short eventId, unsigned port, const void* data, unsigned long size) {
    if (ChannelOutOfRange(port, __LINE__)) return kFailure;
    // Data that one message cannot hold is refused, not cut.
    if (size > GenCP::SizeLimit(GenCP::EVENT_CMD)) return kFailure;
    int requestId = -1;
    // Goes in as the requested size and is passed by address; the statistics add the value it
    // holds after the command.
    uint32_t sent = static_cast<uint32_t>(size);
    const uint32_t result = VNCLHS_Command(port, GenCP::EVENT_CMD, &requestId, false, 0, data, &sent, 0, eventId);
    Count(port, [&](ChannelStatistics& s) { s.EventTransfer += sent; });
    return result;
}

uint32_t CLHS_Device::_RemotePortWrite(unsigned channel, unsigned long address, const void* data, unsigned long size,
                                       bool, unsigned long burstSize, unsigned timeout) {
    // Transfer takes one non-const buffer for both directions, hence the cast; the last argument
    // sets the direction. The unnamed bool has no effect here or in the read.
    return Transfer(channel, address, const_cast<void*>(data), size, burstSize, timeout, TransferWrite);
}

uint32_t CLHS_Device::_RemotePortRead(unsigned channel, unsigned long address, void* data, unsigned long size, bool,
                                      unsigned long burstSize, unsigned timeout) {
    return Transfer(channel, address, data, size, burstSize, timeout, TransferRead);
}
