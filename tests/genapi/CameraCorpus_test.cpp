// Descriptions written the way cameras describe themselves load, plain and
// zipped, every feature reads, and the patterns they are built from work:
// selector arrays through pIndex, look-up tables, converters, and commands
// polled with IsDone until the camera clears them.

#include "CameraCorpus.h"
#include "MemoryPort.h"
#include "ZipText.h"

#include "GenApi.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace CameraCorpus_test {

using namespace GenApi;

namespace {

// A camera that works on a command for a few polls: a write of a nonzero
// value to the command register starts it, and the third read of the
// register finds it cleared and the work done.
class BusyCamera : public vn_test::MemoryPort {
public:
    BusyCamera(unsigned commandAddress, std::function<void(BusyCamera&)> work)
        : m_command(commandAddress), m_work(std::move(work)) {}

    // The base class stores the bytes first, so the check sees the value just written; writing
    // zero therefore starts nothing. Only a write that begins exactly at the command address
    // counts.
    void Write(const void* buffer, int64_t address, int64_t length) override {
        MemoryPort::Write(buffer, address, length);
        if (address == m_command && Get32BE(m_command) != 0) m_pollsLeft = 3;
    }
    void Read(void* buffer, int64_t address, int64_t length) override {
        // The count drops before the bytes are fetched, so the read that brings it to zero already
        // returns the cleared register. With a count of 3, two reads still show the command
        // pending and the third shows it done. At zero the first test fails, so later reads pass
        // straight through and the work runs once per command.
        if (address == m_command && m_pollsLeft > 0 && --m_pollsLeft == 0) {
            Set32BE(m_command, 0);
            m_work(*this);
        }
        MemoryPort::Read(buffer, address, length);
    }

private:
    unsigned m_command;
    std::function<void(BusyCamera&)> m_work;
    // Reads of the command register left until completion; zero means no command is running.
    int m_pollsLeft = 0;
};

// Bundles a node map with the simulated ports behind it, so each test gets a freshly loaded
// description with registers of its own.
struct Camera {
    explicit Camera(
        const char* xml, unsigned commandAddress = 0, std::function<void(BusyCamera&)> work = [](BusyCamera&) {})
        : port(commandAddress, std::move(work)) {
        map._LoadXMLFromString(xml);
        Connect();
    }
    // The unnamed bool carries no information; it only tells this overload, which takes zipped
    // bytes, apart from the one taking XML text. No command is simulated here, so the work is
    // empty.
    Camera(const std::string& zip, bool) : port(0, [](BusyCamera&) {}) {
        map._LoadXMLFromZIPData(zip.data(), zip.size());
        Connect();
    }
    void Connect() {
        // Only the device port is required. The results of the other two connections are ignored
        // because a description may not declare those ports.
        EXPECT_TRUE(map._Connect(&port, "Device"));
        // Event and chunk data ports, where the description has them.
        map._Connect(&eventPort, "EventExposureEndPort");
        map._Connect(&chunkPort, "ChunkPort");
    }
    INode* Node(const std::string& name) {
        INode* node = map._GetNode(name);
        // ADD_FAILURE records the missing name but does not end the test, so the null pointer
        // still goes back to the caller.
        if (!node) ADD_FAILURE() << "no node " << name;
        return node;
    }
    // These helpers convert the node to the requested interface on return. In GenApi a node of
    // another kind yields an empty pointer, so a wrong type shows up where the caller uses the
    // result.
    CIntegerPtr Int(const std::string& name) { return Node(name); }
    CFloatPtr Float(const std::string& name) { return Node(name); }
    CEnumerationPtr Enum(const std::string& name) { return Node(name); }
    CCommandPtr Command(const std::string& name) { return Node(name); }

    BusyCamera port;
    vn_test::MemoryPort eventPort{64};
    vn_test::MemoryPort chunkPort{64};
    // Declared after the ports so that it is destroyed before them; the map holds pointers to all
    // three while it lives.
    CNodeMapRef map{"Device"};
};

// Registers a powered camera holds, so that every feature has a sound value.
void PresetRegisters(vn_test::MemoryPort& port) {
    // These values go straight into port memory without the node map being told, so call this
    // before the first feature is read. The same set serves every description.
    port.Set32BE(vn_test::area::kSensorWidth, 4096);
    port.Set32BE(vn_test::area::kSensorWidth + 4, 3072);
    port.Set32BE(0x1054, 20);  // tick period of the exposure, ns
    port.Set32BE(vn_test::area::kLutBase, vn_test::area::kLutTables);
    // A rate of 20000 corresponds to 6250 ticks in the line rate test, so these 12500 ticks stand
    // for 10000 lines per second.
    port.Set32BE(vn_test::line::kLinePeriodTicks, 12500);
    port.Set32BE(0x9014, 16);          // file access length
    port.Set32BE(0x1020, 0x01080001);  // Mono8
    port.Set32BE(0x6008, 0x0101);      // Mono8
    port.Set32BE(0x4014, 0x00040048);  // four CXP-6 connections
}

// Reads every feature; returns the names of those that cannot be read.
std::set<std::string> ReadEveryFeature(CNodeMapRef& map) {
    NodeList_t nodes;
    map._GetNodes(nodes);
    std::set<std::string> unreadable;
    for (INode* node : nodes) {
        // Categories only group other nodes and have no value to read, and nodes that are not
        // features are internal to the description.
        if (!node->IsFeature() || CCategoryPtr(node).IsValid()) continue;
        // Commands are asked whether they are done instead of being converted to text, so they
        // never appear in the returned set.
        if (CCommandPtr command = node) {
            EXPECT_NO_THROW(command->IsDone(false)) << node->GetName();
        } else if (IsReadable(node)) {
            EXPECT_NO_THROW(CValuePtr(node)->ToString()) << node->GetName();
        } else {
            // Collected instead of reported as a failure, so the caller can compare the exact set:
            // a feature that unexpectedly becomes readable fails the test just like one that stops
            // being readable.
            unreadable.insert(node->GetName());
        }
    }
    return unreadable;
}

struct CorpusEntry {
    const char* label;
    // A function pointer, so the description is fetched when the test body calls it and not when
    // the parameter list is built.
    const char* (*xml)();
    std::set<std::string> unreadable;  // features that are unavailable as the registers stand
};

class CameraCorpus : public ::testing::TestWithParam<CorpusEntry> {};

// GoogleTest finds this overload by argument type and prints the label in messages instead of the
// raw bytes of the struct.
void PrintTo(const CorpusEntry& entry, std::ostream* os) { *os << entry.label; }

TEST_P(CameraCorpus, LoadsAndEveryFeatureReads) {
    Camera plain(GetParam().xml());
    PresetRegisters(plain.port);
    EXPECT_EQ(ReadEveryFeature(plain.map), GetParam().unreadable);

    // The same text goes through the ZIP loader and has to give the same number of nodes and the
    // same unreadable features as the plain load.
    Camera zipped(vn_test::ZipText(GetParam().xml(), std::string(GetParam().label) + ".xml"), true);
    PresetRegisters(zipped.port);
    NodeList_t a, b;
    plain.map._GetNodes(a);
    zipped.map._GetNodes(b);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(ReadEveryFeature(zipped.map), GetParam().unreadable);
}

// ChunkEnable is expected to be unreadable with the preset registers; the event and chunk test
// switches ChunkModeActive on before using it. KeyedValue and Legacy report NI in the schema tour.
// The lambda turns labels into test names, so labels must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Descriptions, CameraCorpus,
                         ::testing::Values(CorpusEntry{"AreaScan", vn_test::AreaScanCameraXml, {"ChunkEnable"}},
                                           CorpusEntry{"LineScan", vn_test::LineScanCameraXml, {}},
                                           CorpusEntry{"SchemaTour", vn_test::SchemaTourXml, {"KeyedValue", "Legacy"}}),
                         [](const auto& tested) { return std::string(tested.param.label); });

// ---------------------------------------------------------------- area scan

class AreaScan : public ::testing::Test {
protected:
    AreaScan()
        : camera(vn_test::AreaScanCameraXml(), vn_test::area::kUserSetLoad, [](BusyCamera& port) {
              // Runs on the completing poll and changes Width inside the camera, without any write
              // through the node map.
              port.Set32BE(vn_test::area::kWidth, port.Get32BE(vn_test::area::kUserSetWidth));
          }) {
        PresetRegisters(camera.port);
    }
    Camera camera;
};

TEST_F(AreaScan, SelectorArraysStepByRegisterLengthOrTheirOffset) {
    camera.Enum("GainSelector")->FromString("Blue");
    camera.Int("GainRaw")->SetValue(100);
    // lastWriteAddress holds just the latest write, so each address check has to follow its
    // SetValue directly. Blue is entry 3 and entries are 4 bytes apart, giving offset 12.
    EXPECT_EQ(camera.port.lastWriteAddress, vn_test::area::kGainRaw + 3 * 4);
    camera.Int("BlackLevelRaw")->SetValue(-3);
    EXPECT_EQ(camera.port.lastWriteAddress, 0x1040 + 3 * 4);
    camera.Float("Gain")->SetValue(6.0);  // 32 * 10^(6/20) = 63.85
    EXPECT_EQ(camera.port.Get32BE(vn_test::area::kGainRaw + 12), 64u);
    // The register holds whole numbers, so 63.85 is stored as 64 and the gain reads back as about
    // 6.02, not the 6.0 that was set.
    EXPECT_NEAR(camera.Float("Gain")->GetValue(), 20 * std::log10(64 / 32.0), 1e-9);

    camera.Enum("TriggerSelector")->FromString("LineStart");
    camera.Enum("TriggerMode")->FromString("On");
    // LineStart is entry 2, and here entries lie 0x10 apart although a register is shorter, so the
    // offset is 0x20.
    EXPECT_EQ(camera.port.lastWriteAddress, vn_test::area::kTriggerMode + 2 * 0x10);
    camera.Command("TriggerSoftware")->Execute();
    EXPECT_EQ(camera.port.lastWriteAddress, 0x1078 + 2 * 0x10);
}

TEST_F(AreaScan, SelectorsSelectTheFeaturesShowingTheirRegisters) {
    FeatureList_t selected;
    CSelectorPtr(camera.Node("GainSelector"))->GetSelectedFeatures(selected);
    std::set<std::string> names;
    for (IValue* v : selected) names.insert(v->GetNode()->GetName());
    // The selected set includes the raw register and the converter between the selector and Gain,
    // not only the features a user would see.
    EXPECT_EQ(names, (std::set<std::string>{"GainRawReg", "GainRaw", "GainConverter", "Gain", "BlackLevelRaw"}));
    FeatureList_t selecting;
    CSelectorPtr(camera.Node("TriggerMode"))->GetSelectingFeatures(selecting);
    ASSERT_EQ(selecting.size(), 1u);
    EXPECT_EQ(selecting[0]->GetNode()->GetName(), "TriggerSelector");
}

TEST_F(AreaScan, LookUpTableEntriesFollowSelectorIndexAndTheTablesBase) {
    camera.Enum("LUTSelector")->FromString("Red");
    camera.Int("LUTIndex")->SetValue(5);
    camera.Int("LUTValue")->SetValue(77);
    // One table has 256 entries of 4 bytes, or 0x400 bytes, and Red is the second table. The start
    // of the tables comes from the base register filled by PresetRegisters.
    const unsigned red = vn_test::area::kLutTables + 0x400;
    EXPECT_EQ(camera.port.lastWriteAddress, red + 5 * 4);
    EXPECT_EQ(camera.port.Get32BE(red + 20), 77u);
    uint8_t table[1024];
    CRegisterPtr all = camera.Node("LUTValueAll");
    EXPECT_EQ(all->GetAddress(), red);
    all->Get(table, sizeof table);
    // Entry 5 covers bytes 20 to 23 and is stored big-endian, so the small value 77 sits in the
    // last of them.
    EXPECT_EQ(table[23], 77);
    EXPECT_THROW(camera.Int("LUTIndex")->SetValue(256), GenICam::OutOfRangeException);
    CBooleanPtr(camera.Node("LUTEnable"))->SetValue(true);
    EXPECT_EQ(camera.port.Get32BE(0x1200), 0x80000000u);
}

TEST_F(AreaScan, UserSetLoadIsPolledUntilTheCameraClearsItThenFeaturesShowTheLoadedValues) {
    camera.Int("Width")->SetValue(640);
    camera.port.Set32BE(vn_test::area::kUserSetWidth, 1024);
    // Changing the stored user set must not affect Width until the set is loaded.
    EXPECT_EQ(camera.Int("Width")->GetValue(), 640);
    camera.Command("UserSetLoad")->Execute();
    int polls = 0;
    while (!camera.Command("UserSetLoad")->IsDone()) ++polls;
    // The first two IsDone calls read a pending command and count; the third reads it cleared and
    // ends the loop without counting.
    EXPECT_EQ(polls, 2);
    // The map last saw 640 here, so a finished command has to make it drop the cached Width and
    // read the register again.
    EXPECT_EQ(camera.Int("Width")->GetValue(), 1024);
    gcstring error, attribute;
    EXPECT_TRUE(camera.Node("UserSetLoad")->GetProperty("pError", error, attribute));
    EXPECT_EQ(error, "UserSetError");
    EXPECT_EQ(camera.Node("UserSetLoad")->GetPollingTime(), 100);
}

TEST_F(AreaScan, LockedTransportParametersAndDerivedLimits) {
    camera.Int("OffsetX")->SetValue(96);
    // The maximum depends on another feature: the sensor width from the preset registers less the
    // offset, here 4000.
    EXPECT_EQ(camera.Int("Width")->GetMax(), 4096 - 96);
    camera.Int("Width")->SetValue(1024);
    camera.Int("Height")->SetValue(10);
    camera.Enum("PixelFormat")->FromString("Mono12");
    // Mono12 takes two bytes per pixel, so the payload is 20480 bytes.
    EXPECT_EQ(camera.Int("PayloadSize")->GetValue(), 1024 * 10 * 2);
    StringList_t formats;
    camera.Enum("PixelFormat")->GetSymbolics(formats);
    EXPECT_EQ(formats, (StringList_t{"Mono8", "Mono12"}));
    camera.Int("TLParamsLocked")->SetValue(1);
    // The lock changes the access mode, so the write below fails on access although 512 would be a
    // valid width.
    EXPECT_EQ(camera.Node("Width")->GetAccessMode(), RO);
    EXPECT_THROW(camera.Int("Width")->SetValue(512), GenICam::AccessException);
    EXPECT_EQ(camera.Int("Width")->GetUnit(), "px");
}

TEST_F(AreaScan, ValidValueSetAndConvertedExposure) {
    CIntegerPtr binning = camera.Int("BinningHorizontal");
    EXPECT_EQ(binning->GetIncMode(), listIncrement);
    // With a list increment only listed values are accepted; 3 is refused although it lies below
    // the accepted 4.
    EXPECT_THROW(binning->SetValue(3), GenICam::OutOfRangeException);
    binning->SetValue(4);
    EXPECT_EQ(camera.port.Get32BE(0x1024), 4u);
    camera.Float("ExposureTime")->SetValue(1000.0);  // 50000 ticks of 20 ns
    EXPECT_EQ(camera.port.Get32BE(0x1050), 50000u);
    // The shortest exposure is one tick of 20 ns, which is 0.02 us.
    EXPECT_DOUBLE_EQ(camera.Float("ExposureTime")->GetMin(), 0.02);
    EXPECT_EQ(camera.Float("ExposureTime")->GetUnit(), "us");
    EXPECT_EQ(camera.Float("ExposureTime")->GetRepresentation(), Logarithmic);
}

TEST_F(AreaScan, EventAndChunkDataComeFromTheirPorts) {
    camera.eventPort.Set32BE(0, 0x90010007);  // event id, frame id
    for (int k = 0; k < 8; ++k) camera.eventPort.memory[8 + k] = static_cast<uint8_t>(k + 1);
    // The upper 16 bits of the first word hold the event id 0x9001 and the lower 16 bits the frame
    // id 7.
    EXPECT_EQ(camera.Int("EventExposureEnd")->GetValue(), 0x9001);
    EXPECT_EQ(camera.Int("EventExposureEndFrameID")->GetValue(), 7);
    EXPECT_EQ(camera.Int("EventExposureEndTimestamp")->GetValue(), 0x0102030405060708);
    EXPECT_EQ(camera.Node("EventExposureEnd")->GetEventID(), "9001");
    // The chunk value is little-endian, unlike the event data: bytes 80 07 give 0x0780, which is
    // 1920.
    camera.chunkPort.memory[8] = 0x80;
    camera.chunkPort.memory[9] = 0x07;
    EXPECT_EQ(camera.Int("ChunkWidth")->GetValue(), 1920);
    CBooleanPtr(camera.Node("ChunkModeActive"))->SetValue(true);
    camera.Enum("ChunkSelector")->FromString("Width");
    CBooleanPtr(camera.Node("ChunkEnable"))->SetValue(true);
    EXPECT_EQ(camera.port.Get32BE(0x1508), 0x80000000u);  // big-endian bit 0 is the top bit
}

// ---------------------------------------------------------------- line scan

class LineScan : public ::testing::Test {
protected:
    LineScan()
        : camera(vn_test::LineScanCameraXml(), vn_test::line::kFileOperationExecute,
                 [](BusyCamera& port) { port.Set32BE(vn_test::line::kFileOperationStatus, 1); }) {
        PresetRegisters(camera.port);
    }
    Camera camera;
};

TEST_F(LineScan, LineRateConvertsPeriodTicksWithADecreasingSlope) {
    CFloatPtr rate = camera.Float("AcquisitionLineRate");
    // Rate and period run in opposite directions, so the lowest rate comes from the longest period
    // and the limits swap ends in the conversion.
    EXPECT_DOUBLE_EQ(rate->GetMin(), 100.0);
    EXPECT_DOUBLE_EQ(rate->GetMax(), 100000.0);
    rate->SetValue(20000.0);
    EXPECT_EQ(camera.port.Get32BE(vn_test::line::kLinePeriodTicks), 6250u);
    // At 20000 lines per second one line lasts 50 us, and the exposure limit follows the new rate.
    EXPECT_DOUBLE_EQ(camera.Float("ExposureTime")->GetMax(), 50.0);
    EXPECT_THROW(rate->SetValue(200000.0), GenICam::OutOfRangeException);
}

TEST_F(LineScan, VaryingGammaAndSaturatedTimestampLimits) {
    CFloatPtr gamma = camera.Float("Gamma");
    // With a varying slope the converter reports no useful limit of its own. The raw value still
    // has one: 2.2 is stored as 220, while 5.0 would need 500.
    EXPECT_EQ(gamma->GetMax(), DBL_MAX);
    gamma->SetValue(2.2);
    EXPECT_EQ(camera.port.Get32BE(0x600C), 220u);
    EXPECT_THROW(gamma->SetValue(5.0), GenICam::OutOfRangeException);  // GammaRaw stops at 400
    EXPECT_EQ(camera.Int("DeviceTimestampNs")->GetMin(), 0);
    // The upper limit is held at the largest 64-bit integer instead of wrapping around.
    EXPECT_EQ(camera.Int("DeviceTimestampNs")->GetMax(), std::numeric_limits<int64_t>::max());
}

TEST_F(LineScan, LineRegistersFollowTheSelectorThroughFormulas) {
    camera.Enum("LineSelector")->FromString("Line2");
    // Line2 stands for index 2: the status registers are 4 bytes apart, giving 8, while the mode
    // and inverter registers below are 0x10 apart, giving 0x20.
    camera.port.Set32BE(vn_test::line::kLineStatus + 8, 1);
    EXPECT_TRUE(CBooleanPtr(camera.Node("LineStatus"))->GetValue());
    CBooleanPtr(camera.Node("LineInverter"))->SetValue(true);
    EXPECT_EQ(camera.port.lastWriteAddress, 0x8004 + 0x20);
    camera.Enum("LineMode")->FromString("Output");
    EXPECT_EQ(camera.port.lastWriteAddress, 0x8000 + 0x20);
}

TEST_F(LineScan, FileOperationStatusIsReadAgainOnceTheOperationIsDone) {
    CEnumerationPtr status = camera.Enum("FileOperationStatus");
    EXPECT_EQ(status->ToString(), "Success");
    camera.Command("FileOperationExecute")->Execute();
    // This read also gives the map a value to cache, so the final check proves that completion
    // discards it.
    EXPECT_EQ(status->ToString(), "Success");  // still running
    // Each pass reads the command register once, and the port clears it on the third read, which
    // ends the loop.
    while (!camera.Command("FileOperationExecute")->IsDone()) {
    }
    EXPECT_EQ(status->ToString(), "Failure");
    uint8_t buffer[16];
    CRegisterPtr(camera.Node("FileAccessBuffer"))->Get(buffer, sizeof buffer);
    // The length is not fixed in the test; it matches the 16 that PresetRegisters stored as the
    // file access length.
    EXPECT_EQ(CRegisterPtr(camera.Node("FileAccessBuffer"))->GetLength(), 16);
}

// ---------------------------------------------------------------- schema tour

TEST(SchemaTour, RareElementsKeepWhatTheySay) {
    Camera camera(vn_test::SchemaTourXml());
    gcstring value, attribute;
    ASSERT_TRUE(camera.Node("Shutter")->GetProperty("pAlias", value, attribute));
    EXPECT_EQ(value, "ShutterRaw");
    ASSERT_TRUE(camera.Node("Brightness")->GetProperty("pCastAlias", value, attribute));
    EXPECT_EQ(value, "BrightnessReg");
    ASSERT_TRUE(camera.Node("Brightness")->GetProperty("Extension", value, attribute));
    // The extension content comes back as its original markup text, tags and attributes included.
    EXPECT_EQ(value, "<Vendor Hint=\"slider\"><Step>1</Step></Vendor>");
    EXPECT_EQ(camera.Node("Brightness")->GetDisplayName(), "Brightness (offset)");
    EXPECT_EQ(camera.Node("Brightness")->GetDocuURL(), "http://example.com/docs/brightness");
    EXPECT_EQ(camera.Node("Brightness")->GetCachingMode(), WriteAround);
    EXPECT_EQ(camera.Node("BrightnessReg")->GetPollingTime(), 500);
    camera.Int("Brightness")->SetValue(200);
    EXPECT_EQ(camera.port.Get32BE(0x800), 200u);

    // NI means not implemented, so reading the value throws instead of returning a default.
    EXPECT_EQ(camera.Node("Legacy")->GetAccessMode(), NI);
    EXPECT_EQ(camera.Node("KeyedValue")->GetAccessMode(), NI);
    EXPECT_THROW(camera.Int("Legacy")->GetValue(), GenICam::AccessException);
    ASSERT_TRUE(camera.Node("FeatureLock")->GetProperty("Timeout", value, attribute));
    EXPECT_EQ(value, "1000");

    EXPECT_EQ(camera.Int("Sharpness")->GetIncMode(), listIncrement);
    EXPECT_THROW(camera.Int("Sharpness")->SetValue(3), GenICam::OutOfRangeException);
    EXPECT_EQ(CRegisterPtr(camera.Node("Ramp"))->GetAddress(), 0x920);
    camera.Float("Shutter")->SetValue(0.002);
    // A shutter of 0.002 is stored as 2000, a scale of one million raw steps per unit.
    EXPECT_EQ(camera.port.Get32BE(0x81C), 2000u);
}

}  // namespace
}  // namespace CameraCorpus_test
