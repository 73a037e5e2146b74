// Loading the device descriptor of a simulated board: file naming, format
// checks, the "Device" capability members, the power-monitoring rule, the
// embedded override and the descriptor shipped for the simulated board.

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "DeviceDescriptor.h"
#include "DMAController.h"
#include "HostIPController.h"
#include "I2CController.h"
#include "SystemController.h"
#include "TemperatureController.h"
#include "TranscieverReconfigController.h"
#include "VNHWRegisters.h"
#include "VNHWTestBoard.h"
#include "VNSettings.h"

namespace DeviceDescriptor_test {
namespace {

constexpr uint64_t kOSR = SYSTEM_CAPABILITY_OSR;
constexpr uint64_t kDVX = SYSTEM_CAPABILITY_DVX;
constexpr uint64_t kMinimal = SYSTEM_CAPABILITY_Minimal;
constexpr uint64_t kEmbedded = SYSTEM_CAPABILITY_GlobalInterrupsConfigured;
constexpr uint64_t kPowerMonitoring = SYSTEM_CAPABILITY_PowerMonitoring;
constexpr uint64_t kBaseCapabilities = SYSTEM_CAPABILITY_DMA | SYSTEM_CAPABILITY_VersionRegisters;

// The name the loader derives for the simulated board from its product id 0xFACE0200. A file it is
// to find must start with this, followed by the capability suffix, if there is one, and ".json".
const char* const kName = "VNHWLib_0xface0200";

// A minimal descriptor with `device` as its "Device" section and `extra`
// members appended.
std::string Descriptor(const std::string& version = "60306", const std::string& device = "{}",
                       const std::string& extra = "") {
    // Version and device are pasted in as raw JSON, so the caller decides their type: 60306
    // becomes a number, while "\"60306\"" becomes a string. The extra text must bring its own
    // leading comma. One DMA channel is built in because a descriptor without that list is
    // refused.
    return "{ \"File version\": " + version + ", \"Device\": " + device +
           ", \"DmaChannels\": [ { \"base_address\": \"0x10000\", \"interrupt\": 0 } ]" + extra + " }";
}

// One row of the load matrix. The files, the setting and the capabilities are put in place first,
// then the folder is loaded once and the status compared; the check then looks at the record the
// load left, whether it succeeded or was refused.
struct DescriptorCase {
    const char* name;
    uint64_t capabilities;
    // Files written into the descriptor folder: name (without folder), text.
    std::vector<std::pair<std::string, std::string>> files;
    uint32_t allowVersionMismatch;
    VNHWSTATUS expected;
    std::function<void(const VNHW_HANDLE_STRUCT&)> check;
};

void HasDmaChannels(const VNHW_HANDLE_STRUCT& record, size_t count) { EXPECT_EQ(count, record.dmaControllers.size()); }

// The suffix rows are built so that a wrong choice of file shows. With OSR the plain file holds
// text that does not parse, so HW_OK proves that the _OSR file was read; when that file is
// missing, a good plain file is no fallback. Two suffix capabilities at once are refused although
// both files exist. In the version rows the type counts as well as the value: the text "60306"
// passes only once a mismatch is allowed.
const DescriptorCase kCases[] = {
    {"plain name",
     0,
     {{std::string(kName) + ".json", Descriptor()}},
     0,
     HW_OK,
     [](const VNHW_HANDLE_STRUCT& r) { HasDmaChannels(r, 1); }},
    {"OSR suffix",
     kOSR,
     {{std::string(kName) + ".json", "not read"}, {std::string(kName) + "_OSR.json", Descriptor()}},
     0,
     HW_OK,
     nullptr},
    {"DVX suffix", kDVX, {{std::string(kName) + "_C.json", Descriptor()}}, 0, HW_OK, nullptr},
    {"Minimal suffix", kMinimal, {{std::string(kName) + "_M.json", Descriptor()}}, 0, HW_OK, nullptr},
    {"suffix file missing", kOSR, {{std::string(kName) + ".json", Descriptor()}}, 0, HW_INVALID_JSON_FILE, nullptr},
    {"two suffixes",
     kOSR | kMinimal,
     {{std::string(kName) + "_OSR.json", Descriptor()}, {std::string(kName) + "_M.json", Descriptor()}},
     0,
     HW_SYSTEM_CUSTOMIZATIONS,
     [](const VNHW_HANDLE_STRUCT& r) { EXPECT_FALSE(r.descriptor); }},
    {"text that is no JSON",
     0,
     {{std::string(kName) + ".json", "{ \"File version\": "}},
     0,
     HW_INVALID_JSON_FILE,
     nullptr},
    {"root that is no object", 0, {{std::string(kName) + ".json", "[60306]"}}, 0, HW_INVALID_JSON_FILE, nullptr},
    {"version as text",
     0,
     {{std::string(kName) + ".json", Descriptor("\"60306\"")}},
     0,
     HW_INVALID_JSON_FILE,
     [](const VNHW_HANDLE_STRUCT& r) { HasDmaChannels(r, 0); }},
    {"version as text, mismatch allowed",
     0,
     {{std::string(kName) + ".json", Descriptor("\"60306\"")}},
     1,
     HW_OK,
     [](const VNHW_HANDLE_STRUCT& r) { HasDmaChannels(r, 1); }},
    {"other version", 0, {{std::string(kName) + ".json", Descriptor("60305")}}, 0, HW_INVALID_JSON_FILE, nullptr},
    {"no DMA channels",
     0,
     {{std::string(kName) + ".json", R"({ "File version": 60306 })"}},
     0,
     HW_NO_PARAMETERS_SECTION,
     nullptr},
    {"no interrupts",
     0,
     {{std::string(kName) + ".json", Descriptor()}},
     0,
     HW_OK,
     [](const VNHW_HANDLE_STRUCT& r) {
         EXPECT_EQ(1u, r.interruptControllers.size());
         EXPECT_TRUE(r.i2cControllers.empty());
     }},
    {"malformed interrupt",
     0,
     {{std::string(kName) + ".json", Descriptor("60306", "{}", R"(, "Interrupts": [ { "interrupt": 40 } ])")}},
     0,
     HW_INVALID_JSON_FILE,
     nullptr},
    {"power monitoring without its I2C master",
     kPowerMonitoring,
     {{std::string(kName) + ".json", Descriptor("60306", R"({ "pocxp_i2c_monitor_min_rev": 0 })")}},
     0,
     HW_WRONG_PARAMETER,
     nullptr},
    {"power monitoring with its I2C master",
     kPowerMonitoring,
     {{std::string(kName) + ".json",
       Descriptor("60306", R"({ "pocxp_i2c_monitor_min_rev": 0 })",
                  R"(, "PoCXP_Monitoring": { "I2CController": { "base": "0x300100" } })")}},
     0,
     HW_OK,
     [](const VNHW_HANDLE_STRUCT& r) {
         // The monitoring master is the only I2C controller this descriptor names, so it gets
         // index 0. Without the "PoCXP_Monitoring" member the same capability ends the load with
         // HW_WRONG_PARAMETER, unless the minimum revision is above that of the board, as in the
         // row with 5.
         EXPECT_EQ(0u, r.pocxpI2CControllerIndex);
         EXPECT_EQ(8u, r.pocxpChannelCount);
         // The descriptor gives only the base of the master, so the slaves and registers come from
         // the loader itself. Index 7 is the last of the eight channels, so a table that ends too
         // early shows here.
         EXPECT_EQ(0x92, r.pocxpChannelSlaves[7]);
         EXPECT_EQ(0xBC, r.pocxpChannelRegisters[7].volt);
         EXPECT_EQ(0xFC, r.pocxpChannelRegisters[7].curr);
     }},
    {"power monitoring below the minimum revision",
     kPowerMonitoring,
     {{std::string(kName) + ".json", Descriptor("60306", R"({ "pocxp_i2c_monitor_min_rev": 5 })")}},
     0,
     HW_OK,
     nullptr},
    {"suppression flag that is no boolean",
     kPowerMonitoring,
     {{std::string(kName) + ".json",
       Descriptor("60306", R"({ "pocxp_i2c_monitor_min_rev": 0 })",
                  R"(, "PoCXP_Monitoring": { "I2CController": {}, "AutoPoCXP_suppressed": 1 })")}},
     0,
     HW_WRONG_PARAMETER,
     nullptr},
    {"capability register defaults",
     0,
     {{std::string(kName) + ".json", Descriptor()}},
     0,
     HW_OK,
     [](const VNHW_HANDLE_STRUCT& r) {
         // An empty "Device" section must still leave addresses in the record. A new record starts
         // with dma_capabilities_bar 1, so the 2 here comes from the load and is not a value left
         // untouched.
         EXPECT_EQ(2u, r.dma_capabilities_bar);
         EXPECT_EQ(0x8018u, r.dma_capabilities_base);
         EXPECT_EQ(0u, r.imgproc_capabilities_bar);
         EXPECT_EQ(0x500070u, r.imgproc_capabilities_base);
         EXPECT_EQ(0u, r.io_capabilities_bar);
         EXPECT_EQ(0x38u, r.io_capabilities_base);
         EXPECT_EQ(0x3Cu, r.io_features_base);
         EXPECT_EQ(0x28004444u, r.ioFeatures);
     }},
    {"capability registers given",
     0,
     {{std::string(kName) + ".json",
       Descriptor("60306", R"({ "dma_capabilities_bar": 1, "dma_capabilities_base": "0x9000" })")}},
     0,
     HW_OK,
     [](const VNHW_HANDLE_STRUCT& r) {
         EXPECT_EQ(1u, r.dma_capabilities_bar);
         // The base is given as hexadecimal text and the bar as a plain number. The type is
         // checked, not just the value: the next row gives the base as the number 36888, and the
         // load fails with HW_INVALID_JSON_FILE instead of falling back to the default.
         EXPECT_EQ(0x9000u, r.dma_capabilities_base);
     }},
    {"capability register of the wrong type",
     0,
     {{std::string(kName) + ".json", Descriptor("60306", R"({ "dma_capabilities_base": 36888 })")}},
     0,
     HW_INVALID_JSON_FILE,
     nullptr},
    {"embedded override",
     kEmbedded,
     {{std::string(kName) + ".json",
       Descriptor("60306", "{}", R"(, "TemperatureController": { "base_address": "0x1", "bar": 2, "formula_type": 1 },
                                    "DecoderController": { "base": "0x7" })")},
      {std::string(kName) + "_emb.json", R"({ "TemperatureController": { "formula_type": 2 }, "Extra": 1 })"}},
     0,
     HW_OK,
     [](const VNHW_HANDLE_STRUCT& r) {
         const Json::Value& root = *r.descriptor;
         // The embedded file is laid over the main one at the top level. Its formula_type 2 wins
         // over the 1 of the main file, and bar and base_address go with the member they stood in.
         // Members it does not mention stay, and members only it has are added. Comparing
         // Json::Value objects takes the type into account, so the text "2" would fail here.
         EXPECT_EQ(Json::Value(2), root["TemperatureController"]["formula_type"]);
         EXPECT_TRUE(root["TemperatureController"]["bar"].isNull()) << "members are replaced whole";
         EXPECT_EQ(Json::Value("0x7"), root["DecoderController"]["base"]);
         EXPECT_EQ(Json::Value(1), root["Extra"]);
     }},
    {"embedded file ignored without the capability",
     0,
     {{std::string(kName) + ".json", Descriptor()}, {std::string(kName) + "_emb.json", R"({ "DmaChannels": [] })"}},
     0,
     HW_OK,
     [](const VNHW_HANDLE_STRUCT& r) { HasDmaChannels(r, 1); }},
    {"embedded file that is no JSON",
     kEmbedded,
     {{std::string(kName) + ".json", Descriptor()}, {std::string(kName) + "_emb.json", "{ broken"}},
     0,
     HW_OK,
     [](const VNHW_HANDLE_STRUCT& r) { HasDmaChannels(r, 1); }},
};

// The setting has global scope, so it outlives the test that writes it; the fixture's tear-down
// puts it back to 0 so that later loads check the version again.
void SetVersionMismatch(uint32_t allow) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNHWLib.AllowJsonVersionMismatch", allow,
                              nullptr);
}

// A simulated board with a system controller whose capabilities the test
// chooses, and a folder of descriptor files.
class DeviceDescriptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/vn_descriptor_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_folder = pattern;
    }
    void TearDown() override {
        SetVersionMismatch(0);
        // The files go first because rmdir removes only an empty folder. A file that did not come
        // through Write would keep the folder on disk.
        for (const std::string& file : m_written) std::remove(file.c_str());
        rmdir(m_folder.c_str());
    }

    void Write(const std::string& name, const std::string& text) {
        const std::string path = m_folder + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // the loader then finds the whole text.
        std::ofstream(path) << text;
        m_written.push_back(path);
    }

    void InitSystemController(uint64_t capabilities) {
        // The 64-bit mask goes into two 32-bit registers, low word first: 0x100000002 becomes
        // {0x2, 0x1}.
        uint32_t words[2] = {static_cast<uint32_t>(capabilities), static_cast<uint32_t>(capabilities >> 32)};
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 2, SystemController::SYSTEM_CAPABILITIES_OFFSET,
                                                  words, sizeof(words)));
        // The registers must be written before this point, since the controller takes its
        // capabilities from them; a later write would leave the loader with the old set.
        Record().systemController = std::make_shared<SystemController>(Record());
        ASSERT_EQ(HW_OK, Record().systemController->Init());
    }

    VNHW_HANDLE_STRUCT& Record() { return board.Record(); }

    VNHWTestBoard board{4};
    std::string m_folder;
    std::vector<std::string> m_written;
};

void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.name; }

class DescriptorMatrixTest : public DeviceDescriptorTest, public ::testing::WithParamInterface<DescriptorCase> {};

TEST_P(DescriptorMatrixTest, Loads) {
    const DescriptorCase& c = GetParam();
    for (const auto& file : c.files) Write(file.first, file.second);
    SetVersionMismatch(c.allowVersionMismatch);
    InitSystemController(kBaseCapabilities | c.capabilities);
    EXPECT_EQ(c.expected, LoadDeviceJSONFromFolder(Record(), m_folder));
    if (c.check) c.check(Record());
}

INSTANTIATE_TEST_SUITE_P(Cases, DescriptorMatrixTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DescriptorCase>& tested) {
                             std::string name = tested.param.name;
                             // Test names may hold only letters, digits and underscores, and must
                             // differ from each other: "two suffixes" becomes "two_suffixes". The
                             // cast keeps isalnum from getting a negative value, for which its
                             // behaviour is undefined.
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(DeviceDescriptorNames, FollowTheProductIdAndCapabilities) {
    EXPECT_EQ("VNHWLib_0x205", DeviceDescriptorBaseName(0x205));
    EXPECT_EQ("VNHWLib_0xface0200", DeviceDescriptorBaseName(0xFACE0200));
    std::string suffix = "unchanged";
    EXPECT_EQ(HW_OK, DeviceDescriptorSuffix(0, 0, &suffix));
    EXPECT_EQ("", suffix);
    // The second argument alone, without a capability, leads to the same suffix as kDVX. Since
    // both count as one row, setting both is no conflict, while kDVX with kOSR is.
    EXPECT_EQ(HW_OK, DeviceDescriptorSuffix(0, 0x8, &suffix));
    EXPECT_EQ("_C", suffix);
    EXPECT_EQ(HW_OK, DeviceDescriptorSuffix(kDVX, 0x8, &suffix))
        << "DVX and image-processing customisation are one row";
    EXPECT_EQ("_C", suffix);
    suffix = "unchanged";
    // On a conflict the output keeps its old text, so a caller must look at the status before
    // using the suffix.
    EXPECT_EQ(HW_SYSTEM_CUSTOMIZATIONS, DeviceDescriptorSuffix(kDVX | kOSR, 0, &suffix));
    EXPECT_EQ("unchanged", suffix);
}

TEST(DeviceDescriptorInitParameters, ReportInterruptSharing) {
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHWLib_GetInitParameters(nullptr));
    Json::Value out;
    out["Other"] = 5;
    EXPECT_EQ(HW_OK, VNHWLib_GetInitParameters(&out));
    EXPECT_TRUE(out["InterruptSharing"].isBool());
    EXPECT_EQ(Json::Value(5), out["Other"]);
    EXPECT_EQ("WdLibraryNameForLinux", WdLibraryNameForPublicDeviceID());
}

// The descriptor installed beside the test program is the one the simulated
// board's open loads.
TEST_F(DeviceDescriptorTest, SimulatedBoardDescriptorBuildsItsControllers) {
    InitSystemController(kBaseCapabilities);
    ASSERT_EQ(HW_OK, LoadDeviceJSON(Record()));
    const VNHW_HANDLE_STRUCT& r = Record();
    EXPECT_EQ(VORN::Host, r.systemController->Classification());
    EXPECT_EQ(VORN::CoaXPress, r.systemController->Protocol());
    ASSERT_EQ(2u, r.dmaControllers.size());
    EXPECT_EQ(2u, r.interruptControllers.size());
    EXPECT_EQ((std::vector<int32_t>{0, 1}), r.dmaChannelMap);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), r.interruptMap);
    EXPECT_EQ(0x10200u, r.dmaControllers[1]->dispatcherBase);
    EXPECT_EQ(1u, r.dmaControllers[1]->interruptNumber);
    EXPECT_EQ(3u, r.i2cControllers.size()) << "the power-monitoring master, the board's own, the memory module's";
    EXPECT_EQ(0u, r.pocxpI2CControllerIndex);
    EXPECT_EQ(8u, r.pocxpChannelCount);
    EXPECT_TRUE(r.temperatureController);
    EXPECT_TRUE(r.pulseMessageController);
    EXPECT_TRUE(r.hostIPController) << "the simulated grabber gets the plain host-IP controller";
    // The plain controller exists but refuses channel control, so code that finds the pointer set
    // must still look at the status of the call.
    EXPECT_EQ(HW_OPERATION_BLOCKED, r.hostIPController->ChannelControlWrite(0, 0, 0));
    EXPECT_TRUE(r.arbiterController);
    EXPECT_TRUE(r.decoderController);
    EXPECT_TRUE(r.transceiverController);
    // A good load does not promise every controller. These two pointers stay empty, so code that
    // uses them has to test them first.
    EXPECT_FALSE(r.commandController);
    EXPECT_FALSE(r.fanController);
    EXPECT_TRUE(r.ddrController);
}

}  // namespace
}  // namespace DeviceDescriptor_test
