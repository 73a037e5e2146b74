#include "gige/SimGvcpBridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

sockaddr_in Address(uint32_t ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

SimGvcpBridge::SimGvcpBridge(uint32_t channels, Ready ready, Deliver deliver)
    : m_channels(channels), m_ready(std::move(ready)), m_deliver(std::move(deliver)), m_sockets(channels) {
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

SimGvcpBridge::~SimGvcpBridge() { Stop(); }

void SimGvcpBridge::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    Wake();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Socket& socket : m_sockets) {
        if (socket.fd >= 0) close(socket.fd);
        socket = Socket{};
    }
    for (int fd : m_retired) close(fd);
    m_retired.clear();
    if (m_wake >= 0) close(m_wake);
    m_wake = -1;
}

void SimGvcpBridge::Wake() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_wake < 0) return;
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) < 0 && errno != EAGAIN)
        VNLOG(Poco::Message::PRIO_WARNING, "wake of the bridge thread failed, errno %d", errno);
}

// Binds the channel's socket to (ip, port); when another socket holds that port (a grabber of another process
// sending from the same address), to a port the system picks: the camera answers to whatever port it sees.
// `fresh` tells whether a new socket was made, which the thread does not poll yet.
bool SimGvcpBridge::BindLocked(uint32_t channel, uint32_t ip, uint16_t port, bool& fresh) {
    Socket& socket = m_sockets[channel];
    fresh = false;
    if (socket.fd >= 0 && socket.ip == ip && socket.port == port) return true;
    fresh = true;
    if (socket.fd >= 0) m_retired.push_back(socket.fd);
    socket = Socket{};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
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
    socket = Socket{fd, ip, port};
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
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop || !BindLocked(channel, sourceIp, sourcePort, fresh)) return SendResult::Failed;
        const sockaddr_in to = Address(destinationIp, kCameraPort);
        const ssize_t sent =
            sendto(m_sockets[channel].fd, bytes, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent != static_cast<ssize_t>(size)) {
            VNLOG(Poco::Message::PRIO_WARNING, "channel %u: sending %zu bytes to 0x%08X failed, errno %d", channel,
                  size, destinationIp, errno);
            return SendResult::Failed;
        }
    }
    // A new socket joins the thread's poll set; one it polls already needs no wake-up.
    if (fresh) Wake();
    return SendResult::Sent;
}

void SimGvcpBridge::Run() {
    std::vector<uint8_t> buffer(kMaxDatagram);
    for (;;) {
        std::vector<pollfd> polled;
        std::vector<uint32_t> channels;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
            for (int fd : m_retired) close(fd);
            m_retired.clear();
            polled.push_back(pollfd{m_wake, POLLIN, 0});
            for (uint32_t c = 0; c < m_channels; ++c) {
                if (m_sockets[c].fd < 0) continue;
                polled.push_back(pollfd{m_sockets[c].fd, POLLIN, 0});
                channels.push_back(c);
            }
        }
        // Channels that cannot take a datagram now are not polled; Wake() says when they can.
        std::vector<pollfd> active{polled[0]};
        std::vector<uint32_t> activeChannels;
        for (size_t i = 1; i < polled.size(); ++i) {
            if (!m_ready(channels[i - 1])) continue;
            active.push_back(polled[i]);
            activeChannels.push_back(channels[i - 1]);
        }
        if (poll(active.data(), active.size(), -1) < 0 && errno != EINTR) return;
        if (active[0].revents & POLLIN) {
            uint64_t count = 0;
            while (read(m_wake, &count, sizeof count) > 0) {
            }
        }
        for (size_t i = 1; i < active.size(); ++i) {
            if ((active[i].revents & POLLIN) == 0) continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t received = recvfrom(active[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                              reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (received < 0) continue;
            Datagram datagram;
            datagram.sourceIp = ntohl(from.sin_addr.s_addr);
            datagram.sourcePort = ntohs(from.sin_port);
            datagram.cut = static_cast<size_t>(received) > buffer.size();
            datagram.bytes.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                       static_cast<size_t>(received), buffer.size())));
            m_deliver(activeChannels[i - 1], datagram);
        }
    }
}
