/*
 * Checks how a PCI bus is turned into the library's table of devices, and what can then be asked
 * about each entry. Most tests describe a bus as a list of fake devices and wrap it in an LsPci
 * view. A scan of that view fills the global VNHW_DEVICES_INFO table and the caller's array of
 * product ids, and the info and name queries then look entries up by index. The table outlives a
 * single test, so the fixture clears it before and after each one. A few tests scan the machine's
 * own bus instead.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "DEVICE_INFO_DATA.h"
#include "LsPci.h"
#include "VNHWFrame.h"
#include "VNHWLib.h"
#include "VNHWScan.h"
#include "VNHWSimulatedBoards.h"
#include "VNSettings.h"
#include "SharedBoardTestSupport.h"
#include "WD_Library.h"
#include "Internal/vorn_lspci.h"

namespace VNHWScan_test {
namespace {

// Wider than the 16-bit ids a PCI device can report, so a board found on the bus cannot be
// mistaken for the demo device.
constexpr uint32_t kDemoPid = 0xFACE0200;

// After a scan subsystemDeviceId is the product id placed in the table, and deviceId is the public
// one. A device {3, 0, 1, 0x11, 0x221} gives DevicePid 0x221 and publicDevicePid 0x11.
struct FakeDevice {
    uint8_t bus, device, function;
    uint16_t deviceId, subsystemDeviceId;
};

// A bus view over the given devices of the maker, plus the demo device.
LsPci BusOf(std::vector<FakeDevice> devices) {
    // The lambda keeps its own copy of the list, so the view does not depend on the parameter of a
    // function that has returned. The demo device is not in the list: the view adds it itself.
    return LsPci([devices](vorn_lspci_callback callback, void* context) {
        for (const FakeDevice& d : devices)
            callback(context, d.bus, d.device, d.function, VNHW_PCI_VENDOR_ID, d.deviceId, VNHW_PCI_VENDOR_ID,
                     d.subsystemDeviceId);
    });
}

class ScanTest : public ::testing::Test {
protected:
    // The slot is cleared in addition to Reset(), because a rescan treats a board that has not
    // moved differently from one that has, and a location left by an earlier test could confuse
    // the two.
    void SetUp() override {
        for (DEVICE_INFO_DATA& entry : VNHW_DEVICES_INFO) {
            entry.Reset();
            entry.cardInfo.pciSlot = WD_PCI_SLOT{};
        }
    }
    void TearDown() override { SetUp(); }

    // An empty filter is passed as a null pointer, which places every product. The default limit
    // of 8 equals the size of ids, so a larger one must not be passed.
    uint64_t Scan(const LsPci& bus, uint64_t maxDevices = 8, std::vector<uint32_t> filter = {}) {
        return VNHW_ScanWithLsPci(bus, ids, maxDevices, filter.empty() ? nullptr : filter.data(), filter.size());
    }

    uint32_t ids[8] = {};
};

TEST_F(ScanTest, WithoutBoardsOnlyTheDemoDeviceIsPlaced) {
    const LsPci bus = BusOf({});
    ASSERT_EQ(1u, Scan(bus));
    EXPECT_EQ(kDemoPid, ids[0]);
    const DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[0];
    EXPECT_EQ(kDemoPid, entry.DevicePid);
    EXPECT_EQ(LSPCI_DEMO_PUBLIC_ID, entry.publicDevicePid);
    EXPECT_EQ(0, entry.cardInfo.nodeIndex);
    EXPECT_EQ(nullptr, entry.cardInfo.owner);
    // 10000 is beyond any 8-bit bus number, so the demo device sorts behind real boards when
    // entries are ordered by location.
    EXPECT_EQ(10000u, entry.cardInfo.pciSlot.dwBus);
    EXPECT_EQ("PCI {Bus:10000, Slot:10000, Function:10000}", entry.pciSlotText);
    EXPECT_TRUE(entry.driverServiceName.empty());
}

TEST_F(ScanTest, BoardsAreOrderedByLocationAndTheDemoDeviceComesLast) {
    // The list is out of order on purpose. Sorted by bus, device and function it becomes 3/0/1,
    // 3/1/0, 5/0/0, hence the products 0x221, 0x200 and 0x400.
    const LsPci bus = BusOf({{5, 0, 0, 0x20, 0x400}, {3, 1, 0, 0x10, 0x200}, {3, 0, 1, 0x11, 0x221}});
    ASSERT_EQ(4u, Scan(bus));
    const uint32_t expected[] = {0x221, 0x200, 0x400, kDemoPid};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i], ids[i]) << i;
        EXPECT_EQ(i, VNHW_DEVICES_INFO[i].cardInfo.nodeIndex);
    }
    EXPECT_EQ("PCI {Bus:3, Slot:0, Function:1}", VNHW_DEVICES_INFO[0].pciSlotText);
    EXPECT_EQ(0x11u, VNHW_DEVICES_INFO[0].publicDevicePid);
}

TEST_F(ScanTest, EightBoardsPlaceSevenAndNoDemoDevice) {
    std::vector<FakeDevice> devices;
    // Boards on buses 1 to 8 get the products 0x201 to 0x208. Seven are placed, so 0x207 is the
    // last id written, while bus 8 and the demo device are left out and ids[7] keeps its zero.
    for (uint8_t bus = 1; bus <= 8; ++bus) devices.push_back({bus, 0, 0, 0x10, static_cast<uint16_t>(0x200 + bus)});
    const LsPci bus = BusOf(devices);
    ASSERT_EQ(7u, Scan(bus));
    EXPECT_EQ(0x207u, ids[6]);
    EXPECT_EQ(0u, ids[7]);
}

TEST_F(ScanTest, FilterPlacesOnlyTheListedProducts) {
    const LsPci bus = BusOf({{3, 0, 0, 0x10, 0x200}});
    // The board at bus 3 is left out and takes no index, so the demo device moves up to entry 0.
    ASSERT_EQ(1u, Scan(bus, 8, {kDemoPid}));
    EXPECT_EQ(kDemoPid, VNHW_DEVICES_INFO[0].DevicePid);
    EXPECT_EQ(0, VNHW_DEVICES_INFO[0].cardInfo.nodeIndex);
    EXPECT_EQ(0u, Scan(bus, 8, {0x999}));
}

TEST_F(ScanTest, SmallLimitsPlaceNothingAndChangeNothing) {
    const LsPci bus = BusOf({{3, 0, 0, 0x10, 0x200}});
    // The scan places one device fewer than the limit, as with the eight boards above, so a limit
    // of 1 has room for none.
    EXPECT_EQ(0u, Scan(bus, 1));
    EXPECT_EQ(0u, Scan(bus, 0));
    EXPECT_EQ(0u, VNHW_DEVICES_INFO[0].DevicePid);
    EXPECT_EQ(0u, ids[0]);
}

TEST_F(ScanTest, RescanKeepsUnmovedBoardsAndResetsMovedOnes) {
    const LsPci before = BusOf({{3, 0, 0, 0x10, 0x200}, {4, 0, 0, 0x20, 0x400}});
    ASSERT_EQ(3u, Scan(before));
    // The driver tables serve as tags: a kept entry still has its pointer, and a reset entry has
    // lost it.
    for (int i = 0; i < 3; ++i) VNHW_DEVICES_INFO[i].driverTable = new WD_Library_SoftwareSimulator("");
    WD_Library* const demoTable = VNHW_DEVICES_INFO[2].driverTable;

    ASSERT_EQ(3u, Scan(before));
    EXPECT_NE(nullptr, VNHW_DEVICES_INFO[0].driverTable);
    EXPECT_NE(nullptr, VNHW_DEVICES_INFO[1].driverTable);

    // The two boards swap places: both entries are reset, the demo entry stays.
    const LsPci swapped = BusOf({{3, 0, 0, 0x20, 0x400}, {4, 0, 0, 0x10, 0x200}});
    ASSERT_EQ(3u, Scan(swapped));
    EXPECT_EQ(nullptr, VNHW_DEVICES_INFO[0].driverTable);
    EXPECT_EQ(nullptr, VNHW_DEVICES_INFO[1].driverTable);
    EXPECT_EQ(0x400u, VNHW_DEVICES_INFO[0].DevicePid);
    EXPECT_EQ(demoTable, VNHW_DEVICES_INFO[2].driverTable);
}

// A scan writes only as many entries as it places. Callers must go by the returned count, because
// entries behind it may still describe devices of an earlier scan.
TEST_F(ScanTest, EntriesBeyondTheScanAreLeftAlone) {
    ASSERT_EQ(2u, Scan(BusOf({{3, 0, 0, 0x10, 0x200}})));
    ASSERT_EQ(1u, Scan(BusOf({})));
    EXPECT_EQ(kDemoPid, VNHW_DEVICES_INFO[0].DevicePid);
    EXPECT_EQ(kDemoPid, VNHW_DEVICES_INFO[1].DevicePid);  // stale, as the scan leaves it
}

TEST(LsPciTest, LooksUpSlotsAndNames) {
    const LsPci bus = BusOf({{3, 0, 0, 0x10, 0x200}, {4, 0, 0, 0x11, 0x7777}});
    std::vector<WD_PCI_SLOT> slots;
    bus.GetSlots(slots);
    ASSERT_EQ(3u, slots.size());
    EXPECT_STREQ(LsPci_Pid2Name(0x200), bus.GetDisplayName(slots[0]));
    // Product 0x7777 is not a known one. It still has a slot and its ids, only the name is a
    // general text.
    EXPECT_STREQ("Incompatible device", bus.GetDisplayName(slots[1]));
    EXPECT_EQ(0x7777u, bus.GetInternalDeviceId(slots[1]));
    EXPECT_EQ(0x11u, bus.GetPublicDeviceId(slots[1]));
    EXPECT_EQ(kDemoPid, bus.GetDemoDevicePID());
    EXPECT_STREQ("", bus.GetInstancePath(slots[2]));
    // For a slot that is not on the bus the names are null and the id is 0, while the demo
    // device's instance path is an empty string. Callers have to handle both.
    const WD_PCI_SLOT absent{9, 9, 9};
    EXPECT_EQ(nullptr, bus.GetDisplayName(absent));
    EXPECT_EQ(nullptr, bus.GetServiceName(absent));
    EXPECT_EQ(0u, bus.GetInternalDeviceId(absent));
}

// The demo device names the kind of board the setting makes it play.
TEST(LsPciTest, TheDemoDeviceNamesTheKindItPlays) {
    const struct {
        uint32_t demoDevicePid;
        const char* name;
    } cases[] = {
        {0x200, "VORN software CoaXPress grabber emulator (virtual)"},
        {0x221, "VORN software CLHS grabber (virtual)"},
        {0x222, "VORN software 10GigE grabber (virtual)"},
        {0x400, "VORN software CXP grabber G2 (virtual)"},
        {0x201, "VORN software CoaXPress grabber emulator (virtual)"},
    };
    // The setting is global, so its present value is read first and written back at the end. 0x200
    // is the default if none is set.
    uint32_t before = 0x200;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "DemoDevicePID", before, 0x200, false,
                              nullptr);
    for (const auto& c : cases) {
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "DemoDevicePID", c.demoDevicePid,
                                  nullptr);
        // The view is built anew for each case, after the setting has been written, so that it
        // picks up the new kind.
        const LsPci bus = BusOf({});
        std::vector<WD_PCI_SLOT> slots;
        bus.GetSlots(slots);
        ASSERT_EQ(1u, slots.size());
        EXPECT_STREQ(c.name, bus.GetDisplayName(slots[0])) << std::hex << c.demoDevicePid;
    }
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "DemoDevicePID", before, nullptr);
}

// One row of the version table: the record version the caller asks with, and the fields it should
// then find filled in.
struct InfoCase {
    uint32_t productId;
    uint32_t version;
    uint8_t isVirtual;
    uint8_t role;         // 0: not written
    uint32_t protocol;    // 0xEEEE: not written
    uint32_t generation;  // 0xEEEE: not written
};

class DeviceInfoTest : public ScanTest {};

// With the bus hidden from it, libpci raises its fatal error, whose handler
// must not return: the walk gives up and the process goes on (libpci's own
// handler would end it with exit code 1). Runs in a child with a mount
// namespace of its own, which needs root.
TEST(LsPciWalk, FatalErrorOfTheLibraryEndsTheWalkNotTheProcess) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hide the PCI bus in a mount namespace";
    // The child's exit code carries the result: 0 for a walk that found nothing, 1 for one that
    // still found devices, 3 if the mounts could not be set up, which skips the test.
    const int result = SharedBoardTest::RunInChild([] {
        // Making all mounts private after the unshare keeps the tmpfs below from spreading to the
        // machine's own mount namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 3;
        // An empty tmpfs laid over the directory hides the bus without changing anything in it.
        if (::mount("none", "/sys/bus/pci", "tmpfs", 0, nullptr) != 0) return 3;
        ::mount("none", "/proc/bus/pci", "tmpfs", 0, nullptr);  // absent on some machines
        int found = 0;
        // The callback is a plain function pointer, so the lambda captures nothing and the counter
        // travels through the context argument.
        vorn_lspci_init([](void* context, uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t,
                           uint16_t) { ++*static_cast<int*>(context); },
                        &found);
        return found == 0 ? 0 : 1;
    });
    if (result == 3) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(result, 0);
}

TEST_F(DeviceInfoTest, DescribesBoardsByVersion) {
    constexpr uint32_t kUnwritten = 0xEEEE;
    // Each version adds fields: role from version 2, protocol from 3, generation from 4. The row
    // for 0x421 with version 3 therefore gets a protocol but its generation stays unwritten.
    const InfoCase cases[] = {
        {0xFACE0200, 4, 1, 1, 0, 1},
        {0xFACE0240, 4, 1, 1, 0xFFFF, 1},
        {0x200, 1, 0, 0, kUnwritten, kUnwritten},
        {0x100, 2, 0, 2, kUnwritten, kUnwritten},
        {0x421, 3, 0, 1, 1, kUnwritten},
        {0x1422, 4, 0, 1, 0xFFFF, 2},
        {0x422, 4, 0, 1, 2, 2},
        {0x210, 0, 0, 0, kUnwritten, kUnwritten},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.productId << " v" << c.version);
        // The cast keeps the low 16 bits, so 0xFACE0240 goes on the bus as 0x240. The full id is
        // put into the entry after the scan.
        const LsPci bus = BusOf({{2, 0, 0, 0x10, static_cast<uint16_t>(c.productId)}});
        VNHW_DEVICES_INFO[0].Reset();
        ASSERT_EQ(2u, Scan(bus));
        VNHW_DEVICES_INFO[0].DevicePid = c.productId;  // ids above 16 bits come only from the settings

        _VN_DEVICE_INFO info{};
        info.version = c.version;
        // protocol and generation are filled with a marker to show whether they were written. role
        // needs none, since info starts zeroed and 0 stands for unwritten in the table.
        info.protocol = kUnwritten;
        info.generation = kUnwritten;
        ASSERT_EQ(HW_OK, VNHW_DeviceInfoWithLsPci(bus, 0, &info));
        // The version is overwritten with 4, whichever one the caller asked with.
        EXPECT_EQ(4u, info.version);
        EXPECT_EQ(c.productId, info.devicePid);
        EXPECT_EQ(2u, info.bus);
        EXPECT_EQ(c.isVirtual, info.isVirtual);
        EXPECT_EQ(c.role, info.role);
        EXPECT_EQ(c.protocol, info.protocol);
        EXPECT_EQ(c.generation, info.generation);
    }
}

TEST_F(DeviceInfoTest, RefusesBadIndexVersionAndRecord) {
    const LsPci bus = BusOf({});
    _VN_DEVICE_INFO info{};
    info.version = 3;
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_DeviceInfoWithLsPci(bus, 8, &info));
    // A bad index sets the version to 0, and an unknown version sets it to 4, the highest one
    // accepted. The caller can thus tell the two apart although the status is the same.
    EXPECT_EQ(0u, info.version);
    info.version = 3;
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_DeviceInfoWithLsPci(bus, -1, &info));
    info.version = 5;
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_DeviceInfoWithLsPci(bus, 0, &info));
    EXPECT_EQ(4u, info.version);
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_DeviceInfoWithLsPci(bus, 0, nullptr));
}

TEST_F(DeviceInfoTest, UnscannedEntryHasAnEmptyName) {
    _VN_DEVICE_INFO info{};
    // Filled with a letter so that the empty name must have been written by the call. Index 5 is
    // within the table, so an entry that was never scanned is no error.
    std::memset(info.displayName, 'x', sizeof info.displayName);
    ASSERT_EQ(HW_OK, VNHW_DeviceInfoWithLsPci(BusOf({}), 5, &info));
    EXPECT_STREQ("", info.displayName);
}

// This machine has a PCI bus but no board of ours: the scan finds the demo
// board alone.
TEST_F(ScanTest, ThisMachineShowsTheDemoBoard) {
    uint32_t productIds[8] = {};
    ASSERT_EQ(1u, VNHW_Scan(productIds, 8, nullptr, 0));
    EXPECT_EQ(kDemoPid, productIds[0]);

    _VN_DEVICE_INFO info{};
    info.version = VN_DEVICE_INFO_VERSION;
    ASSERT_EQ(HW_OK, VNHW_DeviceInfo(0, &info));
    EXPECT_EQ(kDemoPid, info.devicePid);
    EXPECT_EQ(1, info.isVirtual);
    EXPECT_EQ(1, info.role);
    EXPECT_EQ(0u, info.protocol);
    EXPECT_EQ(1u, info.generation);
    EXPECT_EQ(10000u, info.bus);
    EXPECT_NE(nullptr, std::strstr(info.displayName, "(virtual)"));

    ASSERT_NE(nullptr, VNHW_DeviceDisplayName(0));
    EXPECT_STREQ(info.displayName, VNHW_DeviceDisplayName(0));
    // Index 1 is within the table but has no device, and 8 is outside it. Both give null.
    EXPECT_EQ(nullptr, VNHW_DeviceDisplayName(1));
    EXPECT_EQ(nullptr, VNHW_DeviceDisplayName(8));
}

// A test can list a camera-simulator board beside the demo board, and take it away again.
TEST_F(ScanTest, AddedSoftwareBoardFollowsTheDemoBoard) {
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_AddSoftwareBoard(0x100)) << "real hardware is not added";
    ASSERT_EQ(HW_OK, VNHW_AddSoftwareBoard(VNHW_SOFTWARE_CAMERA_SIMULATOR_PID));
    uint32_t productIds[8] = {};
    const uint64_t placed = VNHW_Scan(productIds, 8, nullptr, 0);
    _VN_DEVICE_INFO info{};
    info.version = VN_DEVICE_INFO_VERSION;
    const VNHWSTATUS described = VNHW_DeviceInfo(1, &info);
    // The added board is removed before the first assertion on the results. A failing ASSERT would
    // otherwise leave it listed for the tests that follow.
    VNHW_RemoveSoftwareBoards();
    ASSERT_EQ(2u, placed);
    EXPECT_EQ(kDemoPid, productIds[0]);
    EXPECT_EQ(VNHW_SOFTWARE_CAMERA_SIMULATOR_PID, productIds[1]);
    ASSERT_EQ(HW_OK, described);
    EXPECT_EQ(2, info.role);
    EXPECT_EQ(0u, info.protocol);
    EXPECT_EQ(1, info.isVirtual);
    EXPECT_STREQ("VORN software camera simulator (virtual)", info.displayName);

    // With the board taken away again the scan is back to the demo board alone.
    EXPECT_EQ(1u, VNHW_Scan(productIds, 8, nullptr, 0));
}

}  // namespace
}  // namespace VNHWScan_test
