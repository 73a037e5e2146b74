// The device record: its settings, its lock kinds and names, and the
// interprocess objects of its post-open step.

#include <gtest/gtest.h>

#include "DemoBoardTestSupport.h"
#include "SharedBoardTestSupport.h"
#include "VNHWCamerasTable.h"
#include "VNHWMonitorCalls_PoCXP.h"
#include "VNHWSharedMemory.h"
#include "VNHWSharedObjectNames.h"
#include "VNIPC.h"

namespace DeviceRecord_test {

using SharedBoardTest::BoardRecord;
using SharedBoardTest::UniqueBus;

namespace {

constexpr const char* kDeviceMutexKey = "Serialize.VNHW_HANDLE.DeviceMutex";
constexpr const char* kSharedDeviceMutexKey = "Serialize.VNHW_HANDLE.DeviceMutexShared";

TEST(DeviceRecord, StartsWithoutBoardAndWithItsDefaults) {
    VNHW_HANDLE_STRUCT record;
    EXPECT_EQ(record.handle, INVALID_VNHWHANDLE_VALUE);
    EXPECT_EQ(record.boardEntry, nullptr);
    EXPECT_EQ(record.counterLogLevel, 7u);
    EXPECT_EQ(record.interruptEnableLaziness, 1u);
    EXPECT_EQ(record.dma_capabilities_bar, 1u);
    EXPECT_EQ(record.io_features_base, 0xFFFFFFFFu);
    EXPECT_EQ(record.metaSequenceErrors, -1);
    EXPECT_EQ(record.asyncPipeRead, -1);
    EXPECT_TRUE(record.asyncHandling[0]);
    EXPECT_FALSE(record.asyncHandling[1]);
    EXPECT_EQ(record.pocxpU16.size(), 16u);
    EXPECT_EQ(record.pocxpU32.size(), 16u);
    EXPECT_EQ(record.pocxpMonitorState[0], 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(record.pocxpVoltageFactor, 0.0006103515);
    EXPECT_DOUBLE_EQ(record.pocxpCurrentFactor, 0.152);
    EXPECT_EQ(record.deviceMutex, nullptr);
    EXPECT_EQ(record.camerasTable, nullptr);
}

// The factor texts in the settings and the factors an opened board reports:
// a text that is not a number, or is out of range, leaves the default and the
// board still opens (the record built while the library loads reads them too).
TEST_F(DemoBoardTest, FactorTextThatIsNotANumberLeavesTheDefault) {
    constexpr const char* kVoltageKey = "VNHWLib.PoCXP.ADCReadout.VoltageFormulaFrom";
    constexpr const char* kCurrentKey = "VNHWLib.PoCXP.ADCReadout.CurrentFormulaFrom";
    struct Case {
        const char* what;
        const char* voltageText;
        const char* currentText;
        double voltage;
        double current;
    };
    // The first row has factors unlike the defaults, so it proves that the texts are read at all.
    // 1e999 is above the largest double, about 1.8e308, so it counts as no usable number and not
    // as infinity.
    const Case cases[] = {
        {"numbers", "0.5", "0.25", 0.5, 0.25},
        {"words", "one volt", "two amperes", 0.0006103515, 0.152},
        {"out of range", "1e999", "-1e999", 0.0006103515, 0.152},
        {"empty", "", "", 0.0006103515, 0.152},
    };
    // The texts are written before the open because the opened record takes its factors from them.
    // Each row ends by closing and preparing the slot, so the next one opens the board again with
    // its own texts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedBoardTest::SetText(kVoltageKey, c.voltageText);
        SharedBoardTest::SetText(kCurrentKey, c.currentText);
        ASSERT_EQ(Open(), HW_OK);
        double voltage = 0;
        double current = 0;
        EXPECT_EQ(VNHW_GetPoCXPMonitorAdcVoltageFormulaFrom(handle, &voltage), HW_OK);
        EXPECT_EQ(VNHW_GetPoCXPMonitorAdcCurrentFormulaFrom(handle, &current), HW_OK);
        EXPECT_DOUBLE_EQ(voltage, c.voltage);
        EXPECT_DOUBLE_EQ(current, c.current);
        DemoBoard::Close(kSlot);
        DemoBoard::Prepare(kSlot);
    }
    // The settings outlive the test, so the default numbers go back in as text; otherwise the last
    // row would stay in force for later records.
    SharedBoardTest::SetText(kVoltageKey, "0.0006103515");
    SharedBoardTest::SetText(kCurrentKey, "0.152");
}

// A record that an open has filled: Init brings it back to where a new
// record starts, and leaves what it keeps by design (the interrupt map and the
// controllers it does not name).
TEST_F(DemoBoardTest, InitBringsAUsedRecordBackToItsStart) {
    ASSERT_EQ(Open(), HW_OK);
    VNHW_HANDLE_STRUCT& record = Record();
    // These checks prove that the open filled the record. Without them the members could have been
    // empty all along, and the checks after Init would pass for nothing.
    ASSERT_FALSE(record.dmaControllers.empty());
    ASSERT_FALSE(record.interruptControllers.empty());
    ASSERT_FALSE(record.dmaChannelMap.empty());
    ASSERT_FALSE(record.i2cControllers.empty());
    ASSERT_TRUE(record.flashController);
    ASSERT_TRUE(record.csrController);
    ASSERT_TRUE(record.temperatureController);
    // Values are put in by hand so that Init has something to clear. The channel list is cut to 3
    // and one channel is switched on, so Init has to restore both the size and the state.
    record.flash.silicon_id = 0x18;
    record.flash.size_in_bytes = 1 << 24;
    record.flash.number_of_regions = 1;
    record.pocxpChannels.resize(3);
    record.pocxpChannels[1].state = VN_POCXP_STATE_ON;
    // Taken before Init, to compare with later. The interrupt map must keep its content, and the
    // temperature controller must be the same object, not a new one built alike.
    const std::vector<VNHW_HANDLE_STRUCT::ChannelIndex> interruptMap = record.interruptMap;
    const auto temperature = record.temperatureController;

    // What a close stops first: the threads that use the controllers.
    record.StopInterruptAsyncHandler();
    record.StopServiceBroadcastListener();
    // Init clears these three without closing the board behind them, so the test holds them and
    // hands them back at the end.
    void* const driverDevice = record.driverDevice;
    DEVICE_INFO_DATA* const entry = record.boardEntry;
    const uint32_t openHandle = record.handle;

    record.Init();

    EXPECT_EQ(record.driverDevice, nullptr);
    EXPECT_EQ(record.boardEntry, nullptr);
    EXPECT_EQ(record.handle, INVALID_VNHWHANDLE_VALUE);
    EXPECT_TRUE(record.dmaControllers.empty());
    EXPECT_TRUE(record.interruptControllers.empty());
    EXPECT_TRUE(record.dmaChannelMap.empty());
    EXPECT_TRUE(record.i2cControllers.empty());
    EXPECT_FALSE(record.flashController);
    EXPECT_FALSE(record.csrController);
    EXPECT_FALSE(record.systemController);
    EXPECT_FALSE(record.descriptor);
    EXPECT_EQ(record.flash.silicon_id, 0u);
    EXPECT_EQ(record.flash.size_in_bytes, 0);
    EXPECT_EQ(record.flash.number_of_regions, 0);
    ASSERT_EQ(record.pocxpChannels.size(), VNHW_HANDLE_STRUCT::kPoCXPChannels);
    for (const POCXP_STRUCT& channel : record.pocxpChannels) EXPECT_EQ(channel.state, POCXP_STRUCT{}.state);
    EXPECT_EQ(record.camerasTable, nullptr);
    EXPECT_EQ(record.adcReadout, nullptr);
    EXPECT_EQ(record.interruptMap, interruptMap);
    EXPECT_EQ(record.temperatureController, temperature);

    // The board is closed (tear-down) through what the open had left.
    record.driverDevice = driverDevice;
    record.boardEntry = entry;
    record.handle = openHandle;
}

// Settings written before the open and the kind the locks get. Rows run in
// order; a value of -1 leaves the key as the earlier rows left it.
struct LockKindCase {
    const char* what;
    bool shared;
    int64_t deviceMutexSetting;
    int64_t sharedDeviceMutexSetting;
    VN_FlexMutex::Impl expected;
};

// The row order carries meaning. The third row sets the exclusive key to 3, which gives Std; the
// fourth writes nothing, so that key is still 3, and the shared board must come out as VNIpc all
// the same. Moved ahead of the third row, it would prove nothing. The last row sets the shared key
// to 1, which gives Fast.
const LockKindCase kLockKindCases[] = {
    {"shared board, default", true, -1, -1, VN_FlexMutex::VNIpc},
    {"exclusive board, default", false, -1, -1, VN_FlexMutex::Dummy},
    {"exclusive board, standard mutex by setting", false, 3, -1, VN_FlexMutex::Std},
    {"shared board ignores the exclusive key", true, -1, -1, VN_FlexMutex::VNIpc},
    {"shared board, fast lock by setting", true, -1, 1, VN_FlexMutex::Fast},
};

TEST(DeviceRecord, LockKindFollowsSharingAndSettings) {
    for (const LockKindCase& c : kLockKindCases) {
        SCOPED_TRACE(c.what);
        if (c.deviceMutexSetting >= 0) SharedBoardTest::SetU32(kDeviceMutexKey, uint32_t(c.deviceMutexSetting));
        if (c.sharedDeviceMutexSetting >= 0)
            SharedBoardTest::SetU32(kSharedDeviceMutexKey, uint32_t(c.sharedDeviceMutexSetting));
        // Each row gets a new record, since PostDeviceOpen makes the locks from the settings in
        // force at that moment. The link locks get the same kind as the device lock.
        BoardRecord record(UniqueBus(), false, c.shared);
        record->PostDeviceOpen();
        ASSERT_NE(record->deviceMutex, nullptr);
        EXPECT_EQ(record->deviceMutex->kind(), c.expected);
        for (const auto& link : record->linkMutexes) {
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->kind(), c.expected);
        }
    }
}

TEST(DeviceRecord, LockNamesFollowTheBoardLocation) {
    EXPECT_EQ(ConstructUniqueString(3, 0, 0), "Bus3_Slot0_Func0");
    EXPECT_EQ(ConstructUniqueString(1, 0, 0), "Bus1_Slot0_Func0");

    const uint32_t bus = UniqueBus();
    // Two records on the same bus stand for two openers of one board. They can exclude each other
    // only if both come to the same lock names.
    BoardRecord first(bus, false, true);
    BoardRecord second(bus, false, true);
    const std::string location = "Bus" + std::to_string(bus) + "_Slot0_Func0";
    // With bus 7 the location is Bus7_Slot0_Func0 and this name is
    // VORN_HW_Bus7_Slot0_Func0_Shared. The device lock adds _device_mutex to it, whereas the link
    // locks leave out _Shared and add their link number.
    EXPECT_EQ(ConstructSharedObjectName(*first), "VORN_HW_" + location + "_Shared");
    EXPECT_EQ(ConstructServiceBroadcastName(*first), "VORN_" + location + "_ServiceBBC");

    first->PostDeviceOpen();
    second->PostDeviceOpen();
    EXPECT_EQ(first->deviceMutex->name(), "VORN_HW_" + location + "_Shared_device_mutex");
    EXPECT_EQ(first->linkMutexes[5]->name(), "VORN_HW_" + location + "_Link5_mutex");
    for (std::size_t link = 0; link < VNHW_HANDLE_STRUCT::kLinks; ++link)
        EXPECT_EQ(first->linkMutexes[link]->name(), second->linkMutexes[link]->name());
    EXPECT_EQ(first->deviceMutex->name(), second->deviceMutex->name());
}

TEST(DeviceRecord, SharedBoardLockRefusesASecondHolder) {
    BoardRecord first(UniqueBus(), false, true);
    first->PostDeviceOpen();
    VN_FlexMutex& lock = *first->deviceMutex;
    ASSERT_TRUE(lock.ipcMutex().try_lock(lock.name()));
    // The second try is made in another process, as the lock has to hold between processes. The
    // child reports 1 if it got the lock and 0 if it was refused, so 0 is the good result.
    const int childResult = SharedBoardTest::RunInChild([&] {
        VNIpcMutex other;
        return other.try_lock(lock.name()) ? 1 : 0;
    });
    EXPECT_EQ(childResult, 0);
    lock.unlock();
    ::unlink(VNIpcMutex::LockFilePath(lock.name()).c_str());
}

TEST(DeviceRecord, PostDeviceCloseDestroysTheLocks) {
    BoardRecord record(UniqueBus(), false, false);
    record->PostDeviceOpen();
    record->PostDeviceClose();
    EXPECT_EQ(record->deviceMutex, nullptr);
    for (const auto& link : record->linkMutexes) EXPECT_EQ(link, nullptr);
}

TEST(DeviceRecord, ServiceOpenBuildsPublisherTableAndReadouts) {
    BoardRecord service(UniqueBus(), true, true);
    service->PostDeviceOpen();

    ASSERT_NE(service->camerasTable, nullptr);
    auto* table = static_cast<VNHWSharedCamerasTable*>(service->camerasTable->get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(service->camerasTable->size(), 6624u);
    // The element at index 4 starts as 0xFF in each record, so the service has to fill the table
    // when it creates it; zeroed memory is not enough.
    for (const auto& camera : table->records) EXPECT_EQ(camera[4], 0xFF);

    ASSERT_NE(service->broadcastSocket, nullptr);
    EXPECT_TRUE(service->broadcastSocket->IsConnected());
    // The service is the publishing side, so its open connects the socket but starts no listener
    // thread.
    EXPECT_FALSE(service->broadcastListener.joinable());

    EXPECT_NE(service->adcReadout, nullptr);
    EXPECT_EQ(service->pocxpMonitorState[0], 0u);
}

TEST(DeviceRecord, ClientOpenWithoutServiceRunsWithoutSharedObjects) {
    BoardRecord client(UniqueBus(), false, false);
    client->PostDeviceOpen();
    ASSERT_NE(client->camerasTable, nullptr);
    // The object is there but holds no table, so code must test get() as well as the pointer. An
    // open without a service is no failure.
    EXPECT_EQ(client->camerasTable->get(), nullptr);
    EXPECT_EQ(client->adcReadout, nullptr);
    EXPECT_TRUE(client->broadcastListener.joinable());
    client->StopServiceBroadcastListener();
    EXPECT_FALSE(client->broadcastListener.joinable());
}

TEST(DeviceRecord, StoppingAListenerThatNeverRanDoesNothing) {
    BoardRecord service(UniqueBus(), true, true);
    // Stopping is allowed before the open as well as on an opened service, which has no listener,
    // and it leaves the service's socket connected.
    service->StopServiceBroadcastListener();
    service->PostDeviceOpen();
    service->StopServiceBroadcastListener();
    EXPECT_TRUE(service->broadcastSocket->IsConnected());
}

TEST(DeviceRecord, ReopenReplacesObjectsAndListener) {
    BoardRecord client(UniqueBus(), false, true);
    client->PostDeviceOpen();
    // The second open comes without a close between, so it must end the running listener before it
    // starts another: assigning to a std::thread that is still joinable ends the process.
    client->PostDeviceOpen();
    EXPECT_NE(client->deviceMutex, nullptr);
    EXPECT_NE(client->camerasTable, nullptr);
    EXPECT_TRUE(client->broadcastListener.joinable());
}

}  // namespace
}  // namespace DeviceRecord_test
