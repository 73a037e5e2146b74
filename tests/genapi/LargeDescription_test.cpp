// A description the size of a real camera's loads, and every feature reads.

#include "LargeDescription.h"
#include "MemoryPort.h"
#include "ZipText.h"

#include "GenApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace LargeDescription_test {

using namespace GenApi;

namespace {

// Loads a description made of many repeated blocks, connects it to a port in memory and reads all
// its features, then loads smaller ones from a zip archive and with a fault near the end. The
// block count sets the port size, the text and both expected totals, so these move together. The
// factors per block in the totals are fixed numbers, and a change to the generated block needs new
// ones.
constexpr int kBlocks = 150;

// Commands are asked whether they are done instead of being read as text, and a feature that is
// neither readable nor a category is a failure. ASSERT macros return without a value, so they
// would not compile in this function.
int ReadEveryFeature(CNodeMapRef& map) {
    NodeList_t nodes;
    map._GetNodes(nodes);
    int features = 0;
    for (INode* node : nodes) {
        if (!node->IsFeature()) continue;
        ++features;
        CValuePtr value = node;
        if (CCommandPtr command = node) {
            EXPECT_TRUE(command->IsDone()) << node->GetName();
        } else if (value.IsValid() && IsReadable(node)) {
            EXPECT_NO_THROW(value->ToString()) << node->GetName();
        } else if (!CCategoryPtr(node).IsValid()) {
            ADD_FAILURE() << node->GetName() << " is not readable";
        }
    }
    return features;
}

TEST(LargeDescription, LoadsAndEveryFeatureReads) {
    vn_test::MemoryPort port(kBlocks * vn_test::kLargeBlockSize);
    CNodeMapRef map;
    map._LoadXMLFromString(vn_test::LargeDescription(kBlocks));
    ASSERT_TRUE(map._Connect(&port));
    NodeList_t nodes;
    map._GetNodes(nodes);
    // With 150 blocks this is 2 + 150 * 31 = 4652 nodes, and the next check wants 1 + 150 * 19 =
    // 2851 features.
    EXPECT_EQ(nodes.size(), 2u + kBlocks * 31u);
    EXPECT_EQ(ReadEveryFeature(map), 1 + kBlocks * 19);

    const std::string last = std::to_string(kBlocks - 1);
    CIntegerPtr width = map._GetNode("Width" + last);
    width->SetValue(640);
    EXPECT_EQ(CIntegerPtr(map._GetNode("Lines" + last))->GetValue(), 320);
    EXPECT_EQ(CIntegerPtr(map._GetNode("Area" + last))->GetValue(), 640 * 2 + 320);
    // Level is read back only after Mode is written, so a Mode write that disturbs Level shows.
    CIntegerPtr(map._GetNode("Level" + last))->SetValue(-2);
    CIntegerPtr(map._GetNode("Mode" + last))->SetValue(9);
    EXPECT_EQ(CIntegerPtr(map._GetNode("Level" + last))->GetValue(), -2);
    CFloatPtr(map._GetNode("Exposure" + last))->SetValue(100);
    EXPECT_DOUBLE_EQ(CFloatPtr(map._GetNode("Exposure" + last))->GetValue(), 100);
}

TEST(LargeDescription, LoadsZipped) {
    const std::string zip = vn_test::ZipText(vn_test::LargeDescription(20), "Large.xml");
    CNodeMapRef map;
    map._LoadXMLFromZIPData(zip.data(), zip.size());
    EXPECT_NE(map._GetNode("Ratio19"), nullptr);
}

// Errors far into a description of a few hundred kilobytes (read in pieces) name
// the line they are on: a node's fault, and a fault of the markup.
TEST(LargeDescription, ErrorsFarIntoTheTextNameTheirLine) {
    const std::string text = vn_test::LargeDescription(40);
    const std::size_t end = text.rfind("</RegisterDescription>");
    ASSERT_NE(end, std::string::npos);
    // The faulty node goes in where the closing tag stood, so its line is one more than the line
    // ends before that point.
    const int line = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n')) + 1;
    const std::pair<const char*, std::string> cases[] = {
        {"<Integer Name=\"Late\"><pValue>Gone</pValue></Integer>\n",
         "Node 'Late' (line " + std::to_string(line) + ")"},
        {"<Integer Name=\"Late\"><Value>1</Integer>\n", "(line " + std::to_string(line) + ","},
    };
    for (const auto& c : cases) {
        CNodeMapRef map;
        try {
            map._LoadXMLFromString(text.substr(0, end) + c.first + text.substr(end));
            ADD_FAILURE() << "loaded";
        } catch (const GenICam::RuntimeException& e) {
            EXPECT_NE(std::string(e.GetDescription()).find(c.second), std::string::npos) << e.GetDescription();
        }
    }
}

}  // namespace
}  // namespace LargeDescription_test
