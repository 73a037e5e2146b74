// Kernel-driver adapter. Every request to the driver is one 40-byte
// DriverRequest passed with read() or write() on the board's device node;
// interrupts arrive as real-time signal 44 whose payload is the node index.

#include "wdlib.h"

#include "DriverRequest.h"
#include "WD_DeviceOwner.h"
#include "wdlib_system.h"

#include "VNAsyncLogger.h"
#include "VNFlexMutex.h"
#include "VNLogger.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

VNLOGGER_BIND_FILE();

namespace {

// The C library's open and fcntl take variable arguments, so these wrappers give them the fixed
// signatures that the call table needs.
int SysOpen(const char* path, int flags) { return ::open(path, flags); }
int SysFcntl(int fd, int command, long argument) { return ::fcntl(fd, command, argument); }

const WD_SystemCalls kLibcCalls = {SysOpen, ::close, ::read, ::write, SysFcntl, ::flock};

// The table through which the adapter makes its device calls. As a function-local static it is set
// up at its first use, whatever the order in which other static objects are built.
WD_SystemCalls& Calls() {
    static WD_SystemCalls calls = kLibcCalls;
    return calls;
}

std::string& NodeFormat() {
    // Never destroyed: threads still in the library use it while the process exits.
    static std::string& format = *new std::string(WD_DEVICE_NODE_FORMAT);
    return format;
}

// The format's "%d" is replaced by hand, so that a format set at run time
// never reaches printf.
std::string NodePath(int nodeIndex) {
    std::string path = NodeFormat();
    const std::string::size_type number = path.find("%d");
    // Only the first "%d" is replaced. A format without one gives the same path for every node.
    if (number != std::string::npos) path.replace(number, 2, std::to_string(nodeIndex));
    return path;
}

// ---- process-wide adapter state --------------------------------------------

// Read by the signal handler, so plain atomics (lock-free, signal safe).
std::atomic<INT_HANDLER> s_funcIntHandler{nullptr};
// One slot per node, indexed by the signal's payload. A null slot means that the node is not
// registered.
std::atomic<void*> s_pData[WD_MAX_NODES];
// 1 while a handler call runs. It is shared by all nodes, so handler calls of different boards do
// not overlap either.
std::atomic<int> s_handlerBusy{0};

// Serialises interrupt enable, disable and query; the fast kind, not chosen by
// a setting.
VN_FlexMutex& AdapterLock() {
    // Never destroyed: threads still in the library use it while the process exits.
    static VN_FlexMutex& lock = *new VN_FlexMutex(VN_FlexMutex::Fast, nullptr);
    return lock;
}

// Pinned buffers and the device each was pinned through.
std::map<WD_DMA*, WDC_DEVICE_HANDLE>& LockedDmaBuffers() {
    // Never destroyed: threads still in the library use it while the process exits.
    static std::map<WD_DMA*, WDC_DEVICE_HANDLE>& buffers = *new std::map<WD_DMA*, WDC_DEVICE_HANDLE>;
    return buffers;
}

WDLib s_WDLib = {0, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};

// ---- requests ----------------------------------------------------------------

WD_PCI_CARD_INFO* CardOf(WDC_DEVICE_HANDLE device) { return static_cast<WD_PCI_CARD_INFO*>(device); }

// Builds a request that addresses the driver itself: the special bar_id sets it apart from a
// RegisterAccess. The pointers travel as plain 64-bit addresses, so what they point to must stay
// valid until the request has been sent and answered.
DriverRequest DriverCommand(uint32_t command, const void* userAddr, const void* aux, uint32_t size) {
    DriverRequest request{};
    request.bar_id = DRIVER_COMMAND_BAR;
    request.command = command;
    request.user_addr = reinterpret_cast<uint64_t>(userAddr);
    request.aux = reinterpret_cast<uint64_t>(aux);
    request.size = size;
    return request;
}

DriverRequest RegisterAccess(uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer) {
    DriverRequest request{};
    request.bar_id = bar;
    request.device_addr = offset;
    request.user_addr = reinterpret_cast<uint64_t>(buffer);
    request.size = bytes;
    return request;
}

// The request is taken by value because read() gets a writable buffer: whatever is written back
// lands in this copy and not in the caller's request.
ssize_t SendRead(int fd, DriverRequest request) {
    if (fd < 0) return -1;  // never send on a node that failed to open
    return Calls().read(fd, &request, sizeof(request));
}

ssize_t SendWrite(int fd, const DriverRequest& request) {
    if (fd < 0) return -1;
    return Calls().write(fd, &request, sizeof(request));
}

// Reads one 32-bit driver query into value; false when the driver refused.
bool Query32(int fd, uint32_t command, uint32_t& value) {
    // A descriptor of -1 also ends here as a refusal, and value then keeps what it held before.
    return SendRead(fd, DriverCommand(command, &value, nullptr, sizeof(value))) >= 0;
}

// ---- interrupt signal ----------------------------------------------------------

void local_sig_handler_ex(int, siginfo_t* info, void*) {
    // A signal without info becomes node -1, which the range check below turns away before s_pData
    // is indexed.
    const int node = info != nullptr ? info->si_value.sival_int : -1;
    const INT_HANDLER handler = s_funcIntHandler.load();
    if (node < 0 || node >= WD_MAX_NODES || handler == nullptr) return;

    // The exchange tests and sets the flag in one step, so of two threads that take the signal at
    // the same moment only one goes on. The other returns without calling the handler.
    if (s_handlerBusy.exchange(1) != 0) {
        // Only the asynchronous logger may be used in signal context.
        if (g_AsyncLoggerPipeFd[1] >= 0) VNLOG(Poco::Message::PRIO_DEBUG, "Handler Is Busy");
        return;
    }
    handler(s_pData[node].load());
    s_handlerBusy.store(0);
}

// Asks the system instead of keeping a flag, so a signal action replaced elsewhere in the process
// is noticed. SA_SIGINFO is tested first because sa_sigaction is only meaningful when it is set;
// it may share its storage with sa_handler.
bool AdapterHandlerInstalled() {
    struct sigaction current {};
    if (sigaction(WD_INTERRUPT_SIGNAL, nullptr, &current) != 0) return false;
    return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == local_sig_handler_ex;
}

bool InstallAdapterHandler(bool restart) {
    struct sigaction action {};
    action.sa_sigaction = local_sig_handler_ex;
    // With SA_RESTART, many system calls that the signal interrupts are resumed; without it they
    // fail with EINTR.
    action.sa_flags = SA_SIGINFO | (restart ? SA_RESTART : 0);
    sigemptyset(&action.sa_mask);
    // Holds back the logger's signal in this thread while the handler runs.
    sigaddset(&action.sa_mask, WD_LOGGER_FLAG_SIGNAL);
    return sigaction(WD_INTERRUPT_SIGNAL, &action, nullptr) == 0;
}

// The default action of a real-time signal ends the process, so the driver has to be told to stop
// delivering before this runs.
void RestoreDefaultSignalAction() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(WD_INTERRUPT_SIGNAL, &action, nullptr);
}

// Counts by data pointer, so a node enabled with null data does not count as registered.
int RegisteredNodeCount() {
    int count = 0;
    for (const auto& data : s_pData) count += data.load() != nullptr ? 1 : 0;
    return count;
}

// Makes this process the receiver of the node's signals.
void TakeSignalOwnership(int fd) {
    // F_SETOWN names the receiver before O_ASYNC switches the signals on. The flags are read first
    // so that the others are kept, and if they cannot be read nothing is set.
    Calls().fcntl(fd, F_SETOWN, static_cast<long>(getpid()));
    const int flags = Calls().fcntl(fd, F_GETFL, 0);
    if (flags >= 0) Calls().fcntl(fd, F_SETFL, flags | O_ASYNC);
}

void FreeDma(WD_DMA* dma) {
    // Page may still be null when the lock of a buffer fails halfway; free accepts that.
    std::free(dma->Page);
    std::free(dma);
}

}  // namespace

// ---- test seams ------------------------------------------------------------------

const WD_SystemCalls& WD_DefaultSystemCalls() { return kLibcCalls; }

// Hands back the previous table so that the caller can restore it. The swap takes no lock, so no
// other thread may be using the adapter during it.
WD_SystemCalls WD_SetSystemCalls(const WD_SystemCalls& calls) {
    const WD_SystemCalls previous = Calls();
    Calls() = calls;
    return previous;
}

std::string WD_SetDeviceNodeFormat(const std::string& format) {
    std::string previous = NodeFormat();
    NodeFormat() = format;
    return previous;
}

// ---- entries without effect ---------------------------------------------------------

uint32_t WDC_DriverOpen(uint64_t, const char*) { return WD_STATUS_SUCCESS; }
uint32_t WDC_DriverClose() { return WD_STATUS_SUCCESS; }
uint32_t WDC_PciGetDeviceInfo(WD_PCI_CARD_INFO*) { return WD_STATUS_SUCCESS; }
// The transfers are not stored, so none of them is carried out when the process ends.
uint32_t WDC_CardCleanupSetup(WDC_DEVICE_HANDLE, WD_TRANSFER*, uint32_t, int) { return WD_STATUS_SUCCESS; }

const char* WD_DriverName(const char* name) { return name; }
// Every caller gets the same static object, which is why WD_Close has nothing to release.
WDLib* WD_Open() { return &s_WDLib; }
void WD_Close(WDLib*) {}

// ---- scan, open, close ----------------------------------------------------------------

uint32_t WDC_PciScanDevices(uint32_t vendorId, uint32_t deviceId, WDC_PCI_SCAN_RESULT* result) {
    if (result == nullptr) return WD_NULL_ARGUMENT;
    result->dwNumDevices = 0;
    for (int node = 0; node < WD_MAX_NODES; ++node) {
        const int fd = Calls().open(NodePath(node).c_str(), O_RDWR);
        // A node that cannot be opened is passed over without an error, so a scan that finds no
        // board still returns success with a count of 0.
        if (fd < 0) continue;
        // Entry n is the first free one. The queries write straight into it before the node is
        // known to match, and the count grows only when all of them succeed, so the next node
        // overwrites what a rejected one left. If nodes 0 and 2 match and node 1 is held
        // elsewhere, nodeIndex is 0, 2 and the count 2.
        const uint32_t n = result->dwNumDevices;
        // A node held exclusively belongs to another process: skip it.
        const bool matches = Calls().flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                             Query32(fd, ACLPCI_CMD_READ_DEVICE_ID, result->deviceId[n].dwDeviceId) &&
                             Query32(fd, ACLPCI_CMD_READ_VENDOR_ID, result->deviceId[n].dwVendorId) &&
                             result->deviceId[n].dwDeviceId == deviceId && result->deviceId[n].dwVendorId == vendorId;
        if (matches && Query32(fd, ACLPCI_CMD_READ_BUS, result->deviceSlot[n].dwBus) &&
            Query32(fd, ACLPCI_CMD_READ_SLOT, result->deviceSlot[n].dwSlot) &&
            Query32(fd, ACLPCI_CMD_READ_FUNCTION, result->deviceSlot[n].dwFunction)) {
            result->nodeIndex[n] = static_cast<uint32_t>(node);
            result->dwNumDevices = n + 1;
        }
        Calls().close(fd);  // drops the lock
        // Tested after the close, so the last node's descriptor is released too. Leaving here
        // keeps n below WD_PCI_SCAN_MAX.
        if (result->dwNumDevices == WD_PCI_SCAN_MAX) break;
    }
    return WD_STATUS_SUCCESS;
}

uint32_t WDC_PciDeviceOpen(WDC_DEVICE_HANDLE* device, WD_PCI_CARD_INFO* info, WD_DeviceOwner* deviceContext, void*,
                           const char*, void*) {
    if (device == nullptr || info == nullptr) return WD_NULL_ARGUMENT;
    const int fd = Calls().open(NodePath(info->nodeIndex).c_str(), O_RDWR);
    // Stored even when the open failed: SendRead and SendWrite refuse a negative descriptor, so a
    // later request on this record fails cleanly.
    info->fd = fd;
    if (fd < 0) return WD_NODE_OPEN_FAILED;

    // The lock is taken unless an owner is given that waives it. It lasts as long as the
    // descriptor, and LOCK_NB makes a node held elsewhere fail at once instead of waiting.
    const bool exclusive = deviceContext == nullptr || !deviceContext->WD_NoExclusiveLock();
    if (exclusive && Calls().flock(fd, LOCK_EX | LOCK_NB) != 0) {
        Calls().close(fd);
        info->fd = -1;  // no request may reach a closed descriptor
        return WD_RESOURCE_OVERLAP;
    }
    *device = info;
    return WD_STATUS_SUCCESS;
}

// The handle is the caller's own WD_PCI_CARD_INFO, as WDC_PciDeviceOpen stored it, so it is not
// freed here. With fd set to -1, a second close does nothing and later requests are refused.
uint32_t WDC_PciDeviceClose(WDC_DEVICE_HANDLE device) {
    WD_PCI_CARD_INFO* info = CardOf(device);
    if (info != nullptr && info->fd >= 0) {
        Calls().close(info->fd);
        info->fd = -1;
    }
    return WD_STATUS_SUCCESS;
}

// ---- register blocks --------------------------------------------------------------------

uint32_t WDC_ReadAddrBlock(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset, uint32_t bytes, void* buffer,
                           WDC_ADDR_MODE, WDC_ADDR_RW_OPTIONS) {
    WD_PCI_CARD_INFO* info = CardOf(device);
    if (info == nullptr) return WD_NULL_ARGUMENT;
    return SendRead(info->fd, RegisterAccess(bar, offset, bytes, buffer)) < 0 ? WD_REQUEST_FAILED : WD_STATUS_SUCCESS;
}

uint32_t WDC_WriteAddrBlock(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer,
                            WDC_ADDR_MODE, WDC_ADDR_RW_OPTIONS) {
    WD_PCI_CARD_INFO* info = CardOf(device);
    if (info == nullptr) return WD_NULL_ARGUMENT;
    // The owner sees each write before the driver does. It can refuse the write, or divert it to
    // memory of its own, in which case the driver gets no request and the caller still sees
    // success.
    if (info->owner != nullptr) {
        const WD_DeviceOwner::WriteFilterResult filter = info->owner->WD_CheckWriteFilter(bar, offset, bytes, buffer);
        if (filter.refused) return WD_WRITE_FILTERED;
        if (filter.fakedContent != nullptr) {
            // The shorter length wins: an 8-byte write diverted to 4 faked bytes copies only the
            // first 4.
            const size_t copied = bytes < filter.fakedBytes ? bytes : filter.fakedBytes;
            if (buffer != nullptr) std::memcpy(filter.fakedContent, buffer, copied);
            return WD_STATUS_SUCCESS;
        }
    }
    return SendWrite(info->fd, RegisterAccess(bar, offset, bytes, buffer)) < 0 ? WD_REQUEST_FAILED : WD_STATUS_SUCCESS;
}

// ---- interrupts ------------------------------------------------------------------------------

uint32_t WDC_IntEnable(WDC_DEVICE_HANDLE device, WD_TRANSFER*, uint32_t, uint32_t options, INT_HANDLER handler,
                       void* data, int) {
    WD_PCI_CARD_INFO* info = CardOf(device);
    // nodeIndex is used as an index into s_pData below, so it is checked before anything is
    // stored.
    if (info == nullptr || info->nodeIndex < 0 || info->nodeIndex >= WD_MAX_NODES) return WD_NULL_ARGUMENT;

    std::lock_guard<VN_FlexMutex> guard(AdapterLock());
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_DEBUG, nullptr);

    // The handler and its data are in place before the driver is told to
    // deliver; the handler is process-wide and replaces any earlier one.
    s_funcIntHandler.store(handler);
    s_pData[info->nodeIndex].store(data);

    // A second board finds the handler in place and leaves it alone, so the restart option has an
    // effect only in the call that installs it.
    if (!AdapterHandlerInstalled()) {
        if (!InstallAdapterHandler((options & WD_INTERRUPT_OPTION_RESTART) != 0))
            VNLOG(Poco::Message::PRIO_ERROR, "couldn't install handler\n");
        else
            VNLOG(Poco::Message::PRIO_INFORMATION, "succeeded, handler installed");
    }
    // Done before the enable command, so that the first interrupt already signals this process.
    TakeSignalOwnership(info->fd);

    const ssize_t enabled = SendWrite(info->fd, DriverCommand(ACLPCI_CMD_INTERRUPT_ENABLE, nullptr, info, 0));
    if (enabled < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "failed to enable interrupt, retval=%d", static_cast<int>(enabled));
        return WD_REQUEST_FAILED;
    }
    // The signal handler uses the payload as its index into s_pData, so it has to be this node's
    // index. The request carries the address of the index, not its value.
    const ssize_t payload =
        SendWrite(info->fd, DriverCommand(ACLPCI_CMD_SET_SIGNAL_PAYLOAD, &info->nodeIndex, nullptr, 0));
    if (payload < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "failed to set signal payload, retval=%d", static_cast<int>(payload));
        return WD_REQUEST_FAILED;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "signal payload has been set to FileId %d", info->nodeIndex);
    return WD_STATUS_SUCCESS;
}

uint32_t WDC_IntDisable(WDC_DEVICE_HANDLE device) {
    WD_PCI_CARD_INFO* info = CardOf(device);
    if (info == nullptr || info->nodeIndex < 0 || info->nodeIndex >= WD_MAX_NODES) return WD_NULL_ARGUMENT;

    std::lock_guard<VN_FlexMutex> guard(AdapterLock());
    VNLOG_SCOPE(scope);

    // The driver is told to stop first, while the signal handler and the node's data are still in
    // place for a signal already on its way.
    const ssize_t result = SendWrite(info->fd, DriverCommand(ACLPCI_CMD_INTERRUPT_DISABLE, nullptr, info, 0));
    VNLOG(Poco::Message::PRIO_DEBUG, "ACLPCI_CMD_INTERRUPT_DISABLE return - %d", static_cast<int>(result));
    // Cleared whether or not the driver accepted the command, so the node no longer counts as
    // registered even when this call returns an error.
    s_pData[info->nodeIndex].store(nullptr);

    const int left = RegisteredNodeCount();
    // The signal action and the handler are shared by all nodes. With two boards enabled, the
    // first disable leaves 1 and changes neither; the second leaves 0 and removes both.
    if (left == 0) {
        RestoreDefaultSignalAction();
        s_funcIntHandler.store(nullptr);
    }
    // Only a result of exactly 0 is success here; a positive one is reported as WD_REQUEST_FAILED.
    const uint32_t status = result == 0 ? WD_STATUS_SUCCESS : WD_REQUEST_FAILED;
    VNLOG_SCOPE_EXIT(scope, status == WD_STATUS_SUCCESS ? Poco::Message::PRIO_INFORMATION : Poco::Message::PRIO_ERROR,
                     "Returning ret_code, Open devices left: %d, s_funcIntHandler: %p", left,
                     reinterpret_cast<void*>(s_funcIntHandler.load()));
    return status;
}

// Answers for one node when a device is given, and for the whole process when it is null. A node
// index out of range gives 0. Without the adapter's signal handler the answer is 0 whatever is
// registered, since no interrupt would reach the handler.
int WDC_IntIsEnabled(WDC_DEVICE_HANDLE device) {
    std::lock_guard<VN_FlexMutex> guard(AdapterLock());
    if (!AdapterHandlerInstalled()) {
        VNLOG(Poco::Message::PRIO_DEBUG, "signal handler is NOT installed, returning 0");
        return 0;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "signal handler is installed, checking data pointer... ");
    WD_PCI_CARD_INFO* info = CardOf(device);
    if (info != nullptr) {
        const bool registered =
            info->nodeIndex >= 0 && info->nodeIndex < WD_MAX_NODES && s_pData[info->nodeIndex].load() != nullptr;
        VNLOG(Poco::Message::PRIO_DEBUG, "device is %sregistered, returning %d", registered ? "" : "not ",
              registered ? 1 : 0);
        return registered ? 1 : 0;
    }
    const bool any = RegisteredNodeCount() > 0;
    VNLOG(Poco::Message::PRIO_DEBUG, "%s device is registered, returning %d", any ? "at least one" : "no", any ? 1 : 0);
    return any ? 1 : 0;
}

// ---- pinned buffers -----------------------------------------------------------------------------

uint32_t WDC_DMASGBufLock(WDC_DEVICE_HANDLE device, void* buffer, uint32_t options, uint32_t bytes, WD_DMA** dma) {
    WD_PCI_CARD_INFO* info = CardOf(device);
    if (dma == nullptr || info == nullptr) return WD_NULL_ARGUMENT;
    *dma = nullptr;

    WD_DMA* record = static_cast<WD_DMA*>(std::calloc(1, sizeof(WD_DMA)));
    if (record == nullptr) return WD_OUT_OF_MEMORY;

    const uint64_t address = reinterpret_cast<uint64_t>(buffer);
    // The address matters as well as the length: a buffer one page long that starts in the middle
    // of a page touches two pages.
    const uint32_t pages = WD_PageCount(address, bytes);
    VNLOG(Poco::Message::PRIO_DEBUG, "going to lock buffer at %u: %u bytes - %u pages, (PAGE_SIZE == %d)",
          static_cast<uint32_t>(address), bytes, pages, static_cast<int>(WD_PAGE_SIZE));
    record->dwPages = pages;
    record->pUserAddr = address;
    record->dwOptions = options;
    record->dwBytes = bytes;
    // At least one entry is requested, because calloc may return null for zero elements and that
    // would be taken for a lack of memory.
    record->Page = static_cast<WD_DMA_PAGE*>(std::calloc(pages == 0 ? 1 : pages, sizeof(WD_DMA_PAGE)));
    if (record->Page == nullptr) {
        FreeDma(record);
        return WD_OUT_OF_MEMORY;
    }
    if (SendWrite(info->fd, DriverCommand(ACLPCI_CMD_DMA_SGLOCK, buffer, record, 0)) < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "ACLPCI_CMD_DMA_SGLOCK FAILED");
        FreeDma(record);  // nothing was pinned: the caller gets no record to unlock
        return WD_REQUEST_FAILED;
    }
    // Unlock and sync get only the WD_DMA pointer and find its device here. The entry is made
    // after the driver accepted the request, so a buffer that failed to lock stays unknown to
    // them.
    LockedDmaBuffers()[record] = device;
    *dma = record;
    return WD_STATUS_SUCCESS;
}

uint32_t WDC_DMABufUnlock(WD_DMA* dma) {
    auto& buffers = LockedDmaBuffers();
    const auto entry = buffers.find(dma);
    // The pointer is only compared as a key up to here, so null, a foreign pointer or a record
    // already unlocked is refused without being read or freed.
    if (entry == buffers.end()) return WD_UNKNOWN_DMA_BUFFER;

    // Sent before the record is freed, because the request carries the record's address. The
    // device's info must still exist; if the device was closed its fd is -1 and the request fails.
    const ssize_t result =
        SendWrite(CardOf(entry->second)->fd, DriverCommand(ACLPCI_CMD_DMA_SGUNLOCK, nullptr, dma, 0));
    // The record is freed whatever the driver answered, so the caller must not use dma again even
    // after WD_REQUEST_FAILED.
    FreeDma(dma);
    buffers.erase(entry);
    if (result < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "ACLPCI_CMD_DMA_SGUNLOCK command failed");
        return WD_REQUEST_FAILED;
    }
    return WD_STATUS_SUCCESS;
}

namespace {

// Shared by both sync directions, which differ only in the command. The buffer stays pinned and
// registered, so it can be synced as often as needed until it is unlocked.
uint32_t SyncDma(WD_DMA* dma, uint32_t command) {
    auto& buffers = LockedDmaBuffers();
    const auto entry = buffers.find(dma);
    if (entry == buffers.end()) return WD_UNKNOWN_DMA_BUFFER;
    return SendWrite(CardOf(entry->second)->fd, DriverCommand(command, nullptr, dma, 0)) < 0 ? WD_REQUEST_FAILED
                                                                                             : WD_STATUS_SUCCESS;
}

}  // namespace

uint32_t WDC_DMASyncCpu(WD_DMA* dma) { return SyncDma(dma, ACLPCI_CMD_DMA_SYNC_FOR_DEVICE); }

uint32_t WDC_DMASyncIo(WD_DMA* dma) { return SyncDma(dma, ACLPCI_CMD_DMA_SYNC_FOR_CPU); }

// ---- configuration space and diagnostics ------------------------------------------------------------

uint32_t WD_PciConfigDumpImp(WDC_DEVICE_HANDLE device, WD_PCI_CONFIG_DUMP* dump) {
    if (dump == nullptr) return WD_NULL_ARGUMENT;
    // A read of the capabilities pointer returns this fixed offset without asking the driver.
    uint16_t value = WD_PCI_CAPABILITY_OFFSET;
    if (dump->dwOffset != WD_PCI_CAPABILITIES_POINTER) {
        // Any other offset reads as the PCIe link-status word.
        const int fd = device != nullptr ? CardOf(device)->fd : -1;
        uint32_t lanes = 0;
        uint32_t speed = 0;
        // Without a device, or when the driver refuses, the answer falls back to 4 lanes at speed
        // 2, so the call still succeeds.
        if (!Query32(fd, ACLPCI_CMD_READ_LINK_WIDTH, lanes)) lanes = 4;
        if (!Query32(fd, ACLPCI_CMD_READ_LINK_SPEED, speed)) speed = 2;
        // The speed takes the low 4 bits and the lane count starts at bit 4: 8 lanes at speed 3
        // give 0x83, and the fallback values give 0x42.
        value = static_cast<uint16_t>((lanes << 4) | (speed & 0xF));
    }
    // Two bytes are written whatever size the caller had in mind, so pBuffer must have room for
    // them.
    if (dump->pBuffer != nullptr) std::memcpy(dump->pBuffer, &value, sizeof(value));
    return WD_STATUS_SUCCESS;
}

uint32_t WDC_VornDebug(WDC_DEVICE_HANDLE device, WD_DEBUG_INFO* info) {
    // A null device becomes descriptor -1, which SendRead refuses, so it is logged and returned as
    // a failed request and not as WD_NULL_ARGUMENT.
    const int fd = device != nullptr ? CardOf(device)->fd : -1;
    if (SendRead(fd, DriverCommand(ACLPCI_CMD_VORN_DEBUG, info, nullptr, 0)) < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "ACLPCI_CMD_VORN_DEBUG failed");
        return WD_REQUEST_FAILED;
    }
    return WD_STATUS_SUCCESS;
}
