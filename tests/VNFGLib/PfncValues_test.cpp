// The library's PFNC values against a second source: every format that
// Aravis's arvenums.h (Debian's libaravis-dev, read as text) also names must
// have the same value.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "imageproc/PfncValues.h"

namespace PfncValues_test {
namespace {

// "ARV_PIXEL_FORMAT_<name>" -> value, from the header's defines.
std::map<std::string, int64_t> AravisFormats() {
    std::ifstream in(VNFG_TEST_ARVENUMS_H);
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    std::map<std::string, int64_t> formats;
    const std::regex define(R"(#define\s+ARV_PIXEL_FORMAT_(\w+)\s+\(\(ArvPixelFormat\)\s*(0x[0-9a-fA-F]+)u?\))");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), define); it != std::sregex_iterator(); ++it)
        formats[(*it)[1]] = std::stoll((*it)[2], nullptr, 16);
    return formats;
}

// Aravis names and the PFNC names of the same formats. Aravis keeps the
// GigE Vision 1.x names, whose "_PACKED" colour formats are PFNC's unpacked
// RGB8, BGR10 and the like.
const std::map<std::string, std::string> kPfncNameOfAravisName = {
    {"MONO_8", "Mono8"},
    {"MONO_8_SIGNED", "Mono8s"},
    {"MONO_10", "Mono10"},
    {"MONO_10_PACKED", "Mono10Packed"},
    {"MONO_12", "Mono12"},
    {"MONO_12_PACKED", "Mono12Packed"},
    {"MONO_14", "Mono14"},
    {"MONO_16", "Mono16"},
    {"RGB_8_PACKED", "RGB8"},
    {"BGR_8_PACKED", "BGR8"},
    {"RGBA_8_PACKED", "RGBa8"},
    {"BGRA_8_PACKED", "BGRa8"},
    {"RGB_10_PACKED", "RGB10"},
    {"BGR_10_PACKED", "BGR10"},
    {"RGB_12_PACKED", "RGB12"},
    {"BGR_12_PACKED", "BGR12"},
    {"YUV_411_PACKED", "YUV411_8_UYYVYY"},
    {"YUV_422_PACKED", "YUV422_8_UYVY"},
    {"YUV_444_PACKED", "YUV8_UYV"},
    {"YUV_422_YUYV_PACKED", "YUV422_8"},
    {"RGB_8_PLANAR", "RGB8_Planar"},
    {"RGB_10_PLANAR", "RGB10_Planar"},
    {"RGB_12_PLANAR", "RGB12_Planar"},
    {"RGB_16_PLANAR", "RGB16_Planar"},
};

// "BAYER_GR_10_PACKED" -> "BayerGR10Packed", "BAYER_BG_12P" -> "BayerBG12p".
std::string PfncNameOfAravisBayer(const std::string& name) {
    static const std::regex bayer(R"(BAYER_(GR|RG|GB|BG)_(\d+)(P|_PACKED)?)");
    std::smatch m;
    if (!std::regex_match(name, m, bayer)) return std::string();
    const std::string suffix = m[3] == "P" ? "p" : m[3] == "_PACKED" ? "Packed" : "";
    return "Bayer" + m[1].str() + m[2].str() + suffix;
}

TEST(PfncValues, AgreeWithAravis) {
    const std::map<std::string, int64_t> aravis = AravisFormats();
    ASSERT_GT(aravis.size(), 50u) << "no formats read from " << VNFG_TEST_ARVENUMS_H;
    int compared = 0;
    for (const auto& [aravisName, value] : aravis) {
        const auto named = kPfncNameOfAravisName.find(aravisName);
        const std::string pfncName =
            named != kPfncNameOfAravisName.end() ? named->second : PfncNameOfAravisBayer(aravisName);
        if (pfncName.empty()) continue;  // formats the library does not name (3D, custom, data)
        EXPECT_EQ(value, PfncValue(pfncName)) << aravisName << " = " << pfncName;
        ++compared;
    }
    for (const auto& entry : kPfncNameOfAravisName) EXPECT_EQ(1u, aravis.count(entry.first)) << entry.first;
    EXPECT_EQ(static_cast<int>(kPfncNameOfAravisName.size()) + 32, compared);  // and 32 Bayer formats
}

// Names and values are unique, and each value's bit depth and colour flag
// suit its name.
TEST(PfncValues, AreUniqueAndWellFormed) {
    size_t count = 0;
    const PfncFormat* formats = PfncFormats(&count);
    std::set<std::string> names;
    std::set<int64_t> values;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = formats[i].name;
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_TRUE(values.insert(formats[i].value).second) << name;
        const bool mono = name.compare(0, 4, "Mono") == 0 || name.compare(0, 5, "Bayer") == 0;
        EXPECT_EQ(mono ? 0x01 : 0x02, formats[i].value >> 24) << name;
        if (i > 0) {
            EXPECT_LT(formats[i - 1].value & 0xFFFF, formats[i].value & 0xFFFF) << name;
        }
    }
    EXPECT_EQ(0x010C0004, PfncValue("mono10packed"));
    EXPECT_EQ(-1, PfncValue("Mono12Unknown"));
}

}  // namespace
}  // namespace PfncValues_test
