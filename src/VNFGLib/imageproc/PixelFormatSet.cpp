// The pixel-format set: 244 records inserted in a fixed order. Three kinds of
// record:
//   C  a CoaXPress format: its universal value is its own code;
//   P  a PFNC format: its universal value is the PFNC value of its name;
//   Y  a YUV 4:4:4 format named by depth only ("YUV8"): its code shifted left
//      by 16.

#include "imageproc/PixelFormatSet.h"

#include <regex>
#include <vector>

#include "core/FGLibLogger.h"
#include "imageproc/PfncValues.h"
#include "imageproc/PixelCodes.h"

// The PixelFormats constructor wraps itself in a SetBuilder and passes it through the family
// functions, which add records through C, P, Y and Raw. C, P and Y differ in where the universal
// value comes from; they meet in Insert, which derives the additional processing and the red-blue
// swap from kind, name and code. A C and a P record can share a name, since the name index allows
// duplicates, but the universal value must be unique and a second record with the same value is
// dropped with an error message. The set is filled once, during static initialisation, and is
// const afterwards.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The kind is not stored in the record; it serves to choose the additional processing while the
// set is built.
enum class RecordKind { C, P, Y };

// PFNC names of packed formats: a depth followed by "p" (at the end, before
// "32" or before "_"), or "Packed".
bool IsPackedPfncName(const std::string& name) {
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::regex& packed = *new std::regex(R"(\dp(32)?(_|$)|Packed)");
    // A search, not a full match, so the pattern may sit inside the name: "Mono10p", "RGB10p32"
    // and "YCbCr422_10p_CbYCrY" count as packed, "Mono8s" and "YUV422_8_UYVY" do not.
    return std::regex_search(name, packed);
}

// The records whose additional processing the general rule does not give.
bool AddProcOneException(RecordKind kind, const std::string& name) {
    // By the general rule these would get no processing: their depth index 5 lies outside the
    // widened range and their names do not mark them as packed. The kind matters, since the
    // CoaXPress record "Mono16" keeps the general rule.
    if (kind == RecordKind::P) return name == "Mono16" || name == "BayerGB16";
    return kind == RecordKind::C && (name == "RGBA16" || name == "YCbCr601_444_16");
}

// These PFNC names are packed by their spelling and would otherwise get PIXEL_ADD_PROC_UNPACK. The
// whole name is compared, so YCbCr2020_422_10p is not caught by the entry YCbCr422_10p.
bool AddProcNoneException(RecordKind kind, const std::string& name) {
    static const char* const names[] = {"YCbCr422_10p",        "YCbCr422_10p_CbYCrY", "YCbCr422_12p",
                                        "YCbCr422_12p_CbYCrY", "YCbCr10p_CbYCr",      "YCbCr12p_CbYCr",
                                        "YCbCr709_12p_CbYCr"};
    if (kind != RecordKind::P) return false;
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// The order of the tests matters: the exceptions override the general rule, and a zero code is
// settled before its depth is read. After that a CoaXPress or Y record goes by depth and a PFNC
// record by name. So the CoaXPress "Mono10" (depth index 2) gets UNPACK, the PFNC "Mono10" gets
// NONE and "Mono10p" gets UNPACK.
PixelAddProc AddProcOf(RecordKind kind, const std::string& name, uint16_t cxpValue) {
    if (AddProcOneException(kind, name)) return PIXEL_ADD_PROC_UNPACK;
    if (AddProcNoneException(kind, name)) return PIXEL_ADD_PROC_NONE;
    if (cxpValue == 0) return PIXEL_ADD_PROC_NO_CXP;
    // The low four bits of a code hold the depth index; 2 to 4 stand for 10, 12 and 14 bits, while
    // 8 and 16 bits need no widening.
    const int depthIndex = cxpValue & 0x0F;
    const bool widened = depthIndex >= 2 && depthIndex <= 4;
    if (kind != RecordKind::P) return widened ? PIXEL_ADD_PROC_UNPACK : PIXEL_ADD_PROC_NONE;
    return IsPackedPfncName(name) ? PIXEL_ADD_PROC_UNPACK : PIXEL_ADD_PROC_NONE;
}

// Tests the start of the name, so "BGR8" and "BGRa8" match but "BayerBG8" does not.
bool IsBgr(const std::string& name) { return name.compare(0, 3, "BGR") == 0; }

class SetBuilder {
public:
    explicit SetBuilder(PixelFormats& set) : m_set(set) {}

    // A CoaXPress record named `name`, or with the CoaXPress name `cxpName`.
    void C(const std::string& name, int64_t code, const std::string& cxpName = std::string()) {
        Insert(RecordKind::C, name, cxpName.empty() ? name : cxpName, code, code);
    }
    void P(const std::string& name, const std::string& cxpName, int64_t code) {
        const int64_t value = PfncValue(name);
        // The record is still passed on with the negative value. As universal values are unique,
        // at most one record can enter the set with any given negative value.
        if (value < 0) VNLOG(Poco::Message::PRIO_ERROR, "No PFNC value for '%s'", name.c_str());
        Insert(RecordKind::P, name, cxpName, value, code);
    }
    void Y(const std::string& name, const std::string& cxpName, int64_t code) {
        // The shift keeps the value apart from that of the CoaXPress record with the same code,
        // which would otherwise make the set refuse this one. The unshifted code still goes into
        // nCxpValue.
        Insert(RecordKind::Y, name, cxpName, code << 16, code);
    }
    // Goes past Insert on purpose of its flags: with the code 0, AddProcOf would answer
    // PIXEL_ADD_PROC_NO_CXP instead of NONE.
    void Raw() { Add({"Raw", "Raw", 0, 0, PIXEL_ADD_PROC_NONE, false}); }

private:
    void Insert(RecordKind kind, const std::string& name, const std::string& cxpName, int64_t value, int64_t code) {
        const auto cxpValue = static_cast<uint16_t>(code);
        Add({name, cxpName, value, cxpValue, AddProcOf(kind, name, cxpValue), IsBgr(name)});
    }

    void Add(const PixelFormat& record) {
        // The universal value is the one unique index, so a refusal means that an earlier record
        // has this value; the earlier record stays.
        if (!m_set.insert(record).second)
            VNLOG(Poco::Message::PRIO_ERROR, "Couldn't insert %s", record.sUniversalName.c_str());
    }

    PixelFormats& m_set;
};

void MonoRecords(SetBuilder& set) {
    auto mono = [](int n) { return PixelCode(DATA_TYPE_MONO, 0, n); };
    set.C("Mono8", mono(1));
    set.P("Mono8", "Mono8", mono(1));
    // The code 0 makes AddProcOf return PIXEL_ADD_PROC_NO_CXP. The same goes for Mono1p, Mono2p
    // and Mono4p below, although their names are packed ones.
    set.P("Mono8s", "", 0);
    set.C("Mono10", mono(2));
    for (const char* name : {"Mono10", "Mono10p", "Mono10Packed"}) set.P(name, "Mono10", mono(2));
    set.C("Mono12", mono(3));
    for (const char* name : {"Mono12", "Mono12Packed", "Mono12p"}) set.P(name, "Mono12", mono(3));
    set.C("Mono14", mono(4));
    for (const char* name : {"Mono14", "Mono14p"}) set.P(name, "Mono14", mono(4));
    set.C("Mono16", mono(5));
    set.P("Mono16", "Mono16", mono(5));
    for (const char* name : {"Mono1p", "Mono2p", "Mono4p"}) set.P(name, "", 0);
}

void BayerRecords(SetBuilder& set) {
    const char* const patterns[] = {"GR", "RG", "GB", "BG"};
    // Per depth: the PFNC suffixes that follow the CoaXPress record.
    const struct {
        int depthIndex;
        std::vector<const char*> pfnc;
    } depths[] = {{1, {""}}, {2, {"", "p", "Packed"}}, {3, {"", "p", "Packed"}}, {4, {"", "p"}}, {5, {""}}};
    for (int p = 0; p < 4; ++p)
        for (const auto& depth : depths) {
            const std::string cxpName = std::string("Bayer") + patterns[p] + DepthText(depth.depthIndex);
            const int64_t code = PixelCode(DATA_TYPE_BAYER, p + 1, depth.depthIndex);
            set.C(cxpName, code);
            // The empty suffix gives the PFNC record the same name as the CoaXPress one:
            // "BayerGR8" is in the set twice, once under its code and once under its PFNC value.
            for (const char* suffix : depth.pfnc) set.P(cxpName + suffix, cxpName, code);
        }
}

void ColourRecords(SetBuilder& set) {
    auto rgb = [](int n) { return PixelCode(DATA_TYPE_RGB, 0, n); };
    auto rgba = [](int n) { return PixelCode(DATA_TYPE_RGBA, 0, n); };
    set.C("RGB8", rgb(1));
    set.P("RGB8", "RGB8", rgb(1));
    set.C("RGB10", rgb(2));
    set.P("RGB10", "RGB10", rgb(2));
    set.P("RGB10p", "RGB10", rgb(2));
    // Has a CoaXPress name but the code 0, so it is marked PIXEL_ADD_PROC_NO_CXP; RGB12V1Packed
    // below is treated alike.
    set.P("RGB10p32", "RGB10", 0);
    set.C("RGB12", rgb(3));
    set.P("RGB12", "RGB12", rgb(3));
    set.P("RGB12p", "RGB12", rgb(3));
    set.P("RGB12V1Packed", "RGB12", 0);
    set.C("RGB14", rgb(4));
    set.P("RGB14", "RGB14", rgb(4));
    set.C("RGB16", rgb(5));
    set.P("RGB16", "RGB16", rgb(5));

    const struct {
        int depthIndex;
        std::vector<const char*> pfnc;
    } depths[] = {{1, {""}}, {2, {"", "p"}}, {3, {"", "p"}}, {4, {""}}, {5, {""}}};
    for (const auto& depth : depths) {
        const std::string cxpName = std::string("RGBA") + DepthText(depth.depthIndex);
        set.C(cxpName, rgba(depth.depthIndex));
        // The two vocabularies differ in case: the PFNC record "RGBa10p" refers to the CoaXPress
        // format "RGBA10".
        for (const char* suffix : depth.pfnc)
            set.P(std::string("RGBa") + DepthText(depth.depthIndex) + suffix, cxpName, rgba(depth.depthIndex));
    }
    for (const auto& [stem, type] : {std::pair{"BGR", DATA_TYPE_RGB}, std::pair{"BGRa", DATA_TYPE_RGBA}}) {
        const struct {
            const char* suffix;
            int depthIndex;
        } rows[] = {{"8", 1}, {"10", 2}, {"10p", 2}, {"12", 3}, {"12p", 3}, {"14", 4}, {"16", 5}};
        // The CoaXPress name is empty but the code is that of the RGB or RGBA format of equal
        // depth. These records are therefore not marked NO_CXP, and bSwapRB tells them from the
        // RGB ones.
        for (const auto& row : rows) set.P(std::string(stem) + row.suffix, "", PixelCode(type, 0, row.depthIndex));
    }
}

void YuvRecords(SetBuilder& set) {
    auto yuv = [](int subtype, int n) { return PixelCode(DATA_TYPE_YUV, subtype, n); };
    set.C("YUV411_8", yuv(1, 1));
    set.P("YUV411_8_UYYVYY", "YUV411_8", yuv(1, 1));
    for (int n = 2; n <= 5; ++n) set.C(std::string("YUV411_") + DepthText(n), yuv(1, n));
    set.C("YUV422_8", yuv(2, 1));
    set.P("YUV422_8_UYVY", "YUV422_8", yuv(2, 1));
    set.P("YUV422_8", "YUV422_8", yuv(2, 1));
    for (int n = 2; n <= 5; ++n) set.C(std::string("YUV422_") + DepthText(n), yuv(2, n));
    set.C("YUV444_8", yuv(3, 1));
    set.Y("YUV8", "YUV444_8", yuv(3, 1));
    set.P("YUV8_UYV", "YUV444_8", yuv(3, 1));
    for (int n = 2; n <= 5; ++n) {
        const std::string cxpName = std::string("YUV444_") + DepthText(n);
        set.C(cxpName, yuv(3, n));
        set.Y(std::string("YUV") + DepthText(n), cxpName, yuv(3, n));
    }
}

// YCbCr records without BT.601 or BT.709 in their name (BT.2020 and
// semiplanar ones too): their code has 0xFF in place of a data type, then
// subtype and depth index (subtype 15 for 4:2:0).
void UnstandardYCbCrRecords(SetBuilder& set) {
    const struct {
        const char* name;
        int64_t code;
    } records[] = {
        {"YCbCr411_8", 0xFF11},
        {"YCbCr411_8_CbYYCrYY", 0xFF11},
        {"YCbCr422_8", 0xFF21},
        {"YCbCr422_8_CbYCrY", 0xFF21},
        {"YCbCr422_10", 0xFF22},
        {"YCbCr422_10p", 0xFF22},
        {"YCbCr422_10_CbYCrY", 0xFF22},
        {"YCbCr422_10p_CbYCrY", 0xFF22},
        {"YCbCr422_12", 0xFF23},
        {"YCbCr422_12p", 0xFF23},
        {"YCbCr422_12_CbYCrY", 0xFF23},
        {"YCbCr422_12p_CbYCrY", 0xFF23},
        {"YCbCr8_CbYCr", 0xFF31},
        {"YCbCr8", 0xFF31},
        {"YCbCr10_CbYCr", 0xFF32},
        {"YCbCr10p_CbYCr", 0xFF32},
        {"YCbCr12_CbYCr", 0xFF33},
        {"YCbCr12p_CbYCr", 0xFF33},
        {"YCbCr2020_411_8_CbYYCrYY", 0xFF11},
        {"YCbCr2020_422_8", 0xFF21},
        {"YCbCr2020_422_8_CbYCrY", 0xFF21},
        {"YCbCr2020_422_10", 0xFF22},
        {"YCbCr2020_422_10_CbYCrY", 0xFF22},
        {"YCbCr2020_422_10p", 0xFF22},
        {"YCbCr2020_422_10p_CbYCrY", 0xFF22},
        {"YCbCr2020_422_12", 0xFF23},
        {"YCbCr2020_422_12_CbYCrY", 0xFF23},
        {"YCbCr2020_422_12p", 0xFF23},
        {"YCbCr2020_422_12p_CbYCrY", 0xFF23},
        {"YCbCr2020_8_CbYCr", 0xFF31},
        {"YCbCr2020_10_CbYCr", 0xFF32},
        {"YCbCr2020_10p_CbYCr", 0xFF32},
        {"YCbCr2020_12_CbYCr", 0xFF33},
        {"YCbCr2020_12p_CbYCr", 0xFF33},
        {"YCbCr420_8_YY_CbCr_Semiplanar", 0xFFF1},
        {"YCbCr420_8_YY_CrCb_Semiplanar", 0xFFF1},
        {"YCbCr422_8_YY_CbCr_Semiplanar", 0xFF21},
        {"YCbCr422_8_YY_CrCb_Semiplanar", 0xFF21},
    };
    // Records here share codes, which the non-unique code index permits. As no code is 0, none is
    // marked NO_CXP despite the empty CoaXPress name; the name decides, so YCbCr2020_422_10p gets
    // UNPACK and YCbCr2020_422_10 gets NONE.
    for (const auto& record : records) set.P(record.name, "", record.code);
}

// The BT.601 and BT.709 records. The CoaXPress 4:4:4 8-bit record is named
// "<standard>_8" with the CoaXPress name "<standard>_444_8".
void StandardYCbCrRecords(SetBuilder& set, const std::string& standard, _video_data_type type) {
    auto code = [type](int subtype, int n) { return PixelCode(type, subtype, n); };
    const std::string q = standard + "_";
    set.C(q + "411_8", code(1, 1));
    set.P(q + "411_8_CbYYCrYY", q + "411_8", code(1, 1));
    for (int n = 2; n <= 5; ++n) set.C(q + "411_" + DepthText(n), code(1, n));

    set.C(q + "422_8", code(2, 1));
    set.P(q + "422_8", q + "422_8", code(2, 1));
    set.P(q + "422_8_CbYCrY", q + "422_8", code(2, 1));
    for (int n : {2, 3}) {
        const std::string cxpName = q + "422_" + DepthText(n);
        set.C(cxpName, code(2, n));
        for (const char* suffix : {"", "p", "_CbYCrY", "p_CbYCrY"}) set.P(cxpName + suffix, cxpName, code(2, n));
    }
    for (int n : {4, 5}) set.C(q + "422_" + DepthText(n), code(2, n));

    set.C(q + "8", code(3, 1), q + "444_8");
    set.P(q + "8_CbYCr", q + "444_8", code(3, 1));
    for (int n : {2, 3}) {
        const std::string cxpName = q + "444_" + DepthText(n);
        set.C(cxpName, code(3, n));
        // The PFNC names leave out the "444_" of the CoaXPress name: "YCbCr709_12p_CbYCr" belongs
        // to "YCbCr709_444_12".
        for (const char* suffix : {"_CbYCr", "p_CbYCr"}) set.P(q + DepthText(n) + suffix, cxpName, code(3, n));
    }
    for (int n : {4, 5}) set.C(q + "444_" + DepthText(n), code(3, n));
}

}  // namespace

PixelFormats::PixelFormats() {
    // The container base is fully constructed before this body runs, so the builder can already
    // insert through the reference.
    SetBuilder set(*this);
    set.Raw();
    MonoRecords(set);
    BayerRecords(set);
    ColourRecords(set);
    YuvRecords(set);
    UnstandardYCbCrRecords(set);
    StandardYCbCrRecords(set, "YCbCr601", DATA_TYPE_YCBCR601);
    StandardYCbCrRecords(set, "YCbCr709", DATA_TYPE_YCBCR709);

    const auto& byName = get<ByUniversalName>();
    // "Mono8" is added as a C and as a P record, so the range can hold two entries with different
    // universal values.
    for (auto [it, end] = byName.equal_range("Mono8"); it != end; ++it)
        VNLOG(Poco::Message::PRIO_INFORMATION, "Found: '%s', 0x%lX, '%s', 0x%X", it->sUniversalName.c_str(),
              static_cast<long>(it->nUniversalValue), it->sCxpName.c_str(), it->nCxpValue);
}

// The extern declaration in the header gives this const object external linkage. Static
// initialisers in other source files must not rely on it, as the order between files is not fixed.
const PixelFormats PixelFormatSet;
