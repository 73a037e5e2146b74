// A reflector installed at the register of a grabber or camera feature (InstallParameterAddressReflector):
// which handles and features are refused, the feature's byte order handed to the reflector, and who owns the
// reflector: the call destroys one it does not install, and a device of any kind keeps (and at the end
// destroys) one it installs, the base device on the grabber's register port.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "../genapi/Description.h"
#include "FGLibTestSupport.h"
#include "device/VNFG_Device.h"
#include "parameters/FeatureAddresses.h"
#include "ports/AbstractAddressReflector.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

namespace ParameterReflector_test {
namespace {

using namespace FGLibTest;

// Counts its own destruction.
class CountedReflector : public AbstractAddressReflector {
public:
    explicit CountedReflector(int& destroyed) : m_destroyed(destroyed) {}
    ~CountedReflector() override { ++m_destroyed; }
    uint32_t ReflectWrite(const void*, long, long) override { return FGSTATUS_OK; }
    uint32_t ReflectRead(void*, long, long) override { return FGSTATUS_OK; }

private:
    int& m_destroyed;
};

// Reads zeros; keeps the last word written and its address.
class SilentPort : public VN_GenApi_Transport_Abstract {
public:
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t, int64_t length) override { std::memset(buffer, 0, size_t(length)); }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        written = {};
        std::memcpy(written.data(), buffer, std::min<size_t>(size_t(length), written.size()));
        writtenAt = address;
    }
    void SyncHardwareAndLogicalAddresses() override {}

    std::array<uint8_t, 4> written{};
    int64_t writtenAt = -1;
};

// The base device, as every board kind but the camera simulator keeps it.
class BaseDevice : public VNFG_Device {
public:
    explicit BaseDevice(FG_HANDLE_INFO& record) {
        m_grabberIndex = 0;
        m_grabberRecord = &record;
    }
};

// Grabber 0 with a base device on a register port, its node map holding features on a big-endian register
// ("Gain", 0x10), a little-endian one ("Offset", 0x20) and one without a byte order ("Key", 0x30), and a value
// without a register ("Plain"); camera 1's record holds a camera whose map has "Gain" at 0x40.
class ParameterReflector : public ::testing::Test {
protected:
    void SetUp() override {
        FG_HANDLE_INFO& record = grabber.record();
        record.nodes.primary.reset(new GenApi::CNodeMapRef("Device"));
        record.nodes.primary->_LoadXMLFromString(vn_test::Description(
            "<Category Name=\"Root\"><pFeature>Gain</pFeature><pFeature>Offset</pFeature>"
            "<pFeature>Plain</pFeature><pFeature>Key</pFeature></Category>" +
            Feature("Gain") + BigEndianReg("GainReg", 0x10) + Feature("Offset") + vn_test::IntReg("OffsetReg", 0x20) +
            "<Integer Name=\"Plain\"><Value>3</Value></Integer>" + Feature("Key") +
            "<IntReg Name=\"KeyReg\"><Address>0x30</Address><Length>4</Length><AccessMode>RW</AccessMode>"
            "<pPort>Device</pPort></IntReg>\n"));
        ASSERT_TRUE(record.nodes.primary->_Connect(port.get(), "Device"));
        record.nodeMapReady = 1;
        FG_CAMERA_INTERNAL_INFO& camera = record.cameras[1];
        camera.cameraHandle = MakeCameraHandle(0, 1);
        camera.nodes.primary.reset(new GenApi::CNodeMapRef("Device"));
        camera.nodes.primary->_LoadXMLFromString(
            vn_test::Description("<Category Name=\"Root\"><pFeature>Gain</pFeature><pFeature>Plain</pFeature>"
                                 "</Category>" +
                                 Feature("Gain") + BigEndianReg("GainReg", 0x40) +
                                 "<Integer Name=\"Plain\"><Value>3</Value></Integer>"));
        ASSERT_TRUE(camera.nodes.primary->_Connect(port.get(), "Device"));
        device = new BaseDevice(record);
        record.device.reset(device);
        device->SetRegistersTransport(port);
    }
    void TearDown() override {
        grabber.record().device.reset();
        grabber.record().cameras[1].nodes.primary.reset();
        grabber.record().nodes.primary.reset();
    }
    // An integer feature whose value is the register `name` + "Reg".
    static std::string Feature(const std::string& name) {
        return "<Integer Name=\"" + name + "\"><pValue>" + name + "Reg</pValue></Integer>\n";
    }
    static std::string BigEndianReg(const std::string& name, unsigned address) {
        std::string reg = vn_test::IntReg(name, address);
        const std::string little = "LittleEndian";
        reg.replace(reg.find(little), little.size(), "BigEndian");
        return reg;
    }

    ScopedGrabberRecord grabber{0, 4};
    std::shared_ptr<SilentPort> port = std::make_shared<SilentPort>();
    BaseDevice* device = nullptr;
};

TEST_F(ParameterReflector, RefusedOrUnknownFeaturesDestroyTheReflectorAndInstalledOnesLiveWithThePort) {
    constexpr unsigned kGrabber = MakeGrabberHandle(0);
    struct Case {
        const char* name;
        unsigned handle;
        const char* feature;
        bool withReflector;
        FGSTATUS status;
        bool installed;
        AbstractAddressReflector::Endianness space;
    };
    const Case cases[] = {
        {"grabber feature, big-endian", kGrabber, "Gain", true, FGSTATUS_OK, true, AbstractAddressReflector::BigEndian},
        {"grabber feature, little-endian", kGrabber, "Offset", true, FGSTATUS_OK, true,
         AbstractAddressReflector::LittleEndian},
        {"camera feature", MakeCameraHandle(0, 1), "Gain", true, FGSTATUS_OK, true,
         AbstractAddressReflector::BigEndian},
        {"a feature the XML lacks", kGrabber, "Missing", true, FGSTATUS_OK, false,
         AbstractAddressReflector::Unspecified},
        {"a feature without a register", kGrabber, "Plain", true, FGSTATUS_UNKNOWN_HANDLE, false,
         AbstractAddressReflector::Unspecified},
        {"a register without a byte order", kGrabber, "Key", true, FGSTATUS_UNKNOWN_HANDLE, false,
         AbstractAddressReflector::Unspecified},
        {"no name", kGrabber, nullptr, true, FGSTATUS_INVALID_VALUE, false, AbstractAddressReflector::Unspecified},
        {"no reflector", kGrabber, "Gain", false, FGSTATUS_INVALID_VALUE, false,
         AbstractAddressReflector::Unspecified},
        {"an empty camera record", MakeCameraHandle(0, 2), "Gain", true, FGSTATUS_UNKNOWN_HANDLE, false,
         AbstractAddressReflector::Unspecified},
        {"no such grabber", MakeGrabberHandle(5), "Gain", true, FGSTATUS_UNKNOWN_HANDLE, false,
         AbstractAddressReflector::Unspecified},
    };
    int destroyed = 0;
    int installed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = destroyed;
        CountedReflector* reflector = c.withReflector ? new CountedReflector(destroyed) : nullptr;
        EXPECT_EQ(InstallParameterAddressReflector(c.handle, c.feature, reflector), c.status);
        if (!c.withReflector) continue;
        if (c.installed) {
            ++installed;
            EXPECT_EQ(destroyed, before) << "the port keeps it";
            EXPECT_EQ(reflector->endianness.first, c.space) << "the feature's byte order";
        } else {
            EXPECT_EQ(destroyed, before + 1) << "not installed: destroyed by the call";
        }
    }
    const int refused = destroyed;
    grabber.record().device.reset();
    port.reset();
    EXPECT_EQ(destroyed, refused + installed) << "the installed reflectors go with the port";
}

// Without a register port the base device has nowhere to keep a reflector: it is destroyed at once.
TEST_F(ParameterReflector, ABaseDeviceWithoutAPortDestroysTheReflector) {
    device->SetRegistersTransport(nullptr);
    int destroyed = 0;
    EXPECT_EQ(InstallParameterAddressReflector(MakeGrabberHandle(0), "Gain", new CountedReflector(destroyed)),
              FGSTATUS_OK);
    EXPECT_EQ(destroyed, 1);
}

// The address of the register behind a camera feature goes big-endian into a
// grabber register; a feature without one writes 0 and says why.
TEST_F(ParameterReflector, ACameraFeaturesRegisterAddressIsWrittenIntoABootstrapRegister) {
    constexpr unsigned long kBootstrap = 0x80003000;
    const struct {
        const char* name;
        CAMHANDLE camera;
        const char* feature;
        FGSTATUS status;
        int64_t writtenAt;
        std::array<uint8_t, 4> written;
    } cases[] = {
        {"a feature on a register", MakeCameraHandle(0, 1), "Gain", FGSTATUS_OK, kBootstrap, {0, 0, 0, 0x40}},
        {"a feature without a register", MakeCameraHandle(0, 1), "Plain", FGSTATUS_INVALID_VALUE, kBootstrap, {}},
        {"a feature the XML lacks", MakeCameraHandle(0, 1), "Missing", FGSTATUS_WRONG_PARAMETER_NAME, kBootstrap, {}},
        {"an empty camera record", MakeCameraHandle(0, 2), "Gain", FGSTATUS_UNKNOWN_HANDLE, -1, {0xEE, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port->written = {0xEE, 0, 0, 0};
        port->writtenAt = -1;
        EXPECT_EQ(WriteParameterAddressToBootstrap(c.camera, c.feature, kBootstrap), c.status);
        EXPECT_EQ(port->writtenAt, c.writtenAt);
        EXPECT_EQ(port->written, c.written);
    }
}

}  // namespace
}  // namespace ParameterReflector_test
