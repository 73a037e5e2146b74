#pragma once

// A simulated Camera Link HS or 10GigE board opened in slot 0 of the board
// table, with a grabber record at index 0 for the device under test. The
// board's interrupts are enabled as grabber open enables them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DEVICE_INFO_DATA.h"
#include "FGLibTestSupport.h"
#include "SharedBoardTestSupport.h"
#include "VNHWDmaStream.h"
#include "VNHWFrame.h"
#include "VNHWOpenClose.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNTestWait.h"
#include "WD_Device_Software.h"

namespace FGLibTest {

class LinkBoardFixture : public ::testing::Test {
protected:
    static constexpr unsigned kSlot = 0;

    void OpenBoard(uint32_t productId) {
        SharedBoardTest::SetText("VNServiceIpcAddress", UniqueName("VNLinkDeviceTest"));
        SharedBoardTest::SetU32("VNIPC.Timeouts.Socket_REQ", 100);
        DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[kSlot];
        entry.Reset();
        entry.DevicePid = productId;
        entry.cardInfo.pciSlot = WD_PCI_SLOT{SharedBoardTest::UniqueBus(), 0, 0};
        entry.cardInfo.nodeIndex = static_cast<int32_t>(kSlot);
        ASSERT_EQ(HW_OK, VNHW_Open(kSlot, &handle, false, 0));
        ASSERT_EQ(HW_OK, VNHW_DMACallbackRegister(handle, nullptr, nullptr, nullptr));
        grabber.reset(new ScopedGrabberRecord(0));
    }

    void CloseBoard() {
        grabber.reset();
        if (VNHW_HANDLE_STRUCT_PTRS[kSlot]) VNHW_Close(VNHW_HandleOfSlot(kSlot));
        VNHW_DEVICES_INFO[kSlot].Reset();
    }

    WD_Device_Software& Sim() const {
        return *static_cast<WD_Device_Software*>(VNHW_HANDLE_STRUCT_PTRS[kSlot]->driverDevice);
    }

    VNHWHANDLE handle{0};
    std::unique_ptr<ScopedGrabberRecord> grabber;
};

// Runs the device's discovery of the links in `mask` again and again until
// it lists `count` connections. One run lasts the device's discovery window,
// and a camera whose acknowledge comes after it (a loaded machine) is found
// by the next run; the wait's limit only keeps a camera that never answers
// from hanging the test.
template <class Device>
bool DiscoverUntilFound(Device& device, uint32_t mask, std::size_t count) {
    return VNTest::WaitUntil(
        [&] { return device.StartConnectionsDiscovery(mask) == 0 && device.GetCXPConnectionsInfo()->size() >= count; });
}

// A channel's event callback that keeps each event's id and the thread it
// was called on, in order.
struct EventIdSink {
    std::mutex mutex;
    std::vector<uint16_t> ids;
    std::vector<std::thread::id> threads;
    static int OnEvent(uint32_t, uint16_t id, void*, uint32_t, void* context) {
        auto* self = static_cast<EventIdSink*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->ids.push_back(id);
        self->threads.push_back(std::this_thread::get_id());
        return 0;
    }
};

}  // namespace FGLibTest
