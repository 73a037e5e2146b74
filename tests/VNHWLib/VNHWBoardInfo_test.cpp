// The information record of the opened demo board and the two flash records
// behind it.

#include <json/json.h>

#include <cstring>
#include <sstream>

#include "DemoBoardTestSupport.h"
#include "DescriptorSections.h"
#include "SystemController.h"
#include "VNHWBoardInfo.h"
#include "VNHWRegisters.h"

namespace VNHWBoardInfo_test {
namespace {

using BoardInfoTest = DemoBoardTest;

// Firmware status register of BAR 2: bit 0 user firmware.
constexpr uint64_t kFirmwareStatus = 0x5004;

// Walks through the whole record of a freshly opened demo board. The expected numbers belong to
// that board's descriptor and flash contents, so a change to either has to be matched here.
TEST_F(BoardInfoTest, ReportsProductFirmwareLinkAndCapabilities) {
    ASSERT_EQ(Open(), HW_OK);
    // Setting bit 0 before the query is what makes firmwareType come out as 1 below. The block
    // write takes its length in bytes, hence 4 for one register.
    uint32_t userFirmware = 1;
    ASSERT_EQ(VNHW_RegisterWrite_block(handle, 2, kFirmwareStatus, &userFirmware, 4), HW_OK);
    VNHWINFO info;
    ASSERT_EQ(VNHW_GetInfo(handle, &info), HW_OK);
    EXPECT_EQ(info.productId, 0xFACE0200u);
    EXPECT_EQ(info.newVersionMajor, 6u);
    EXPECT_EQ(info.newVersionMinor, 3u);
    EXPECT_EQ(info.newVersionThird, 6u);
    EXPECT_EQ(info.newVersionFourth, 9400u);
    EXPECT_EQ(info.pcieLinkSpeed, 2u);
    EXPECT_EQ(info.pcieLinkWidth, 4u);
    // A simulated board sits in the slot it is built for.
    EXPECT_EQ(info.pcieMaxLinkSpeed, 2u);
    EXPECT_EQ(info.pcieMaxLinkWidth, 4u);
    EXPECT_NE(info.systemCapabilities, 0u);
    EXPECT_EQ(info.flashSize, 0x1000000u);
    EXPECT_EQ(info.firmwareType, 1u);
    // The two pointers are checked for presence only, as their contents are covered by other
    // values of the record.
    EXPECT_NE(info.descriptor, nullptr);
    EXPECT_NE(info.systemModule, nullptr);

    // The board record kept in flash, not its erased form.
    EXPECT_EQ(info.boardInfo.serialNumber, 1u);
    EXPECT_EQ(info.boardInfo.revision, 1u);
    EXPECT_EQ(info.boardInfo.maxPhysicalLinks, 4u);
    EXPECT_EQ(info.boardInfo.memorySize, 1024u);

    // The descriptor's two DMA channels, both writing into host memory.
    ASSERT_EQ(info.dmaChannels.size(), 2u);
    // The channel index has to equal the position in the vector, as callers may address a channel
    // by either.
    for (uint8_t channel = 0; channel < 2; ++channel) {
        EXPECT_EQ(info.dmaChannels[channel].direction, StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST);
        EXPECT_EQ(info.dmaChannels[channel].channelIndex, channel);
        EXPECT_EQ(info.dmaChannels[channel].isVirtual, 0u);
    }
}

// An update through the open handle must show in the next query, without closing and opening the
// board again.
TEST_F(BoardInfoTest, AsksForTheRecordAgainAfterAnUpdate) {
    ASSERT_EQ(Open(), HW_OK);
    // The link count is not set here and so keeps its constructed value of 0xFFFFFFFF.
    VNHW_BOARD_INFO board;
    board.serialNumber = 4711;
    board.revision = 3;
    // Zero is a deliberate choice: it differs from the erased pattern 0xFFFFFFFF, so it has to be
    // taken as a written value and not as one to be filled in.
    board.memorySize = 0;
    ASSERT_EQ(VNHW_ParametersUpdate(handle, board), HW_OK);

    VNHWINFO info;
    info.dmaChannels.resize(5);  // replaced, not appended to
    ASSERT_EQ(VNHW_GetInfo(handle, &info), HW_OK);
    EXPECT_EQ(info.boardInfo.serialNumber, 4711u);
    EXPECT_EQ(info.boardInfo.revision, 3u);
    EXPECT_EQ(info.dmaChannels.size(), 2u);

    // A descriptor load keeps the memory size of a written record, although
    // its reserved words read all ones.
    SystemController reloaded(Record());
    ASSERT_EQ(reloaded.Init(), HW_OK);
    // The empty object names neither a serial number nor a memory size, so 4711 and 0 below stem
    // from the record written to flash above.
    ASSERT_EQ(reloaded.LoadDeviceJSON(Json::Value(Json::objectValue)), HW_OK);
    EXPECT_EQ(reloaded.DeviceInfo().boardInfo.serialNumber, 4711u);
    EXPECT_EQ(reloaded.DeviceInfo().boardInfo.memorySize, 0u);
}

// No test board is opened here. Handle 0x100 names a slot that is still free and 0x108 lies past
// the slots, and the information calls give the same answer for both.
TEST_F(BoardInfoTest, HandlesWithoutAnOpenBoardAreNotFound) {
    VNHWINFO info;
    EXPECT_EQ(VNHW_GetInfo(VNHWHANDLE(0x100), &info), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_GetInfo(VNHWHANDLE(0x108), &info), HW_NOT_FOUND);
    VNHW_BOARD_SOFTINFO soft;
    soft.version = 1;
    EXPECT_EQ(VNHW_GetSoftInfo(VNHWHANDLE(0x100), soft), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_UpdateSoftInfo(VNHWHANDLE(0x100), soft), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_ParametersUpdate(VNHWHANDLE(0x100), VNHW_BOARD_INFO()), HW_NOT_FOUND);
}

// The version is left as constructed. The call then succeeds and reports layout 1, the number the
// other tests put into the record before they read or write it.
TEST_F(BoardInfoTest, SoftInfoVersionZeroAsksForTheLayout) {
    ASSERT_EQ(Open(), HW_OK);
    VNHW_BOARD_SOFTINFO soft;
    EXPECT_EQ(VNHW_GetSoftInfo(handle, soft), HW_OK);
    EXPECT_EQ(soft.version, 1u);
}

// Flash is erased by whole sectors, so writing one record would wipe the other if they shared one.
// The order matters: the user text goes in first, the board record is written second, and only
// then is the text read back.
TEST_F(BoardInfoTest, RecordsLiveInSeparateSectors) {
    ASSERT_EQ(Open(), HW_OK);
    VNHW_BOARD_SOFTINFO soft;
    soft.version = 1;
    // strncpy fills the rest of the field with zeros, so no stale bytes follow the text into
    // flash.
    std::strncpy(soft.deviceUserID, "camera-left", sizeof soft.deviceUserID);
    ASSERT_EQ(VNHW_UpdateSoftInfo(handle, soft), HW_OK);

    VNHW_BOARD_INFO board;
    board.serialNumber = 4711;
    board.revision = 3;
    board.maxPhysicalLinks = 4;
    board.memorySize = 2048;
    ASSERT_EQ(VNHW_ParametersUpdate(handle, board), HW_OK);

    // Fresh records are used for reading, so that the values cannot be left over from the ones
    // that were written.
    VNHW_BOARD_SOFTINFO readSoft;
    readSoft.version = 1;
    ASSERT_EQ(VNHW_GetSoftInfo(handle, readSoft), HW_OK);
    EXPECT_EQ(readSoft.version, 1u);
    EXPECT_STREQ(readSoft.deviceUserID, "camera-left");

    VNHW_BOARD_INFO readBoard;
    // This call's result is not examined; the comparisons below show whether the record arrived.
    VNHW_GetBoardInfo(handle, readBoard);
    EXPECT_EQ(readBoard.serialNumber, 4711u);
    EXPECT_EQ(readBoard.revision, 3u);
    EXPECT_EQ(readBoard.maxPhysicalLinks, 4u);
    EXPECT_EQ(readBoard.memorySize, 2048u);
}

// A virtual channel's camera description reaches the grabber library whole:
// its texts, initial parameter values and sequences; a channel without them
// has none.
TEST_F(BoardInfoTest, ChannelsCarryTheirCameraDescriptions) {
    ASSERT_EQ(Open(), HW_OK);
    const char* const kChannels = R"([
        { "base_address": "0x10400", "interrupt": 2, "isVirtual": true, "deviceModelName": "Virtual camera",
          "InitialParameterValues": { "Width": 640, "PixelFormat": "Mono8" },
          "Sequences": [ { "Trigger": { "parameter": "Width" }, "Sequence": [] } ] },
        { "base_address": "0x10600", "interrupt": 3 }
    ])";
    Json::Value channels;
    std::istringstream(kChannels) >> channels;
    // Loading adds to the channels the board already has. The demo board brings two, so the new
    // ones land at indexes 2 and 3.
    ASSERT_EQ(LoadDeviceJSON_DmaChannels(Record(), channels), HW_OK);
    // A copy of the description as loaded, taken before the next line alters the source. The
    // comparisons below need the untouched values.
    const Json::Value described = channels[0];
    channels[0]["InitialParameterValues"]["Width"] = 1;  // the record keeps its own copy

    VNHWINFO info;
    ASSERT_EQ(VNHW_GetInfo(handle, &info), HW_OK);
    ASSERT_EQ(info.dmaChannels.size(), 4u);
    const StreamHardwareChannel& virtualChannel = info.dmaChannels[2];
    EXPECT_EQ(virtualChannel.isVirtual, 1u);
    EXPECT_EQ(virtualChannel.deviceModelName, "Virtual camera");
    // Asserted rather than expected, because the next line dereferences the pointer and must not
    // run on null.
    ASSERT_NE(virtualChannel.initialParameterValues, nullptr);
    EXPECT_EQ(*virtualChannel.initialParameterValues, described["InitialParameterValues"]);
    ASSERT_NE(virtualChannel.sequences, nullptr);
    EXPECT_EQ(*virtualChannel.sequences, described["Sequences"]);
    // Index 0 comes from the demo board and index 3 from the second loaded entry. Neither has a
    // description, and this shows as null pointers, not as empty JSON values.
    for (size_t plain : {size_t{0}, size_t{3}}) {
        EXPECT_EQ(info.dmaChannels[plain].initialParameterValues, nullptr);
        EXPECT_EQ(info.dmaChannels[plain].sequences, nullptr);
    }
}

// The remaining fields start as all ones, which is how erased flash reads. Code that fills only
// part of a record therefore leaves the rest looking unwritten.
TEST(BoardInfoRecord, FreshRecordHoldsZeroIdentityAndErasedRest) {
    const VNHW_BOARD_INFO info;
    EXPECT_EQ(info.serialNumber, 0u);
    EXPECT_EQ(info.revision, 0u);
    EXPECT_EQ(info.maxPhysicalLinks, 0xFFFFFFFFu);
    EXPECT_EQ(info.memorySize, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace VNHWBoardInfo_test
