/*
 * Tests the system controller against a simulated board: how it builds its capability word, what
 * it takes from the JSON "Device" section, which facilities it enables and when it calls the
 * firmware outdated. The usual path is to write registers and settings first, then run Init, then
 * LoadDeviceJSON, and last SetEnabledFacilities or PostDeviceOpen, because each step works on what
 * the earlier ones left in the controller. Table-driven suites hold one row of inputs and expected
 * results per case, while single tests cover sequences and logging. Two tests use a record that
 * was never opened, and the last group covers the controller variants.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ControllerTestSupport.h"
#include "board/SimRegisterModel.h"
#include "SystemController.h"
#include "SystemControllerDVX.h"
#include "SystemControllerQRT.h"
#include "VNHWTestBoard.h"
#include "VNSettings.h"
#include "WD_Device_Software.h"

namespace SystemController_test {
namespace {

using ControllerTest::LogRecords;
using ControllerTest::Parse;

constexpr uint32_t kVersionRegisters = 0x200;
// Version registers of BAR 2 and what an unimplemented one reads.
constexpr uint64_t kOldStyleVersion = 0x500C;
constexpr uint64_t kNewVersionMajor = 0x501C;
constexpr uint64_t kNewVersionMinor = 0x5020;
constexpr uint64_t kNewVersionThird = 0x502C;
constexpr uint32_t kNotImplemented = 0xDEADFACE;
// Cuts the three outdated marks out of the firmware status, so that other bits in it, such as
// OLD_VERSIONING, do not disturb the comparison.
constexpr uint64_t kOutdated = FIRMWARE_MAJOR_OUTDATED | FIRMWARE_MINOR_OUTDATED | FIRMWARE_PATCH_OUTDATED;

// The setting has global scope, so it outlives the controller and the test that set it. It has to
// be in place before Init, which applies it, and 0 masks nothing.
void SetMask(uint64_t mask) {
    VNSettings::Set<uint64_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNHWLib.MaskHardwareSystemCapabilities",
                              mask, nullptr);
}

void SetForced(uint32_t bits) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                              "VNHWLib.ForcedSystemControllerCapabilities", bits, nullptr);
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised test.
// Each other character becomes its own underscore, so "old style, minor behind" turns into
// "old_style__minor_behind". Names within one table must still differ after this replacement.
std::string TestName(const char* text) {
    std::string name = text;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// A simulated board whose system registers the test sets (the capability
// word starts as 0x201: DMA and version registers); the settings that shape
// the capability word are back at their defaults afterwards.
class SystemControllerTest : public ::testing::Test {
protected:
    void SetUp() override { SetHardwareCapabilities(0x201); }

    // Both settings are global, so without this reset a mask or forced bits from one test would
    // change the capability word seen by the next.
    void TearDown() override {
        SetMask(0);
        SetForced(0);
    }

    // A failed ASSERT leaves only this helper, not the calling test: the failure is recorded and
    // the test runs on with the register unwritten.
    void WriteBar(uint32_t bar, uint64_t offset, uint32_t value) {
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), bar, offset, &value, 4));
    }

    // The 64-bit capability word lies in two 32-bit registers, the lower half first. Leaving out
    // the upper half writes 0 there, which clears what an earlier call may have set.
    void SetHardwareCapabilities(uint32_t low, uint32_t high = 0) {
        WriteBar(2, SystemController::SYSTEM_CAPABILITIES_OFFSET, low);
        WriteBar(2, SystemController::SYSTEM_CAPABILITIES_OFFSET + 4, high);
    }

    // A controller that has read the board's capability word.
    std::shared_ptr<SystemController> Initialised() {
        // Storing the controller in the record shares its ownership and lets code that is handed
        // only the record, such as ReadMinimalFirmware, reach it. A second call puts a new
        // controller in the record, while the caller's pointer keeps the earlier one alive. Init
        // is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
        auto controller = std::make_shared<SystemController>(board.Record());
        EXPECT_EQ(HW_OK, controller->Init());
        board.Record().systemController = controller;
        return controller;
    }

    VNHWTestBoard board{3};
};

// ---- capability word --------------------------------------------------------

struct InitCase {
    const char* name;
    uint32_t low;
    uint32_t high;
    // Bits to remove: a set bit here is cleared from the word that the registers state.
    uint64_t mask;
    // Expected result over both halves, for example 0x20F with mask 0x8 gives 0x207.
    uint64_t system;
    bool oldVersioning;
};

// GoogleTest finds this overload through the namespace of the type and prints the case name in
// failure messages. Without it, the raw bytes of the struct would be shown.
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

// Bit 0x200 decides the versioning after masking, not before: 0x20F with mask 0x200 leaves 0x00F
// and counts as old versioning although the board states the bit. In the last row the halves form
// 0x300000201, and the mask 0x100000000 leaves 0x200000201.
const InitCase kInitCases[] = {
    {"board preset", 0x201, 0, 0, 0x201, false},
    {"masked bit", 0x20F, 0, 0x8, 0x207, false},
    {"mask removes the version registers", 0x20F, 0, 0x200, 0x00F, true},
    {"no version registers", 0x1, 0, 0, 0x1, true},
    {"upper word", 0x201, 0x1, 0, 0x100000201ull, false},
    {"mask in the upper word", 0x201, 0x3, 0x100000000ull, 0x200000201ull, false},
};

class SystemControllerInitTest : public SystemControllerTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(SystemControllerInitTest, MasksAndMarksOldVersioning) {
    const InitCase& c = GetParam();
    SetHardwareCapabilities(c.low, c.high);
    SetMask(c.mask);
    // The log has to be collected before Init runs, since the masking warning is written there.
    LogRecords log("SystemController");

    SystemController controller(board.Record());
    EXPECT_EQ(HW_OK, controller.Init());
    EXPECT_EQ(HW_OK, controller.Status());
    EXPECT_EQ(c.system, controller.SystemCapabilities());
    // The hardware word is expected to be masked as well, so the unmasked register value is not
    // available from either getter.
    EXPECT_EQ(c.system, controller.HardwareCapabilities());
    EXPECT_EQ(c.oldVersioning, (controller.FirmwareStatus() & OLD_VERSIONING) != 0);
    // The warning depends on the mask being non-zero, and it appears once per Init.
    EXPECT_EQ(c.mask != 0 ? 1 : 0,
              log.Count("Hardware capabilities are masked by 'MaskHardwareSystemCapabilities' setting",
                        Poco::Message::PRIO_WARNING));
}

INSTANTIATE_TEST_SUITE_P(Words, SystemControllerInitTest, ::testing::ValuesIn(kInitCases),
                         [](const ::testing::TestParamInfo<InitCase>& tested) { return TestName(tested.param.name); });

TEST_F(SystemControllerTest, InitOfAClosedRecordReturnsTheReadStatus) {
    // A default-constructed record has no open device, so the register read fails. Init passes
    // that status on and Status() keeps it.
    VNHW_HANDLE_STRUCT record;
    SystemController controller(record);
    EXPECT_EQ(HW_DEVICE_NOT_OPEN, controller.Init());
    EXPECT_EQ(HW_DEVICE_NOT_OPEN, controller.Status());
    EXPECT_EQ(0u, controller.SystemCapabilities());
    // The capability word stays 0 here and so lacks the version register bit, yet OLD_VERSIONING
    // is not set: a failed read says nothing about the firmware.
    EXPECT_EQ(0u, controller.FirmwareStatus());
}

TEST_F(SystemControllerTest, CapabilityNamesSitAtTheirBitNumbers) {
    SystemController controller(board.Record());
    // The vector is indexed by bit number, so it needs a slot for unused bits too. The 24
    // capabilities of the table spread over 28 slots, and a gap has an empty name and a zero mask.
    const std::vector<SystemController::Capability> names = SystemController::CapabilityNames();
    ASSERT_EQ(28u, names.size());
    EXPECT_EQ(24u, controller.CapabilityTable().size());
    EXPECT_EQ("VersionRegisters", names[9].name);
    EXPECT_EQ(0x200u, names[9].mask);
    EXPECT_EQ("", names[4].name);  // no capability has bit 4
    EXPECT_EQ(0u, names[4].mask);
    EXPECT_EQ("TransceiverReconfigBus", names[27].name);
}

TEST_F(SystemControllerTest, LogsEachCapabilityAndTheMinimalSoftwareVersion) {
    SetHardwareCapabilities(0x201);
    {
        // The inner scope ends this collection before the second Init, so the counts of the two
        // runs stay apart.
        LogRecords log("SystemController");
        Initialised();
        EXPECT_EQ(1, log.Count("(9)'SYSTEM_CAPABILITY_VersionRegisters': yes", Poco::Message::PRIO_INFORMATION));
        EXPECT_EQ(1, log.Count("(1)'SYSTEM_CAPABILITY_IO': no", Poco::Message::PRIO_INFORMATION));
        // Absent capabilities are logged as well, giving one line per table entry whatever the
        // board supports.
        EXPECT_EQ(24, log.Count("'SYSTEM_CAPABILITY_", Poco::Message::PRIO_INFORMATION));
        EXPECT_EQ(1, log.Count("MinimalSoftwareVersion is not indicated by the firmware", Poco::Message::PRIO_WARNING));
    }
    // Adds bit 23 (0x800000) to the preset word. With it the minimal software version is taken
    // from its register and logged, in place of the warning above.
    SetHardwareCapabilities(0x800201);
    WriteBar(2, SystemController::MINIMAL_SOFTWARE_VERSION_OFFSET, 0x010203);
    LogRecords log("SystemController");
    Initialised();
    EXPECT_EQ(1, log.Count("MinimalSoftwareVersion: 0x10203", Poco::Message::PRIO_INFORMATION));
}

// ---- the "Device" section ---------------------------------------------------

struct DeviceCase {
    const char* name;
    const char* section;
    // Expected return of LoadDeviceJSON. The values below are checked on failure too, which shows
    // how far the load got before it stopped.
    VNHWSTATUS status;
    uint32_t classification;
    uint32_t protocol;
    uint32_t generation;
    uint64_t system;  // from the capability word 0x201
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

// A value of the wrong JSON type is mostly skipped with HW_OK, while an unsupported text gives
// HW_WRONG_PARAMETER; the match is case-sensitive. In the array row only the texts count: 0x201 |
// 0x1 | 0x400 is 0x601, and the number 8 adds nothing. A malformed filter list ends the load
// before the generation is read, so that stays 1, whereas a malformed cleanup list lets the load
// go on and the generation becomes 2.
const DeviceCase kDeviceCases[] = {
    {"empty section", "{}", HW_OK, VORN::Host, VORN::CoaXPress, 1, 0x201},
    {"no section", "null", HW_OK, VORN::Host, VORN::CoaXPress, 1, 0x201},
    {"QRT classification", R"({"classification": "QRT"})", HW_OK, VORN::QRT, VORN::CoaXPress, 1, 0x201},
    {"Slave classification", R"({"classification": "Slave"})", HW_OK, VORN::Slave, VORN::CoaXPress, 1, 0x201},
    {"lower-case classification", R"({"classification": "qrt"})", HW_WRONG_PARAMETER, VORN::Host, VORN::CoaXPress, 1,
     0x201},
    {"classification not a text", R"({"classification": 1})", HW_OK, VORN::Host, VORN::CoaXPress, 1, 0x201},
    {"CLHS protocol", R"({"protocol": "CLHS"})", HW_OK, VORN::Host, VORN::CLHS, 1, 0x201},
    {"Mixed protocol", R"({"protocol": "Mixed"})", HW_OK, VORN::Host, VORN::Mixed, 1, 0x201},
    {"unknown protocol keeps the classification read before", R"({"classification": "Custom", "protocol": "clhs"})",
     HW_WRONG_PARAMETER, VORN::Custom, VORN::CoaXPress, 1, 0x201},
    {"generation", R"({"generation": 2})", HW_OK, VORN::Host, VORN::CoaXPress, 2, 0x201},
    {"generation as text", R"({"generation": "2"})", HW_OK, VORN::Host, VORN::CoaXPress, 1, 0x201},
    {"capabilities as text", R"({"system_capabilities": "0x10000"})", HW_OK, VORN::Host, VORN::CoaXPress, 1, 0x10201},
    {"capabilities as array", R"({"system_capabilities": ["0x1", "0x400", 8]})", HW_OK, VORN::Host, VORN::CoaXPress, 1,
     0x601},
    {"capabilities off", R"({"system_capabilities_off": "0x1"})", HW_OK, VORN::Host, VORN::CoaXPress, 1, 0x200},
    {"capabilities off as array is ignored", R"({"system_capabilities_off": ["0x1"]})", HW_OK, VORN::Host,
     VORN::CoaXPress, 1, 0x201},
    {"section not an object", "[1, 2]", HW_INVALID_JSON_FILE, VORN::Host, VORN::CoaXPress, 1, 0x201},
    {"malformed filter list", R"({"bar_memory_filtered": [{"bar": 0}], "generation": 2})", HW_INVALID_JSON_FILE,
     VORN::Host, VORN::CoaXPress, 1, 0x201},
    {"filter list of another type", R"({"bar_memory_filtered": 5, "generation": 2})", HW_OK, VORN::Host,
     VORN::CoaXPress, 2, 0x201},
    {"malformed cleanup list", R"({"CleanupSequence": [1], "generation": 2})", HW_OK, VORN::Host, VORN::CoaXPress, 2,
     0x201},
};

class SystemControllerDeviceTest : public SystemControllerTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(SystemControllerDeviceTest, TakesTheSection) {
    const DeviceCase& c = GetParam();
    // Each case needs a freshly initialised controller, because the expected values of untouched
    // fields are the defaults: Host, CoaXPress and generation 1.
    const std::shared_ptr<SystemController> controller = Initialised();
    const Json::Value section = Parse(c.section);

    EXPECT_EQ(c.status, controller->LoadDeviceJSON(section));
    EXPECT_EQ(c.classification, controller->Classification());
    EXPECT_EQ(c.protocol, controller->Protocol());
    EXPECT_EQ(c.generation, controller->Generation());
    EXPECT_EQ(c.system, controller->SystemCapabilities());
    // The descriptor is kept even when the load fails later on, as with an unknown classification.
    // For a section that is neither object nor null, the test makes no demand on it.
    if (section.isObject() || section.isNull()) {
        EXPECT_EQ(section, controller->Descriptor());
    }
}

INSTANTIATE_TEST_SUITE_P(Sections, SystemControllerDeviceTest, ::testing::ValuesIn(kDeviceCases),
                         [](const ::testing::TestParamInfo<DeviceCase>& tested) {
                             return TestName(tested.param.name);
                         });

TEST_F(SystemControllerTest, UnknownClassificationIsLogged) {
    const std::shared_ptr<SystemController> controller = Initialised();
    LogRecords log("SystemController");
    EXPECT_EQ(HW_WRONG_PARAMETER, controller->LoadDeviceJSON(Parse(R"({"classification": "qrt"})")));
    EXPECT_EQ(1, log.Count("Specified unsupported DeviceClassification qrt", Poco::Message::PRIO_ERROR));
    // The failure leaves two error records: the specific reason and the exit line with the status
    // name and number.
    EXPECT_EQ(1, log.Count("Exit, Returning error HW_WRONG_PARAMETER (0x100B)", Poco::Message::PRIO_ERROR));
}

TEST_F(SystemControllerTest, ForcedCapabilitiesWarnOnlyWhenTheyChangeSomething) {
    const std::shared_ptr<SystemController> controller = Initialised();
    LogRecords log("SystemController");
    const char* warning = "forcibly ORed with";

    // Bit 0x1 is already part of 0x201, so the OR changes nothing and no warning is due. The bit
    // is still remembered as forced.
    controller->LoadDeviceJSON(Parse(R"({"system_capabilities": ["0x1"]})"));
    EXPECT_EQ(0, log.Count(warning, Poco::Message::PRIO_WARNING));
    EXPECT_EQ(0x1u, controller->ForcedCapabilities());

    // 0x400 is new this time, so the warning appears with the whole forced word: 0x201 | 0x401 =
    // 0x601.
    controller->LoadDeviceJSON(Parse(R"({"system_capabilities": ["0x1", "0x400"]})"));
    EXPECT_EQ(1,
              log.Count("System Capabilities 0x201 forcibly ORed with 0x401, now 0x601", Poco::Message::PRIO_WARNING));
    EXPECT_EQ(0x401u, controller->ForcedCapabilities());
}

TEST_F(SystemControllerTest, FiltersAndCleanupListReachTheDeviceRecord) {
    const std::shared_ptr<SystemController> controller = Initialised();
    // Addresses are given as hexadecimal text and bar numbers as plain numbers; both lists end up
    // in the device record rather than in the controller.
    ASSERT_EQ(HW_OK, controller->LoadDeviceJSON(Parse(R"({
        "bar_memory_filtered": [{"bar": 2, "start": "0x5000", "end": "0x50FF"}],
        "CleanupSequence": [{"address": "0x1080", "bar": 0, "value": 0}]})")));
    std::vector<VNHW_FilteredRange> ranges;
    board.Record().GetCurrentFilteredRanges(ranges);
    ASSERT_EQ(1u, ranges.size());
    EXPECT_EQ(2u, ranges[0].bar);
    EXPECT_EQ(0x50FFu, ranges[0].end);
    ASSERT_EQ(1u, board.Record().cleanupSequence.size());
    EXPECT_EQ(0x1080u, board.Record().cleanupSequence[0].address);
}

TEST_F(SystemControllerTest, UnwrittenBoardRecordTakesTheOnBoardMemory) {
    const std::shared_ptr<SystemController> controller = Initialised();
    ASSERT_EQ(HW_OK, controller->LoadDeviceJSON(Parse("{}")));
    // This is the size when the section does not name one.
    EXPECT_EQ(1024u, controller->DeviceInfo().boardInfo.memorySize);

    // A new controller, so that the second result cannot depend on the section loaded into the
    // first.
    const std::shared_ptr<SystemController> other = Initialised();
    ASSERT_EQ(HW_OK, other->LoadDeviceJSON(Parse(R"({"on_board_memory": 2048})")));
    EXPECT_EQ(2048u, other->DeviceInfo().boardInfo.memorySize);
}

TEST_F(SystemControllerTest, PowerMonitoringOverI2CNeedsRevisionCapabilityAndChannels) {
    const std::shared_ptr<SystemController> controller = Initialised();
    // Bit 0x8 is the capability for I2C power monitoring. It is present from here on, so the next
    // checks fail for the revision alone.
    ASSERT_EQ(HW_OK, controller->LoadDeviceJSON(Parse(R"({"system_capabilities": "0x8"})")));
    EXPECT_EQ(SystemController::NO_I2C_MONITOR_REVISION, controller->GetPoCXP_I2CMonitor_MinRev());
    EXPECT_FALSE(controller->IsHardwareCapableI2C_PowerMonitoring());  // no minimum revision

    // This section names no capabilities, and the bit forced by the earlier load remains. The
    // check further down relies on that.
    ASSERT_EQ(HW_OK, controller->LoadDeviceJSON(Parse(R"({"pocxp_i2c_monitor_min_rev": 1})")));
    EXPECT_EQ(1u, controller->GetPoCXP_I2CMonitor_MinRev());
    EXPECT_FALSE(controller->IsHardwareCapableI2C_PowerMonitoring());  // board revision 0

    // The board revision is 0, so a minimum of 0 is met while the minimum of 1 was not.
    controller->SetPoCXP_I2CMonitor_MinRev(0);
    EXPECT_TRUE(controller->IsHardwareCapableI2C_PowerMonitoring());
    // The system check asks for more than the hardware check: PoCXP channels must be present in
    // the record as well.
    EXPECT_FALSE(controller->IsSystemCapableI2C_PowerMonitoring());
    board.Record().pocxpChannelCount = 8;
    EXPECT_TRUE(controller->IsSystemCapableI2C_PowerMonitoring());

    // Revision and channels still fit, so the result turns on the capability bit alone.
    controller->ClearSytemCapabilities(0x8);
    EXPECT_FALSE(controller->IsHardwareCapableI2C_PowerMonitoring());
}

// ---- facilities -------------------------------------------------------------

struct FacilityCase {
    const char* name;
    uint32_t hardware;
    const char* section;
    // Memory module flags put into the device info by hand, in place of what a real board would
    // report.
    uint64_t memoryModule;
    // Expected bit set; 15 means that all four lowest facility bits are on.
    uint64_t facilities;
};

void PrintTo(const FacilityCase& c, std::ostream* os) { *os << c.name; }

// The full set needs the version register bit and, if a memory module is required, an installed
// one. Otherwise only the basic facility remains. The capability word counts as the descriptor
// leaves it: clearing 0x200 there reduces the set, and forcing it onto 0x1 gives 15.
const FacilityCase kFacilityCases[] = {
    {"version registers", kVersionRegisters, "{}", 0, 15},
    {"no version registers", 0x1, "{}", 0, SYSTEM_FACILITY_BASIC},
    {"memory module required, none installed", kVersionRegisters, "{}", VNHW_MEMORY_MODULE_REQUIRED,
     SYSTEM_FACILITY_BASIC},
    {"memory module required and installed", kVersionRegisters, "{}",
     VNHW_MEMORY_MODULE_REQUIRED | VNHW_MEMORY_MODULE_INSTALLED, 15},
    {"memory module installed, not required", kVersionRegisters, "{}", VNHW_MEMORY_MODULE_INSTALLED, 15},
    {"version registers cleared by the descriptor", kVersionRegisters, R"({"system_capabilities_off": "0x200"})", 0,
     SYSTEM_FACILITY_BASIC},
    {"version registers forced by the descriptor", 0x1, R"({"system_capabilities": "0x200"})", 0, 15},
};

class SystemControllerFacilityTest : public SystemControllerTest, public ::testing::WithParamInterface<FacilityCase> {};

TEST_P(SystemControllerFacilityTest, EnablesWhatTheBoardAllows) {
    const FacilityCase& c = GetParam();
    SetHardwareCapabilities(c.hardware);
    const std::shared_ptr<SystemController> controller = Initialised();
    ASSERT_EQ(HW_OK, controller->LoadDeviceJSON(Parse(c.section)));
    // Must be set before SetEnabledFacilities, which works out the set from the flags at the time
    // of the call.
    controller->DeviceInfo().memoryModule = c.memoryModule;
    controller->SetEnabledFacilities();
    EXPECT_EQ(c.facilities, controller->EnabledFacilities());
    // A set that is small from the start does not count as disabled; the mark belongs to
    // ClearEnabledFacility.
    EXPECT_EQ(0u, controller->FirmwareStatus() & SOME_FACILITY_DISABLED);
}

INSTANTIATE_TEST_SUITE_P(Boards, SystemControllerFacilityTest, ::testing::ValuesIn(kFacilityCases),
                         [](const ::testing::TestParamInfo<FacilityCase>& tested) {
                             return TestName(tested.param.name);
                         });

TEST_F(SystemControllerTest, ClearingAFacilityMarksTheFirmwareStatus) {
    const std::shared_ptr<SystemController> controller = Initialised();
    controller->SetEnabledFacilities();
    ASSERT_EQ(15u, controller->EnabledFacilities());
    // Camera access has the value 4, so 15 becomes 11.
    controller->ClearEnabledFacility(SYSTEM_FACILITY_CAMERA_ACCESS);
    EXPECT_EQ(11u, controller->EnabledFacilities());
    EXPECT_NE(0u, controller->FirmwareStatus() & SOME_FACILITY_DISABLED);
    controller->SetEnabledFacility(SYSTEM_FACILITY_CAMERA_ACCESS);
    EXPECT_EQ(15u, controller->EnabledFacilities());
    EXPECT_NE(0u, controller->FirmwareStatus() & SOME_FACILITY_DISABLED);  // the mark stays
}

// ---- minimum firmware -------------------------------------------------------

struct MinimumCase {
    const char* name;
    // Read one after the other into the same controller; the numbers below are expected after the
    // last one.
    std::vector<const char*> versions;
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
};

void PrintTo(const MinimumCase& c, std::ostream* os) { *os << c.name; }

// The highest version wins in either order, and the parts compare as numbers, so 1.10.0 beats
// 1.9.9. Missing parts count as 0. Parsing ends at the first part that is not a number, so "2.x.5"
// gives 2.0.0 and the 5 is dropped.
const MinimumCase kMinimumCases[] = {
    {"lower version after a higher one", {"1.5.0", "1.4.9"}, 1, 5, 0},
    {"higher version after a lower one", {"1.4.9", "1.5.0"}, 1, 5, 0},
    {"patch rises", {"1.2.3", "1.2.4"}, 1, 2, 4},
    {"numbers compare as numbers", {"1.10.0", "1.9.9"}, 1, 10, 0},
    {"missing patch", {"2.1"}, 2, 1, 0},
    {"major only", {"2"}, 2, 0, 0},
    {"parsing stops at a mismatch", {"2.x.5"}, 2, 0, 0},
    {"no number", {"abc"}, 0, 0, 0},
};

class MinimumFirmwareTest : public SystemControllerTest, public ::testing::WithParamInterface<MinimumCase> {};

TEST_P(MinimumFirmwareTest, OnlyRises) {
    const MinimumCase& c = GetParam();
    const std::shared_ptr<SystemController> controller = Initialised();
    for (const char* version : c.versions) {
        Json::Value object(Json::objectValue);
        object["min_fw_version"] = version;
        // Gets only the record and raises the minimum in the controller that Initialised() stored
        // there.
        ReadMinimalFirmware(board.Record(), object);
    }
    EXPECT_EQ(c.major, controller->MinimalFirmware().major);
    EXPECT_EQ(c.minor, controller->MinimalFirmware().minor);
    EXPECT_EQ(c.patch, controller->MinimalFirmware().patch);
}

INSTANTIATE_TEST_SUITE_P(Versions, MinimumFirmwareTest, ::testing::ValuesIn(kMinimumCases),
                         [](const ::testing::TestParamInfo<MinimumCase>& tested) {
                             return TestName(tested.param.name);
                         });

TEST_F(SystemControllerTest, MinimumFirmwareOfOtherTypesIsIgnored) {
    const std::shared_ptr<SystemController> controller = Initialised();
    ASSERT_EQ(HW_OK, controller->LoadDeviceJSON(Parse(R"({"min_fw_version": 3})")));
    // jsoncpp allows a lookup by key only on an object or null, so an array has to be turned away
    // before the key is looked up.
    ReadMinimalFirmware(board.Record(), Parse(R"([1, 2])"));
    EXPECT_EQ(0u, controller->MinimalFirmware().major);
    // The device section feeds the same minimum, so the text form now takes effect after the
    // number was ignored.
    ASSERT_EQ(HW_OK, controller->LoadDeviceJSON(Parse(R"({"min_fw_version": "3.1.4"})")));
    EXPECT_EQ(3u, controller->MinimalFirmware().major);
    EXPECT_EQ(4u, controller->MinimalFirmware().patch);
}

// ---- firmware check after the open ----------------------------------------

struct FirmwareCase {
    const char* name;
    uint32_t hardware;  // capability word
    // The upper 16 bits hold the major and the lower 16 bits the minor version: 0x00010009 is 1.9.
    // There is no patch part, so it counts as 0.
    uint32_t oldStyle;  // 0x500C
    uint32_t newMajor, newMinor, newThird;
    const char* minimum;
    // At most one mark is expected, since the first part that differs decides.
    uint64_t outdated;
    const char* record;  // logged text, or null
};

void PrintTo(const FirmwareCase& c, std::ostream* os) { *os << c.name; }

const FirmwareCase kFirmwareCases[] = {
    {"old style, minor behind", 0x1, 0x00020000, 0, 0, 0, "2.1.0", FIRMWARE_MINOR_OUTDATED,
     "Firmware minor version 0 outdated"},
    {"old style, newer major", 0x1, 0x00030000, 0, 0, 0, "2.1.0", 0, nullptr},
    {"old style, major behind", 0x1, 0x00010009, 0, 0, 0, "2.1.0", FIRMWARE_MAJOR_OUTDATED,
     "Firmware major version 1 outdated"},
    {"old style, patch is 0", 0x1, 0x00020001, 0, 0, 0, "2.1.1", FIRMWARE_PATCH_OUTDATED,
     "Firmware patch version 0 outdated"},
    {"new style, patch behind", kVersionRegisters, 0, 2, 1, 0, "2.1.1", FIRMWARE_PATCH_OUTDATED,
     "Firmware patch version 0 outdated"},
    {"new style, equal", kVersionRegisters, 0, 2, 1, 1, "2.1.1", 0, nullptr},
    {"new style, newer minor with older patch", kVersionRegisters, 0, 2, 2, 0, "2.1.5", 0, nullptr},
    {"new style not implemented", kVersionRegisters, 0, kNotImplemented, 0, 0, "2.1.1", 0, nullptr},
    {"no minimum", kVersionRegisters, 0, 0, 0, 0, "0.0.0", 0, nullptr},
};

class FirmwareCheckTest : public SystemControllerTest, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareCheckTest, MarksOutdatedFirmware) {
    const FirmwareCase& c = GetParam();
    // The capability word selects the source of the version: 0x1 lacks the version register bit
    // and leads to the old-style register, 0x200 to the three new ones.
    SetHardwareCapabilities(c.hardware);
    WriteBar(2, kOldStyleVersion, c.oldStyle);
    WriteBar(2, kNewVersionMajor, c.newMajor);
    WriteBar(2, kNewVersionMinor, c.newMinor);
    WriteBar(2, kNewVersionThird, c.newThird);
    const std::shared_ptr<SystemController> controller = Initialised();
    Json::Value section(Json::objectValue);
    section["min_fw_version"] = c.minimum;
    // The minimum must be known before PostDeviceOpen, which does the comparison.
    ASSERT_EQ(HW_OK, controller->LoadDeviceJSON(section));

    LogRecords log("SystemController");
    controller->PostDeviceOpen();
    EXPECT_EQ(c.outdated, controller->FirmwareStatus() & kOutdated);
    if (c.record != nullptr) {
        // Only an outdated major version is logged as an error; minor and patch are warnings.
        const Poco::Message::Priority priority =
            c.outdated == FIRMWARE_MAJOR_OUTDATED ? Poco::Message::PRIO_ERROR : Poco::Message::PRIO_WARNING;
        EXPECT_EQ(1, log.Count(c.record, priority));
    }
    // The device info holds the old-style register as the raw word, not split into its parts.
    EXPECT_EQ(c.oldStyle, controller->DeviceInfo().firmwareVersion);
}

INSTANTIATE_TEST_SUITE_P(Versions, FirmwareCheckTest, ::testing::ValuesIn(kFirmwareCases),
                         [](const ::testing::TestParamInfo<FirmwareCase>& tested) {
                             return TestName(tested.param.name);
                         });

// ---- variants ---------------------------------------------------------------

TEST_F(SystemControllerTest, EachVariantNamesItsGrabberDescription) {
    // The file name depends on the controller type alone, so no Init is needed and temporaries
    // will do.
    EXPECT_EQ("VNFGLib.xml", SystemController(board.Record()).DeviceXMLFileName());
    EXPECT_EQ("VNFGLib_QRT.xml", SystemControllerQRT(board.Record()).DeviceXMLFileName());
    EXPECT_EQ("VNFGLib_DVX.xml", SystemControllerDorvex(board.Record()).DeviceXMLFileName());
}

// Keeps every value written to the register.
class WriteRecorder : public SimRegisterModel {
public:
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override {
        // The base class still handles the write, so the register behaves as before and the
        // recording is an addition.
        SimRegisterModel::Write(offset, bytes, data, window);
        uint32_t value = 0;
        // Copies four bytes whatever the stated size, so the model belongs on a register written
        // in 32-bit words.
        std::memcpy(&value, data, sizeof value);
        values.push_back(value);
    }
    // In order of writing, with repeated values kept, so that a pulse can be told from a single
    // write.
    std::vector<uint32_t> values;
};

TEST_F(SystemControllerTest, DorvexTakesTheWordAsStatedAndPulsesItsInterruptEnable) {
    SetHardwareCapabilities(0x20F);
    SetMask(0x8);
    // The mask and the forced bits are both set so that one result shows which of them this
    // variant heeds: 0x20F | 0x10000 = 0x1020F, with bit 0x8 still there.
    SetForced(0x10000);
    auto recorder = std::make_shared<WriteRecorder>();
    // The cast is unchecked and relies on the simulated board using the software device as its
    // driver.
    auto& device = *static_cast<WD_Device_Software*>(board.Record().driverDevice);
    // Attached before Init, because the writes to be recorded happen there.
    ASSERT_TRUE(device.AttachRegisterModel(SystemControllerDorvex::C_INTERRUPT_BAR,
                                           SystemControllerDorvex::C_INTERRUPT_ENABLE_OFFSET, 4, recorder));

    SystemControllerDorvex controller(board.Record());
    EXPECT_EQ(HW_OK, controller.Init());
    EXPECT_EQ(0x1020Fu, controller.SystemCapabilities());  // no mask, the forced bits ORed in
    // Init has already enabled the facilities; the plain controller tests call
    // SetEnabledFacilities for that.
    EXPECT_EQ(15u, controller.EnabledFacilities());
    // Exactly two writes in this order. The extra parentheses keep the comma in the braces from
    // splitting the macro argument.
    EXPECT_EQ((std::vector<uint32_t>{2, 1}), recorder->values);
}

TEST_F(SystemControllerTest, DorvexWithoutVersionRegistersKeepsTheFirmwareStatus) {
    SetHardwareCapabilities(0x1);
    SystemControllerDorvex controller(board.Record());
    EXPECT_EQ(HW_OK, controller.Init());
    // The plain controller marks OLD_VERSIONING for the same word 0x1; this variant leaves the
    // status at 0 and only cuts the facilities down to the basic one.
    EXPECT_EQ(0u, controller.FirmwareStatus());
    EXPECT_EQ(SYSTEM_FACILITY_BASIC, controller.EnabledFacilities());
}

TEST_F(SystemControllerTest, DorvexOfAClosedRecordReturnsTheReadStatus) {
    // As with the plain controller, a record without an open device makes the first read fail, and
    // Init hands that status back.
    VNHW_HANDLE_STRUCT record;
    SystemControllerDorvex controller(record);
    EXPECT_EQ(HW_DEVICE_NOT_OPEN, controller.Init());
}

}  // namespace
}  // namespace SystemController_test
