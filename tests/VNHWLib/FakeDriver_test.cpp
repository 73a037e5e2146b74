// The fake kernel driver (see FakeDriver.h).

#include "FakeDriver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

FakeDriver* FakeDriver::s_instance = nullptr;

namespace {

constexpr int kSuccess = 0;

int Fail(int error)
{
    errno = error;
    return -1;
}

template <class T>
T* UserPointer(uint64_t address)
{
    return reinterpret_cast<T*>(address);
}

// Physical address the fake reports for a user page.
uint64_t FakePhysical(uint64_t userAddress) { return 0x800000000ull + userAddress; }

}  // namespace

FakeDriver::FakeDriver(const std::string& folder) : m_folder(folder)
{
    s_instance = this;
    m_previousCalls = WD_SetSystemCalls({Open, Close, Read, Write, Fcntl, Flock});
    m_previousFormat = WD_SetDeviceNodeFormat(m_folder + "/gravikDevice%d");
}

FakeDriver::~FakeDriver()
{
    WD_SetSystemCalls(m_previousCalls);
    WD_SetDeviceNodeFormat(m_previousFormat);
    for (const auto& descriptor : m_descriptors) ::close(descriptor.first);
    s_instance = nullptr;
}

FakeDriver::Node& FakeDriver::AddNode(int index, uint32_t vendorId, uint32_t deviceId, WD_PCI_SLOT slot,
                                      size_t barBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Node& node = m_nodes[index];
    node.vendorId = vendorId;
    node.deviceId = deviceId;
    node.slot = slot;
    for (auto& bar : node.bars) bar.assign(barBytes, 0);
    return node;
}

FakeDriver::Node& FakeDriver::node(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nodes.at(index);
}

std::string FakeDriver::NodePath(int index) const { return m_folder + "/gravikDevice" + std::to_string(index); }

bool FakeDriver::RaiseInterrupt(int index, uint32_t bits)
{
    int32_t payload = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Node& node = m_nodes.at(index);
        node.pending |= bits;
        if (!node.interruptsEnabled || !node.async || node.ownerPid != getpid()) return false;
        payload = node.signalPayload;
    }
    sigval value{};
    value.sival_int = payload;
    return sigqueue(getpid(), WD_INTERRUPT_SIGNAL, value) == 0;
}

std::vector<FakeDriver::Request> FakeDriver::TakeRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Request> requests;
    requests.swap(m_requests);
    return requests;
}

size_t FakeDriver::OpenDescriptors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_descriptors.size();
}

// ---- system calls ------------------------------------------------------------

int FakeDriver::Open(const char* path, int flags)
{
    FakeDriver& self = *s_instance;
    const std::string prefix = self.m_folder + "/gravikDevice";
    const std::string text = path;
    if (text.compare(0, prefix.size(), prefix) != 0 || (flags & O_ACCMODE) != O_RDWR) return Fail(EINVAL);
    char* end = nullptr;
    const long index = std::strtol(text.c_str() + prefix.size(), &end, 10);
    std::lock_guard<std::mutex> lock(self.m_mutex);
    if (end == nullptr || *end != '\0' || self.m_nodes.count(static_cast<int>(index)) == 0) return Fail(ENOENT);
    // A real descriptor keeps fake descriptors apart from every other one.
    const int fd = ::open("/dev/null", O_RDWR);
    if (fd < 0) return -1;
    self.m_descriptors[fd] = static_cast<int>(index);
    self.m_statusFlags[fd] = O_RDWR;
    return fd;
}

int FakeDriver::Close(int fd)
{
    FakeDriver& self = *s_instance;
    std::lock_guard<std::mutex> lock(self.m_mutex);
    const auto descriptor = self.m_descriptors.find(fd);
    if (descriptor == self.m_descriptors.end()) return Fail(EBADF);
    Node& node = self.m_nodes.at(descriptor->second);
    if (node.lockHolderFd == fd) node.lockHolderFd = -1;
    self.m_descriptors.erase(descriptor);
    self.m_statusFlags.erase(fd);
    return ::close(fd);
}

ssize_t FakeDriver::Read(int fd, void* buffer, size_t bytes) { return s_instance->Serve(fd, buffer, bytes, false); }

ssize_t FakeDriver::Write(int fd, const void* buffer, size_t bytes) { return s_instance->Serve(fd, buffer, bytes, true); }

int FakeDriver::Fcntl(int fd, int command, long argument)
{
    FakeDriver& self = *s_instance;
    std::lock_guard<std::mutex> lock(self.m_mutex);
    const auto descriptor = self.m_descriptors.find(fd);
    if (descriptor == self.m_descriptors.end()) return Fail(EBADF);
    Node& node = self.m_nodes.at(descriptor->second);
    switch (command) {
    case F_SETOWN: node.ownerPid = static_cast<int>(argument); return kSuccess;
    case F_GETFL: return self.m_statusFlags[fd];
    case F_SETFL:
        self.m_statusFlags[fd] = static_cast<int>(argument);
        node.async = (argument & O_ASYNC) != 0;
        return kSuccess;
    default: return Fail(EINVAL);
    }
}

int FakeDriver::Flock(int fd, int operation)
{
    FakeDriver& self = *s_instance;
    std::lock_guard<std::mutex> lock(self.m_mutex);
    const auto descriptor = self.m_descriptors.find(fd);
    if (descriptor == self.m_descriptors.end()) return Fail(EBADF);
    Node& node = self.m_nodes.at(descriptor->second);
    if (operation == LOCK_UN) {
        if (node.lockHolderFd == fd) node.lockHolderFd = -1;
        return kSuccess;
    }
    if (operation != (LOCK_EX | LOCK_NB)) return Fail(EINVAL);
    if (node.heldByOtherProcess || (node.lockHolderFd >= 0 && node.lockHolderFd != fd)) return Fail(EWOULDBLOCK);
    node.lockHolderFd = fd;
    return kSuccess;
}

// ---- requests ----------------------------------------------------------------

ssize_t FakeDriver::Serve(int fd, const void* buffer, size_t bytes, bool isWrite)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto descriptor = m_descriptors.find(fd);
    if (descriptor == m_descriptors.end()) return Fail(EBADF);
    if (bytes != sizeof(DriverRequest) || buffer == nullptr) return Fail(EINVAL);
    DriverRequest request;
    std::memcpy(&request, buffer, sizeof(request));
    m_requests.push_back(Request{isWrite, descriptor->second, request});
    Node& node = m_nodes.at(descriptor->second);
    return request.bar_id == DRIVER_COMMAND_BAR ? ServeCommand(node, request, isWrite)
                                                : ServeRegister(node, request, isWrite);
}

int FakeDriver::ServeRegister(Node& node, const DriverRequest& request, bool isWrite)
{
    if (node.failRegisterAccess || request.command != 0 || request.bar_id >= node.bars.size()) return Fail(EINVAL);
    std::vector<uint8_t>& bar = node.bars[request.bar_id];
    if (request.device_addr > bar.size() || request.size > bar.size() - request.device_addr) return Fail(EFAULT);
    uint8_t* board = bar.data() + request.device_addr;
    uint8_t* user = UserPointer<uint8_t>(request.user_addr);
    if (isWrite)
        std::memcpy(board, user, request.size);
    else
        std::memcpy(user, board, request.size);
    return kSuccess;
}

int FakeDriver::ServeCommand(Node& node, const DriverRequest& request, bool isWrite)
{
    if (node.failingCommands.count(request.command) != 0) return Fail(EIO);
    auto answer32 = [&](uint32_t value) {
        if (isWrite || request.size != 4 || request.user_addr == 0) return Fail(EINVAL);
        *UserPointer<uint32_t>(request.user_addr) = value;
        return kSuccess;
    };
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
            const uint64_t inPage = WD_PAGE_SIZE - (address % WD_PAGE_SIZE);
            const uint64_t chunk = left < inPage ? left : inPage;
            dma->Page[i].pPhysicalAddr = FakePhysical(address);
            dma->Page[i].dwBytes = static_cast<uint32_t>(chunk);
            address += chunk;
            left -= chunk;
        }
        node.lockedDma.insert(dma);
        return kSuccess;
    }
    case ACLPCI_CMD_DMA_SGUNLOCK:
        if (!isWrite || node.lockedDma.erase(dma) == 0) return Fail(EINVAL);
        return kSuccess;
    case ACLPCI_CMD_DMA_SYNC_FOR_CPU:
    case ACLPCI_CMD_DMA_SYNC_FOR_DEVICE:
        if (!isWrite || node.lockedDma.count(dma) == 0) return Fail(EINVAL);
        return kSuccess;
    default: return Fail(EINVAL);
    }
}
