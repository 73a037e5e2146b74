// The kernel-driver adapter, driven through the real driver entry-point table
// against the fake driver.

#include "FakeDriver.h"

#include "DriverRequest.h"
#include "WD_DeviceOwner.h"
#include "WD_Library.h"
#include "wdlib.h"
#include "VNTestWait.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace DriverAdapter_test {
namespace {

// Drives the kernel-driver adapter through its entry-point table and checks both what callers get
// back and what reaches the fake driver's nodes. The fixture loads the table and adds node 0; Open
// hands out the card record itself as the device handle and then empties the request log, so a
// test sees just the requests of its own calls. Expected requests are built as plain records and
// compared byte for byte with the logged ones. Failures are provoked through flags on the fake
// node, and interrupts travel as real queued signals to a callback that counts them in a probe.
constexpr uint32_t kVendor = 0x1D2A;
constexpr uint32_t kDevice = 0x0300;

// The folder name takes its prefix from VN_TEST_UNIQUE, so test processes started with different
// values do not share a folder under /tmp; without the variable they all use "vntest".
std::string FakeFolder() {
    const char* unique = std::getenv("VN_TEST_UNIQUE");
    return std::string("/tmp/") + (unique != nullptr ? unique : "vntest") + "-fakedriver";
}

// The record a request should carry.
struct Golden {
    bool isWrite;
    // Compared as raw bytes in ExpectRecords, so a field that the adapter fills differently fails
    // the test even if nobody reads that field.
    DriverRequest record;
    bool anyUserAddr;  // the adapter's own result word: only non-null is checked
};

DriverRequest Record(uint32_t bar, uint32_t command, uint64_t deviceAddr, const void* user, const void* aux,
                     uint32_t size) {
    // Value-initialised so that a field not assigned below is zero in the byte comparison.
    DriverRequest r{};
    r.bar_id = bar;
    r.command = command;
    r.device_addr = deviceAddr;
    r.user_addr = reinterpret_cast<uint64_t>(user);
    r.aux = reinterpret_cast<uint64_t>(aux);
    r.size = size;
    return r;
}

// Commands differ from register accesses in two fields: the bar is DRIVER_COMMAND_BAR and the
// device address is 0. Register accesses are built with Record directly, with the real bar and
// command 0.
Golden Cmd(bool isWrite, uint32_t command, const void* user, const void* aux, uint32_t size, bool anyUser = false) {
    return Golden{isWrite, Record(DRIVER_COMMAND_BAR, command, 0, user, aux, size), anyUser};
}

void ExpectRecords(const std::vector<Golden>& expected, const std::vector<FakeDriver::Request>& actual) {
    // ASSERT leaves this helper, not the calling test; it keeps the loop from indexing past the
    // shorter list.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        DriverRequest want = expected[i].record;
        DriverRequest got = actual[i].record;
        EXPECT_EQ(expected[i].isWrite, actual[i].isWrite);
        if (expected[i].anyUserAddr) {
            EXPECT_NE(0u, got.user_addr);
            // The address can't be known in advance, so the actual one is copied into the
            // expectation; the byte comparison then still covers the remaining fields.
            want.user_addr = got.user_addr;
        }
        EXPECT_EQ(0, std::memcmp(&want, &got, sizeof(DriverRequest)))
            << "bar " << got.bar_id << " command " << got.command << " device_addr " << got.device_addr << " size "
            << got.size;
    }
}

// A device record as the adapter sees it.
class FakeOwner : public WD_DeviceOwner {
public:
    // Both switches and the faked range may be changed between calls, because the overrides below
    // read them afresh on each call.
    bool noExclusiveLock = false;
    bool refuse = false;
    // Empty means that writes are not redirected. Otherwise its size is the length of the faked
    // range.
    std::vector<uint8_t> faked;

    bool WD_NoExclusiveLock() const override { return noExclusiveLock; }
    WriteFilterResult WD_CheckWriteFilter(uint32_t, uint64_t, uint32_t, void const*) override {
        WriteFilterResult result;
        result.refused = refuse;
        if (!faked.empty()) {
            // Points into the vector's own storage, so the vector must not be resized while the
            // adapter still uses the result.
            result.fakedContent = faked.data();
            result.fakedBytes = faked.size();
        }
        return result;
    }
};

// Interrupt callback of the tests: counts calls per data pointer.
struct InterruptProbe {
    // Atomic because the count is raised from the interrupt callback while the test thread polls
    // it.
    std::atomic<int> calls{0};
};

void CountInterrupt(void* data) { static_cast<InterruptProbe*>(data)->calls.fetch_add(1); }
// Adds 2 where CountInterrupt adds 1, so the count after one interrupt tells which of the two
// handlers ran.
void CountInterruptTwice(void* data) { static_cast<InterruptProbe*>(data)->calls.fetch_add(2); }

bool DefaultActionOfInterruptSignal() {
    struct sigaction current {};
    // A null new action makes sigaction a pure query, so checking does not disturb the installed
    // handler.
    sigaction(WD_INTERRUPT_SIGNAL, nullptr, &current);
    // The flag is tested first because sa_handler is meaningful just when SA_SIGINFO is unset;
    // with the flag set the handler is held in sa_sigaction.
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

class DriverAdapter : public ::testing::Test {
protected:
    DriverAdapter() : fake(FakeFolder()) {
        library.LoadWdLibrary("");
        fake.AddNode(0, kVendor, kDevice, {3, 0, 0});
    }

    // Opens node `index` for `owner`; the card record is the device handle.
    WDC_DEVICE_HANDLE Open(WD_PCI_CARD_INFO& record, int index, WD_DeviceOwner* owner = nullptr) {
        // Clears whatever an earlier open left in the record. Fields a test wants to set, such as
        // the owner, must therefore be set after Open.
        record = WD_PCI_CARD_INFO{};
        record.nodeIndex = index;
        WDC_DEVICE_HANDLE device = nullptr;
        EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_PciDeviceOpen(&device, &record, owner, nullptr, nullptr, nullptr));
        // The handle is the address of the caller's record, so the record must stay alive and in
        // place as long as the handle is used.
        EXPECT_EQ(&record, device);
        // Drops anything logged during the open, so that later comparisons start from an empty
        // log.
        fake.TakeRequests();
        return device;
    }

    // Declared before the library so that it is destroyed after it; the nodes outlive the adapter
    // that talks to them.
    FakeDriver fake;
    WD_Library library;
    WD_PCI_CARD_INFO card{};
};

TEST_F(DriverAdapter, TableLoadsOnceWithEveryEntryAndKeepsTheLockLimit) {
    EXPECT_TRUE(library.IsLoaded());
    // A second load reports success whatever path it is given, as the table is already there.
    EXPECT_TRUE(library.LoadWdLibrary("ignored"));
    EXPECT_EQ(0x20000000u, library.MaxLockSize());
    EXPECT_NE(nullptr, library.WDC_DriverOpen);
    EXPECT_NE(nullptr, library.WDC_ReadAddrBlock);
    EXPECT_EQ(0u, library.WDC_DriverOpen(0, "x"));
    EXPECT_EQ(0u, library.WDC_CardCleanupSetup(nullptr, nullptr, 0, 0));
    // The loaded state belongs to the object: a new library is unloaded even though the fixture's
    // one is loaded.
    WD_Library fresh;
    EXPECT_FALSE(fresh.IsLoaded());
}

// Every command of the protocol, as the 40-byte records that reach the node.
TEST_F(DriverAdapter, SendsGoldenRecordsForEveryRequest) {
    WDC_DEVICE_HANDLE device = Open(card, 0);
    uint32_t word = 0x12345678;
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    WD_DEBUG_INFO info{};
    InterruptProbe probe;
    // Page-aligned, so the three pages' worth of bytes cover exactly three pages.
    alignas(4096) static uint8_t buffer[3 * 4096];
    // Filled by the "buffer lock" case and used by the sync and unlock cases after it, so the
    // order of the table matters.
    WD_DMA* dma = nullptr;
    WD_PCI_CONFIG_DUMP dump{};
    uint16_t configValue = 0;
    dump.pBuffer = &configValue;

    struct Case {
        const char* name;
        std::function<uint32_t()> call;
        // A function rather than a ready list: the lock case expects the value of dma, which
        // exists only after its call has run.
        std::function<std::vector<Golden>()> expected;
    };
    const std::vector<Case> cases = {
        {"register read",
         [&] { return library.WDC_ReadAddrBlock(device, 2, 0x5010, 4, &word, WDC_MODE_32, WDC_ADDR_RW_DEFAULT); },
         [&] {
             // The caller's own pointer is expected in the record, so the driver fills the word
             // without an intermediate copy in the adapter.
             return std::vector<Golden>{{false, Record(2, 0, 0x5010, &word, nullptr, 4), false}};
         }},
        {"register write",
         [&] { return library.WDC_WriteAddrBlock(device, 0, 0x100, 8, block, WDC_MODE_32, WDC_ADDR_RW_DEFAULT); },
         [&] {
             // Eight bytes go out as one record of size 8, not as two 4-byte ones, although the
             // mode is WDC_MODE_32.
             return std::vector<Golden>{{true, Record(0, 0, 0x100, block, nullptr, 8), false}};
         }},
        {"interrupt enable", [&] { return library.WDC_IntEnable(device, nullptr, 0, 0, CountInterrupt, &probe, 0); },
         [&] {
             // Two requests in this order: the enable carries the card record in aux, then the
             // payload request points at the record's node index, the number that later comes back
             // with the signal.
             return std::vector<Golden>{Cmd(true, ACLPCI_CMD_INTERRUPT_ENABLE, nullptr, &card, 0),
                                        Cmd(true, ACLPCI_CMD_SET_SIGNAL_PAYLOAD, &card.nodeIndex, nullptr, 0)};
         }},
        {"interrupt disable", [&] { return library.WDC_IntDisable(device); },
         [&] { return std::vector<Golden>{Cmd(true, ACLPCI_CMD_INTERRUPT_DISABLE, nullptr, &card, 0)}; }},
        {"buffer lock", [&] { return library.WDC_DMASGBufLock(device, buffer, 0xC8, sizeof(buffer), &dma); },
         [&] { return std::vector<Golden>{Cmd(true, ACLPCI_CMD_DMA_SGLOCK, buffer, dma, 0)}; }},
        {"sync after CPU writes", [&] { return library.WDC_DMASyncCpu(dma); },
         [&] { return std::vector<Golden>{Cmd(true, ACLPCI_CMD_DMA_SYNC_FOR_DEVICE, nullptr, dma, 0)}; }},
        {"sync after board writes", [&] { return library.WDC_DMASyncIo(dma); },
         [&] { return std::vector<Golden>{Cmd(true, ACLPCI_CMD_DMA_SYNC_FOR_CPU, nullptr, dma, 0)}; }},
        {"buffer unlock", [&] { return library.WDC_DMABufUnlock(dma); },
         [&] { return std::vector<Golden>{Cmd(true, ACLPCI_CMD_DMA_SGUNLOCK, nullptr, dma, 0)}; }},
        {"link status", [&] { return library.WD_PciConfigDumpImp(device, &dump); },
         [&] {
             // Width and speed are read into words of the adapter's own, hence the final true: the
             // address just has to be non-null.
             return std::vector<Golden>{Cmd(false, ACLPCI_CMD_READ_LINK_WIDTH, nullptr, nullptr, 4, true),
                                        Cmd(false, ACLPCI_CMD_READ_LINK_SPEED, nullptr, nullptr, 4, true)};
         }},
        {"debug record", [&] { return WDC_VornDebug(device, &info); },
         [&] { return std::vector<Golden>{Cmd(false, ACLPCI_CMD_VORN_DEBUG, &info, nullptr, 0)}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WD_STATUS_SUCCESS, c.call());
        // The expectation is built after the call above, and TakeRequests empties the log, so each
        // case sees its own requests alone.
        ExpectRecords(c.expected(), fake.TakeRequests());
    }
}

TEST_F(DriverAdapter, ScanSendsGoldenQueriesAndListsMatchingNodesOnly) {
    fake.AddNode(2, kVendor, 0x0400, {4, 0, 0});   // other device id
    fake.AddNode(5, kVendor, kDevice, {7, 1, 2});  // match
    // Ids match, but another process holds the node, so the scan has to pass over it.
    fake.AddNode(6, kVendor, kDevice, {8, 0, 0}).heldByOtherProcess = true;
    WDC_PCI_SCAN_RESULT result{};

    ASSERT_EQ(WD_STATUS_SUCCESS, library.WDC_PciScanDevices(kVendor, kDevice, &result));

    // Nodes 0 and 5 match. Results are packed, so node 5 sits in entry 1 and the node number must
    // be read from nodeIndex, not taken from the position.
    ASSERT_EQ(2u, result.dwNumDevices);
    EXPECT_EQ(0u, result.nodeIndex[0]);
    EXPECT_EQ(5u, result.nodeIndex[1]);
    EXPECT_EQ(7u, result.deviceSlot[1].dwBus);
    EXPECT_EQ(1u, result.deviceSlot[1].dwSlot);
    EXPECT_EQ(2u, result.deviceSlot[1].dwFunction);
    EXPECT_EQ(kVendor, result.deviceId[1].dwVendorId);
    EXPECT_EQ(kDevice, result.deviceId[1].dwDeviceId);
    EXPECT_EQ(0u, fake.OpenDescriptors()) << "every probed node is closed again";

    std::vector<FakeDriver::Request> requests = fake.TakeRequests();
    // The log mixes the requests of the probed nodes; one node is picked out to check its exact
    // sequence.
    std::vector<FakeDriver::Request> node5;
    for (const auto& r : requests)
        if (r.node == 5) node5.push_back(r);
    // The user addresses are those of entry 1 in the result: the queries write straight into the
    // entry that the node will occupy, in the order device id, vendor id, bus, slot, function.
    ExpectRecords({Cmd(false, ACLPCI_CMD_READ_DEVICE_ID, &result.deviceId[1].dwDeviceId, nullptr, 4),
                   Cmd(false, ACLPCI_CMD_READ_VENDOR_ID, &result.deviceId[1].dwVendorId, nullptr, 4),
                   Cmd(false, ACLPCI_CMD_READ_BUS, &result.deviceSlot[1].dwBus, nullptr, 4),
                   Cmd(false, ACLPCI_CMD_READ_SLOT, &result.deviceSlot[1].dwSlot, nullptr, 4),
                   Cmd(false, ACLPCI_CMD_READ_FUNCTION, &result.deviceSlot[1].dwFunction, nullptr, 4)},
                  node5);
    for (const auto& r : requests) EXPECT_NE(6, r.node) << "a node locked elsewhere gets no request";
}

TEST_F(DriverAdapter, ScanWithoutMatchOrResult) {
    WDC_PCI_SCAN_RESULT result{};
    // A stale count, to show that a scan without a match resets it to 0 and still counts as a
    // success.
    result.dwNumDevices = 9;
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_PciScanDevices(0xFFFF, 0xFFFF, &result));
    EXPECT_EQ(0u, result.dwNumDevices);
    EXPECT_EQ(WD_NULL_ARGUMENT, library.WDC_PciScanDevices(kVendor, kDevice, nullptr));
}

TEST_F(DriverAdapter, OpenTakesTheNodeExclusivelyUnlessTheOwnerSharesIt) {
    WD_PCI_CARD_INFO first{};
    WDC_DEVICE_HANDLE device = Open(first, 0);
    EXPECT_GE(first.fd, 0);

    WD_PCI_CARD_INFO second{};
    // Same node as the first record: the lock also holds between two opens within one process.
    second.nodeIndex = 0;
    WDC_DEVICE_HANDLE other = nullptr;
    EXPECT_EQ(WD_RESOURCE_OVERLAP, library.WDC_PciDeviceOpen(&other, &second, nullptr, nullptr, nullptr, nullptr));
    // A refused open leaves a negative descriptor in the record, so the record can't pass for an
    // open one.
    EXPECT_LT(second.fd, 0);
    EXPECT_EQ(1u, fake.OpenDescriptors()) << "the refused node is closed";

    FakeOwner sharing;
    // The first open still holds its lock here; an owner that asks for no exclusive lock gets in
    // beside it.
    sharing.noExclusiveLock = true;
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_PciDeviceOpen(&other, &second, &sharing, nullptr, nullptr, nullptr));
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_PciDeviceClose(other));
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_PciDeviceClose(device));
    EXPECT_EQ(0u, fake.OpenDescriptors());

    // Closing dropped the lock: the node opens exclusively again.
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_PciDeviceOpen(&other, &second, nullptr, nullptr, nullptr, nullptr));
    library.WDC_PciDeviceClose(other);
}

TEST_F(DriverAdapter, OpenOfAMissingNodeFailsAndNothingIsSentOnIt) {
    WD_PCI_CARD_INFO missing{};
    missing.nodeIndex = 9;
    WDC_DEVICE_HANDLE device = nullptr;
    EXPECT_EQ(WD_NODE_OPEN_FAILED, library.WDC_PciDeviceOpen(&device, &missing, nullptr, nullptr, nullptr, nullptr));
    EXPECT_LT(missing.fd, 0);
    uint32_t word = 0;
    // The failed record itself serves as the handle. Its negative descriptor must end in an error
    // code, with no request reaching a node.
    EXPECT_EQ(WD_REQUEST_FAILED, library.WDC_ReadAddrBlock(&missing, 0, 0, 4, &word, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
    EXPECT_TRUE(fake.TakeRequests().empty());
    EXPECT_EQ(WD_NULL_ARGUMENT, library.WDC_PciDeviceOpen(&device, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(DriverAdapter, RegistersReachTheBoardAndDriverRefusalsAreReported) {
    WDC_DEVICE_HANDLE device = Open(card, 0);
    const uint32_t value = 0xCAFEF00D;
    ASSERT_EQ(WD_STATUS_SUCCESS,
              library.WDC_WriteAddrBlock(device, 2, 0x40, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
    uint32_t back = 0;
    ASSERT_EQ(WD_STATUS_SUCCESS,
              library.WDC_ReadAddrBlock(device, 2, 0x40, 4, &back, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
    EXPECT_EQ(value, back);

    EXPECT_EQ(WD_REQUEST_FAILED,
              library.WDC_ReadAddrBlock(device, 2, 0x10000, 4, &back, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
    // From here even an offset that worked before is refused, which shows that the driver's answer
    // decides the result.
    fake.node(0).failRegisterAccess = true;
    EXPECT_EQ(WD_REQUEST_FAILED, library.WDC_WriteAddrBlock(device, 2, 0, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
    // A null handle has a status of its own, distinct from a request that the driver refused.
    EXPECT_EQ(WD_NULL_ARGUMENT, library.WDC_ReadAddrBlock(nullptr, 0, 0, 4, &back, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
}

TEST_F(DriverAdapter, WriteFiltersRefuseOrRedirectWrites) {
    FakeOwner owner;
    WDC_DEVICE_HANDLE device = Open(card, 0, &owner);
    // Set after Open, which clears the record first.
    card.owner = &owner;
    const uint32_t value = 0x11223344;

    owner.refuse = true;
    // A refused write is reported to the caller and must not leave a request in the log.
    EXPECT_EQ(WD_WRITE_FILTERED, library.WDC_WriteAddrBlock(device, 0, 8, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
    EXPECT_TRUE(fake.TakeRequests().empty());

    owner.refuse = false;
    // Four bytes are written into a range of two, so the copy has to be clipped. On a
    // little-endian host 0x11223344 is stored as 44 33 22 11, and the first two bytes, 0x44 and
    // 0x33, arrive.
    owner.faked.assign(2, 0);  // a faked range smaller than the write
    // The redirected write counts as a success for the caller although nothing is sent to the
    // driver.
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_WriteAddrBlock(device, 0, 8, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
    EXPECT_TRUE(fake.TakeRequests().empty());
    EXPECT_EQ(0x44, owner.faked[0]);
    EXPECT_EQ(0x33, owner.faked[1]);
    EXPECT_EQ(0, fake.node(0).bars[0][8]) << "the board register keeps its value";
}

TEST_F(DriverAdapter, PinnedBuffersCountTheirPagesAndCarryThePageList) {
    WDC_DEVICE_HANDLE device = Open(card, 0);
    struct Case {
        uint64_t address;
        uint32_t bytes;
        uint32_t pages;
    };
    // The page count depends on the offset within the first page as well as on the size. Two bytes
    // at 0x10FFF touch the pages at 0x10000 and 0x11000, so 2. For 0x11800 with 8192 bytes the
    // offset 0x800 plus 0x2000 gives 0x2800, which needs 3 pages of 0x1000.
    const Case cases[] = {{0x10FFF, 1, 1}, {0x10FFF, 2, 2}, {0x11000, 4096, 1}, {0x11000, 4097, 2}, {0x11800, 8192, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + c.bytes);
        WD_DMA* dma = nullptr;
        // The addresses are plain numbers and are not backed by memory of the test, so nothing
        // here may read or write through them.
        ASSERT_EQ(WD_STATUS_SUCCESS,
                  library.WDC_DMASGBufLock(device, reinterpret_cast<void*>(c.address), 0xA8, c.bytes, &dma));
        ASSERT_NE(nullptr, dma);
        EXPECT_EQ(c.pages, dma->dwPages);
        EXPECT_EQ(c.address, dma->pUserAddr);
        EXPECT_EQ(0u, dma->pKernelAddr);
        EXPECT_EQ(0xA8u, dma->dwOptions);
        EXPECT_EQ(c.bytes, dma->dwBytes);
        // The page entries must add up to exactly the requested size, not to whole pages: the 2
        // bytes at 0x10FFF total 2 over two entries.
        uint64_t total = 0;
        for (uint32_t i = 0; i < dma->dwPages; ++i) total += dma->Page[i].dwBytes;
        EXPECT_EQ(c.bytes, total) << "the driver filled every page entry";
        // Unlocked in each round, so that the check after the loop finds no buffer left with the
        // node.
        EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_DMABufUnlock(dma));
    }
    EXPECT_TRUE(fake.node(0).lockedDma.empty());
}

TEST_F(DriverAdapter, PinnedBufferErrors) {
    WDC_DEVICE_HANDLE device = Open(card, 0);
    // A record that did not come from a lock call; the adapter has to recognise that and not trust
    // its contents.
    WD_DMA stranger{};
    EXPECT_EQ(WD_UNKNOWN_DMA_BUFFER, library.WDC_DMASyncCpu(&stranger));
    EXPECT_EQ(WD_UNKNOWN_DMA_BUFFER, library.WDC_DMASyncIo(&stranger));
    EXPECT_EQ(WD_UNKNOWN_DMA_BUFFER, library.WDC_DMABufUnlock(&stranger));

    // Starts as a non-null value so that the null check below proves the failed lock cleared it.
    WD_DMA* dma = reinterpret_cast<WD_DMA*>(1);
    fake.node(0).failingCommands.insert(ACLPCI_CMD_DMA_SGLOCK);
    EXPECT_EQ(WD_REQUEST_FAILED, library.WDC_DMASGBufLock(device, reinterpret_cast<void*>(0x1000), 0, 16, &dma));
    EXPECT_EQ(nullptr, dma);
    EXPECT_EQ(WD_NULL_ARGUMENT, library.WDC_DMASGBufLock(device, reinterpret_cast<void*>(0x1000), 0, 16, nullptr));

    // A refused unlock still forgets the record.
    fake.node(0).failingCommands.clear();
    ASSERT_EQ(WD_STATUS_SUCCESS, library.WDC_DMASGBufLock(device, reinterpret_cast<void*>(0x1000), 0, 16, &dma));
    // Set after the lock succeeded, so the unlock alone is refused.
    fake.node(0).failingCommands.insert(ACLPCI_CMD_DMA_SGUNLOCK);
    EXPECT_EQ(WD_REQUEST_FAILED, library.WDC_DMABufUnlock(dma));
    EXPECT_EQ(WD_UNKNOWN_DMA_BUFFER, library.WDC_DMASyncCpu(dma));
}

TEST_F(DriverAdapter, ConfigurationReadsGiveCapabilityPointerOrLinkStatus) {
    WDC_DEVICE_HANDLE device = Open(card, 0);
    fake.node(0).linkWidth = 8;
    // 0x13 masked to four bits is 3.
    fake.node(0).linkSpeed = 0x13;  // only the low four bits count
    struct Case {
        uint32_t offset;
        bool driverFails;
        uint16_t value;
    };
    // Offset 0x34 yields the fixed pointer 0x10, with or without a working driver. Offset 0x12
    // yields the link status, width shifted left by four plus speed: width 8 and speed 3 give
    // 0x83. When the driver refuses both reads, the fallback is 0x42, that is width 4 and speed 2.
    const Case cases[] = {{0x34, false, 0x10}, {0x12, false, 0x83}, {0x12, true, 0x42}, {0x34, true, 0x10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // The node lives through the whole loop, so a failure set by one case would otherwise leak
        // into the next.
        fake.node(0).failingCommands.clear();
        if (c.driverFails) fake.node(0).failingCommands = {ACLPCI_CMD_READ_LINK_WIDTH, ACLPCI_CMD_READ_LINK_SPEED};
        uint16_t value = 0;
        WD_PCI_CONFIG_DUMP dump{};
        dump.pBuffer = &value;
        dump.dwOffset = c.offset;
        // Success is expected in the failing cases too: a refused link query shows only in the
        // fallback value.
        EXPECT_EQ(WD_STATUS_SUCCESS, library.WD_PciConfigDumpImp(device, &dump));
        EXPECT_EQ(c.value, value);
    }
    EXPECT_EQ(WD_NULL_ARGUMENT, library.WD_PciConfigDumpImp(device, nullptr));
}

TEST_F(DriverAdapter, DebugRecordComesFromTheDriver) {
    WDC_DEVICE_HANDLE device = Open(card, 0);
    fake.node(0).debugInfo.interruptCount = 17;
    WD_DEBUG_INFO info{};
    EXPECT_EQ(WD_STATUS_SUCCESS, WDC_VornDebug(device, &info));
    EXPECT_EQ(17u, info.interruptCount);
    fake.node(0).failingCommands.insert(ACLPCI_CMD_VORN_DEBUG);
    EXPECT_EQ(WD_REQUEST_FAILED, WDC_VornDebug(device, &info));
}

TEST_F(DriverAdapter, QueuedInterruptSignalReachesTheHandlerOfItsNode) {
    fake.AddNode(3, kVendor, kDevice, {4, 0, 0});
    WD_PCI_CARD_INFO card3{};
    WDC_DEVICE_HANDLE device0 = Open(card, 0);
    WDC_DEVICE_HANDLE device3 = Open(card3, 3);
    InterruptProbe probe0;
    InterruptProbe probe3;

    // A null handle asks whether any device has interrupts enabled, while a real handle asks about
    // that device.
    EXPECT_EQ(0, library.WDC_IntIsEnabled(nullptr));
    ASSERT_EQ(WD_STATUS_SUCCESS, library.WDC_IntEnable(device0, nullptr, 0, 0, CountInterrupt, &probe0, 0));
    ASSERT_EQ(WD_STATUS_SUCCESS,
              library.WDC_IntEnable(device3, nullptr, 0, WD_INTERRUPT_OPTION_RESTART, CountInterrupt, &probe3, 0));
    EXPECT_EQ(getpid(), fake.node(3).ownerPid);
    EXPECT_TRUE(fake.node(3).async);
    // The payload is the node index. It comes back with the signal and selects the data pointer
    // handed to the callback.
    EXPECT_EQ(3, fake.node(3).signalPayload);
    EXPECT_EQ(1, library.WDC_IntIsEnabled(device3));
    EXPECT_EQ(1, library.WDC_IntIsEnabled(nullptr));

    ASSERT_TRUE(fake.RaiseInterrupt(3, 1u << 4));
    EXPECT_TRUE(VNTest::WaitUntil([&] { return probe3.calls.load() == 1; }));
    // Checked after node 3's call has been seen, so a signal delivered to the wrong node would
    // show up here.
    EXPECT_EQ(0, probe0.calls.load());

    // A later enable replaces the handler for every node.
    ASSERT_EQ(WD_STATUS_SUCCESS, library.WDC_IntEnable(device3, nullptr, 0, 0, CountInterruptTwice, &probe3, 0));
    ASSERT_TRUE(fake.RaiseInterrupt(0, 1));
    // One interrupt takes probe0 from 0 to 2. The new function therefore runs for node 0 as well,
    // although it was passed with node 3, while node 0 keeps its own data pointer.
    EXPECT_TRUE(VNTest::WaitUntil([&] { return probe0.calls.load() == 2; }));

    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_IntDisable(device0));
    EXPECT_EQ(0, library.WDC_IntIsEnabled(device0));
    // Node 3 is still enabled, so the shared signal handler must stay installed; with the default
    // action back, the next signal would end the process.
    EXPECT_EQ(1, library.WDC_IntIsEnabled(nullptr));
    EXPECT_FALSE(DefaultActionOfInterruptSignal());

    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_IntDisable(device3));
    EXPECT_EQ(0, library.WDC_IntIsEnabled(nullptr));
    EXPECT_TRUE(DefaultActionOfInterruptSignal()) << "the last disable restores the default action";
    EXPECT_FALSE(fake.node(3).interruptsEnabled);
}

TEST_F(DriverAdapter, SignalsOutsideTheNodeRangeOrWithoutHandlerAreIgnored) {
    WDC_DEVICE_HANDLE device = Open(card, 0);
    InterruptProbe probe;
    ASSERT_EQ(WD_STATUS_SUCCESS, library.WDC_IntEnable(device, nullptr, 0, 0, CountInterrupt, &probe, 0));
    sigval value{};
    // One past the last valid node index, so a missing range check would read beyond the table.
    value.sival_int = WD_MAX_NODES;
    ASSERT_EQ(0, sigqueue(getpid(), WD_INTERRUPT_SIGNAL, value));
    // Queued real-time signals arrive in order: once the second has been
    // handled, the first has been too (and ignored).
    value.sival_int = 0;
    ASSERT_EQ(0, sigqueue(getpid(), WD_INTERRUPT_SIGNAL, value));
    EXPECT_TRUE(VNTest::WaitUntil([&] { return probe.calls.load() == 1; }));
    // Repeats the check without waiting, so that a wrong count is printed as a number; a total of
    // 1 means that the out-of-range signal was not counted.
    EXPECT_EQ(1, probe.calls.load());
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_IntDisable(device));
}

TEST_F(DriverAdapter, InterruptEnableAndDisableReportDriverRefusals) {
    WDC_DEVICE_HANDLE device = Open(card, 0);
    InterruptProbe probe;
    for (uint32_t failing : {ACLPCI_CMD_INTERRUPT_ENABLE, ACLPCI_CMD_SET_SIGNAL_PAYLOAD}) {
        SCOPED_TRACE(failing);
        // Replaces the whole set, so in the second round the enable request passes and the payload
        // request is the one that fails.
        fake.node(0).failingCommands = {failing};
        EXPECT_EQ(WD_REQUEST_FAILED, library.WDC_IntEnable(device, nullptr, 0, 0, CountInterrupt, &probe, 0));
        // The registration stays; the caller disables.
        EXPECT_EQ(1, library.WDC_IntIsEnabled(device));
    }
    fake.node(0).failingCommands = {ACLPCI_CMD_INTERRUPT_DISABLE};
    EXPECT_EQ(WD_REQUEST_FAILED, library.WDC_IntDisable(device));
    // A refused disable still removes the registration, and as it was the last one, the default
    // signal action returns too.
    EXPECT_EQ(0, library.WDC_IntIsEnabled(nullptr));
    EXPECT_TRUE(DefaultActionOfInterruptSignal());
}

TEST(DriverAdapterLeftovers, ToolkitCallsDoNothing) {
    EXPECT_STREQ("name", WD_DriverName("name"));
    WDLib* lib = WD_Open();
    // Checked before use because the next line reads through the pointer; what WD_Open returned
    // goes back through WD_Close.
    ASSERT_NE(nullptr, lib);
    EXPECT_EQ(-1, lib->slots[15]);
    WD_Close(lib);
}

}  // namespace
}  // namespace DriverAdapter_test
