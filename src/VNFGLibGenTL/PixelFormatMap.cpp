#include "PixelFormatMap.h"

namespace {

// Pairs of CoaXPress code and PFNC code, format by format.
const std::pair<uint32_t, uint32_t> kPairs[] = {
    // Mono 8, 10, 12, 14, 16
    {0x0101, 0x01080001},
    {0x0102, 0x01100003},
    {0x0103, 0x01100005},
    {0x0104, 0x01100025},
    {0x0105, 0x01100007},
    // BayerGR 8 to 16
    {0x0311, 0x01080008},
    {0x0312, 0x0110000C},
    {0x0313, 0x01100010},
    {0x0314, 0x01100109},
    {0x0315, 0x0110002E},
    // BayerRG 8 to 16
    {0x0321, 0x01080009},
    {0x0322, 0x0110000D},
    {0x0323, 0x01100011},
    {0x0324, 0x0110010A},
    {0x0325, 0x0110002F},
    // BayerGB 8 to 16
    {0x0331, 0x0108000A},
    {0x0332, 0x0110000E},
    {0x0333, 0x01100012},
    {0x0334, 0x0110010B},
    {0x0335, 0x01100030},
    // BayerBG 8 to 16
    {0x0341, 0x0108000B},
    {0x0342, 0x0110000F},
    {0x0343, 0x01100013},
    {0x0344, 0x0110010C},
    {0x0345, 0x01100031},
    // RGB planar 8, 10, 12, 16
    {0x0241, 0x02180021},
    {0x0242, 0x02300022},
    {0x0243, 0x02300023},
    {0x0245, 0x02300024},
    // RGB 8 to 16
    {0x0401, 0x02180014},
    {0x0402, 0x02300018},
    {0x0403, 0x0230001A},
    {0x0404, 0x0230005E},
    {0x0405, 0x02300033},
    // RGBA 8 to 16
    {0x0501, 0x02200016},
    {0x0502, 0x0240005F},
    {0x0503, 0x02400061},
    {0x0504, 0x02400063},
    {0x0505, 0x02400064},
    // YUV 4:1:1, 4:2:2, 4:4:4, 8-bit
    {0x0611, 0x020C001E},
    {0x0621, 0x02100032},
    {0x0631, 0x02180020},
    // YCbCr601 4:2:2 8, 10, 12
    {0x0721, 0x0210003E},
    {0x0722, 0x0220008D},
    {0x0723, 0x0220008F},
    // YCbCr709 4:2:2 8, 10, 12
    {0x0821, 0x02100041},
    {0x0822, 0x02200095},
    {0x0823, 0x02200097},
};

}  // namespace

const std::map<uint32_t, uint32_t>& cxp2GenICamPixelFormatMap() {
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::map<uint32_t, uint32_t>& map =
        *new std::map<uint32_t, uint32_t>(std::begin(kPairs), std::end(kPairs));
    return map;
}
