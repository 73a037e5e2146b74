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
// The datagrams that reach a channel's socket are handed to the `deliver`
// callback while the channel can take one (the `ready` callback), one at a
// time per channel. A GVCP command that asks for an acknowledge is answered
// at once by a camera on the loopback network: its sender waits up to
// kAnswerWait for the first datagram and delivers it itself, where the board
// takes it in hardware, so that the answer costs no thread switch; the
// bridge's thread (started by the first socket) takes all others. After an
// answer that came to its sender, the thread leaves the socket to the
// channel's senders for kAnswerWait more: a host that reads registers one
// after another then changes no watch of the socket per command, and a
// datagram nobody asked for in that time is delivered at its end. Wake()
// tells that a channel can take datagrams again. `ready` is asked under the
// bridge's lock and must not call the bridge; `deliver` runs without any lock
// of the bridge held.

#include <chrono>
#include <condition_variable>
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
    // How long the sender of a command waits for its answer before the
    // bridge's thread takes it over.
    static constexpr std::chrono::milliseconds kAnswerWait{2};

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
    // A GVCP command (key byte 0x42) with its acknowledge flag set.
    static bool AsksForAnswer(const uint8_t* bytes, size_t size);
    // The final acknowledge of that command: its request id, and no pending acknowledge.
    static bool Answers(const uint8_t* command, size_t commandSize, const uint8_t* answer, size_t answerSize);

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
        bool watched = false;     // in the thread's epoll set, readable or not
        bool armed = false;       // the thread is woken when it is readable
        bool receiving = false;   // a thread takes a datagram of it now
        bool answerWait = false;  // that thread sent a command and waits for its answer
        bool lent = false;        // left to the senders after an answer, until lentUntil
        std::chrono::steady_clock::time_point lentUntil;
        std::thread::id receiver;
        Datagram received;  // the last datagram taken, its storage kept for the next
    };
    using Clock = std::chrono::steady_clock;

    bool BindLocked(uint32_t channel, uint32_t ip, uint16_t port);
    void ArmLocked(uint32_t channel);
    // Takes the channel for one reception when nobody else receives on it and it can take a datagram.
    bool ClaimLocked(uint32_t channel);
    void ReleaseLocked(uint32_t channel);
    // Ends a sender's reception whose answer came: the socket stays unwatched for kAnswerWait.
    void LendLocked(uint32_t channel);
    // Watches again the sockets whose lending time is over; the time until the next one ends, -1 for none.
    int ReturnLentLocked();
    enum class Reception { Nothing, Datagram, Answer };
    // One datagram of the socket to the deliver callback; `flags` MSG_DONTWAIT, or 0 to wait up to kAnswerWait.
    // Answer when it is the final acknowledge of `command`.
    Reception ReceiveOne(uint32_t channel, int fd, int flags, const uint8_t* command = nullptr,
                         size_t commandSize = 0);
    void CloseRetiredLocked();
    void Run();

    const uint32_t m_channels;
    const Ready m_ready;
    const Deliver m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_received;  // a reception ended
    std::vector<Socket> m_sockets;
    std::vector<int> m_retired;  // replaced sockets, closed once nobody receives on them
    int m_epoll = -1;
    int m_wake = -1;  // eventfd: Stop and the first lent socket end the thread's wait
    bool m_stop = false;
    bool m_waitsForever = false;  // the thread waits with no time-out: no socket is lent
    std::thread m_thread;
};
