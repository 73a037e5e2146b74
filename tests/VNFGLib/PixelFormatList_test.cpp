// The pixel-format list and its lookups, the pixel interface and the texts of
// its enumerations.

#include <gtest/gtest.h>

#include <cctype>

#include "VNFGPixelFormat.h"
#include "imageproc/PfncValues.h"

namespace PixelFormatList_test {
namespace {

// Searches in list order, so the earliest row wins where several share a value. The result points
// into the list itself, which lets a test compare row addresses; it is null if no row matches.
const PixelFormatListEntry* FirstOfValue(long value) {
    for (const PixelFormatListEntry& entry : PixelFormatList)
        if (entry.nValue == value) return &entry;
    return nullptr;
}

bool HasCapital(const std::string& name) {
    // The cast matters because std::isupper is undefined for a negative char.
    for (char c : name)
        if (std::isupper(static_cast<unsigned char>(c))) return true;
    return false;
}

// Several values can lead to one code: 0x02100032 and 0x0210001F both give 0x0621. The packed flag
// belongs to the row and not to the code: 0x01100109 is an unpacked bayergr14, while the CoaXPress
// row 0x0324 is packed.
TEST(PixelFormatList, HoldsTheTellingRowsOfEachVocabulary) {
    const struct {
        long value;
        const char* name;
        int64_t code;
        bool packed;
    } rows[] = {
        {0x01080001, "mono8", 0x0101, false},
        {0x010C0004, "mono10Packed", 0x0102, true},
        {0x010C0057, "bayergr12p", 0x0313, true},
        {0x01100109, "bayergr14", 0x0314, false},
        {0x0220001D, "rgb10p32", 0x0402, true},
        {0x02400051, "bgra16", 0x0505, false},
        {0x02100032, "yuv422_8", 0x0621, true},
        {0x02200097, "ycbcr709_422_12", 0x0823, false},
        {0x020C001E, "yuv411_8", 0x0611, true},
        {0x02180020, "yuv444_8", 0x0631, true},
        {0x0210001F, "yuv422_8_UYVY", 0x0621, true},
        {0x02180021, "rgb8_planar", 0x0241, false},
        {0x01010037, "mono1p", 0x0001, true},
        {0x0324, "bayerrg14", 0x0324, true},
        {0x0102, "mono10", 0x0102, true},
        {0x0001, "raw", 0x0001, true},
        {0, "raw", 0x0001, true},
    };
    for (const auto& row : rows) {
        const PixelFormatListEntry* entry = FirstOfValue(row.value);
        ASSERT_NE(nullptr, entry) << std::hex << row.value;
        EXPECT_EQ(row.name, entry->sName) << std::hex << row.value;
        EXPECT_EQ(row.code, entry->nCode) << row.name;
        EXPECT_EQ(row.packed, entry->bPacked) << row.name;
    }
    // Pins the order of the list: the first row of value 0 is the second row, so reordering the
    // raw rows breaks this.
    EXPECT_EQ(&PixelFormatList[1], FirstOfValue(0));
}

// CoaXPress rows are their own value and packed; PFNC rows carry the PFNC
// value of their name; names with capitals are kept as written.
TEST(PixelFormatList, EveryRowFollowsItsVocabularysRule) {
    int cxp = 0, pfnc = 0, mixedCase = 0;
    for (const PixelFormatListEntry& entry : PixelFormatList) {
        ASSERT_FALSE(entry.sName.empty());
        // A pixel interface takes only 16 bits of a code, so a larger one would not survive the
        // conversion.
        EXPECT_LE(entry.nCode, 0xFFFF) << entry.sName;
        // The two vocabularies are told apart by size alone. PFNC values have 0x01 or 0x02 in
        // their top byte and so lie far above 0xFFFF.
        if (entry.nValue <= 0xFFFF) {
            // Rows of value 0 are exempt, since raw has the code 0x0001 there and value and code
            // differ.
            if (entry.nValue != 0) {
                EXPECT_EQ(entry.nCode, entry.nValue) << entry.sName;
                EXPECT_TRUE(entry.bPacked) << entry.sName;
            }
            ++cxp;
            continue;
        }
        ++pfnc;
        if (HasCapital(entry.sName)) ++mixedCase;
        // These two rows do not bear the PFNC names, which are YUV411_8_UYYVYY and YUV8_UYV, so a
        // lookup by name cannot confirm them. They are already counted here, and their values are
        // checked in the test above.
        if (entry.sName == "yuv411_8" || entry.sName == "yuv444_8") continue;
        // The lookup ignores case, which is why the list's lower-case names can be passed as they
        // are.
        EXPECT_EQ(PfncValue(entry.sName), entry.nValue) << entry.sName;
    }
    EXPECT_EQ(158, cxp);  // 4 raw, 15 mono, 60 Bayer, 20 colour, 15 planar, 44 YUV and YCbCr
    EXPECT_EQ(102, pfnc);
    // mono1xPacked, bayer..1xPacked, rgb1xV1Packed and yuv422_8_UYVY
    EXPECT_EQ(13, mixedCase);
}

// The answer depends on the value and not on the format, so Mono8 gives both results. A value
// without a row counts as packed.
TEST(PixelFormatList, PackedFlagOfAValue) {
    EXPECT_FALSE(VNLIB_PixelFormatIsPacked(0x01080001));  // PFNC Mono8
    EXPECT_TRUE(VNLIB_PixelFormatIsPacked(0x0101));       // CoaXPress Mono8
    EXPECT_TRUE(VNLIB_PixelFormatIsPacked(0x0324));       // CoaXPress Bayer RG 14-bit
    EXPECT_TRUE(VNLIB_PixelFormatIsPacked(0x7FFFFFFF));   // no entry
    EXPECT_FALSE(VNLIB_PixelFormatIsPacked(0x01100109));  // BayerGR14
}

// What follows the depth is dropped: mono10Packed becomes mono10 and rgb10p32 becomes rgb10.
// Digits before the depth stay, as the 709 and 422 in ycbcr709_422_10 show, and mono4p is not cut
// at all. An unknown value gives an empty name, not an error.
TEST(PixelFormatList, NamesAreCutAfterTheirDepth) {
    const struct {
        long value;
        const char* name;
    } rows[] = {
        {0x010C0004, "mono10"},
        {0x0102, "mono10"},
        {0x02200095, "ycbcr709_422_10"},
        {0x0822, ""},
        {0, "raw"},
        {0x010C0057, "bayergr12"},
        {0x0220001D, "rgb10"},
        {0x02280060, "rgba10"},
        {0x02180021, "rgb8"},
        {0x01040039, "mono4p"},
        {0x0110010A, "bayerrg14"},
        {0x0103, "mono12"},
        {0x7FFFFFFF, ""},
        {-1, ""},
    };
    for (const auto& row : rows) EXPECT_EQ(row.name, VNLIB_PixelFormatVal2Name(row.value)) << std::hex << row.value;
}

TEST(PixelInterface, NumericCodeAndInterfaceConvertBothWays) {
    _VIDEO_PIXELIF pif{};
    // The code splits into type, subtype and width: 0x0312 is type 3 (Bayer), subtype 1 (GR) and
    // width 2 (10 bit).
    VNLIB_PixelFormatNumeric_2_PixelIf(0x0312, &pif);
    EXPECT_EQ(DATA_WIDTH_10BIT, pif.data_width);
    EXPECT_EQ(DATA_SUBTYPE_BAYER_GR, pif.data_subtype);
    EXPECT_EQ(DATA_TYPE_BAYER, pif.data_type);
    EXPECT_EQ(0x0312, VNLIB_PixelIf_2_PixelFormatNumeric(&pif));
    // Only the low 16 bits of a code reach the interface.
    VNLIB_PixelFormatNumeric_2_PixelIf(0x81000001, &pif);
    // The upper half 0x8100 is lost, so a camera's own value cannot be recovered from the
    // interface. What remains equals the code of raw.
    EXPECT_EQ(0x0001, VNLIB_PixelIf_2_PixelFormatNumeric(&pif));
}

// The functions take a plain int, so values outside the enumerations can be passed and must give a
// text, not a null pointer. Subtype 2 means something different for each data type, hence its
// joined text. The named INVALID members, 255 for the type and 15 for the subtype, are distinct
// from the text for a number without a member.
TEST(PixelInterface, EnumerationTexts) {
    const struct {
        const char* (*text)(int);
        int value;
        const char* expected;
    } rows[] = {
        {VIDEO_DATA_WIDTH_2_String, 0, "DATA_WIDTH_UNKNOWN"},
        {VIDEO_DATA_WIDTH_2_String, 5, "DATA_WIDTH_16BIT"},
        {VIDEO_DATA_WIDTH_2_String, 6, "<Invalid value>"},
        {VIDEO_DATA_TYPE_2_String, 8, "DATA_TYPE_YCBCR709"},
        {VIDEO_DATA_TYPE_2_String, 9, "<Invalid value>"},
        {VIDEO_DATA_TYPE_2_String, 255, "DATA_TYPE_INVALID"},
        {VIDEO_DATA_SUBTYPE_2_String, 2,
         "DATA_SUBTYPE_PLANAR_GUCB/DATA_SUBTYPE_BAYER_RG/DATA_SUBTYPE_YUV_422/DATA_SUBTYPE_YCBCR_422"},
        {VIDEO_DATA_SUBTYPE_2_String, 4, "DATA_SUBTYPE_BAYER_BG"},
        {VIDEO_DATA_SUBTYPE_2_String, 15, "DATA_SUBTYPE_INVALID"},
        {VIDEO_DATA_SUBTYPE_2_String, 5, "<Invalid value>"},
        {PACKED_DATA_MODE_2_String, 3, "PACKED_DATA_MODE_LINE32ALIGNED_REVERSE"},
        {PACKED_DATA_MODE_2_String, 2, "<Invalid value>"},
        {DEBAYER_MODE_2_String, 256, "DEBAYER_SOFTWARE"},
        {DEBAYER_MODE_2_String, 1, "<Invalid value>"},
        {DEINTERLACING_MODE_2_String, 2, "DEINTERLACING_WEAVE"},
        {DEINTERLACING_MODE_2_String, -1, "<Invalid value>"},
    };
    for (const auto& row : rows) EXPECT_STREQ(row.expected, row.text(row.value)) << row.value;
}

}  // namespace
}  // namespace PixelFormatList_test
