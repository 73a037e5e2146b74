// The embedded descriptor fragment: from the board's flash, or from an
// "_emb.json" file beside the descriptor that takes its place.

#include "FlashController.h"
#include "VNHWEmbeddedDescriptor.h"
#include "VNHWTestBoard.h"
#include "VNTestFolder.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace VNHWEmbeddedDescriptor_test {
namespace {

class EmbeddedDescriptor : public ::testing::Test {
protected:
    void SetUp() override {
        folder = VNTest::FreshFolder();
        ASSERT_FALSE(folder.empty());
        VNHW_HANDLE_STRUCT& record = board.Record();
        // The flash controller is set up first, because a test that writes no override file reads
        // its fragment from there.
        record.flashController = std::make_shared<FlashController>(record, Json::Value());
        record.flashController->Init();
        // The starting descriptor has one nested member and one plain one, which is enough to tell
        // merging from replacing.
        record.descriptor = std::make_shared<Json::Value>(Parse(R"({"Device": {"A": 1, "B": 2}, "Other": 3})"));
    }

    static Json::Value Parse(const std::string& text) {
        Json::Value value;
        std::istringstream(text) >> value;
        return value;
    }

    void WriteOverride(const std::string& text) const {
        // The temporary stream is closed at the end of the statement, so the text is complete on
        // disk before Apply reads it. Writing again replaces the earlier text.
        std::ofstream(folder + "/VNHWLib_0xface0200_emb.json") << text;
    }

    // The name passed here plus "_emb.json" must equal the file name used by WriteOverride.
    VNHWSTATUS Apply() { return ReadDeviceEmbeddedJSON(board.Record(), folder, "VNHWLib_0xface0200"); }

    VNHWTestBoard board;
    std::string folder;
};

// The fresh folder holds no override file, so the version seen here comes from flash.
TEST_F(EmbeddedDescriptor, FlashFragmentAddsItsMembers) {
    ASSERT_EQ(Apply(), HW_OK);
    const Json::Value& root = *board.Record().descriptor;
    EXPECT_EQ(root["EmbeddedDescriptor"]["Version"].asInt(), 1);
    EXPECT_EQ(root["Device"]["B"].asInt(), 2);
    EXPECT_EQ(root["Other"].asInt(), 3);
}

// The file wins over the flash; its members replace whole members.
TEST_F(EmbeddedDescriptor, OverrideFileTakesThePlaceOfTheFlash) {
    WriteOverride(R"({"Device": {"C": 4}})");
    ASSERT_EQ(Apply(), HW_OK);
    // Merging stops at the top level: "Device" loses A and B and keeps just C, while "Other" is
    // not in the fragment and stays.
    EXPECT_EQ(*board.Record().descriptor, Parse(R"({"Device": {"C": 4}, "Other": 3})"));
}

TEST_F(EmbeddedDescriptor, EmptyOrBrokenFragmentsChangeNothing) {
    const Json::Value before = *board.Record().descriptor;
    struct Case {
        const char* text;
        VNHWSTATUS status;
    };
    // An empty file counts as no fragment and succeeds. The second text breaks off midway, and the
    // third is valid JSON but an array, which has no members to merge.
    const Case cases[] = {{"", HW_OK}, {"{\"Device\": ", HW_INVALID_JSON_FILE}, {"[1, 2]", HW_INVALID_JSON_FILE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteOverride(c.text);
        EXPECT_EQ(Apply(), c.status);
        EXPECT_EQ(*board.Record().descriptor, before);
    }
}

}  // namespace
}  // namespace VNHWEmbeddedDescriptor_test
