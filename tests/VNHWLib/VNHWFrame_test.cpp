/*
 * Checks the base pieces of the hardware library: status names, the mapping between handles and
 * slots, initialisation, the device table and the device record. The table tests rely on one
 * placeholder record that stands in for every index without an open board. Initialisation works on
 * process-wide state, so its test asks for a process of its own. The record tests show which state
 * a reset clears and which switches a new record takes from the settings.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "VNHWFrame.h"
#include "VNHWLib.h"
#include "VNHWTestBoard.h"
#include "VNSettings.h"
#include "VNTestProcess.h"

namespace VNHWFrame_test {
namespace {

TEST(StatusNameTest, NamesEveryKindOfStatus) {
    // The last row, 0x1003, has no name of its own and falls back to the text of HW_UNKNOWN_ERROR.
    const std::pair<uint32_t, const char*> names[] = {
        {HW_OK, "HW_OK"},
        {HW_NOT_FOUND, "HW_NOT_FOUND"},
        {HW_DEVICE_NOT_OPEN, "HW_DEVICE_NOT_OPEN"},
        {HW_CANNOT_LOAD_LIBRARY, "HW_CANNOT_LOAD_LIBRARY"},
        {HW_UPDATE_WRONG_CRC, "HW_UPDATE_WRONG_CRC"},
        {HW_CAMERA_MONITOR_TIMEOUT, "HW_CAMERA_MONITOR_TIMEOUT"},
        {HW_FACILITY_DISABLED, "HW_FACILITY_DISABLED"},
        {HW_UNKNOWN_ERROR, "HW_UNKNOWN_ERROR"},
        {0x1003, "HW_UNKNOWN_ERROR"},
    };
    for (const auto& entry : names) EXPECT_STREQ(entry.second, VNHWSTATUS_2_String(entry.first)) << entry.first;
}

// A handle is 0x100 plus the slot number, so slot 3 is 0x103. Values outside that range must give
// a slot above 7, so that a single upper-bound check rejects them.
TEST(HandleTest, HandlesMapOntoSlots) {
    EXPECT_EQ(0x103u, VNHW_HandleOfSlot(3).value());
    EXPECT_EQ(7u, VNHW_SlotOfHandle(VNHWHANDLE(0x107)));
    EXPECT_GT(VNHW_SlotOfHandle(VNHWHANDLE(0xFF)), 7u);
    EXPECT_GT(VNHW_SlotOfHandle(INVALID_VNHWHANDLE), 7u);
    EXPECT_NE(VNHWHANDLE(0x100), INVALID_VNHWHANDLE);
}

// The record starts zero and the settings are read once per process.
TEST(InitializeTest, KeepsOrReplacesTheRecordAndReadsSettingsOnce) {
    // The settings are read once and the parameters are global, so an earlier initialisation in
    // the same process would spoil the checks below.
    VN_TEST_OWN_PROCESS();
    ASSERT_EQ(0u, VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNHWLib.SimulateHardware",
                                            1, nullptr));
    const VNHWLib_InitParameters zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &g_VNHWLib_InitParameters, sizeof zero));

    // Null parameters leave the record as it is, here all zero, but the settings are still read.
    EXPECT_EQ(HW_OK, VNHW_Initialize(nullptr));
    EXPECT_TRUE(g_VNHWSwitches.simulateHardware);
    EXPECT_TRUE(g_VNHWSwitches.nonMetaInstantFPS);
    EXPECT_EQ(0, std::memcmp(&zero, &g_VNHWLib_InitParameters, sizeof zero));

    VNHWLib_InitParameters service{0, 1, 1, 0, 1};
    EXPECT_EQ(HW_OK, VNHW_Initialize(&service));
    EXPECT_EQ(1, g_VNHWLib_InitParameters.ServiceProcess);
    EXPECT_EQ(1, g_VNHWLib_InitParameters.InterruptSharing);

    // Changes the setting after the first read; the switch checked below must keep its old value.
    ASSERT_EQ(0u, VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNHWLib.SimulateHardware",
                                            0, nullptr));
    VNHWLib_InitParameters restart{1, 0, 0, 1, 0};
    EXPECT_EQ(HW_OK, VNHW_Initialize(&restart));
    EXPECT_EQ(0, std::memcmp(&restart, &g_VNHWLib_InitParameters, sizeof restart));
    EXPECT_TRUE(g_VNHWSwitches.simulateHardware);  // read once per process

    // The record now holds non-zero values, which shows that null means keep, not clear.
    EXPECT_EQ(HW_OK, VNHW_Initialize(nullptr));
    EXPECT_EQ(0, std::memcmp(&restart, &g_VNHWLib_InitParameters, sizeof restart));
}

TEST(DeviceTableTest, FreeAndForeignSlotsYieldThePlaceholder) {
    // Index 8 is one past the last slot, so this is the placeholder itself. Indexes 0 and ~0ul
    // yield the same object, one for being free and the other for being out of range.
    VNHW_HANDLE_STRUCT& placeholder = HW_HANDLE_ARRAY[8];
    EXPECT_EQ(INVALID_VNHWHANDLE_VALUE, placeholder.handle);
    EXPECT_EQ(nullptr, placeholder.boardEntry);
    EXPECT_EQ(&placeholder, &HW_HANDLE_ARRAY[0]);
    EXPECT_EQ(&placeholder, &HW_HANDLE_ARRAY[~0ul]);

    // While the board lives, its slot yields the real record and the free neighbour still yields
    // the placeholder.
    VNHWTestBoard board{4};
    EXPECT_EQ(&board.Record(), &HW_HANDLE_ARRAY[4]);
    EXPECT_EQ(&placeholder, &HW_HANDLE_ARRAY[3]);
}

TEST(DeviceTableTest, BoardEntryResetKeepsItsTexts) {
    DEVICE_INFO_DATA entry;
    entry.cardInfo.pciSlot = WD_PCI_SLOT{3, 0, 0};
    entry.cardInfo.nodeIndex = 2;
    entry.DevicePid = 0x200;
    entry.publicDevicePid = 0x10;
    entry.pciSlotText = "PCI {Bus:3, Slot:0, Function:0}";
    // The entry has the only pointer to this table, and Reset sets it to null, so the entry has to
    // take care of the table itself.
    entry.driverTable = new WD_Library_SoftwareSimulator("");
    entry.Reset();
    EXPECT_EQ(0u, entry.cardInfo.pciSlot.dwBus);
    EXPECT_EQ(0, entry.cardInfo.nodeIndex);
    // The reset descriptor is negative because 0 would be a valid one.
    EXPECT_LT(entry.cardInfo.fd, 0);
    EXPECT_EQ(0u, entry.DevicePid);
    EXPECT_EQ(0u, entry.publicDevicePid);
    EXPECT_EQ(nullptr, entry.driverTable);
    EXPECT_EQ("PCI {Bus:3, Slot:0, Function:0}", entry.pciSlotText);
    entry.Reset();  // without a driver table
    EXPECT_EQ(nullptr, entry.driverTable);
}

TEST(DeviceRecordTest, InitBringsBackTheConstructedState) {
    VNHW_HANDLE_STRUCT record;
    DEVICE_INFO_DATA entry;
    // The entry lives on the stack: Init may forget the pointer but must not delete what it points
    // to.
    record.boardEntry = &entry;
    record.handle = 0x101;
    record.productId = 0x200;
    record.AddFilteredRange(VNHW_FilteredRange{});
    record.Init();
    EXPECT_EQ(nullptr, record.boardEntry);
    EXPECT_EQ(nullptr, record.driverDevice);
    EXPECT_EQ(INVALID_VNHWHANDLE_VALUE, record.handle);
    EXPECT_EQ(0u, record.productId);
    EXPECT_TRUE(record.barFilters.empty());
}

TEST(DeviceRecordTest, DiagnosticsSwitchesComeFromSettings) {
    // Set before the record is built, since the constructor picks the value up. The 2 shows that a
    // non-zero value other than 1 also switches logging on.
    ASSERT_EQ(0u, VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNHWLib.LogDmaStatistics",
                                            2, nullptr));
    VNHW_HANDLE_STRUCT record;
    EXPECT_TRUE(record.logDmaStatistics);
    EXPECT_FALSE(record.logDescriptorConstruction);
    EXPECT_FALSE(record.WD_NoExclusiveLock());
    record.NoExclusiveLock = 1;
    EXPECT_TRUE(record.WD_NoExclusiveLock());
}

}  // namespace
}  // namespace VNHWFrame_test
