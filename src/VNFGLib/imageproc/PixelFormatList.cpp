// The pixel-format list: 260 entries in a fixed order, built when the library
// loads from the family rules below and the PFNC values of PfncValues.

#include <cstring>
#include <vector>

#include "VNFGPixelFormat.h"
#include "core/FGLibLogger.h"
#include "imageproc/PfncValues.h"
#include "imageproc/PixelCodes.h"

// Family functions feed a ListBuilder, whose rows are moved into the global PixelFormatList during
// static initialisation; the VNLIB lookups then scan that array from the start. A row couples a
// numeric pixel code with the value to look it up by, a packed flag and a name. Rows can share a
// value and the first one found wins, so the order of the family calls, and of the rows inside
// them, decides which name and flag a lookup gives. The last two functions do not use the list:
// they convert between a 16-bit code and the first two bytes of a _VIDEO_PIXELIF.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

// Must stay defined above pixelFormatListFilled: objects of one file are initialised in the order
// of their definitions, and the fill assigns into these elements.
PixelFormatListEntry PixelFormatList[PIXEL_FORMAT_LIST_SIZE];

namespace {

// The size test has to come first: for a text shorter than the ending, text.size() - n would wrap
// around and compare would throw.
bool EndsWith(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// PFNC names ending in p, p32, Packed or V1Packed.
bool IsPackedName(const std::string& name) {
    // Case matters here. The lower-case "packed" of the CoaXPress names would not match, but those
    // rows come through Cxp, which sets the flag itself.
    return EndsWith(name, "p") || EndsWith(name, "p32") || EndsWith(name, "Packed");
}

class ListBuilder {
public:
    void Row(bool packed, int64_t code, int64_t value, const std::string& name) {
        m_rows.push_back({packed, code, value, name});
    }

    // A CoaXPress row: its value is its code, its samples packed.
    void Cxp(const std::string& name, int64_t code) { Row(true, code, code, name); }

    // A PFNC row: the value of the PFNC format of the same name ignoring case
    // (or of `pfncName`); packed when the name says so or for 8-bit YUV.
    void Pfnc(const std::string& name, int64_t code, const char* pfncName = nullptr, bool packed8Bit = false) {
        const int64_t value = PfncValue(pfncName != nullptr ? pfncName : name);
        // A name without a PFNC value is logged but still becomes a row, with the negative value,
        // so the row count and the positions of later rows stay the same.
        if (value < 0) VNLOG(Poco::Message::PRIO_ERROR, "No PFNC value for '%s'", name.c_str());
        Row(packed8Bit || IsPackedName(name), code, value, name);
    }

    // Moves the rows out of the builder, so it is to be called once, after the last family was
    // added.
    std::vector<PixelFormatListEntry> Take() { return std::move(m_rows); }

private:
    std::vector<PixelFormatListEntry> m_rows;
};

void RawRows(ListBuilder& list) {
    // Both "raw" rows come before raw8, which has the value 0x0001 too: looking up 0 or 1 gives
    // "raw", looking up 2 gives "raw16".
    list.Row(true, 0x0001, 0x0001, "raw");
    list.Row(true, 0x0001, 0, "raw");
    list.Cxp("raw8", 0x0001);
    list.Cxp("raw16", 0x0002);
}

void MonoRows(ListBuilder& list) {
    // The three spellings of a depth share one value, so a lookup by code stops at the plain one,
    // "mono10" before "mono10p" and "mono10packed".
    for (int n : kDepthIndexes)
        for (const char* suffix : {"", "p", "packed"})
            list.Cxp(std::string("mono") + DepthText(n) + suffix, PixelCode(DATA_TYPE_MONO, 0, n));
    auto mono = [](int n) { return PixelCode(DATA_TYPE_MONO, 0, n); };
    list.Pfnc("mono8", mono(1));
    list.Pfnc("mono8s", mono(1));
    list.Pfnc("mono10", mono(2));
    list.Pfnc("mono10Packed", mono(2));
    list.Pfnc("mono12", mono(3));
    list.Pfnc("mono12Packed", mono(3));
    list.Pfnc("mono14", mono(4));
    list.Pfnc("mono16", mono(5));
    // These share the code 0x0001 with raw8, but each has its own PFNC value, by which a lookup
    // tells them apart.
    for (const char* name : {"mono1p", "mono2p", "mono4p"}) list.Pfnc(name, 0x0001);
}

// The patterns in subtype order: GR 1, RG 2, GB 3, BG 4.
constexpr const char* kBayerPatterns[] = {"gr", "rg", "gb", "bg"};

void BayerRows(ListBuilder& list) {
    for (int p = 0; p < 4; ++p)
        for (int n : kDepthIndexes)
            for (const char* suffix : {"", "p", "packed"})
                list.Cxp(std::string("bayer") + kBayerPatterns[p] + DepthText(n) + suffix,
                         PixelCode(DATA_TYPE_BAYER, p + 1, n));
    const struct {
        const char* suffix;
        int depthIndex;
    } pfnc[] = {{"8", 1},        {"10", 2},  {"10Packed", 2}, {"10p", 2}, {"12", 3},
                {"12Packed", 3}, {"12p", 3}, {"14p", 4},      {"14", 4},  {"16", 5}};
    // Formats that differ in packing alone share a code: bayerrg10, bayerrg10Packed and bayerrg10p
    // all have subtype 2 and depth index 2, and differ in value and name.
    for (int p = 0; p < 4; ++p)
        for (const auto& row : pfnc)
            list.Pfnc(std::string("bayer") + kBayerPatterns[p] + row.suffix,
                      PixelCode(DATA_TYPE_BAYER, p + 1, row.depthIndex));
}

void ColourRows(ListBuilder& list) {
    for (const auto& [stem, type] : {std::pair{"rgb", DATA_TYPE_RGB}, std::pair{"rgba", DATA_TYPE_RGBA}})
        for (int n : kDepthIndexes)
            for (const char* suffix : {"", "p"})
                list.Cxp(std::string(stem) + DepthText(n) + suffix, PixelCode(type, 0, n));

    auto rgb = [](int n) { return PixelCode(DATA_TYPE_RGB, 0, n); };
    auto rgba = [](int n) { return PixelCode(DATA_TYPE_RGBA, 0, n); };
    const struct {
        const char* name;
        int depthIndex;
    } rgbRows[] = {{"rgb8", 1},  {"rgb10", 2},  {"rgb10p", 2},        {"rgb10V1Packed", 2}, {"rgb10p32", 2},
                   {"rgb12", 3}, {"rgb12p", 3}, {"rgb12V1Packed", 3}, {"rgb14", 4},         {"rgb16", 5},
                   {"bgr8", 1},  {"bgr10", 2},  {"bgr10p", 2},        {"bgr12", 3},         {"bgr12p", 3},
                   {"bgr14", 4}, {"bgr16", 5}};
    // The bgr rows reuse the rgb codes, so a code does not tell the component order; the name and
    // the PFNC value do.
    for (const auto& row : rgbRows) list.Pfnc(row.name, rgb(row.depthIndex));
    // Subtype 4 keeps these codes apart from the rows of PlanarRows, which use the subtypes 1, 2
    // and 15.
    list.Pfnc("rgb8_planar", PixelCode(DATA_TYPE_PLANAR, 4, 1));
    list.Pfnc("rgb10_planar", PixelCode(DATA_TYPE_PLANAR, 4, 2));
    list.Pfnc("rgb12_planar", PixelCode(DATA_TYPE_PLANAR, 4, 3));
    list.Pfnc("rgb16_planar", PixelCode(DATA_TYPE_PLANAR, 4, 5));
    for (const char* stem : {"rgba", "bgra"}) {
        const struct {
            const char* suffix;
            int depthIndex;
        } rgbaRows[] = {{"8", 1}, {"10", 2}, {"10p", 2}, {"12", 3}, {"12p", 3}, {"14", 4}, {"16", 5}};
        for (const auto& row : rgbaRows) list.Pfnc(std::string(stem) + row.suffix, rgba(row.depthIndex));
    }
}

void PlanarRows(ListBuilder& list) {
    for (const auto& [plane, subtype] : {std::pair{"1", 1}, std::pair{"2", 2}, std::pair{"15", 15}})
        for (int n : kDepthIndexes)
            list.Cxp(std::string("planar") + plane + "_" + DepthText(n), PixelCode(DATA_TYPE_PLANAR, subtype, n));
}

void YuvRows(ListBuilder& list) {
    const struct {
        const char* family;
        _video_data_type type;
        int subtype;
    } families[] = {{"yuv411", DATA_TYPE_YUV, 1},
                    {"yuv422", DATA_TYPE_YUV, 2},
                    {"yuv444", DATA_TYPE_YUV, 3},
                    {"ycbcr601_411", DATA_TYPE_YCBCR601, 1},
                    {"ycbcr601_422", DATA_TYPE_YCBCR601, 2},
                    {"ycbcr601_444", DATA_TYPE_YCBCR601, 3},
                    {"ycbcr709_411", DATA_TYPE_YCBCR709, 1},
                    {"ycbcr709_422", DATA_TYPE_YCBCR709, 2},
                    {"ycbcr709_444", DATA_TYPE_YCBCR709, 3}};
    for (const auto& f : families)
        for (int n : kDepthIndexes) {
            // The CoaXPress BT.709 4:2:2 family has no 10-bit row.
            if (f.type == DATA_TYPE_YCBCR709 && f.subtype == 2 && n == 2) continue;
            list.Cxp(std::string(f.family) + "_" + DepthText(n), PixelCode(f.type, f.subtype, n));
        }

    const bool packed8Bit = true;
    // Two names for one PFNC value: the lookup finds this shorter one because it is added first.
    // The same holds for yuv444_8 and yuv8_uyv below. The packed flag is passed explicitly because
    // these names have no ending that IsPackedName accepts.
    list.Pfnc("yuv411_8", PixelCode(DATA_TYPE_YUV, 1, 1), "YUV411_8_UYYVYY", packed8Bit);
    list.Pfnc("yuv411_8_uyyvyy", PixelCode(DATA_TYPE_YUV, 1, 1), nullptr, packed8Bit);
    list.Pfnc("yuv422_8", PixelCode(DATA_TYPE_YUV, 2, 1), nullptr, packed8Bit);
    list.Pfnc("yuv422_8_UYVY", PixelCode(DATA_TYPE_YUV, 2, 1), nullptr, packed8Bit);
    list.Pfnc("yuv444_8", PixelCode(DATA_TYPE_YUV, 3, 1), "YUV8_UYV", packed8Bit);
    list.Pfnc("yuv8_uyv", PixelCode(DATA_TYPE_YUV, 3, 1), nullptr, packed8Bit);
    for (const auto& [family, type] :
         {std::pair{"ycbcr601_422_", DATA_TYPE_YCBCR601}, std::pair{"ycbcr709_422_", DATA_TYPE_YCBCR709}}) {
        list.Pfnc(std::string(family) + "8", PixelCode(type, 2, 1), nullptr, packed8Bit);
        list.Pfnc(std::string(family) + "10", PixelCode(type, 2, 2));
        list.Pfnc(std::string(family) + "10p", PixelCode(type, 2, 2));
        list.Pfnc(std::string(family) + "12", PixelCode(type, 2, 3));
        list.Pfnc(std::string(family) + "12p", PixelCode(type, 2, 3));
    }
}

bool FillPixelFormatList() {
    ListBuilder list;
    RawRows(list);
    MonoRows(list);
    BayerRows(list);
    ColourRows(list);
    PlanarRows(list);
    YuvRows(list);
    std::vector<PixelFormatListEntry> rows = list.Take();
    if (rows.size() != PIXEL_FORMAT_LIST_SIZE)
        VNLOG(Poco::Message::PRIO_FATAL, "The pixel-format list has %zu entries instead of %zu", rows.size(),
              PIXEL_FORMAT_LIST_SIZE);
    // Both bounds are needed: after a count mismatch a longer list is cut off at the array's end,
    // and a shorter one leaves the last entries unfilled.
    for (size_t i = 0; i < rows.size() && i < PIXEL_FORMAT_LIST_SIZE; ++i) PixelFormatList[i] = std::move(rows[i]);
    return true;
}

// Built before any call of the library can run.
const bool pixelFormatListFilled = FillPixelFormatList();

// Linear search by value, not by code; returns null for a value that no row has.
const PixelFormatListEntry* EntryOfValue(long value) {
    for (const PixelFormatListEntry& entry : PixelFormatList)
        if (entry.nValue == value) return &entry;
    return nullptr;
}

}  // namespace

bool VNLIB_PixelFormatIsPacked(long value) {
    const PixelFormatListEntry* entry = EntryOfValue(value);
    // An unknown value counts as packed.
    return entry == nullptr || entry->bPacked;
}

// Returns the name cut off after its depth, so packing and component-order suffixes vanish:
// "bayergr10Packed" gives "bayergr10" and "yuv422_8_UYVY" gives "yuv422_8". A name without a
// listed depth, such as "mono1p" or "raw", comes back whole. An unknown value gives an empty
// string, which SetPixelFormatEnableMask takes as the sign to ask the camera for its current
// format.
std::string VNLIB_PixelFormatVal2Name(long value) {
    const PixelFormatListEntry* entry = EntryOfValue(value);
    if (entry == nullptr) return std::string();
    for (int n : kDepthIndexes) {
        const char* depth = DepthText(n);
        const size_t at = entry->sName.find(depth);
        if (at != std::string::npos) return entry->sName.substr(0, at + std::strlen(depth));
    }
    return entry->sName;
}

// Stores the low byte first, so 0x0102 becomes the bytes 0x02, 0x01. Bits above the low 16 are
// dropped and the rest of the structure is left as it was; pif must not be null.
void VNLIB_PixelFormatNumeric_2_PixelIf(int code, _VIDEO_PIXELIF* pif) {
    auto* bytes = reinterpret_cast<uint8_t*>(pif);
    bytes[0] = static_cast<uint8_t>(code & 0xFF);
    bytes[1] = static_cast<uint8_t>((code >> 8) & 0xFF);
}

// Inverse of the function above: the bytes 0x02, 0x01 give 0x0102. The bytes are unsigned, so the
// result lies between 0 and 0xFFFF.
int VNLIB_PixelIf_2_PixelFormatNumeric(_VIDEO_PIXELIF* pif) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(pif);
    return bytes[0] | bytes[1] << 8;
}
