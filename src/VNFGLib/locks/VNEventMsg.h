#pragma once

// The completion signal of a command channel: an in-process nanomsg push and
// pull socket pair on "inproc://" + its identifier. The thread that receives
// a command's answer sends one 4-byte value (the channel number); the thread
// that waits for the answer reads it with a time-out. The answer itself
// travels through the channel's queue, the signal carries only the wake-up.
// Signals sent while nobody waits stay in the socket and wake the next wait.
//
// Its log lines go out at the level of the conf setting "VNEventMsg.LogLevel"
// (1 fatal, 3 error, 4 warning, 6 information, 7 debug, 8 trace; other values
// log nothing).

#include <cstdint>
#include <string>

#include "VNFGLibExport.h"

class VNFG_API VNEventMsg {
public:
    VNEventMsg();
    // Closes the sockets that Close did not.
    ~VNEventMsg();
    VNEventMsg(const VNEventMsg&) = delete;
    VNEventMsg& operator=(const VNEventMsg&) = delete;

    // Builds the pair on "inproc://" + id: 0, or 2 when a socket, the bind or
    // the connect failed.
    int Init(const std::string& id);
    // Sends `value`; false when the send failed.
    bool Send(uint32_t value);
    // Waits up to `milliseconds` for a value: 0 a value arrived, 1 time-out,
    // 2 any other failure.
    int Read(uint32_t& value, uint32_t milliseconds);
    // Shuts both sockets down, so that a waiting Read returns. Close closes
    // them afterwards.
    void Shutdown();
    void Close();

    const std::string& Id() const { return m_id; }
    int RecvSocket() const { return m_socketRecv; }
    // A descriptor that polls readable while a value waits to be read; -1
    // before Init or when the socket gives none.
    int ReadableFd() const { return m_readableFd; }
    int TransmitSocket() const { return m_socketTransmit; }
    uint32_t LogLevel() const { return m_logLevel; }

private:
    std::string m_id;
    uint32_t m_logLevel = 7;
    int m_socketRecv = -1;
    int m_socketTransmit = -1;
    int m_readableFd = -1;
    uint32_t m_readStarts = 0;
    uint32_t m_readEnds = 0;
};
