#include "gige/SimGvcpBridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// The epoll tag of the stop descriptor; channels are tagged with their number.
constexpr uint32_t kStopTag = 0xFFFFFFFF;
// GVCP command header: key byte 0x42, then the flags with the acknowledge bit.
constexpr uint8_t kGvcpKey = 0x42;
constexpr uint8_t kAcknowledgeFlag = 0x01;
// Both headers are 8 bytes; the command's request id and the acknowledge's id are their last two.
constexpr size_t kHeaderLength = 8;
constexpr size_t kIdOffset = 6;
constexpr size_t kAnswerCodeOffset = 2;
constexpr uint16_t kPendingAcknowledge = 0x0089;

uint16_t Big16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

sockaddr_in Address(uint32_t ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

bool SimGvcpBridge::AsksForAnswer(const uint8_t* bytes, size_t size) {
    return size >= 2 && bytes[0] == kGvcpKey && (bytes[1] & kAcknowledgeFlag) != 0;
}

bool SimGvcpBridge::Answers(const uint8_t* command, size_t commandSize, const uint8_t* answer, size_t answerSize) {
    return commandSize >= kHeaderLength && answerSize >= kHeaderLength &&
           Big16(answer + kIdOffset) == Big16(command + kIdOffset) &&
           Big16(answer + kAnswerCodeOffset) != kPendingAcknowledge;
}

SimGvcpBridge::SimGvcpBridge(uint32_t channels, Ready ready, Deliver deliver)
    : m_channels(channels), m_ready(std::move(ready)), m_deliver(std::move(deliver)), m_sockets(channels) {
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event stop{};
    stop.events = EPOLLIN;
    stop.data.u32 = kStopTag;
    if (m_epoll >= 0 && m_wake >= 0) epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &stop);
}

SimGvcpBridge::~SimGvcpBridge() { Stop(); }

void SimGvcpBridge::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        const uint64_t one = 1;
        if (m_wake >= 0 && write(m_wake, &one, sizeof one) < 0 && errno != EAGAIN)
            VNLOG(Poco::Message::PRIO_WARNING, "wake of the bridge thread failed, errno %d", errno);
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    std::unique_lock<std::mutex> lock(m_mutex);
    // A sender still waits for its answer, at most kAnswerWait; the thread may stop itself.
    const std::thread::id self = std::this_thread::get_id();
    m_received.wait(lock, [&] {
        return std::none_of(m_sockets.begin(), m_sockets.end(),
                            [&](const Socket& socket) { return socket.receiving && socket.receiver != self; });
    });
    for (Socket& socket : m_sockets) {
        if (socket.fd >= 0) close(socket.fd);
        socket.fd = -1;
        socket.watched = socket.armed = socket.lent = false;
    }
    for (int fd : m_retired) close(fd);
    m_retired.clear();
    if (m_wake >= 0) close(m_wake);
    if (m_epoll >= 0) close(m_epoll);
    m_wake = m_epoll = -1;
}

void SimGvcpBridge::Wake() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t channel = 0; channel < m_channels; ++channel) ArmLocked(channel);
}

// The thread is woken by a channel's socket only while the channel can take a datagram and no sender waits on
// it or has it lent.
void SimGvcpBridge::ArmLocked(uint32_t channel) {
    Socket& socket = m_sockets[channel];
    if (socket.fd < 0 || !socket.watched) return;
    const bool armed = !m_stop && !socket.answerWait && !socket.lent && m_ready(channel);
    if (armed == socket.armed) return;
    epoll_event event{};
    event.events = armed ? static_cast<uint32_t>(EPOLLIN) : 0u;
    event.data.u32 = channel;
    if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, socket.fd, &event) == 0) socket.armed = armed;
}

bool SimGvcpBridge::ClaimLocked(uint32_t channel) {
    Socket& socket = m_sockets[channel];
    if (m_stop || socket.fd < 0 || socket.receiving || !m_ready(channel)) return false;
    socket.receiving = true;
    socket.receiver = std::this_thread::get_id();
    return true;
}

void SimGvcpBridge::ReleaseLocked(uint32_t channel) {
    Socket& socket = m_sockets[channel];
    socket.receiving = socket.answerWait = socket.lent = false;
    ArmLocked(channel);
    CloseRetiredLocked();
    m_received.notify_all();
}

void SimGvcpBridge::LendLocked(uint32_t channel) {
    Socket& socket = m_sockets[channel];
    socket.receiving = socket.answerWait = false;
    socket.lent = true;
    socket.lentUntil = Clock::now() + kAnswerWait;
    CloseRetiredLocked();
    m_received.notify_all();
    if (!m_waitsForever) return;  // the thread's wait ends in time to give it back
    m_waitsForever = false;
    const uint64_t one = 1;
    if (m_wake >= 0 && write(m_wake, &one, sizeof one) < 0 && errno != EAGAIN)
        VNLOG(Poco::Message::PRIO_WARNING, "wake of the bridge thread failed, errno %d", errno);
}

int SimGvcpBridge::ReturnLentLocked() {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (uint32_t channel = 0; channel < m_channels; ++channel) {
        Socket& socket = m_sockets[channel];
        if (!socket.lent) continue;
        if (socket.receiving) {
            next = std::min(next, now + kAnswerWait);  // its sender lends it again or gives it back
        } else if (socket.lentUntil <= now) {
            socket.lent = false;
            ArmLocked(channel);
        } else {
            next = std::min(next, socket.lentUntil);
        }
    }
    if (next == Clock::time_point::max()) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
    return static_cast<int>(std::max<int64_t>(1, wait.count()));
}

void SimGvcpBridge::CloseRetiredLocked() {
    if (std::any_of(m_sockets.begin(), m_sockets.end(), [](const Socket& socket) { return socket.receiving; }))
        return;
    for (int fd : m_retired) close(fd);
    m_retired.clear();
}

// Binds the channel's socket to (ip, port); when another socket holds that port (a grabber of another process
// sending from the same address), to a port the system picks: the camera answers to whatever port it sees.
bool SimGvcpBridge::BindLocked(uint32_t channel, uint32_t ip, uint16_t port) {
    Socket& socket = m_sockets[channel];
    if (socket.fd >= 0 && socket.ip == ip && socket.port == port) return true;
    if (socket.fd >= 0) {
        if (socket.watched) epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket.fd, nullptr);
        m_retired.push_back(socket.fd);  // a reception may still read it
        CloseRetiredLocked();
    }
    socket.fd = -1;
    socket.watched = socket.armed = socket.lent = false;
    // Blocking, so that a sender's wait for its answer ends with the datagram; every other call does not wait.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const timeval answerWait{0, static_cast<suseconds_t>(
                                    std::chrono::duration_cast<std::chrono::microseconds>(kAnswerWait).count())};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &answerWait, sizeof answerWait);
    sockaddr_in address = Address(ip, port);
    int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (bound != 0 && errno == EADDRINUSE && port != 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "channel %u: port %u of 0x%08X is taken, sending from another port", channel,
              port, ip);
        address.sin_port = 0;
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    if (bound != 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "channel %u: cannot bind 0x%08X:%u, errno %d", channel, ip, port, errno);
        close(fd);
        return false;
    }
    epoll_event event{};
    event.data.u32 = channel;
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "channel %u: the socket cannot be watched, errno %d", channel, errno);
        close(fd);
        return false;
    }
    socket.fd = fd;
    socket.ip = ip;
    socket.port = port;
    socket.watched = true;
    ArmLocked(channel);
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    return true;
}

SimGvcpBridge::SendResult SimGvcpBridge::Send(uint32_t channel, uint32_t sourceIp, uint16_t sourcePort,
                                              uint32_t destinationIp, const uint8_t* bytes, size_t size) {
    if (!IsLoopback(destinationIp)) {
        VNLOG(Poco::Message::PRIO_DEBUG, "channel %u: datagram to 0x%08X refused, outside the loopback network",
              channel, destinationIp);
        return SendResult::OutsideLoopback;
    }
    if (channel >= m_channels) return SendResult::Failed;
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop || !BindLocked(channel, sourceIp, sourcePort)) return SendResult::Failed;
        Socket& socket = m_sockets[channel];
        // The answer comes to this thread: the bridge's thread stops watching the socket before it can arrive.
        if (AsksForAnswer(bytes, size)) {
            if (ClaimLocked(channel)) {
                socket.answerWait = true;
                ArmLocked(channel);
                fd = socket.fd;
            } else if (socket.lent) {
                socket.lent = false;  // the bridge's thread takes this answer as soon as the channel can
                ArmLocked(channel);
            }
        }
        const sockaddr_in to = Address(destinationIp, kCameraPort);
        const ssize_t sent =
            sendto(socket.fd, bytes, size, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent != static_cast<ssize_t>(size)) {
            VNLOG(Poco::Message::PRIO_WARNING, "channel %u: sending %zu bytes to 0x%08X failed, errno %d", channel,
                  size, destinationIp, errno);
            if (fd >= 0) ReleaseLocked(channel);
            return SendResult::Failed;
        }
    }
    if (fd >= 0) {
        const Reception reception = ReceiveOne(channel, fd, 0, bytes, size);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (reception == Reception::Answer)
            LendLocked(channel);
        else
            ReleaseLocked(channel);  // no answer yet, or another datagram first: the bridge's thread takes what follows
    }
    return SendResult::Sent;
}

SimGvcpBridge::Reception SimGvcpBridge::ReceiveOne(uint32_t channel, int fd, int flags, const uint8_t* command,
                                                   size_t commandSize) {
    uint8_t buffer[kMaxDatagram];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t received =
        recvfrom(fd, buffer, sizeof buffer, flags | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received < 0) return Reception::Nothing;
    // Only the thread that claimed the channel touches its datagram.
    Datagram& datagram = m_sockets[channel].received;
    datagram.sourceIp = ntohl(from.sin_addr.s_addr);
    datagram.sourcePort = ntohs(from.sin_port);
    datagram.cut = static_cast<size_t>(received) > kMaxDatagram;
    datagram.bytes.assign(buffer, buffer + std::min(static_cast<size_t>(received), kMaxDatagram));
    const bool answer = command != nullptr && Answers(command, commandSize, buffer, datagram.bytes.size());
    m_deliver(channel, datagram);
    return answer ? Reception::Answer : Reception::Datagram;
}

void SimGvcpBridge::Run() {
    std::vector<epoll_event> events(m_channels + 1);
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
            timeout = ReturnLentLocked();
            m_waitsForever = timeout < 0;
        }
        const int ready = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            VNLOG(Poco::Message::PRIO_ERROR, "the bridge's wait failed, errno %d", errno);
            return;
        }
        for (int i = 0; i < ready; ++i) {
            const uint32_t channel = events[static_cast<size_t>(i)].data.u32;
            if (channel == kStopTag) {  // a stop, which the loop's check sees, or a socket lent
                uint64_t count = 0;
                if (read(m_wake, &count, sizeof count) < 0 && errno != EAGAIN)
                    VNLOG(Poco::Message::PRIO_WARNING, "the bridge's wake could not be taken, errno %d", errno);
                break;
            }
            int fd = -1;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (channel >= m_channels) continue;
                // A sender waits on it, or it cannot take a datagram: it is not watched until that ends.
                if (!ClaimLocked(channel)) {
                    ArmLocked(channel);
                    continue;
                }
                fd = m_sockets[channel].fd;
            }
            ReceiveOne(channel, fd, MSG_DONTWAIT);
            std::lock_guard<std::mutex> lock(m_mutex);
            ReleaseLocked(channel);
        }
    }
}
