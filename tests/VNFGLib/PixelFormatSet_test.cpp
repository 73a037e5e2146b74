// The pixel-format set: its records, their columns and the log of its
// construction.

#include <gtest/gtest.h>

#include "VNHWLib/ControllerTestSupport.h"
#include "imageproc/PixelFormatSet.h"

namespace PixelFormatSet_test {
namespace {

// Returns a reference into the shared set, so a missing value cannot be reported by a null result.
// It throws instead, which GoogleTest records as a failure that ends the calling test.
const PixelFormat& ByValue(int64_t value) {
    const auto& index = PixelFormatSet.get<ByUniversalValue>();
    const auto it = index.find(value);
    if (it == index.end()) throw std::runtime_error("no record of value " + std::to_string(value));
    return *it;
}

// The exact size makes any added or dropped record show up here. Mono8 counts twice because the
// CoaXPress value 0x0101 and the PFNC value 0x01080001 are separate records of one name.
TEST(PixelFormatSet, HoldsEveryRecordOnce) {
    EXPECT_EQ(244u, PixelFormatSet.size());
    EXPECT_EQ(2u, PixelFormatSet.get<ByUniversalName>().count("Mono8"));
    // Only the sum over both names is fixed, not how the three records divide between them.
    EXPECT_EQ(3u, PixelFormatSet.get<ByUniversalName>().count("YUV422_8") +
                      PixelFormatSet.get<ByUniversalName>().count("YUV422_8_UYVY"));
    // CoaXPress and PFNC Mono8 share their code.
    EXPECT_EQ(2u, PixelFormatSet.get<ByCxpValue>().count(0x0101));
}

// BGR formats borrow the code of their RGB counterpart and set the swap flag: BGR8 has 0x0401, the
// code of RGB8, and an empty CoaXPress name. Codes starting with 0xFF carry the invalid data type
// 255 but keep their width: 0xFFF1 is invalid type, invalid subtype 15 and 8 bit.
TEST(PixelFormatSet, RecordsCarryTheirColumns) {
    const struct {
        int64_t value;
        const char* name;
        const char* cxpName;
        uint16_t cxpValue;
        PixelAddProc addProc;
        bool swapRB;
    } rows[] = {
        {0, "Raw", "Raw", 0, PIXEL_ADD_PROC_NONE, false},
        {0x0101, "Mono8", "Mono8", 0x0101, PIXEL_ADD_PROC_NONE, false},
        {0x01080001, "Mono8", "Mono8", 0x0101, PIXEL_ADD_PROC_NONE, false},
        {0x01080002, "Mono8s", "", 0, PIXEL_ADD_PROC_NO_CXP, false},
        {0x010A0046, "Mono10p", "Mono10", 0x0102, PIXEL_ADD_PROC_UNPACK, false},
        {0x01100003, "Mono10", "Mono10", 0x0102, PIXEL_ADD_PROC_NONE, false},
        {0x0102, "Mono10", "Mono10", 0x0102, PIXEL_ADD_PROC_UNPACK, false},
        {0x01100007, "Mono16", "Mono16", 0x0105, PIXEL_ADD_PROC_UNPACK, false},  // an exception
        {0x01100031, "BayerBG16", "BayerBG16", 0x0345, PIXEL_ADD_PROC_NONE, false},
        {0x01100030, "BayerGB16", "BayerGB16", 0x0335, PIXEL_ADD_PROC_UNPACK, false},  // an exception
        {0x010E0108, "BayerBG14p", "BayerBG14", 0x0344, PIXEL_ADD_PROC_UNPACK, false},
        {0x0220001D, "RGB10p32", "RGB10", 0, PIXEL_ADD_PROC_NO_CXP, false},
        {0x02240034, "RGB12V1Packed", "RGB12", 0, PIXEL_ADD_PROC_NO_CXP, false},
        {0x02300062, "RGBa12p", "RGBA12", 0x0503, PIXEL_ADD_PROC_UNPACK, false},
        {0x0505, "RGBA16", "RGBA16", 0x0505, PIXEL_ADD_PROC_UNPACK, false},  // an exception
        {0x0228004D, "BGRa10p", "", 0x0502, PIXEL_ADD_PROC_UNPACK, true},
        {0x02180015, "BGR8", "", 0x0401, PIXEL_ADD_PROC_NONE, true},
        {0x06310000, "YUV8", "YUV444_8", 0x0631, PIXEL_ADD_PROC_NONE, false},
        {0x06330000, "YUV12", "YUV444_12", 0x0633, PIXEL_ADD_PROC_UNPACK, false},
        {0x02180020, "YUV8_UYV", "YUV444_8", 0x0631, PIXEL_ADD_PROC_NONE, false},
        {0x02140087, "YCbCr422_10p", "", 0xFF22, PIXEL_ADD_PROC_NONE, false},  // an exception
        {0x021400FE, "YCbCr2020_422_10p", "", 0xFF22, PIXEL_ADD_PROC_UNPACK, false},
        {0x020C0112, "YCbCr420_8_YY_CbCr_Semiplanar", "", 0xFFF1, PIXEL_ADD_PROC_NONE, false},
        {0x02100115, "YCbCr422_8_YY_CrCb_Semiplanar", "", 0xFF21, PIXEL_ADD_PROC_NONE, false},
        {0x0731, "YCbCr601_8", "YCbCr601_444_8", 0x0731, PIXEL_ADD_PROC_NONE, false},
        {0x0218003D, "YCbCr601_8_CbYCr", "YCbCr601_444_8", 0x0731, PIXEL_ADD_PROC_NONE, false},
        {0x0735, "YCbCr601_444_16", "YCbCr601_444_16", 0x0735, PIXEL_ADD_PROC_UNPACK, false},  // an exception
        {0x0224008C, "YCbCr601_12p_CbYCr", "YCbCr601_444_12", 0x0733, PIXEL_ADD_PROC_UNPACK, false},
        {0x02240094, "YCbCr709_12p_CbYCr", "YCbCr709_444_12", 0x0833, PIXEL_ADD_PROC_NONE, false},  // exception
        {0x0822, "YCbCr709_422_10", "YCbCr709_422_10", 0x0822, PIXEL_ADD_PROC_UNPACK, false},
        {0x02200097, "YCbCr709_422_12", "YCbCr709_422_12", 0x0823, PIXEL_ADD_PROC_NONE, false},
    };
    for (const auto& row : rows) {
        const PixelFormat& record = ByValue(row.value);
        EXPECT_EQ(row.name, record.sUniversalName) << std::hex << row.value;
        EXPECT_EQ(row.cxpName, record.sCxpName) << row.name;
        EXPECT_EQ(row.cxpValue, record.nCxpValue) << row.name;
        // Unpacking generally follows how samples are stored. Mono10p (0x010A0046) takes 10 bits a
        // pixel and needs it; Mono10 (0x01100003) already fills 16 bits and does not. The
        // CoaXPress Mono10 (0x0102) is packed and needs it too. Rows marked as exceptions depart
        // from this, so the column cannot be derived from the name or value alone.
        EXPECT_EQ(row.addProc, record.eAddProc) << row.name;
        EXPECT_EQ(row.swapRB, record.bSwapRB) << row.name;
    }
    int swapped = 0;
    // Each true flag adds one, so the total also covers swapped records that the table above
    // leaves out.
    for (const PixelFormat& record : PixelFormatSet) swapped += record.bSwapRB;
    EXPECT_EQ(14, swapped);
}

// The set is built anew, after the log capture has started, because the messages arise during
// construction. The last number in each message is the CoaXPress code, so the PFNC record
// 0x1080001 also ends in 0x101.
TEST(PixelFormatSet, ConstructionReportsTheMono8Records) {
    ControllerTest::LogRecords log("VNFGLib");
    const PixelFormats set;
    EXPECT_EQ(244u, set.size());
    EXPECT_EQ(1, log.Count("Found: 'Mono8', 0x101, 'Mono8', 0x101", Poco::Message::PRIO_INFORMATION));
    EXPECT_EQ(1, log.Count("Found: 'Mono8', 0x1080001, 'Mono8', 0x101", Poco::Message::PRIO_INFORMATION));
    // With both error counts at zero, no record was refused on insertion and no PFNC name went
    // without a value.
    EXPECT_EQ(0, log.Count("Couldn't insert", Poco::Message::PRIO_ERROR));
    EXPECT_EQ(0, log.Count("No PFNC value", Poco::Message::PRIO_ERROR));
}

// UNPACK and NO_CXP are separate bits, so together they make 3, a value without an enumerator of
// its own, and they have no bit in common.
TEST(PixelAddProc, CombinesAsFlags) {
    EXPECT_EQ(PIXEL_ADD_PROC_UNPACK | PIXEL_ADD_PROC_NO_CXP, static_cast<PixelAddProc>(3));
    EXPECT_EQ(PIXEL_ADD_PROC_NONE, PIXEL_ADD_PROC_UNPACK & PIXEL_ADD_PROC_NO_CXP);
    EXPECT_TRUE(TestFlag(PIXEL_ADD_PROC_NO_CXP));
    EXPECT_FALSE(TestFlag(PIXEL_ADD_PROC_NONE));
    // TestFlag is more than a comparison with zero: 0x100 is not zero, yet it counts as no flag.
    EXPECT_FALSE(TestFlag(static_cast<PixelAddProc>(0x100)));
}

}  // namespace
}  // namespace PixelFormatSet_test
