// The fake kernel driver (see FakeDriver.h).

#include "FakeDriver.h"

#include "sgdma_descriptor.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

// Plays a kernel driver inside the test process: static system-call hooks find the live object
// through this pointer, map a descriptor to its node and carry out the 40-byte request against the
// node's memory. Register writes to BAR 2 also feed the DMA play, which queues descriptor chains
// that a board thread later fills and reports by signal. Hooks and board thread share the node
// state under one mutex, taken through Guard. The object must exist before a hook runs, because
// the hooks dereference this pointer unchecked.
FakeDriver* FakeDriver::s_instance = nullptr;

namespace {

constexpr int kSuccess = 0;

// Reports failure the way libc calls do, with errno set and -1 returned, so a caller can evaluate
// it like a real system call's result.
int Fail(int error) {
    errno = error;
    return -1;
}

// Requests carry addresses as 64-bit integers. They can be turned back into pointers because the
// fake runs in the same process as the code that sent them.
template <class T>
T* UserPointer(uint64_t address) {
    return reinterpret_cast<T*>(address);
}

// Physical address the fake reports for a user page, and back.
constexpr uint64_t kPhysicalBase = 0x800000000ull;
// The offset lifts addresses above 4 GiB, so both halves of a descriptor address matter: user
// address 0x12345000 becomes 0x812345000, with high word 0x8 and low word 0x12345000.
uint64_t FakePhysical(uint64_t userAddress) { return kPhysicalBase + userAddress; }

// What the DMA play watches and writes in BAR 2: dispatcher registers (from
// the dispatcher's base) and the interrupt block.
constexpr uint32_t kDmaBar = 2;
constexpr uint64_t kDispatcherControl = 0x04;
constexpr uint64_t kDispatcherQueue = 0x0C;     // bits 31-16: capacity of the hardware queue
constexpr uint64_t kDispatcherSequence = 0x10;  // bits 31-16: sequence number of the last chain
constexpr uint64_t kFirstDescriptorLow = 0x14;
constexpr uint64_t kFirstDescriptorHigh = 0x18;
constexpr uint32_t kStopDispatcher = 0x1;
constexpr uint32_t kResetDispatcher = 0x2;
constexpr uint32_t kStartFetch = 0x110;
constexpr uint32_t kStopFetch = 0x200;
constexpr uint32_t kQueueCapacity = 128;
constexpr uint64_t kPendingWord = 0x40;  // written 0 to acknowledge
constexpr uint64_t kEnableMask = 0x50;
// An interrupt not acknowledged by then is raised again, as a board whose
// interrupt line stays asserted would.
constexpr std::chrono::milliseconds kRetrigger{20};
// Pause between rounds of the board thread. A round delivers at most one chain per node, so this
// also limits the frame rate.
constexpr std::chrono::milliseconds kBoardPace{1};
// Bounds the walk over a chain, so that one linked into a ring cannot keep the board thread
// looping while it holds the lock.
constexpr size_t kMaxChainLength = 1u << 16;

// The fake's lock, held with signal 44 blocked on this thread.
class Guard {
public:
    // The signal is blocked before the mutex is taken. In the other order a handler could run
    // between the two steps, read a register and wait forever for the mutex its own thread holds.
    explicit Guard(std::mutex& mutex) : m_mutex(mutex) {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, WD_INTERRUPT_SIGNAL);
        pthread_sigmask(SIG_BLOCK, &block, &m_previous);
        m_mutex.lock();
    }
    // Undoes the constructor in reverse: a pending signal may be delivered as soon as the mask is
    // restored, and by then the mutex must be free. Restoring the saved mask, rather than
    // unblocking, keeps the signal blocked on a thread that had it blocked before.
    ~Guard() {
        m_mutex.unlock();
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    std::mutex& m_mutex;
    sigset_t m_previous;
};

// Reads 0 for a word that does not fit entirely in the BAR. With 0x10000 bytes, 0xFFFC is the last
// offset that yields stored data.
uint32_t LoadWord(const std::vector<uint8_t>& bar, uint64_t offset) {
    uint32_t value = 0;
    if (offset + sizeof(value) <= bar.size()) std::memcpy(&value, bar.data() + offset, sizeof(value));
    return value;
}

// A word that does not fit entirely in the BAR is dropped silently, so a small BAR is never
// written past its end.
void StoreWord(std::vector<uint8_t>& bar, uint64_t offset, uint32_t value) {
    if (offset + sizeof(value) <= bar.size()) std::memcpy(bar.data() + offset, &value, sizeof(value));
}

// Writes the buffers of the chain that starts at physical address `first`
// with `fill`; false for a chain that leaves the fake's physical addresses
// or does not end.
bool FillChain(uint64_t first, uint8_t fill, uint16_t& sequence) {
    uint64_t address = first;
    for (size_t i = 0; i < kMaxChainLength; ++i) {
        // Below the base the subtraction that follows would wrap around and give a meaningless
        // pointer.
        if (address < kPhysicalBase) return false;
        const auto* descriptor = UserPointer<const sgdma_extended_descriptor_t>(address - kPhysicalBase);
        const uint64_t target =
            (static_cast<uint64_t>(descriptor->write_address_high) << 32) | descriptor->write_address_low;
        if (target < kPhysicalBase) return false;
        std::memset(UserPointer<uint8_t>(target - kPhysicalBase), fill, descriptor->transfer_length);
        // Overwritten at each step, so the caller ends up with the number of the chain's last
        // descriptor.
        sequence = descriptor->sequence_number;
        // Either mark ends the chain: the last-descriptor mode or a zero link.
        if (descriptor->mode == SGDMA_MODE_LAST || descriptor->next_descriptor == 0) return true;
        address = descriptor->next_descriptor;
    }
    return false;
}

// Three separate steps of the host must all have happened: the enable command, O_ASYNC through
// F_SETFL, and F_SETOWN with this process's pid.
bool SignalsReachThisProcess(const FakeDriver::Node& node) {
    return node.interruptsEnabled && node.async && node.ownerPid == getpid();
}

}  // namespace

FakeDriver::FakeDriver(const std::string& folder) : m_folder(folder) {
    s_instance = this;
    m_previousCalls = WD_SetSystemCalls({Open, Close, Read, Write, Fcntl, Flock});
    m_previousFormat = WD_SetDeviceNodeFormat(m_folder + "/gravikDevice%d");
}

FakeDriver::~FakeDriver() {
    // The board thread works on the nodes, so it is stopped and joined before anything else is
    // taken down. Destroying a thread object that is still joinable would terminate the process.
    m_boardRunning.store(false);
    if (m_board.joinable()) m_board.join();
    WD_SetSystemCalls(m_previousCalls);
    WD_SetDeviceNodeFormat(m_previousFormat);
    // Descriptors the test left open are real ones on /dev/null and would otherwise leak into
    // later tests.
    for (const auto& descriptor : m_descriptors) ::close(descriptor.first);
    s_instance = nullptr;
}

FakeDriver::Node& FakeDriver::AddNode(int index, uint32_t vendorId, uint32_t deviceId, WD_PCI_SLOT slot,
                                      size_t barBytes) {
    Guard lock(m_mutex);
    // Map entries do not move when others are added, so the returned reference stays valid. Adding
    // an existing index again replaces its identity and zeroes its BARs, but keeps the rest, such
    // as locks and DMA channels.
    Node& node = m_nodes[index];
    node.vendorId = vendorId;
    node.deviceId = deviceId;
    node.slot = slot;
    for (auto& bar : node.bars) bar.assign(barBytes, 0);
    return node;
}

FakeDriver::Node& FakeDriver::node(int index) {
    Guard lock(m_mutex);
    // Throws std::out_of_range for an index that was not added.
    return m_nodes.at(index);
}

std::string FakeDriver::NodePath(int index) const { return m_folder + "/gravikDevice" + std::to_string(index); }

bool FakeDriver::RaiseInterrupt(int index, uint32_t bits) {
    int32_t payload = 0;
    {
        Guard lock(m_mutex);
        Node& node = m_nodes.at(index);
        // The bits stay set even when no signal is sent. They are separate from the pending word
        // in BAR 2 that the DMA play uses.
        node.pending |= bits;
        if (!node.interruptsEnabled || !node.async || node.ownerPid != getpid()) return false;
        payload = node.signalPayload;
    }
    sigval value{};
    value.sival_int = payload;
    // Sent after the lock is released, from a copied payload, because the handler may run on this
    // very thread before sigqueue returns.
    return sigqueue(getpid(), WD_INTERRUPT_SIGNAL, value) == 0;
}

std::vector<FakeDriver::Request> FakeDriver::TakeRequests() {
    Guard lock(m_mutex);
    std::vector<Request> requests;
    // The swap empties the log, so each call returns just the requests logged since the one
    // before.
    requests.swap(m_requests);
    return requests;
}

size_t FakeDriver::OpenDescriptors() const {
    Guard lock(m_mutex);
    return m_descriptors.size();
}

// ---- system calls ------------------------------------------------------------

int FakeDriver::Open(const char* path, int flags) {
    FakeDriver& self = *s_instance;
    const std::string prefix = self.m_folder + "/gravikDevice";
    const std::string text = path;
    if (text.compare(0, prefix.size(), prefix) != 0 || (flags & O_ACCMODE) != O_RDWR) return Fail(EINVAL);
    char* end = nullptr;
    const long index = std::strtol(text.c_str() + prefix.size(), &end, 10);
    Guard lock(self.m_mutex);
    // The number must reach the end of the path, so "gravikDevice1x" is refused like an unknown
    // node.
    if (end == nullptr || *end != '\0' || self.m_nodes.count(static_cast<int>(index)) == 0) return Fail(ENOENT);
    // A real descriptor keeps fake descriptors apart from every other one.
    const int fd = ::open("/dev/null", O_RDWR);
    if (fd < 0) return -1;
    self.m_descriptors[fd] = static_cast<int>(index);
    self.m_statusFlags[fd] = O_RDWR;
    return fd;
}

int FakeDriver::Close(int fd) {
    FakeDriver& self = *s_instance;
    Guard lock(self.m_mutex);
    const auto descriptor = self.m_descriptors.find(fd);
    if (descriptor == self.m_descriptors.end()) return Fail(EBADF);
    Node& node = self.m_nodes.at(descriptor->second);
    // Closing the holder's descriptor gives up the exclusive lock, as closing a flocked file does.
    if (node.lockHolderFd == fd) node.lockHolderFd = -1;
    // The entries go before the descriptor number is released. Open could be handed the same
    // number at once, and its new entries must not be erased here.
    self.m_descriptors.erase(descriptor);
    self.m_statusFlags.erase(fd);
    return ::close(fd);
}

ssize_t FakeDriver::Read(int fd, void* buffer, size_t bytes) { return s_instance->Serve(fd, buffer, bytes, false); }

ssize_t FakeDriver::Write(int fd, const void* buffer, size_t bytes) {
    return s_instance->Serve(fd, buffer, bytes, true);
}

int FakeDriver::Fcntl(int fd, int command, long argument) {
    FakeDriver& self = *s_instance;
    Guard lock(self.m_mutex);
    const auto descriptor = self.m_descriptors.find(fd);
    if (descriptor == self.m_descriptors.end()) return Fail(EBADF);
    Node& node = self.m_nodes.at(descriptor->second);
    switch (command) {
    case F_SETOWN: node.ownerPid = static_cast<int>(argument); return kSuccess;
    case F_GETFL: return self.m_statusFlags[fd];
    case F_SETFL:
        self.m_statusFlags[fd] = static_cast<int>(argument);
        // Kept per node, so the latest F_SETFL on one of its descriptors decides.
        node.async = (argument & O_ASYNC) != 0;
        return kSuccess;
    default: return Fail(EINVAL);
    }
}

int FakeDriver::Flock(int fd, int operation) {
    FakeDriver& self = *s_instance;
    Guard lock(self.m_mutex);
    const auto descriptor = self.m_descriptors.find(fd);
    if (descriptor == self.m_descriptors.end()) return Fail(EBADF);
    Node& node = self.m_nodes.at(descriptor->second);
    if (operation == LOCK_UN) {
        // Unlocking through a descriptor that does not hold the lock succeeds and leaves the
        // holder in place.
        if (node.lockHolderFd == fd) node.lockHolderFd = -1;
        return kSuccess;
    }
    if (operation != (LOCK_EX | LOCK_NB)) return Fail(EINVAL);
    // The lock belongs to a descriptor, not to the process: if 5 holds it, a request through 6
    // fails even in the same process, while 5 may ask again.
    if (node.heldByOtherProcess || (node.lockHolderFd >= 0 && node.lockHolderFd != fd)) return Fail(EWOULDBLOCK);
    node.lockHolderFd = fd;
    return kSuccess;
}

// ---- requests ----------------------------------------------------------------

ssize_t FakeDriver::Serve(int fd, const void* buffer, size_t bytes, bool isWrite) {
    Guard lock(m_mutex);
    const auto descriptor = m_descriptors.find(fd);
    if (descriptor == m_descriptors.end()) return Fail(EBADF);
    if (bytes != sizeof(DriverRequest) || buffer == nullptr) return Fail(EINVAL);
    DriverRequest request;
    std::memcpy(&request, buffer, sizeof(request));
    // Logged before it is carried out, so requests that fail later are in the log too. Those with
    // a wrong size or a null buffer are not.
    if (m_recordRequests) m_requests.push_back(Request{isWrite, descriptor->second, request});
    Node& node = m_nodes.at(descriptor->second);
    return request.bar_id == DRIVER_COMMAND_BAR ? ServeCommand(node, request, isWrite)
                                                : ServeRegister(node, request, isWrite);
}

int FakeDriver::ServeRegister(Node& node, const DriverRequest& request, bool isWrite) {
    if (node.failRegisterAccess || request.command != 0 || request.bar_id >= node.bars.size()) return Fail(EINVAL);
    std::vector<uint8_t>& bar = node.bars[request.bar_id];
    // Comparing against the space left avoids an overflowing sum. In a 0x10000-byte BAR, 8 bytes
    // at 0xFFFC exceed the 4 that remain and give EFAULT.
    if (request.device_addr > bar.size() || request.size > bar.size() - request.device_addr) return Fail(EFAULT);
    uint8_t* board = bar.data() + request.device_addr;
    uint8_t* user = UserPointer<uint8_t>(request.user_addr);
    if (isWrite)
        std::memcpy(board, user, request.size);
    else
        std::memcpy(user, board, request.size);
    // Runs after the copy, since the words are read back from the BAR. They are passed on in
    // ascending order, so a single 8-byte write at the dispatcher's base + 0x14 delivers the low
    // address word before the high one, which queues the chain.
    if (isWrite && request.bar_id == kDmaBar && !node.dma.empty())
        for (uint64_t at = request.device_addr & ~3ull; at + 4 <= request.device_addr + request.size; at += 4)
            WatchDmaRegisters(node, at, LoadWord(bar, at));
    return kSuccess;
}

// ---- the board's DMA -------------------------------------------------------

void FakeDriver::RecordRequests(bool on) {
    Guard lock(m_mutex);
    m_recordRequests = on;
}

void FakeDriver::PlayDma(int index, uint32_t dispatcherBase, uint32_t interruptNumber) {
    {
        Guard lock(m_mutex);
        Node& node = m_nodes.at(index);
        Node::DmaChannel channel;
        channel.dispatcherBase = dispatcherBase;
        // Keeps the later shift of 1u within 32 bits; 33 becomes 1.
        channel.interruptNumber = interruptNumber & 31;
        node.dma.push_back(channel);
        StoreWord(node.bars[kDmaBar], dispatcherBase + kDispatcherQueue, kQueueCapacity << 16);
    }
    // The exchange lets just the first call start the thread, which then serves channels added
    // later as well.
    if (!m_boardRunning.exchange(true)) m_board = std::thread([this] { BoardLoop(); });
}

// Called with the lock held, once for each whole word written. Offsets arrive as multiples of 4,
// so a dispatcher base must be one too for its registers to be recognised.
void FakeDriver::WatchDmaRegisters(Node& node, uint64_t offset, uint32_t value) {
    if (offset == kEnableMask && value != 0) node.awaitingEnable = false;
    for (Node::DmaChannel& channel : node.dma) {
        const uint64_t base = channel.dispatcherBase;
        if (offset == base + kFirstDescriptorLow) channel.addressLow = value;
        // Writing the high word is what queues the chain, so the low word has to come first:
        // 0x12345000 and then 0x8 queue 0x812345000.
        if (offset == base + kFirstDescriptorHigh)
            channel.queue.push_back((static_cast<uint64_t>(value) << 32) | channel.addressLow);
        if (offset != base + kDispatcherControl) continue;
        if (value == kStartFetch) channel.fetching = true;
        if ((value & (kStopDispatcher | kStopFetch)) != 0) channel.fetching = false;
        if ((value & kResetDispatcher) != 0) {
            channel.fetching = false;
            channel.queue.clear();
            // The reset bit clears itself once the dispatcher is reset.
            StoreWord(node.bars[kDmaBar], offset, value & ~kResetDispatcher);
        }
    }
}

// Called with the lock held. A node has at most one interrupt outstanding: the next chain waits
// until the pending word is zero and the enable mask has been written with a nonzero value.
int32_t FakeDriver::PlayDmaStep(Node& node) {
    std::vector<uint8_t>& bar = node.bars[kDmaBar];
    const auto now = std::chrono::steady_clock::now();
    if (LoadWord(bar, kPendingWord) != 0) {
        if (now - node.raisedAt < kRetrigger || !SignalsReachThisProcess(node)) return -1;
        node.raisedAt = now;
        return node.signalPayload;
    }
    if (node.awaitingEnable) return -1;
    // Channels are tried in the order they were added, and the first one with a chain ready takes
    // this step.
    for (Node::DmaChannel& channel : node.dma) {
        if (!channel.fetching || channel.queue.empty()) continue;
        const uint64_t first = channel.queue.front();
        channel.queue.pop_front();
        uint16_t sequence = 0;
        // The whole frame is filled with one byte, the frame's number modulo 256 counted over all
        // nodes: 1 for the first frame, 0 for the 256th.
        if (!FillChain(first, static_cast<uint8_t>(m_deliveredFrames.load() + 1), sequence)) {
            channel.fetching = false;  // a broken chain stops the channel
            continue;
        }
        // The sequence register is valid before the pending bit is.
        StoreWord(bar, channel.dispatcherBase + kDispatcherSequence, static_cast<uint32_t>(sequence) << 16);
        // Overwrites the whole word without losing bits, because it was found to be zero at the
        // top of this step.
        StoreWord(bar, kPendingWord, 1u << channel.interruptNumber);
        node.awaitingEnable = true;
        node.raisedAt = now;
        m_deliveredFrames.fetch_add(1);
        // Without a reachable process the frame still counts and stays pending. The branch at the
        // top signals it once signals get through and the retrigger time has passed.
        return SignalsReachThisProcess(node) ? node.signalPayload : -1;
    }
    return -1;
}

void FakeDriver::BoardLoop() {
    // The board has nothing to do with the host's interrupt handler.
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, WD_INTERRUPT_SIGNAL);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    while (m_boardRunning.load()) {
        std::vector<int32_t> payloads;
        {
            Guard lock(m_mutex);
            for (auto& entry : m_nodes) {
                if (entry.second.dma.empty()) continue;
                const int32_t payload = PlayDmaStep(entry.second);
                if (payload >= 0) payloads.push_back(payload);
            }
        }
        // The payloads were gathered under the lock and are sent without it. The signal goes to
        // the process, and since this thread blocks it, another thread has to take it.
        for (int32_t payload : payloads) {
            sigval value{};
            value.sival_int = payload;
            sigqueue(getpid(), WD_INTERRUPT_SIGNAL, value);
        }
        std::this_thread::sleep_for(kBoardPace);
    }
}

int FakeDriver::ServeCommand(Node& node, const DriverRequest& request, bool isWrite) {
    // Tested first, so a command set to fail leaves the node's state unchanged.
    if (node.failingCommands.count(request.command) != 0) return Fail(EIO);
    // Answers apply to reads of exactly 4 bytes with a destination; other requests get EINVAL.
    auto answer32 = [&](uint32_t value) {
        if (isWrite || request.size != 4 || request.user_addr == 0) return Fail(EINVAL);
        *UserPointer<uint32_t>(request.user_addr) = value;
        return kSuccess;
    };
    // For commands that do not take a DMA record, aux may hold something else, so the pointer is
    // dereferenced only in the lock command.
    WD_DMA* dma = UserPointer<WD_DMA>(request.aux);
    switch (request.command) {
    case ACLPCI_CMD_READ_DEVICE_ID: return answer32(node.deviceId);
    case ACLPCI_CMD_READ_VENDOR_ID: return answer32(node.vendorId);
    case ACLPCI_CMD_READ_LINK_SPEED: return answer32(node.linkSpeed);
    case ACLPCI_CMD_READ_LINK_WIDTH: return answer32(node.linkWidth);
    case ACLPCI_CMD_READ_BUS: return answer32(node.slot.dwBus);
    case ACLPCI_CMD_READ_SLOT: return answer32(node.slot.dwSlot);
    case ACLPCI_CMD_READ_FUNCTION: return answer32(node.slot.dwFunction);
    case ACLPCI_CMD_VORN_DEBUG:
        if (isWrite || request.user_addr == 0) return Fail(EINVAL);
        *UserPointer<WD_DEBUG_INFO>(request.user_addr) = node.debugInfo;
        return kSuccess;
    case ACLPCI_CMD_INTERRUPT_ENABLE:
    case ACLPCI_CMD_INTERRUPT_DISABLE:
        if (!isWrite || request.aux == 0) return Fail(EINVAL);
        node.interruptsEnabled = request.command == ACLPCI_CMD_INTERRUPT_ENABLE;
        return kSuccess;
    case ACLPCI_CMD_SET_SIGNAL_PAYLOAD:
        if (!isWrite || request.user_addr == 0) return Fail(EINVAL);
        node.signalPayload = *UserPointer<int32_t>(request.user_addr);
        return kSuccess;
    case ACLPCI_CMD_DMA_SGLOCK: {
        if (!isWrite || dma == nullptr || dma->Page == nullptr) return Fail(EINVAL);
        uint64_t address = request.user_addr;
        uint64_t left = dma->dwBytes;
        for (uint32_t i = 0; i < dma->dwPages && left > 0; ++i) {
            // The first piece ends at the page boundary and later ones start on it. With 4096-byte
            // pages, 5000 bytes from 0x1F00 split into 256, 4096 and 648, at 0x800001F00,
            // 0x800002000 and 0x800003000.
            const uint64_t inPage = WD_PAGE_SIZE - (address % WD_PAGE_SIZE);
            const uint64_t chunk = left < inPage ? left : inPage;
            dma->Page[i].pPhysicalAddr = FakePhysical(address);
            dma->Page[i].dwBytes = static_cast<uint32_t>(chunk);
            address += chunk;
            left -= chunk;
        }
        // The record's own address is the key, so unlock and sync must pass the same WD_DMA
        // object.
        node.lockedDma.insert(dma);
        return kSuccess;
    }
    case ACLPCI_CMD_DMA_SGUNLOCK:
        // A record that is not locked, or was already unlocked, is refused.
        if (!isWrite || node.lockedDma.erase(dma) == 0) return Fail(EINVAL);
        return kSuccess;
    case ACLPCI_CMD_DMA_SYNC_FOR_CPU:
    case ACLPCI_CMD_DMA_SYNC_FOR_DEVICE:
        // Host and fake board share the same memory, so there is nothing to synchronise; only the
        // record's locked state is checked.
        if (!isWrite || node.lockedDma.count(dma) == 0) return Fail(EINVAL);
        return kSuccess;
    default: return Fail(EINVAL);
    }
}
