// The grabber description beside the library: it loads in the node-map engine
// on a port that serves the grabber's logical address spaces, holds every
// feature the library and its users name, with the interface they use, all
// reachable from Root, at the addresses the grabber port gives them.

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GenApi.h"
#include "descriptions/DemoCameraDescription.h"

namespace GrabberDescription_test {

using namespace GenApi;

namespace {

// A port over the grabber's two memory spaces: the virtual image behind
// 0xC0000000 and BAR 0 behind 0xA0000000.
class GrabberSpacesPort : public IPort {
public:
    static constexpr uint64_t kVirtual = 0xC0000000;
    static constexpr uint64_t kHardware = 0xA0000000;
    // 17 pages of 0x10000 bytes: one for the grabber itself and one for each of 16 cameras. Camera
    // 15's page starts at offset 0x100000 and ends where the image does.
    static constexpr uint64_t kImageSize = 0x110000;

    // The image starts zeroed, so a virtual register reads 0 until something is written. Several
    // tests rely on this to show that a value did not land in a neighbouring page.
    GrabberSpacesPort() : image(kImageSize, 0) {}

    EAccessMode GetAccessMode() const override { return RW; }
    void Read(void* buffer, int64_t address, int64_t length) override {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        // Every byte is looked up by itself, so an access that runs over the end of a space throws
        // at the first byte outside. Neither direction converts the byte order.
        for (int64_t i = 0; i < length; ++i) out[i] = *Byte(address + i);
    }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        const uint8_t* in = static_cast<const uint8_t*>(buffer);
        for (int64_t i = 0; i < length; ++i) *Byte(address + i) = in[i];
    }

    uint64_t Virtual64(uint64_t offset) const {
        uint64_t value = 0;
        std::memcpy(&value, image.data() + offset, sizeof value);
        return value;
    }
    // Stores straight into the image, past the node map, which does not learn of the change. The
    // tests call it before the first read of the feature concerned. The offset counts from
    // kVirtual and is not checked, so offset + 8 must stay within the image.
    void SetVirtual64(uint64_t offset, uint64_t value) { std::memcpy(image.data() + offset, &value, sizeof value); }
    // Cannot be const, because reading goes through Byte, which may insert into the hardware map.
    uint32_t Hardware32(uint64_t offset) {
        uint32_t value = 0;
        Read(&value, static_cast<int64_t>(kHardware + offset), 4);
        return value;
    }

    std::vector<uint8_t> image;
    // Sparse, since the hardware space spans 0x10000000 addresses of which a test touches a
    // handful. A byte that was never written is created as 0 on its first read.
    std::map<uint64_t, uint8_t> hardware;

private:
    uint8_t* Byte(int64_t address) {
        // GenApi passes addresses as signed numbers. A negative one becomes a huge unsigned value
        // here and falls through to the exception.
        const uint64_t a = static_cast<uint64_t>(address);
        // Turns the address into an offset, so 0xC0020000 is image byte 0x20000. The hardware
        // space works the same way, 0xA0300000 being key 0x300000.
        if (a >= kVirtual && a < kVirtual + kImageSize) return &image[a - kVirtual];
        if (a >= kHardware && a < kHardware + 0x10000000) return &hardware[a - kHardware];
        // A feature whose address lies in neither space makes the test fail here instead of
        // reading a made-up zero.
        throw GenICam::GenericException("address outside the grabber's spaces", "GrabberSpacesPort", 0);
    }
};

// Opens in binary mode so the text arrives byte for byte. A file that cannot be opened yields an
// empty string, not an error, so callers have to check for it.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class GrabberDescription : public testing::Test {
protected:
    void SetUp() override {
        const std::string xml = ReadFile(std::string(VNFG_TEST_BIN_DIR) + "/VNFGLib.xml");
        // Stops a missing or empty description here, before the parser sees it. A fatal failure in
        // SetUp also keeps the test body from running on an unloaded map.
        ASSERT_FALSE(xml.empty());
        map._LoadXMLFromString(xml.c_str());
        // Ties the description's port node "Device" to the memory above. This has to follow the
        // load, because the port node exists only once the description is in the map, and it fails
        // if there is none of that name.
        ASSERT_TRUE(map._Connect(&port, "Device"));
    }

    // The features reachable from Root through its categories.
    std::set<std::string> Reachable() {
        // Both the result and the guard against repeats: a node listed under two categories is
        // pushed twice, but its second insert fails and it is not expanded again. Root and the
        // categories are part of the result as well.
        std::set<std::string> seen;
        std::vector<INode*> pending{map._GetNode("Root")};
        while (!pending.empty()) {
            INode* node = pending.back();
            pending.pop_back();
            if (!seen.insert(node->GetName().c_str()).second) continue;
            // Only categories lead on to other features, so any other node ends its branch.
            if (node->GetPrincipalInterfaceType() != intfICategory) continue;
            FeatureList_t features;
            CCategoryPtr(node)->GetFeatures(features);
            for (IValue* value : features) pending.push_back(value->GetNode());
        }
        return seen;
    }

    // A name that is missing or belongs to a node without an integer interface leaves the pointer
    // empty, and GenApi throws when it is used. A wrong name therefore fails the test instead of
    // giving a value.
    int64_t Int(const char* name) { return CIntegerPtr(map._GetNode(name))->GetValue(); }
    void SetInt(const char* name, int64_t value) { CIntegerPtr(map._GetNode(name))->SetValue(value); }
    // The library's forced write of a read-only feature.
    void ForceInt(const char* name, int64_t value) { CIntegerPtr(map._GetNode(name))->SetValue(value, false); }

    // Declared before the map, so it is destroyed after it: the map keeps a pointer to the port
    // for as long as it lives.
    GrabberSpacesPort port;
    CNodeMapRef map{"Device"};
};

// The type is compared with the node's principal interface, so it must match exactly. An
// enumeration listed as an integer would fail even though its value can be read as a number.
struct InventoryEntry {
    const char* name;
    EInterfaceType type;
};

// Every grabber feature that the library, the tools and the GUI read or
// write, with the interface they use.
const InventoryEntry kInventory[] = {
    {"DeviceStatus", intfIString},
    {"DeviceFirmwareStatus", intfIString},
    {"DeviceSoftwareStatus", intfIString},
    {"DeviceFirmwareVersion", intfIString},
    {"DeviceFirmwareType", intfIInteger},
    {"DeviceFirmwareTimestamp", intfIInteger},
    {"DeviceFirmwareFlashsize", intfIInteger},
    {"FirmwareVersion", intfIFloat},
    {"SerialNumber", intfIInteger},
    {"DeviceSerialNumber", intfIString},
    {"DeviceUserID", intfIString},
    {"DeviceRevision", intfIInteger},
    {"DeviceMemorySize", intfIInteger},
    {"DeviceExternalMemorySize", intfIInteger},
    {"MaxLinks", intfIInteger},
    {"DevicePhysicalLinksMax", intfIInteger},
    {"MaxCameras", intfIInteger},
    {"DeviceStreamsMax", intfIInteger},
    {"DevicePciGeneration", intfIInteger},
    {"DevicePciLanes", intfIInteger},
    {"DevicePciGenerationMin", intfIInteger},
    {"DevicePciLanesMin", intfIInteger},
    {"SWCapable_AllBits", intfIInteger},
    {"SWDebugCapable_AllBits", intfIInteger},
    {"FW_System_Capable_AllBits", intfIInteger},
    {"FW_Dma_Capable_AllBits", intfIInteger},
    {"FW_ImageProcessing_Capable_AllBits", intfIInteger},
    {"FiberDevice_Capable_AllBits", intfIInteger},
    {"Hardware_Fan_Capable_AllBits", intfIInteger},
    {"IOCapable_AllBits", intfIInteger},
    {"FW_System_Capable_ImageProcessing_Imp", intfIInteger},
    {"FW_Dma_Capable_NewInterruptSource_Imp", intfIInteger},
    {"FW_Dma_Capable_QueuedBuffers_Imp", intfIInteger},
    {"FW_Dma_Capable_FrameStartCallback_Imp", intfIInteger},
    {"FW_Dma_Capable_FrameImageId_Imp", intfIInteger},
    {"FW_ImageProcessing_Capable_DownSampling_Imp", intfIInteger},
    {"FW_ImageProcessing_Capable_XRGB_Imp", intfIInteger},
    {"FWCapable_CoaXPress_Imp", intfIInteger},
    {"MonitorSystemStatePeriod", intfIInteger},
    {"BlockMonitorSystemState", intfIBoolean},
    {"BlockedMonitorDebugSteps", intfIInteger},
    {"DeviceTemperature", intfIInteger},
    {"DeviceTemperatureExitWarningThreshold", intfIInteger},
    {"DeviceTemperatureWarningThreshold", intfIInteger},
    {"DeviceTemperatureExitCriticalThreshold", intfIInteger},
    {"DeviceTemperatureCriticalThreshold", intfIInteger},
    {"ExternalTimeStamp", intfIInteger},
    {"FakeTimestampUse", intfIBoolean},
    {"FakeTimestampValue", intfIInteger},
    {"ElapsedTime", intfIString},
    {"PolledParametersInvalidator", intfIInteger},
    {"CameraSelector", intfIInteger},
    {"CameraDiscoveryLinkMask", intfIInteger},
    {"CameraDiscoveryDelay", intfIInteger},
    {"CameraDiscoveryCxp2SuppressLinkMask", intfIInteger},
    {"SilentDiscovery", intfIInteger},
    {"CameraMasterLink", intfIInteger},
    {"CameraSlave1Link", intfIInteger},
    {"CameraSlave2Link", intfIInteger},
    {"CameraSlave3Link", intfIInteger},
    {"LinksConnectionMask", intfIString},
    {"ManualCameraMode", intfIInteger},
    {"ManualCameraConnectionConfig", intfIInteger},
    {"ManualCameraChannelSelector", intfIInteger},
    {"ManualCameraFGLink", intfIInteger},
    {"ControlPacketDataSize", intfIInteger},
    {"StreamPacketDataSize", intfIInteger},
    {"Image1StreamID", intfIInteger},
    {"ConnectionChannelSelector", intfIInteger},
    {"ConnectionSpeed", intfIInteger},
    {"ConnectionFECCorrectedPackets", intfIInteger},
    {"ConnectionFECCorruptedPackets", intfIInteger},
    {"DeviceLinkCommandTimeout", intfIInteger},
    {"CxpRemoteTransferAllOptions", intfIInteger},
    {"CxpRemoteTransferPostChunkSleep", intfIInteger},
    {"CxpRemoteTransferChunkSizeMax", intfIInteger},
    {"CxpRemoteTransferTags", intfIInteger},
    {"CxpRemoteTransferMaxRetries", intfIInteger},
    {"CxpRemoteTransferCmdThrottle", intfIInteger},
    {"CxpRemoteTransferInjectCmdCrcErrors", intfIInteger},
    {"CxpRemoteTransferInjectAckCrcErrors", intfIInteger},
    {"CxpHeartbeatsThrottling", intfIInteger},
    {"CxpConnectionTestRxPacketCount", intfIInteger},
    {"CxpConnectionTestTxPacketCount", intfIInteger},
    {"CxpConnectionTestErrorCount", intfIInteger},
    {"PoCXP0", intfIInteger},
    {"PoCXP1", intfIInteger},
    {"PoCXP2", intfIInteger},
    {"PoCXP3", intfIInteger},
    {"PoCXP4", intfIInteger},
    {"PoCXP5", intfIInteger},
    {"PoCXP6", intfIInteger},
    {"PoCXP7", intfIInteger},
    {"PoCXPAutoAvailable", intfIBoolean},
    {"PoCXPAutoActive", intfIBoolean},
    {"CxpPoCxpHostConnectionSelector", intfIInteger},
    {"CxpPoCxpConfigurationStatus", intfIInteger},
    {"CxpPoCxpAuto", intfICommand},
    {"CxpPoCxpTurnOff", intfICommand},
    {"CxpPoCxpTripReset", intfICommand},
    {"AdcReadout0", intfIString},
    {"AdcReadout1", intfIString},
    {"AdcReadout2", intfIString},
    {"AdcReadout3", intfIString},
    {"AdcReadout4", intfIString},
    {"AdcReadout5", intfIString},
    {"AdcReadout6", intfIString},
    {"AdcReadout7", intfIString},
    {"GevInterfaceSelector", intfIInteger},
    {"GevCurrentIPAddress", intfIInteger},
    {"GevCurrentSubnetMask", intfIInteger},
    {"GevMACAddress", intfIInteger},
    {"GevGVCPPort", intfIInteger},
    {"CameraChannelState", intfIEnumeration},
    {"Width", intfIInteger},
    {"Height", intfIInteger},
    {"FramesPerStream", intfIInteger},
    {"SegmentsPerBuffer", intfIInteger},
    {"FifoThreshold", intfIInteger},
    {"TransferControlMode", intfIEnumeration},
    {"StreamDuplicationChannel0", intfIEnumeration},
    {"FrameStartCallbacks", intfIBoolean},
    {"ReplayFrameRate", intfIFloat},
    {"CameraManifestFilePath", intfIString},
    {"DeviceStreamControlReset", intfICommand},
    {"PixelFormat", intfIEnumeration},
    {"PixelIFTransformEnable", intfIEnumeration},
    {"DebayerMode", intfIEnumeration},
    {"DecimationHorizontal", intfIInteger},
    {"DecimationVertical", intfIInteger},
    {"DecimationHorizontalMode", intfIInteger},
    {"DecimationVerticalMode", intfIInteger},
    {"PackedDataMode", intfIEnumeration},
    {"Deinterlacing", intfIEnumeration},
    {"XRGB8888", intfIBoolean},
    {"ColorChannelValueMin", intfIInteger},
    {"ColorChannelValueMax", intfIInteger},
    {"ColorTransformationRR", intfIFloat},
    {"ColorTransformationGR", intfIFloat},
    {"ColorTransformationBR", intfIFloat},
    {"ColorTransformationRG", intfIFloat},
    {"ColorTransformationGG", intfIFloat},
    {"ColorTransformationBG", intfIFloat},
    {"ColorTransformationRB", intfIFloat},
    {"ColorTransformationGB", intfIFloat},
    {"ColorTransformationBB", intfIFloat},
    {"ColorDistortionCorrectionLoadMode", intfIEnumeration},
    {"ColorDistortionCorrectionUrl", intfIString},
    {"ColorDistortionCorrectionUploadFile", intfICommand},
    {"DropFrameCounter", intfIInteger},
    {"CRCErrorCounter", intfIInteger},
    {"RXPacketCounter", intfIInteger},
    {"DropPacketCounter", intfIInteger},
    {"RXFrameCounter", intfIInteger},
    {"OutOfOrderPackets", intfIInteger},
    {"OverflowCounter", intfIInteger},
    {"DropStreamIdCounter", intfIInteger},
    {"FEC_RXPackets", intfIInteger},
    {"FEC_CorrectedPackets", intfIInteger},
    {"FEC_CorruptedPackets", intfIInteger},
    {"DeviceStatisticsDump", intfICommand},
    {"BandwidthTestStatus", intfIEnumeration},
    {"BandwidthTestReferenceBufferSize", intfIInteger},
    {"BandwidthTestPayloadBufferWidth", intfIInteger},
    {"BandwidthTestPayloadBufferHeight", intfIInteger},
    {"BandwidthTestPayloadBuffersCount", intfIInteger},
    {"BandwidthTestAverageTime", intfIFloat},
    {"BandwidthTestAverageSpeed", intfIFloat},
    {"BandwidthTestPerform", intfICommand},
    {"BandwidthTestAbort", intfICommand},
    {"LineSelector", intfIEnumeration},
    {"LineMode", intfIEnumeration},
    {"LineInverter", intfIBoolean},
    {"LineSource", intfIEnumeration},
    {"LineStatus", intfIBoolean},
    {"BarWatchID", intfIInteger},
    {"BarWatchStartAddess", intfIInteger},
    {"BarWatchEndAddess", intfIInteger},
    {"BarWatchWarns", intfIInteger},
    {"BarWatchAdd", intfICommand},
    {"BarWatchRemove", intfICommand},
    {"iI2C_Controller", intfIInteger},
    {"I2CReInit", intfICommand},
    {"kernLogLevelsApply", intfICommand},
    {"DeviceSerialPortSelector", intfIInteger},
    {"DeviceSerialPortNumber", intfIInteger},
    {"DeviceSerialPortComEnable", intfIBoolean},
    {"DeviceReset", intfICommand},
    {"DeviceUserIDWrite", intfICommand},
};

TEST_F(GrabberDescription, HoldsEveryFeatureWithItsInterfaceReachableFromRoot) {
    const std::set<std::string> reachable = Reachable();
    for (const InventoryEntry& entry : kInventory) {
        INode* node = map._GetNode(entry.name);
        // Fatal, because the checks after it use the node. The others let the loop go on, so one
        // run names every entry with a wrong interface or no path from Root.
        ASSERT_NE(node, nullptr) << entry.name;
        EXPECT_EQ(node->GetPrincipalInterfaceType(), entry.type) << entry.name;
        EXPECT_TRUE(node->IsFeature()) << entry.name;
        EXPECT_EQ(reachable.count(entry.name), 1u) << entry.name;
    }
}

TEST_F(GrabberDescription, CapabilityWordsSitAtTheStartOfTheVirtualSpace) {
    // A bit above the lower 32 is set, so the comparison fails if the feature reads only half of
    // the 64-bit word.
    port.SetVirtual64(0, (uint64_t{1} << 61) | 5);
    port.SetVirtual64(8, 9);
    EXPECT_EQ(Int("SWCapable_AllBits"), static_cast<int64_t>((uint64_t{1} << 61) | 5));
    EXPECT_EQ(Int("SWDebugCapable_AllBits"), 9);
    EXPECT_EQ(Int("FWCapable_CoaXPress_Imp"), 1);
    // Bit 1 switches the queued-buffers feature and bit 3 the frame image ID. The second write
    // replaces the whole word, so the queued-buffers feature has to fall back to 0, which also
    // shows that the derived features do not keep their earlier values.
    ForceInt("FW_Dma_Capable_AllBits", 0x2);
    EXPECT_EQ(Int("FW_Dma_Capable_QueuedBuffers_Imp"), 1);
    EXPECT_EQ(Int("FW_Dma_Capable_FrameStartCallback_Imp"), 0);
    ForceInt("FW_Dma_Capable_AllBits", 0x8);
    EXPECT_EQ(Int("FW_Dma_Capable_FrameImageId_Imp"), 1);
    EXPECT_EQ(Int("FW_Dma_Capable_QueuedBuffers_Imp"), 0);
}

TEST_F(GrabberDescription, PerCameraFeaturesLandInThePageOfTheSelectedCamera) {
    CSelectorPtr selector = map._GetNode("CameraSelector");
    FeatureList_t selected;
    // The selector must list its dependent features itself. Clients go by this list to know what
    // changes with the camera, so an address that follows the selector is not enough.
    selector->GetSelectedFeatures(selected);
    std::set<std::string> names;
    for (IValue* value : selected) names.insert(value->GetNode()->GetName().c_str());
    for (const char* name : {"FramesPerStream", "CameraChannelState", "CRCErrorCounter", "PixelIFTransformEnable",
                             "LinksConnectionMask", "CameraManifestFilePath"})
        EXPECT_EQ(names.count(name), 1u) << name;

    // Writes 8 for camera 1, finds camera 0 still at the image's initial 0, then returns to find
    // the 8 again. This fails if both cameras share an address, or if a value read for one camera
    // is kept after the selector moves.
    SetInt("CameraSelector", 1);
    SetInt("FramesPerStream", 8);
    SetInt("CameraSelector", 0);
    EXPECT_EQ(Int("FramesPerStream"), 0);
    SetInt("CameraSelector", 1);
    EXPECT_EQ(Int("FramesPerStream"), 8);

    // The channel state of camera c is the word at (c + 0xC001) << 16.
    port.SetVirtual64(0x20000, 0x11);
    // Camera 1 is still selected, and (1 + 0xC001) << 16 is 0xC0020000, which is offset 0x20000 of
    // the image. The value 0x11 stored there is the entry "Acquiring".
    EXPECT_STREQ(CEnumerationPtr(map._GetNode("CameraChannelState"))->GetCurrentEntry()->GetSymbolic().c_str(),
                 "Acquiring");
}

TEST_F(GrabberDescription, PerLinkFeaturesFollowTheirSelector) {
    // Link 3 receives the value while link 2 still reads 0, so each link has a register of its own
    // behind the shared feature name.
    SetInt("ConnectionChannelSelector", 3);
    SetInt("ConnectionSpeed", 0x48);
    SetInt("ConnectionChannelSelector", 2);
    EXPECT_EQ(Int("ConnectionSpeed"), 0);
    SetInt("ConnectionChannelSelector", 3);
    EXPECT_EQ(Int("ConnectionSpeed"), 0x48);

    // -1 addresses all links at once, 0 to 7 one link each.
    CIntegerPtr status = map._GetNode("CxpPoCxpConfigurationStatus");
    SetInt("CxpPoCxpHostConnectionSelector", -1);
    status->SetValue(2, false);  // what the library writes for a read-only feature
    // The value written under -1 does not show up at link 4, and link 4's own value leaves the one
    // under -1 at 2. On this port -1 is a place of its own, since plain memory does not pass a
    // write on to the single links.
    SetInt("CxpPoCxpHostConnectionSelector", 4);
    EXPECT_EQ(status->GetValue(), 0);
    status->SetValue(1, false);
    SetInt("CxpPoCxpHostConnectionSelector", -1);
    EXPECT_EQ(status->GetValue(), 2);
}

TEST_F(GrabberDescription, IOLinesAndPowerReachTheBoardsRegisters) {
    // The first hardware register holds the number of the selected line itself, so "Line3" stores
    // 3. Mode and inverter then go to 0x80 and 0x84, where "Output" and true are both stored as 1.
    CEnumerationPtr(map._GetNode("LineSelector"))->FromString("Line3");
    EXPECT_EQ(port.Hardware32(0x00), 3u);
    CEnumerationPtr(map._GetNode("LineMode"))->FromString("Output");
    EXPECT_EQ(port.Hardware32(0x80), 1u);
    CBooleanPtr(map._GetNode("LineInverter"))->SetValue(true);
    EXPECT_EQ(port.Hardware32(0x84), 1u);

    // The power switches share one register with a bit per link: links 2 and 5 give 0x04 + 0x20 =
    // 0x24. Switching link 2 off must leave 0x20, so each write has to keep the bits of the other
    // links.
    SetInt("PoCXP2", 1);
    SetInt("PoCXP5", 1);
    EXPECT_EQ(port.Hardware32(0x300000), 0x24u);
    SetInt("PoCXP2", 0);
    EXPECT_EQ(port.Hardware32(0x300000), 0x20u);
    // The timeout reaches its register as given, with no scaling.
    SetInt("DeviceLinkCommandTimeout", 1250000);
    EXPECT_EQ(port.Hardware32(0x400018), 1250000u);

    // The received-frame counter of the third camera of a CoaXPress grabber.
    SetInt("CameraSelector", 2);
    // Camera number 2 moves the counter 0x2000 bytes beyond 0x402014, which makes 0x1000 per
    // camera, and the value ends up at 0x404014.
    SetInt("RXFrameCounter", 77);
    EXPECT_EQ(port.Hardware32(0x402014 + 0x2000), 77u);
}

TEST_F(GrabberDescription, InvalidatingThePolledInvalidatorRefreshesThePolledFeatures) {
    int calls = 0;
    // Nothing is written and no time passes in this test, so a call can only come from the
    // invalidation spreading to the temperature feature. The callback may run more than once,
    // hence the lower bound in the check.
    Register(map._GetNode("DeviceTemperature"), [&](INode*) { ++calls; });
    map._GetNode("PolledParametersInvalidator")->InvalidateNode();
    EXPECT_GE(calls, 1);
}

TEST_F(GrabberDescription, PixelFormatStartsAtNormal) {
    CEnumerationPtr format = map._GetNode("PixelFormat");
    // No value is written beforehand, so this is the entry a freshly loaded description shows on a
    // zeroed port.
    EXPECT_STREQ(format->GetCurrentEntry()->GetSymbolic().c_str(), "Normal");
    EXPECT_EQ(format->GetEntryByName("Normal")->GetValue(), 0);
    CEnumerationPtr status = map._GetNode("BandwidthTestStatus");
    // Only the presence of the entry names is checked, because their numbers are not compared
    // here.
    for (const char* entry : {"Started", "Stopped", "Error", "Running", "Finished"})
        EXPECT_NE(status->GetEntryByName(entry), nullptr) << entry;
}

TEST(GrabberDescriptionExtensions, TheExtensionFileBesideTheLibraryHasItsNodeExtensions) {
    Json::Value document;
    std::istringstream text(ReadFile(std::string(VNFG_TEST_BIN_DIR) + "/VNFGLib.xml.json"));
    // An extension file that is missing or empty reads as an empty string and fails to parse, so
    // this assertion covers that case too.
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &document, nullptr));
    // A missing key yields a null value, which is not an object, so absence fails in the same way
    // as a wrong type.
    EXPECT_TRUE(document["XmlNodeExtensions"].isObject());
}

TEST(DemoCameraDescription, ComesFromTheLibraryAndLoads) {
    const std::string& text = DemoCameraDescription();
    EXPECT_NE(text.find("Tessaro_CoaXPress_Camera_Simulator"), std::string::npos);
    // No port is connected: loading the description and listing its categories reads no register
    // of the camera.
    CNodeMapRef camera("Device");
    camera._LoadXMLFromString(text.c_str());
    FeatureList_t features;
    CCategoryPtr(camera._GetNode("Root"))->GetFeatures(features);
    // Counts the direct children of Root only. A category among them counts as one, whatever it
    // contains.
    EXPECT_EQ(features.size(), 6u);
}

}  // namespace
}  // namespace GrabberDescription_test
