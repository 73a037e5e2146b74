/*
 * Checks how a hardware controller takes its placement, that is BAR, base address and capability
 * word, from a JSON section, and how mistakes in that section come out. Placement and capabilities
 * are already readable after construction, while the status stays at an error until Init delivers
 * the verdict. A table of sections drives the main test through a do-nothing subclass on a
 * simulated board. Two further tests use a record without an open board, to show that neither a
 * failed capability read nor a missing section makes Init fail.
 */
#include <gtest/gtest.h>

#include "AbstractHWController.h"
#include "ControllerTestSupport.h"
#include "TranscieverReconfigController.h"
#include "VNHWTestBoard.h"

namespace AbstractHWController_test {
namespace {

using ControllerTest::LogRecords;
using ControllerTest::Parse;

// Expected for a bar or base that the section does not give in usable form.
constexpr uint32_t kNone = AbstractHWController::NO_PLACEMENT;

// The smallest complete controller: every operation the base leaves open
// does nothing.
class PlainController : public AbstractHWController {
public:
    using AbstractHWController::AbstractHWController;
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}
};

// One section and what the controller must make of it. A base text without "0x" counts as given
// and reads 0, whereas a bar of the wrong type counts as absent.
struct PlacementCase {
    const char* name;
    const char* section;
    uint32_t bar;
    uint32_t base;
    uint32_t capabilities;
    // Expected from Init and, after it, from Status as well.
    VNHWSTATUS init;
    const char* error;  // error record, or null
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// The simulated board answers BAR 2 0x5010 with its preset capabilities.
const PlacementCase kPlacementCases[] = {
    {"bar and base", R"({"bar": 2, "base_address": "0x6000"})", 2, 0x6000, 0, HW_OK, nullptr},
    {"capability word read", R"({"bar": 2, "base_address": "0x5000", "capabilities_address": "0x10"})", 2, 0x5000,
     0xA0201, HW_OK, nullptr},
    {"capability address without bar", R"({"base_address": "0x5000", "capabilities_address": "0x10"})", kNone, 0x5000,
     0, HW_UNKNOWN_ERROR, "\"capabilities_address\" specified without \"bar\" or \"csr_bar\""},
    {"capability address without base", R"({"bar": 2, "capabilities_address": "0x10"})", 2, kNone, 0, HW_UNKNOWN_ERROR,
     "\"capabilities_address\" specified without \"base_address\""},
    {"null section", "null", kNone, kNone, 0, HW_UNKNOWN_ERROR, nullptr},
    {"empty section", "{}", kNone, kNone, 0, HW_OK, nullptr},
    {"bar as text is ignored", R"({"bar": "2", "base_address": "0x6000"})", kNone, 0x6000, 0, HW_OK, nullptr},
    {"base without 0x reads 0", R"({"bar": 1, "base_address": "6000"})", 1, 0, 0, HW_OK, nullptr},
    {"capability address not a text", R"({"bar": 2, "capabilities_address": 16})", 2, kNone, 0, HW_OK, nullptr},
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {
protected:
    VNHWTestBoard board{1};
};

TEST_P(PlacementTest, ReadsTheSection) {
    const PlacementCase& c = GetParam();
    // Set up before the controller, so that a record written during construction would be counted
    // as well as one from Init.
    LogRecords log("AbstractHWController");
    const Json::Value section = Parse(c.section);
    PlainController controller(board.Record(), section);

    EXPECT_EQ(c.bar, controller.Bar());
    EXPECT_EQ(c.base, controller.BaseAddress());
    EXPECT_EQ(c.capabilities, controller.Capabilities());
    EXPECT_EQ(section, controller.Descriptor());
    // Until Init has run the status is an error, even for a faultless section.
    EXPECT_EQ(HW_UNKNOWN_ERROR, controller.Status());
    EXPECT_EQ(c.init, controller.Init());
    EXPECT_EQ(c.init, controller.Status());
    // A null error only means that no record is checked: the null section fails Init too, but
    // names no text.
    if (c.error != nullptr) {
        EXPECT_EQ(1, log.Count(c.error, Poco::Message::PRIO_ERROR));
    }
    EXPECT_EQ(HW_OK, controller.Uninit());
    EXPECT_TRUE(controller.SupportsInterProcessGrabberSharing());
}

INSTANTIATE_TEST_SUITE_P(Sections, PlacementTest, ::testing::ValuesIn(kPlacementCases),
                         [](const ::testing::TestParamInfo<PlacementCase>& tested) {
                             std::string name = tested.param.name;
                             // Test names may hold only letters, digits and underscores, so "bar
                             // and base" becomes "bar_and_base". The cast is needed because
                             // isalnum is undefined for negative char values.
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The same section as in the table, where the word reads 0xA0201. Here the read has no board to go
// to, and the failure shows only as a zero word, not in the result of Init.
TEST(AbstractHWControllerTest, CapabilityReadOfAClosedRecordLeavesTheWordZero) {
    VNHW_HANDLE_STRUCT record;
    PlainController controller(record,
                               Parse(R"({"bar": 2, "base_address": "0x5000", "capabilities_address": "0x10"})"));
    EXPECT_EQ(0u, controller.Capabilities());
    EXPECT_EQ(HW_OK, controller.Init());
}

TEST(TranscieverReconfigControllerTest, BaseWithoutSectionInitialisesAndHasNoCounters) {
    VNHW_HANDLE_STRUCT record;
    TranscieverReconfigController controller(record);
    EXPECT_FALSE(controller.IsPlacementValid());
    EXPECT_EQ(HW_OK, controller.Init());

    // A recognisable value, to show that the refused call leaves the output alone.
    uint32_t value = 0x1234;
    EXPECT_EQ(HW_NOT_FOUND, controller.GetFECCounterValue(0, TranscieverReconfigController::Corrected, &value));
    EXPECT_EQ(0x1234u, value);
}

}  // namespace
}  // namespace AbstractHWController_test
