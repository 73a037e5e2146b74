/*
 * Serializes access to a grabber's link-select register with a busy flag, a waiter count and a
 * condition variable, all kept in the grabber's FG_HANDLE_INFO record. The constructor takes the
 * flag and writes the channel; the destructor clears the flag and wakes one waiter. The per-thread
 * owner counts serve the recursion warning and do not decide who may enter.
 */
#include "cameras/CxpChannelSelector.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "VNHWControllerAccess.h"
#include "core/FGLibLogger.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "streams/VNFG_regs_interface.h"

VNFG_BIND_UNIT_LOGGER("cxp_channel_selector");

namespace {

constexpr uint32_t kLinkSelectOffset = 0;

pid_t SelectorThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Counts a selector of the calling thread up or down; the count before.
uint32_t CountOwner(FG_HANDLE_INFO& record, int change) {
    // The map creates a zero entry on a thread's first use. The count stops at zero on the way
    // down, so an unmatched decrement cannot wrap.
    std::lock_guard<std::mutex> guard(record.channelSelectorMutex);
    uint32_t& count = record.channelSelectorOwners[SelectorThreadId()];
    const uint32_t before = count;
    if (change > 0)
        ++count;
    else if (count > 0)
        --count;
    return before;
}

}  // namespace

CxpChannelSelector::CxpChannelSelector(uint8_t grabberIndex, uint32_t channel) : m_grabberIndex(grabberIndex) {
    if (grabberIndex >= VN_MAX_GRABBERS) {
        m_status = FGSTATUS_UNKNOWN_HANDLE;
        return;
    }
    FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    if (record.detectRecursiveChannelSelection && CountOwner(record, +1) > 0) {
        const pid_t thread = SelectorThreadId();
        VNLOG(Poco::Message::PRIO_WARNING, "Recursive locking in threadID: %u (0x%X)", static_cast<unsigned>(thread),
              static_cast<unsigned>(thread));
    }
    // The exchange tests and takes the flag in one step. The wait repeats it before its first
    // sleep, so a release just after the failed exchange is still noticed.
    if (record.channelSelectorBusy.exchange(1) != 0) {
        ++record.channelSelectorWaiters;
        std::unique_lock<std::mutex> lock(record.channelSelectorMutex);
        record.channelSelectorCondition.wait(lock, [&] { return record.channelSelectorBusy.exchange(1) == 0; });
        lock.unlock();
        --record.channelSelectorWaiters;
    }
    uint32_t word = channel;
    m_status = WriteRegs(grabberIndex, VNHW_HostIPAddress(record.hwHandle), kLinkSelectOffset, 1, &word);
}

CxpChannelSelector::~CxpChannelSelector() {
    if (m_grabberIndex >= VN_MAX_GRABBERS) return;
    FG_HANDLE_INFO& record = FG_HANDLES[m_grabberIndex];
    {
        // Released under the mutex, so a waiter between its test and its
        // sleep cannot miss the notification.
        std::lock_guard<std::mutex> guard(record.channelSelectorMutex);
        record.channelSelectorBusy.store(0, std::memory_order_seq_cst);
    }
    if (record.channelSelectorWaiters.load() > 0) record.channelSelectorCondition.notify_one();
    // CountOwner locks the same mutex, so this call must stay outside the guarded block above.
    if (record.detectRecursiveChannelSelection) CountOwner(record, -1);
}
