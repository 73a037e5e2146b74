#pragma once

// The settings of the CoaXPress packet layer, read once when the library
// loads, and its two process-wide CRC-injection counters.

#include <atomic>
#include <cstdint>

struct CxpControlSettings {
    uint32_t remoteTransferAlignSize4 = 1;
    uint32_t slaveChannelWritingAck = 0x43;
    uint32_t logLevelHeartBeats = 0;
    uint32_t verbosityHeartBeats = 1;
    uint32_t logLevelRxEvents = 0;
    uint32_t verbosityEvents = 0;
    uint32_t logLevelRxPackets = 0;
    uint32_t verbosityRxPackets = 1;
    uint32_t logLevelRxAcks = 0;
    uint32_t logLevelCMDs = 7;
    uint32_t cmdAddressStart = 0xFFFFFFFF;
    uint32_t cmdAddressEnd = 0;
    uint32_t logLevelACKs = 0;
    uint32_t ackAddressStart = 0xFFFFFFFF;
    uint32_t ackAddressEnd = 0;
    uint32_t verbosityAcks = 1;
    uint32_t injectAckCrcErrors = 0;
    uint32_t injectCmdCrcErrors = 0;

    bool DumpsCommand(uint32_t address) const {
        return logLevelCMDs > 0 && cmdAddressStart <= address && address < cmdAddressEnd;
    }
    bool DumpsAck(uint32_t address) const {
        return logLevelACKs > 0 && ackAddressStart <= address && address < ackAddressEnd;
    }
};

// The values read at load. The layer reads them on every packet; tests may
// change them.
CxpControlSettings& cxp_control_settings();

// A counter of packets whose CRC is still to be corrupted. Setting and
// counting down may happen on different threads.
class CxpInjectionCounter {
public:
    void Set(uint32_t count) { m_count.store(count); }
    uint32_t Get() const { return m_count.load(); }
    // True when the counter was non-zero; it is then one lower and
    // `remaining` holds the new count.
    bool TakeOne(uint32_t& remaining);

private:
    std::atomic<uint32_t> m_count{0};
};

CxpInjectionCounter& cxp_control_ack_injection();
CxpInjectionCounter& cxp_control_cmd_injection();
