#pragma once

// A camera's serial port: a receive buffer of at most 32 MiB filled by the
// bytes that arrive from the camera, reads that take from it without
// waiting, writes sent to the camera through the bridge, and data-available
// events raised on an event thread of the port's own.
//
// Receive path: pushData appends under the port's lock and, on the change
// from empty to not empty, posts a thread message to the event thread. The
// event thread coalesces the codes of one wake-up and calls every registered
// callback; while bytes stay unread after a pass, it raises the event again.

#include <deque>
#include <map>
#include <thread>

#include "serial/VnSerialAbstract.h"

class VNFG_API VnSerialPort : public VnSerialAbstract {
public:
    // Most bytes the receive buffer holds; older bytes are dropped first.
    static constexpr std::size_t kReceiveBufferLimit = 0x2000000;
    // The thread message of the port's events, and its codes.
    static constexpr uint32_t kEventMessage = 0x1410;
    static constexpr uint32_t kStopCode = 0;

    VnSerialPort(uint32_t cameraHandle, uint32_t portIndex);
    ~VnSerialPort() override;

    // Starts the event thread, then asks the bridge to connect until it
    // acknowledges or "SerialPort.ConnectTimeout" ms have passed.
    uint32_t Init() override;
    uint32_t Release() override;
    uint32_t getNumBytesAvail(std::size_t& count) const override;
    uint32_t flush() override;
    uint32_t registerEventCallback(VNSP_EventCallback callback, void* context) override;
    uint32_t unregisterEventCallback(VNSP_EventCallback callback) override;
    uint32_t read(char* buffer, unsigned* size, unsigned timeout) override;
    uint32_t write(char* buffer, unsigned* size, unsigned timeout) override;
    uint32_t pushData(const void* data, std::size_t size) override;
    uint32_t issueEventCallback(int event) override;

private:
    static uint64_t Message(uint32_t code) { return uint64_t{kEventMessage} << 32 | code; }
    bool StartEventThread();
    void serialEventGenerator();
    // Posts a code to the event thread; nothing when it does not run.
    void Post(uint32_t code);

    std::thread m_eventThread;
    // The event thread's system id once its message queue exists; 0 before.
    std::atomic<uint32_t> m_eventThreadId{0};
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_released{false};
    uint32_t m_threadTerminationDelay = 100;
    int m_logPriority = 8;
    std::mutex m_callbacksLock;
    std::map<VNSP_EventCallback, void*> m_callbacks;
    std::deque<char> m_buffer;
};
