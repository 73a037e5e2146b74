#pragma once

// The transfer counters of one command channel of a Camera Link HS or 10GigE
// grabber, with the address and the caller's thread of the latest transfer.
// A channel creates its record zeroed and replaces it by a zeroed one when
// its statistics are reset.

#include <array>
#include <cstdint>
#include <utility>

struct ChannelStatistics {
    uint32_t TransferRdCommand = 0;                  // read transfers begun
    uint32_t TransferWrCommand = 0;                  // write transfers begun
    uint32_t TransferCommandFailed = 0;              // sends that failed inside a transfer
    uint32_t TransferReceivedAck = 0;                // transfers completed
    uint32_t ChannelCommandContention = 0;           // kept for the printout
    uint32_t SendCommandUnhandledHwReceivedAck = 0;  // sends that found unread receive words
    uint32_t SendCommandHwTxBusy = 0;                // rounds of waiting for a busy transmitter
    uint32_t SendCommandHwTxBusyTimeout = 0;         // busy waits ended by a transmitter reset
    uint32_t SendCommandUnalignedHeader = 0;         // kept for the printout
    uint32_t TransferAckForWrongChannel = 0;         // kept for the printout
    uint32_t TransferWrongAck = 0;
    uint32_t TransferWrongSequenceNumber = 0;
    uint32_t TransferAckPending = 0;
    uint32_t TransferAckTimeout = 0;  // waits that timed out
    uint32_t InterruptUnflagged = 0;  // interrupts that found no pending message
    uint32_t EventTransfer = 0;       // bytes of event data sent
    uint32_t EventReceive = 0;        // bytes of event data received
    uint32_t MalformedMessage = 0;    // received messages dropped for a length that does not fit
    uint64_t m_LastAddressAceess = 0;
    uint32_t m_LastThreadId = 0;
};

// The counters of `s` by name, in the order of the statistics printout.
inline std::array<std::pair<const char*, uint32_t>, 18> ChannelCounters(const ChannelStatistics& s) {
    return {{
        {"TransferRdCommand", s.TransferRdCommand},
        {"TransferWrCommand", s.TransferWrCommand},
        {"TransferReceivedAck", s.TransferReceivedAck},
        {"TransferCommandFailed", s.TransferCommandFailed},
        {"ChannelCommandContention", s.ChannelCommandContention},
        {"SendCommandUnhandledHwReceivedAck", s.SendCommandUnhandledHwReceivedAck},
        {"SendCommandHwTxBusy", s.SendCommandHwTxBusy},
        {"SendCommandHwTxBusyTimeout", s.SendCommandHwTxBusyTimeout},
        {"SendCommandUnalignedHeader", s.SendCommandUnalignedHeader},
        {"TransferAckForWrongChannel", s.TransferAckForWrongChannel},
        {"TransferWrongAck", s.TransferWrongAck},
        {"TransferWrongSequenceNumber", s.TransferWrongSequenceNumber},
        {"TransferAckPending", s.TransferAckPending},
        {"TransferAckTimeout", s.TransferAckTimeout},
        {"InterruptUnflagged", s.InterruptUnflagged},
        {"EventTransfer", s.EventTransfer},
        {"EventReceive", s.EventReceive},
        {"MalformedMessage", s.MalformedMessage},
    }};
}
