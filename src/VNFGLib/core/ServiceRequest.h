#pragma once

// What the service calls share: the exchange with its failure logs, the reply
// judgement and the request fields.

#include <atomic>
#include <cstddef>
#include <string>

#include "VNHWHandle.h"
#include "core/ServiceClient.h"

namespace VNFGService {

// Replies are received into a buffer of this size.
constexpr std::size_t kReplyCapacity = 20;

// A call's once-per-process log flags.
struct CallLog {
    std::atomic<bool> lostLogged{false};
    std::atomic<bool> recvLogged{false};
};

// How often a call logs "Lost connection to service, try to restart it".
enum class LostLog { EveryTime, OncePerProcess };

// Sends `request` and receives its reply. False when the client is not
// connected ("Lost connection to service, try to restart it", as `lost` says),
// no reply came ("Cannot Recv from service", once per process per call) or
// the process runs without the service (nothing sent, nothing logged).
bool Send(CallLog& log, LostLog lost, const std::string& request, std::string& reply,
          std::size_t capacity = kReplyCapacity);

// Whether the client is connected; logs the lost connection as `lost` says
// (quietly false in a process that runs without the service).
bool CheckConnected(CallLog& log, LostLog lost);

// The text after "T:ACK:".
std::string AckData(const std::string& reply);

// "HWHANDLE:" followed by the device handle in lowercase hexadecimal.
std::string HandleField(VNHWHANDLE handle);

// Whether this process holds the service role.
bool IsServiceProcess();

}  // namespace VNFGService
