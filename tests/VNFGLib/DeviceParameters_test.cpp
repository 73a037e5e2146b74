// The device's initial parameter values from the board descriptor.

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <sstream>
#include <memory>

#include "Description.h"
#include "FGLibTestSupport.h"
#include "MemoryPort.h"
#include "device/VNFG_Device.h"

namespace DeviceParameters_test {
namespace {

using FGLibTest::ScopedGrabberRecord;

// A device of grabber 0 whose board descriptor a test writes.
class DescriptorDevice : public VNFG_Device {
public:
    // Fills in the base class's grabber index and record directly. Only the record's address is
    // kept, so the record must outlive the device.
    explicit DescriptorDevice(FG_HANDLE_INFO& record) {
        m_grabberIndex = 0;
        m_grabberRecord = &record;
    }
    // Stores a fresh copy on each call, so one device can be given several descriptors in turn and
    // later changes to the caller's value do not reach it.
    void SetDescriptor(const Json::Value& descriptor) {
        m_hwInfo.descriptor = std::make_shared<Json::Value>(descriptor);
    }
};

class DeviceParameters : public ::testing::Test {
protected:
    void SetUp() override {
        FG_HANDLE_INFO& record = grabber.record();
        // The description is loaded before the port is connected, and the map is marked ready only
        // after both. Gain, Locked and the critical threshold sit at byte addresses 0, 4 and 8 of
        // the port's memory.
        record.nodes.primary.reset(new GenApi::CNodeMapRef("Device"));
        record.nodes.primary->_LoadXMLFromString(vn_test::Description(
            "<Category Name=\"Root\"><pFeature>Gain</pFeature></Category>" + vn_test::IntReg("Gain", 0) +
            vn_test::IntReg("Locked", 4, "", "RO") + vn_test::IntReg("DeviceTemperatureCriticalThreshold", 8)));
        ASSERT_TRUE(record.nodes.primary->_Connect(&port, "Device"));
        record.nodeMapReady = 1;
        // The record owns the device; the fixture's pointer only gives access to it and must not
        // be deleted.
        record.device.reset(device = new DescriptorDevice(record));
    }

    // Reads a register straight from the port's memory, past the node map, so a read-only feature
    // can be checked too. The address is not bounds-checked and needs four bytes behind it.
    uint32_t Word(std::size_t address) const {
        uint32_t value = 0;
        std::memcpy(&value, port.memory.data() + address, sizeof value);
        return value;
    }

    ScopedGrabberRecord grabber{0, 4};
    vn_test::MemoryPort port;
    DescriptorDevice* device = nullptr;
};

TEST_F(DeviceParameters, IntegersAreWrittenForcedAndOtherTypesSkipped) {
    Json::Value descriptor;
    Json::Value& initial = descriptor["Device"]["InitialParameterValues"];
    initial["Gain"] = 5;
    initial["Locked"] = 7;
    // The unsigned 64-bit type makes this a different JSON integer kind from the plain int values
    // above, so both kinds are covered.
    initial["DeviceTemperatureCriticalThreshold"] = Json::Value::UInt64(95);
    initial["Name"] = "text";
    initial["Ratio"] = 1.5;
    device->SetDescriptor(descriptor);
    device->InitializeDeviceParameters();
    EXPECT_EQ(Word(0), 5u);
    EXPECT_EQ(Word(4), 7u);  // read-only, written forced
    // The thresholds come from the grabber's features: the three missing ones
    // read as all ones.
    EXPECT_EQ(device->TemperatureThresholds()[3], 95u);
    EXPECT_EQ(device->TemperatureThresholds()[0], 0xFFFFFFFFu);
}

TEST_F(DeviceParameters, DescriptorsOfAnotherShapeWriteNothing) {
    // The shapes go wrong at successive depths: the root is an array or a string, then Device is
    // an array, then the parameter list is a number. JsonCpp throws when a member is looked up by
    // name in such values, hence the checks that nothing is thrown.
    for (const char* text :
         {"[1, 2]", "\"Device\"", "{\"Device\": [1]}", "{\"Device\": {\"InitialParameterValues\": 3}}"}) {
        Json::Value descriptor;
        std::istringstream(text) >> descriptor;
        device->SetDescriptor(descriptor);
        EXPECT_NO_THROW(device->InitializeDeviceParameters()) << text;
        EXPECT_NO_THROW(device->InitializeBoundSequences()) << text;
        EXPECT_EQ(Word(0), 0u) << text;
    }
}

}  // namespace
}  // namespace DeviceParameters_test
