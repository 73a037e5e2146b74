#pragma once

// The grabber-port tests' board: the demo board opened with VNHW_Open in
// slot 0, and an open-looking grabber record at index 0 (handle 0x10000) over
// it, with a device object of a chosen link type.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DEVICE_INFO_DATA.h"
#include "DemoBoardTestSupport.h"
#include "FGLibTestSupport.h"
#include "GCException.h"
#include "SharedBoardTestSupport.h"
#include "SpeedConfigChannel.h"
#include "VNHWFrame.h"
#include "VNHWOpenClose.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "WD_Device_Software.h"
#include "device/VNFG_Device.h"
#include "ports/VN_GenApi_Transport.h"

namespace PortTest {

constexpr unsigned int kGrabberHandle = 0x10000;

// A device object whose link type a test chooses (0 CoaXPress, 1 Camera Link
// HS).
class LinkTypeDevice : public VNFG_Device {
public:
    explicit LinkTypeDevice(uint32_t linkType) { m_hwInfo.communicationProtocol = linkType; }
};

// A speed-control channel that answers register r of channel c with
// c * 0x100 + r and records the writes.
class RecordingSpeedChannel : public SpeedConfigChannel {
public:
    struct Write {
        unsigned reg;
        unsigned value;
    };
    explicit RecordingSpeedChannel(unsigned channel) : SpeedConfigChannel(channel, nullptr) {}
    void GetValue(unsigned reg, unsigned* value) override { *value = Channel() * 0x100 + reg; }
    void SetValue(unsigned reg, unsigned value) override { writes.push_back({reg, value}); }

    std::vector<Write> writes;
};

// The demo board is opened once per test suite; each test gets a fresh
// grabber record. Tests leave the board's controllers as they found them and
// use BAR 0 addresses of their own.
class GrabberPortTest : public ::testing::Test {
protected:
    static constexpr uint32_t kDemoPid = DemoBoard::kPid;
    static constexpr unsigned kSlot = 0;

    static void SetUpTestSuite() {
        const std::string endpoint = FGLibTest::UniqueName("VNPortTest");
        SharedBoardTest::SetText("VNServiceIpcAddress", endpoint);
        SharedBoardTest::SetU32("VNIPC.Timeouts.Socket_REQ", 100);
        DemoBoard::Prepare(kSlot);
        s_opened = VNHW_Open(kSlot, &s_handle, false, 0) == HW_OK;
    }

    static void TearDownTestSuite() {
        DemoBoard::Close(kSlot);
        s_opened = false;
    }

    void SetUp() override {
        ASSERT_TRUE(s_opened);
        handle = s_handle;
        grabber.reset(new FGLibTest::ScopedGrabberRecord(0));
        UseBoard(kDemoPid, 0);
    }

    void TearDown() override {
        grabber.reset();
        if (s_opened) Record().speedConfigChannels.clear();
    }

    // The record's product id (0xFACE0000 and above: a demo grabber) and
    // the link type of its device.
    void UseBoard(uint32_t productId, uint32_t linkType) {
        grabber->record().productId = productId;
        grabber->record().device.reset(new LinkTypeDevice(linkType));
    }

    std::shared_ptr<VN_GenApi_Transport> MakePort(uint64_t sw = 0, uint64_t db = 0) {
        FG_GENIAPI_TRANSPORT_CAPABILITIES capabilities(sw, db);
        return std::make_shared<VN_GenApi_Transport>(kGrabberHandle, &capabilities);
    }

    VNHW_HANDLE_STRUCT& Record() const { return *VNHW_HANDLE_STRUCT_PTRS[kSlot]; }
    WD_Device_Software& Sim() const { return *static_cast<WD_Device_Software*>(Record().driverDevice); }

    uint32_t Bar0(uint64_t address) {
        uint32_t value = 0;
        EXPECT_EQ(HW_OK, VNHW_RegisterRead(handle, address, &value, 1));
        return value;
    }
    void SetBar0(uint64_t address, uint32_t value) { ASSERT_EQ(HW_OK, VNHW_RegisterWrite(handle, address, &value, 1)); }

    static inline bool s_opened = false;
    static inline VNHWHANDLE s_handle{0x1234};
    VNHWHANDLE handle{0x1234};
    std::unique_ptr<FGLibTest::ScopedGrabberRecord> grabber;
};

// The description text of the exception that `access` throws, or "" when it
// throws none.
template <class Access>
std::string FailureOf(Access access) {
    try {
        access();
    } catch (const GenICam::GenericException& e) {
        return e.GetDescription();
    }
    return "";
}

}  // namespace PortTest
