/*
 * Maps a protocol value to a string literal, so callers never free the result.
 */
#include "VNIPCTypes.h"

namespace VNIPC {

const char* ProtocolName(Protocol protocol) {
    switch (protocol) {
    case Protocol::REQ: return "REQ";
    case Protocol::REP: return "REP";
    case Protocol::PUB: return "PUB";
    case Protocol::SUB: return "SUB";
    case Protocol::BUS_PUB: return "BUS_PUB";
    case Protocol::BUS_SUB: return "BUS_SUB";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "Unknown protocol";
}

}  // namespace VNIPC
