#pragma once

// Who called the acquisition start and stop routines.

#include <cstdint>

enum FGCallFlags : uint32_t {
    FG_CALL_NONE = 0,   // an internal caller
    FG_CALL_GENTL = 1,  // the GenTL producer
    FG_CALL_API = 2,    // an exported entry that writes its own scope record
};

inline FGCallFlags operator&(FGCallFlags a, FGCallFlags b) {
    return static_cast<FGCallFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
inline FGCallFlags operator|(FGCallFlags a, FGCallFlags b) {
    return static_cast<FGCallFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
// True when the low eight bits are not all zero.
inline bool TestFlag(FGCallFlags flags) { return (static_cast<uint32_t>(flags) & 0xFFu) != 0; }
