#pragma once

// The library's one client of the hardware service: a request socket on the
// service endpoint, created on first use. A request and its reply are one
// exchange; exchanges of several threads take turns.

#include <json/json.h>

#include <cstddef>
#include <string>

#include "VNFGLibExport.h"

namespace VNFGService {

enum class Exchange {
    Replied,         // the reply is in `reply`
    NotConnected,    // the client could not connect to the endpoint
    NoReply,         // the send failed, or no reply came within the time-out
    WithoutService,  // the process runs without the service: nothing was sent
};

// Whether the process runs without the service: told so by the debug setting
// "VNFGLib.ServiceLessRun" (1), and not the service itself. Such a process
// asks the service nothing: every exchange answers WithoutService and the
// client is never built. The run-without-service byte of the internal
// initialisation record does not count: it lifts the initialisation's ping
// requirement alone.
VNFG_API bool RunsWithoutService();

// Sends `request` and receives the reply, cut to `capacity` bytes.
VNFG_API Exchange Request(const std::string& request, std::size_t capacity, std::string& reply);
// The same, taking a reply of any length.
VNFG_API Exchange Request(const std::string& request, std::string& reply);

// Whether the client (created on first use) is connected to the endpoint;
// false without a client in a process that runs without the service.
VNFG_API bool IsConnected();

// True when `reply` begins "T:ACK:".
VNFG_API bool IsAck(const std::string& reply);

// The last state document the service sent (null before the first).
VNFG_API Json::Value ServiceState();

}  // namespace VNFGService

// Pings the service ("T:Ping:"): true when it acknowledges.
VNFG_API bool IsServiceResponding();

// Asks the service for its state ("J:RequestState:"), logs it and keeps the
// JSON document; true for every non-empty reply.
VNFG_API bool GetServiceState();

// Whether grabber open resets the board: with a running service, the debug
// setting "VNFGLib.ForceFGOpenReset"; without one, always.
VNFG_API bool ShouldResetOnOpen();
