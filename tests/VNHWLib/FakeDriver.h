#pragma once
// A stand-in for the board's kernel driver, put behind the real driver adapter
// through its system-call table. Each fake node keeps the board identity,
// PCI location, link figures, six BAR byte arrays, the interrupt state and
// payload, the locked DMA records and the exclusive lock, and answers every
// command of the driver protocol. Every request that reaches a node is logged
// as it came (the 40-byte record), so tests can compare golden records.
//
// Node paths are "<folder>/gravikDevice%d"; nothing is created on disk.
//
// A node can also play the board's DMA (PlayDma): a thread of the fake takes
// the descriptor chains queued to a dispatcher, fills the buffers they
// describe, writes the chain's sequence number and raises the channel's
// interrupt as the real driver does, with queued signal 44.
//
// Signal 44 is blocked on a thread while it holds the fake's lock, so that the
// interrupt handler, which reaches the fake through register reads, never
// runs on a thread that holds the lock.

#include "DriverRequest.h"
#include "WD_Types.h"
#include "wdlib_system.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class FakeDriver {
public:
    struct Node {
        uint32_t vendorId = 0;
        uint32_t deviceId = 0;
        WD_PCI_SLOT slot{};
        uint32_t linkSpeed = 3;
        uint32_t linkWidth = 8;
        std::array<std::vector<uint8_t>, 6> bars;

        bool interruptsEnabled = false;
        int32_t signalPayload = -1;
        uint32_t pending = 0;  // pending-interrupt bits raised by the test
        int ownerPid = 0;      // F_SETOWN
        bool async = false;    // O_ASYNC set on some descriptor of the node
        std::set<const WD_DMA*> lockedDma;

        int lockHolderFd = -1;               // descriptor that holds the exclusive lock
        bool heldByOtherProcess = false;     // the lock is taken elsewhere
        std::set<uint32_t> failingCommands;  // commands answered with an error
        bool failRegisterAccess = false;
        WD_DEBUG_INFO debugInfo{};

        // A DMA channel the node plays: its dispatcher's hardware queue of
        // first-descriptor addresses and whether it fetches.
        struct DmaChannel {
            uint32_t dispatcherBase = 0;
            uint32_t interruptNumber = 0;
            std::deque<uint64_t> queue;
            uint32_t addressLow = 0;
            bool fetching = false;
        };
        std::vector<DmaChannel> dma;
        // The interrupt raised last waits for its acknowledge (pending word
        // written 0) and for the interrupts to be enabled again.
        bool awaitingEnable = false;
        std::chrono::steady_clock::time_point raisedAt{};
    };

    struct Request {
        bool isWrite;
        int node;
        DriverRequest record;
    };

    // Installs itself behind the adapter; the destructor restores libc.
    explicit FakeDriver(const std::string& folder);
    ~FakeDriver();
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;

    // Adds node `index` with BARs of `barBytes` bytes each.
    Node& AddNode(int index, uint32_t vendorId, uint32_t deviceId, WD_PCI_SLOT slot, size_t barBytes = 0x10000);
    Node& node(int index);

    // Sets the pending bits and, when the node's interrupts are enabled and this
    // process owns its signals, queues signal 44 with the node's payload to
    // this process. Returns whether the signal was sent.
    bool RaiseInterrupt(int index, uint32_t bits);

    // Node `index` plays the DMA channel whose dispatcher is at
    // `dispatcherBase` in BAR 2 and whose interrupt is `interruptNumber`.
    void PlayDma(int index, uint32_t dispatcherBase, uint32_t interruptNumber);
    // Frames the played channels delivered.
    uint64_t DeliveredFrames() const { return m_deliveredFrames.load(); }

    // Whether requests are logged for TakeRequests (on by default).
    void RecordRequests(bool on);
    std::vector<Request> TakeRequests();
    size_t OpenDescriptors() const;
    std::string NodePath(int index) const;

private:
    static FakeDriver* s_instance;
    static int Open(const char* path, int flags);
    static int Close(int fd);
    static ssize_t Read(int fd, void* buffer, size_t bytes);
    static ssize_t Write(int fd, const void* buffer, size_t bytes);
    static int Fcntl(int fd, int command, long argument);
    static int Flock(int fd, int operation);

    ssize_t Serve(int fd, const void* buffer, size_t bytes, bool isWrite);
    int ServeCommand(Node& node, const DriverRequest& request, bool isWrite);
    int ServeRegister(Node& node, const DriverRequest& request, bool isWrite);
    void WatchDmaRegisters(Node& node, uint64_t offset, uint32_t value);
    void BoardLoop();
    // One step of the node's DMA; the payload to signal, or -1.
    int32_t PlayDmaStep(Node& node);

    mutable std::mutex m_mutex;
    std::string m_folder;
    std::map<int, Node> m_nodes;
    std::map<int, int> m_descriptors;  // fd -> node index
    std::map<int, int> m_statusFlags;  // fd -> F_GETFL value
    std::vector<Request> m_requests;
    bool m_recordRequests = true;
    std::atomic<bool> m_boardRunning{false};
    std::atomic<uint64_t> m_deliveredFrames{0};
    std::thread m_board;
    WD_SystemCalls m_previousCalls;
    std::string m_previousFormat;
};
