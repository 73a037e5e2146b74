#pragma once
// The camera side of a simulated 10GigE grabber: its channels' datagrams go to
// real UDP sockets on the loopback network, so that a GigE Vision camera (a
// test's socket or a camera program) on 127.0.0.0/8 answers them.
//
// A send goes from a socket of its channel bound to the source address and
// port it names to the destination address at kCameraPort. Only destinations
// in 127.0.0.0/8 are sent to; any other (the broadcast address included) is
// refused and counted by the caller: nothing leaves the loopback network. The
// socket stays bound for the channel's later sends and receives; a send from
// another source rebinds it. When another socket holds the source port (a
// grabber of another process on the same address), the socket takes a port
// the system picks.
//
// The bridge's thread (started by the first socket) takes the datagrams that
// reach a channel's socket while the channel can take one (the `ready`
// callback) and hands each to the `deliver` callback. Wake() tells it that a
// channel can take datagrams again; a send wakes it only when it made a new
// socket. The callbacks run on the thread without
// any lock of the bridge held.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class SimGvcpBridge {
public:
    static constexpr uint16_t kCameraPort = 3956;
    // The largest datagram taken in; longer ones arrive cut and flagged.
    static constexpr size_t kMaxDatagram = 4096;

    struct Datagram {
        uint32_t sourceIp = 0;  // host order, 127.0.0.1 = 0x7F000001
        uint16_t sourcePort = 0;
        std::vector<uint8_t> bytes;
        bool cut = false;  // longer than kMaxDatagram
    };
    enum class SendResult { Sent, OutsideLoopback, Failed };

    using Ready = std::function<bool(uint32_t channel)>;
    using Deliver = std::function<void(uint32_t channel, const Datagram& datagram)>;

    SimGvcpBridge(uint32_t channels, Ready ready, Deliver deliver);
    ~SimGvcpBridge();
    SimGvcpBridge(const SimGvcpBridge&) = delete;
    SimGvcpBridge& operator=(const SimGvcpBridge&) = delete;

    static bool IsLoopback(uint32_t ip) { return (ip >> 24) == 127; }

    // Sends `size` bytes from (sourceIp, sourcePort) to (destinationIp, kCameraPort).
    SendResult Send(uint32_t channel, uint32_t sourceIp, uint16_t sourcePort, uint32_t destinationIp,
                    const uint8_t* bytes, size_t size);
    void Wake();
    // Ends the thread and closes the sockets; nothing is delivered afterwards.
    void Stop();

private:
    struct Socket {
        int fd = -1;
        uint32_t ip = 0;
        uint16_t port = 0;
    };

    bool BindLocked(uint32_t channel, uint32_t ip, uint16_t port, bool& fresh);
    void Run();

    const uint32_t m_channels;
    const Ready m_ready;
    const Deliver m_deliver;
    std::mutex m_mutex;
    std::vector<Socket> m_sockets;
    std::vector<int> m_retired;  // sockets replaced while the thread may poll them; it closes them
    int m_wake = -1;             // eventfd
    bool m_stop = false;
    std::thread m_thread;
};
