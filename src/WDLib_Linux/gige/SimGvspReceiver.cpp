/*
 * Receives a camera's GVSP datagrams on a UDP socket in a thread of its own and hands the
 * assembled frames to the DMA channel in arrival order. Register writes set the addresses and the
 * port and start or stop that thread. Run feeds the datagrams to an assembler, and Deliver queues
 * each outcome under m_mutex and wakes a waiting Take. Lost frames sit in the same queue as
 * counted runs, so Take reports them at their place between whole frames. m_control orders starts
 * and stops, while m_mutex guards the arrivals and the counters.
 */
#include "gige/SimGvspReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "VNLogger.h"
#include "gige/SimLoopbackHost.h"

VNLOGGER_BIND_FILE();

namespace {

// The largest UDP datagram.
constexpr size_t kGvspMaxDatagram = 65536;
// Room for a burst of a frame's packets while the thread is not scheduled;
// the system caps it at its own limit.
constexpr int kGvspReceiveBuffer = 8 << 20;
// How long the DMA channel waits for a frame before it looks again whether it still runs.
constexpr std::chrono::milliseconds kGvspFrameWait{2};
constexpr uint32_t kGvspPortMask = 0xFFFF;

// Returns the bound socket, or -1. It must be non-blocking: Run reads until recvfrom fails, and a
// blocking socket would hold the thread there once it is empty.
int BindGvspSocket(uint32_t ip, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kGvspReceiveBuffer, sizeof kGvspReceiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SimGvspReceiver::SimGvspReceiver(uint32_t channel) : m_channel(channel) {}

SimGvspReceiver::~SimGvspReceiver() { Stop(); }

void SimGvspReceiver::WriteRegister(uint64_t offset, uint32_t value) {
    switch (offset) {
    case kOwnIp: m_ownIp = value; break;
    case kCameraIp: m_cameraIp = value; break;
    // A running thread keeps the addresses and port it was started with, so new values reach the
    // socket at the next start after a stop. Take looks at the stored values at once.
    case kStreamPort: m_port = value & kGvspPortMask; break;
    case kEnable:
        if (value & kEnableBit)
            Start();
        else
            Stop();
        break;
    default: break;
    }
}

void SimGvspReceiver::Start() {
    std::lock_guard<std::mutex> control(m_control);
    if (m_running) return;
    const uint32_t ip = SimLoopbackHostAddress(m_ownIp);
    const uint16_t port = static_cast<uint16_t>(m_port.load());
    // Port 0 counts as a failure because bind would pick an arbitrary free port for it.
    const int fd = port != 0 ? BindGvspSocket(ip, port) : -1;
    if (fd < 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "stream decoder %u: cannot receive at 0x%08X:%u, errno %d", m_channel, ip,
              port, errno);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counters.bindFailures;
        return;
    }
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_running = true;
    // The descriptors and the camera address are captured by value, so the thread does not read
    // members that Stop or a register write changes.
    m_thread = std::thread([this, fd, wake = m_wake, camera = m_cameraIp.load()] { Run(fd, wake, camera); });
}

void SimGvspReceiver::Stop() {
    std::lock_guard<std::mutex> control(m_control);
    if (!m_running) return;
    m_running = false;
    const uint64_t one = 1;
    // Makes the eventfd readable, which ends the poll in Run. That poll has no timeout, so the
    // join below relies on this write.
    if (write(m_wake, &one, sizeof one) < 0)
        VNLOG(Poco::Message::PRIO_WARNING, "stream decoder %u: wake-up failed, errno %d", m_channel, errno);
    m_thread.join();
    close(m_wake);
    m_wake = -1;
}

void SimGvspReceiver::Run(int socket, int wake, uint32_t cameraIp) {
    SimGvspAssembler assembler;
    SimGvspAssembler::Frame frame;
    std::vector<uint8_t> buffer(kGvspMaxDatagram);
    pollfd polled[] = {{wake, POLLIN, 0}, {socket, POLLIN, 0}};
    for (;;) {
        // An interrupted poll goes on to the read loop, which ends at once if no datagram is
        // there.
        if (poll(polled, 2, -1) < 0 && errno != EINTR) break;
        if (polled[0].revents & POLLIN) break;
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t received =
                recvfrom(socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (received < 0) break;
            // A camera address of 0 accepts every sender. Foreign datagrams do not reach the
            // assembler and are not counted as packets.
            if (cameraIp != 0 && ntohl(from.sin_addr.s_addr) != cameraIp) {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_counters.droppedForeign;
                continue;
            }
            const SimGvspAssembler::Outcome outcome =
                assembler.Take(buffer.data(), static_cast<size_t>(received), frame);
            Deliver(outcome, frame);
        }
    }
    close(socket);
}

void SimGvspReceiver::Deliver(const SimGvspAssembler::Outcome& outcome, SimGvspAssembler::Frame& frame) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counters.packets;
        if (outcome.malformed) ++m_counters.droppedMalformed;
        // The lost frames go first because they precede the complete one in the stream.
        if (outcome.lost != 0) PushLostLocked(outcome.lost);
        if (outcome.complete) {
            ++m_counters.frames;
            PushFrameLocked(static_cast<uint16_t>(frame.blockId), std::move(frame.bytes));
        }
    }
    if (outcome.lost != 0 || outcome.complete) m_arrived.notify_all();
}

void SimGvspReceiver::PushLostLocked(uint32_t count) {
    m_counters.lost += count;
    if (!m_arrivals.empty() && m_arrivals.back().lost != 0)
        m_arrivals.back().lost += count;
    else
        m_arrivals.push_back(Arrival{count, 0, {}});
}

void SimGvspReceiver::PushFrameLocked(uint16_t imageId, std::vector<uint8_t> bytes) {
    size_t waiting = 0;
    for (const Arrival& a : m_arrivals) waiting += a.lost == 0 ? 1 : 0;
    // Runs of lost frames do not count towards kDepth. With four whole frames waiting, the oldest
    // turns into a lost one and the new frame is again the fourth.
    if (waiting >= kDepth) {
        // The oldest waiting frame is pushed out: it stays in the stream as a lost one.
        for (Arrival& a : m_arrivals) {
            if (a.lost != 0) continue;
            a = Arrival{1, 0, {}};
            ++m_counters.lost;
            break;
        }
        // The replaced frame may lie between two runs: lost 2, frame, lost 3 has become 2, 1, 3
        // and is joined to a single run of 6.
        MergeLostLocked();
    }
    m_arrivals.push_back(Arrival{0, imageId, std::move(bytes)});
}

void SimGvspReceiver::MergeLostLocked() {
    for (size_t i = 1; i < m_arrivals.size();) {
        if (m_arrivals[i].lost != 0 && m_arrivals[i - 1].lost != 0) {
            m_arrivals[i - 1].lost += m_arrivals[i].lost;
            m_arrivals.erase(m_arrivals.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

SimFrameSource::Feed SimGvspReceiver::Take(std::vector<uint8_t>& frame) {
    if (m_ownIp == 0 || m_port == 0) return Feed::Own;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_arrived.wait_for(lock, kGvspFrameWait, [this] { return !m_arrivals.empty(); })) return Feed::Waiting;
    Arrival& next = m_arrivals.front();
    if (next.lost != 0) {
        // A run is handed out one frame per call: a run of 3 answers Lost three times before it
        // leaves the queue.
        if (--next.lost == 0) m_arrivals.pop_front();
        return Feed::Lost;
    }
    // Moved out before pop_front, which destroys the element that `next` refers to.
    Arrival arrival = std::move(next);
    m_arrivals.pop_front();
    frame = std::move(arrival.bytes);
    m_takenId = arrival.imageId;
    return Feed::Frame;
}

int32_t SimGvspReceiver::ImageIdOfFrame() const { return m_takenId; }

void SimGvspReceiver::DropWaiting() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrivals.clear();
}

SimGvspReceiver::Counters SimGvspReceiver::CountersOf() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counters;
}
