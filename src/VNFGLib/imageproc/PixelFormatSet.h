#pragma once

// The set of pixel-format records: each PFNC format and each CoaXPress code
// with its counterpart in the other vocabulary, indexed three ways. Built
// once when the library loads.

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include <cstdint>
#include <string>

#include "VNFGLibExport.h"

// The additional processing a format's samples need, used as a set of
// flags.
enum PixelAddProc : uint32_t {
    PIXEL_ADD_PROC_NONE = 0,
    // Samples to unpack or to widen: packed formats and 10- to 14-bit ones.
    PIXEL_ADD_PROC_UNPACK = 1,
    // A format without CoaXPress counterpart: no path through the grabber.
    PIXEL_ADD_PROC_NO_CXP = 2,
};

constexpr PixelAddProc operator&(PixelAddProc a, PixelAddProc b) {
    return static_cast<PixelAddProc>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr PixelAddProc operator|(PixelAddProc a, PixelAddProc b) {
    return static_cast<PixelAddProc>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
// True when any of the low 8 bits is set.
constexpr bool TestFlag(PixelAddProc value) { return (static_cast<uint32_t>(value) & 0xFF) != 0; }

struct PixelFormat {
    // PFNC-style name ("Mono10p", "BGRa12", "YCbCr601_8").
    std::string sUniversalName;
    // The CoaXPress format of the same family and depth; empty where none.
    std::string sCxpName;
    // PFNC value, or the CoaXPress code itself for a CoaXPress record.
    int64_t nUniversalValue;
    // Numeric pixel code of the same family and depth; 0 where none.
    uint16_t nCxpValue;
    PixelAddProc eAddProc;
    // Red and blue come reversed (BGR and BGRa formats).
    bool bSwapRB;
};

struct ByUniversalName {};
struct ByUniversalValue {};
struct ByCxpValue {};

using PixelFormatIndexes = boost::multi_index::indexed_by<
    boost::multi_index::ordered_non_unique<
        boost::multi_index::tag<ByUniversalName>,
        boost::multi_index::member<PixelFormat, std::string, &PixelFormat::sUniversalName>>,
    boost::multi_index::ordered_unique<boost::multi_index::tag<ByUniversalValue>,
                                       boost::multi_index::member<PixelFormat, int64_t, &PixelFormat::nUniversalValue>>,
    boost::multi_index::ordered_non_unique<boost::multi_index::tag<ByCxpValue>,
                                           boost::multi_index::member<PixelFormat, uint16_t, &PixelFormat::nCxpValue>>>;

class VNFG_API PixelFormats : public boost::multi_index_container<PixelFormat, PixelFormatIndexes> {
public:
    // Inserts the 244 records in their order; a record whose universal value
    // is taken is refused ("Couldn't insert <name>"). Logs the Mono8 records
    // found by name.
    PixelFormats();
};

// The library's set.
VNFG_API extern const PixelFormats PixelFormatSet;
