// The I2C-controller port and the virtual-camera port.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PortTestSupport.h"
#include "buses/SimI2CTarget.h"
#include "buses/SimI2CMasterModel.h"
#include "ports/VN_GenApi_Transport_I2CController.h"
#include "ports/VN_GenApi_Transport_VirtualCamera.h"

namespace I2CAndVirtualCameraPorts_test {
namespace {

using PortTest::FailureOf;

// A device of 256 byte registers: the first byte written in a transaction
// selects the register, later bytes are written from there on, reads answer
// from there on. It answers its address with either direction bit, since the
// address byte on the bus is the port's device field as it stands.
class RegisterDevice : public SimI2CTarget {
public:
    bool Address(bool) override {
        m_pointerPending = true;
        return true;
    }
    bool Write(uint8_t byte) override {
        if (m_pointerPending)
            m_pointer = byte;
        else
            registers[m_pointer++] = byte;
        m_pointerPending = false;
        return true;
    }
    uint8_t Read() override {
        m_pointerPending = false;
        return registers[m_pointer++];
    }

    uint8_t registers[256] = {};

private:
    bool m_pointerPending = false;
    uint8_t m_pointer = 0;
};

// The demo board's I2C controller 1 (its "I2CControllers" entry, after the
// power block's ADC master) with a register device at address byte 0x03.
class I2CPortTest : public PortTest::GrabberPortTest {
protected:
    static constexpr uint64_t kMasterBase = 0x300100;

    static void TearDownTestSuite() {
        PortTest::GrabberPortTest::TearDownTestSuite();
        s_master.reset();
    }

    void SetUp() override {
        PortTest::GrabberPortTest::SetUp();
        if (!s_master) {
            s_master = std::make_shared<SimI2CMasterModel>();
            ASSERT_TRUE(Sim().AttachRegisterModel(0, kMasterBase, SimI2CMasterModel::kLength, s_master));
        }
        s_master->AttachTarget(0x03 >> 1, device);
        s_master->ClearTrace();
        for (size_t i = 0; i < sizeof(device->registers); ++i) device->registers[i] = static_cast<uint8_t>(i ^ 0xA5);
        port.reset(new VN_GenApi_Transport_I2CController(PortTest::kGrabberHandle, nullptr));
    }

    static inline std::shared_ptr<SimI2CMasterModel> s_master;
    std::shared_ptr<RegisterDevice> device = std::make_shared<RegisterDevice>();
    std::unique_ptr<VN_GenApi_Transport_I2CController> port;
};

TEST_F(I2CPortTest, AddressNamesControllerDeviceAndRegister) {
    uint8_t bytes[2] = {};
    port->Read(bytes, 0x010350, 2);
    EXPECT_EQ("S W:03/A W:50/A Sr W:03/A R:F5/A R:F4/N P", s_master->Trace());
    EXPECT_EQ(0x50 ^ 0xA5, bytes[0]);
    EXPECT_EQ(0x51 ^ 0xA5, bytes[1]);
    // Bits above bit 23 are ignored.
    bytes[0] = 0;
    port->Read(bytes, 0x7F010360, 1);
    EXPECT_EQ(0x60 ^ 0xA5, bytes[0]);

    const uint8_t written[2] = {0x11, 0x22};
    port->Write(written, 0x010380, 2);
    EXPECT_EQ(0x11, device->registers[0x80]);
    EXPECT_EQ(0x22, device->registers[0x81]);
}

TEST_F(I2CPortTest, FailedTransfersThrowTheHardwareStatus) {
    uint8_t byte = 0;
    EXPECT_EQ("Error reading from address 0x50350, status 0x100b", FailureOf([&] { port->Read(&byte, 0x050350, 1); }));
    EXPECT_EQ("Error writing to address 0x50350, status 0x100b", FailureOf([&] { port->Write(&byte, 0x050350, 1); }));
}

TEST(VirtualCameraPort, PlainMemoryOf16MiB) {
    VN_GenApi_Transport_VirtualCamera port(0x10100);
    EXPECT_EQ(GenApi::RW, port.GetAccessMode());
    uint32_t value = 0xFFFF;
    port.Read(&value, 0x1000, 4);
    EXPECT_EQ(0u, value);
    value = 0xC0FFEE;
    port.Write(&value, 0xFFFFFC, 4);
    value = 0;
    port.Read(&value, 0xFFFFFC, 4);
    EXPECT_EQ(0xC0FFEEu, value);
}

TEST(VirtualCameraPort, AccessesOutsideTheImageFailAndChangeNothing) {
    VN_GenApi_Transport_VirtualCamera port(0x10100);
    const uint32_t value = 0x12345678;
    EXPECT_EQ("Error writing to address 0xfffffd, status 0xffff", FailureOf([&] { port.Write(&value, 0xFFFFFD, 4); }));
    EXPECT_NE("", FailureOf([&] { port.Write(&value, -4, 4); }));
    EXPECT_NE("", FailureOf([&] { port.Write(&value, 0x10, -1); }));
    EXPECT_NE("", FailureOf([&] { port.Write(&value, 0x10, INT64_MAX); }));
    uint32_t read = 7;
    EXPECT_EQ("Error reading from address 0xfffffd, status 0xffff", FailureOf([&] { port.Read(&read, 0xFFFFFD, 4); }));
    EXPECT_NE("", FailureOf([&] { port.Read(&read, -1, 1); }));
    EXPECT_EQ(7u, read);
    uint8_t tail[3] = {};
    port.Read(tail, 0xFFFFFD, 3);
    EXPECT_EQ(0, tail[0] | tail[1] | tail[2]);
}

}  // namespace
}  // namespace I2CAndVirtualCameraPorts_test
