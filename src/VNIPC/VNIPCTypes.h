// Engines and protocols of the message sockets.
#ifndef VNIPC_VNIPCTYPES_H
#define VNIPC_VNIPCTYPES_H

#include <cstdint>

namespace VNIPC {

// The library that carries a socket's traffic.
enum class Engine : uint32_t {
    NANOMSG = 1,  // the only engine
};

// The messaging pattern of a socket. Binding kinds (REP, PUB, BUS_PUB) own
// the endpoint; connecting kinds (REQ, SUB, BUS_SUB) join it.
enum class Protocol : uint32_t {
    REQ = 0,      // request: sends, then waits for the reply
    REP = 1,      // reply: receives a request, then answers it
    PUB = 2,      // publish to every subscriber
    SUB = 3,      // subscribe to a publisher
    BUS_PUB = 4,  // bus, binding side
    BUS_SUB = 5,  // bus, connecting side
};

// The word that names a protocol in log records ("REQ", ... or
// "Unknown protocol").
const char* ProtocolName(Protocol protocol);

}  // namespace VNIPC

#endif
