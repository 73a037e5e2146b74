#pragma once

// Stream-handler threads. Completed frames reach the grabber library on one
// of these threads, never on the interrupt path: the interrupt path posts one
// message per frame into the thread's pipe, and the thread finds the frame,
// synchronises its memory and calls the device's frame callback.
//
// A device record holds one handler per DMA channel (0 to 15) and one for the
// single-thread mode (16), in which one thread serves every channel.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "VNHWWin32Types.h"

class VNHW_HANDLE_STRUCT;
struct VNHWMSG_DETAILS;

class StreamThreadHandler {
public:
    typedef uint32_t (*ThreadFunction)(void* handler);

    // The 56-byte pipe message, written and read whole. A frame of a board
    // that reports frames through its meta queue carries its 29-byte
    // hardware-message record in the bytes that the fixed fields leave free:
    // the handler thread attaches it to the frame's descriptor right before
    // the callbacks, so they read the record of the frame they were called
    // for even when the board has meanwhile completed the same buffer again.
    //
    // A received-frame record (KIND_STATISTICS) is for the stream's
    // statistics recorder: value bits 0-15 the DMA channel that received the
    // frame, bits 16-31 the frame identifier, bits 32-47 the stream's main
    // channel (whose slot holds the stream); the time stamp rides in
    // detailsHead.
    struct Message {
        unsigned char detailsHead[8];   // record bytes 0-7
        uint32_t number;                // 0x401 + stream id
        uint32_t detailsAttached;       // 1: the record rides along
        uint64_t value;                 // frame: bits 0-15 DMA channel, bits 16-31 sequence number
        uint64_t kind;                  // KIND_FRAME or KIND_STOP
        unsigned char detailsTail[21];  // record bytes 8-28
        unsigned char unused[3];

        void AttachDetails(const VNHWMSG_DETAILS& details);
        // False when no record rides along.
        bool DetachDetails(VNHWMSG_DETAILS& details) const;
        // The time stamp of a received-frame record.
        void SetTimestamp(uint64_t timestamp);
        uint64_t Timestamp() const;
    };
    static_assert(sizeof(Message) == 56, "the stream-handler message is 56 bytes");
    static constexpr uint64_t KIND_FRAME = 0;
    static constexpr uint64_t KIND_STOP = 1;
    static constexpr uint64_t KIND_STATISTICS = 2;
    static constexpr uint32_t kMessageNumberBase = 0x401;

    explicit StreamThreadHandler(VNHW_HANDLE_STRUCT& device);
    // Stops the thread.
    ~StreamThreadHandler();
    StreamThreadHandler(const StreamThreadHandler&) = delete;
    StreamThreadHandler& operator=(const StreamThreadHandler&) = delete;

    // Creates the pipe and starts `function` with this handler; waits up to
    // 200 ms for the thread's readiness (SignalReady). A thread that runs
    // already is kept. 0.
    int threadCreate(int streamId, ThreadFunction function);
    // Posts a frame message, with the frame's hardware-message record when
    // one is given. Safe in signal context: one non-blocking write; a full
    // pipe drops the message (false).
    bool threadSendMsg(uint32_t value, uint16_t flags, const VNHWMSG_DETAILS* details = nullptr);
    // Posts a received-frame record for the statistics recorder of the
    // stream in the slot of `mainChannel` (see Message). Safe in signal
    // context, as threadSendMsg; a full pipe drops the record (false).
    bool threadSendStatistics(uint32_t mainChannel, uint32_t channel, uint32_t frameId, uint64_t timestamp);
    // Stops and joins the thread (detaches it when called on the thread). 0.
    int threadDelete();
    void CloseThreadStopEvent();

    VNHW_HANDLE_STRUCT& Device() const { return m_device; }
    int StreamId() const { return m_streamId; }
    bool IsRunning() const { return m_running.load(); }
    bool HasThread() const;
    // Threads of this handler that have not ended yet, a detached one (of a
    // stop on the thread itself) included.
    int LiveThreads() const;
    int ReadEnd() const { return m_pipeRead.load(); }
    // The thread's side, before it reads its pipe: gives the thread its
    // Win32-style message queue and sets the readiness event.
    void SignalReady();
    // The system id of the handler thread (that of its message queue); 0
    // before the thread is ready.
    DWORD ThreadId() const { return m_threadId.load(); }
    std::thread& Thread() { return m_thread; }

private:
    bool WriteMessage(uint64_t value, uint64_t kind, const VNHWMSG_DETAILS* details = nullptr, uint64_t timestamp = 0);

    VNHW_HANDLE_STRUCT& m_device;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    // The readiness event exists only while threadCreate waits for it; the
    // lock keeps the thread from setting it while it is closed.
    std::mutex m_readinessLock;
    HANDLE m_readinessEvent = nullptr;
    std::atomic<DWORD> m_threadId{0};
    // Threads started and not ended; the destructor waits for them.
    mutable std::mutex m_liveLock;
    std::condition_variable m_threadEnded;
    int m_liveThreads = 0;
    std::thread::id m_detachedThread;
    int m_streamId = -1;
    std::atomic<int> m_pipeRead{-1};
    std::atomic<int> m_pipeWrite{-1};
};

// The stream-handler thread's body.
uint32_t VNHW_DescriptorStreamHandler(void* handler);

// The single stream-handler thread of a device that the open asks for one;
// the close stops it.
void VNHW_StartSingleStreamHandler(VNHW_HANDLE_STRUCT& record);
void VNHW_StopSingleStreamHandler(VNHW_HANDLE_STRUCT& record);

// The handler that serves frames of DMA channel `channel`: the single thread
// when the device runs one, else the channel's own.
StreamThreadHandler& VNHW_StreamHandlerOf(VNHW_HANDLE_STRUCT& record, uint32_t channel);

// Posts `wParam` to the Win32-style message queue of the handler's thread
// (`thread` is the handler's; `message` and `lParam` are dropped). FALSE
// when the thread has no queue.
BOOL VN_PostThreadMessage(std::thread& thread, StreamThreadHandler& handler, uint32_t message, uint64_t wParam,
                          int64_t lParam);

// Empties the Win32-style message queue of the thread that serves DMA
// channel `channel`; nothing when no thread serves it.
void VNHW_ResetStreamHandlerMessages(VNHW_HANDLE_STRUCT& record, uint32_t channel);
