// Per-board shared memory: the service creates the objects and removes them,
// other processes open what the service created.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "../common/OtherUsers.h"
#include "Internal/VNHWSharedMemoryPimpl.h"
#include "SharedBoardTestSupport.h"
#include "VNHWAdcReadoutMemory.h"
#include "VNHWCamerasTable.h"
#include "VNHWSharedMemory.h"
#include "VNHWSharedObjectNames.h"
#include "VNHWTestBoard.h"

namespace SharedMemory_test {

using SharedBoardTest::BoardRecord;
using SharedBoardTest::UniqueBus;

namespace {

// Linux shows POSIX shared memory objects as files in /dev/shm, which lets the tests inspect them
// with file calls. The name is given without its leading slash.
std::string ShmPath(const std::string& name) { return "/dev/shm/" + name; }

// Uses lstat, so a symlink under the name counts as existing even if its target is missing.
bool Exists(const std::string& name) {
    struct stat info {};
    return ::lstat(ShmPath(name).c_str(), &info) == 0;
}

// The protection of the mapping that contains `address`, as /proc shows it
// ("rw-s", "r--s"); empty when not found.
std::string MappingProtection(const void* address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto where = reinterpret_cast<uintptr_t>(address);
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0;
        char perms[5] = {};
        // A maps line begins like "7f10-7f20 rw-s": two hex addresses and four permission letters,
        // which is why perms holds five bytes. The end address is exclusive, so an address equal
        // to it belongs to another mapping.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) == 3 && where >= start && where < end)
            return perms;
    }
    return std::string();
}

// A service record and a client record of one board.
class SharedMemoryTest : public ::testing::Test {
protected:
    // Declared first because both records are initialised from it. A fixture object is built for
    // each test, so each test gets a fresh bus number and its object names do not meet those of
    // another test.
    const uint32_t bus = UniqueBus();
    BoardRecord service{bus, true, true};
    BoardRecord client{bus, false, true};

    // Built from the service record, but valid for the client as well: the name depends on the
    // board location, and both records have the same one.
    std::string ObjectName(const char* suffix) const { return ConstructSharedObjectName(*service) + suffix; }
};

TEST_F(SharedMemoryTest, NamesCarryTheBoardLocation) {
    BoardRecord board(1, false, false);
    EXPECT_EQ(ConstructSharedObjectName(*board) + VNHW_SHARED_FLASH_DATA_SUFFIX,
              "VORN_HW_Bus1_Slot0_Func0_Shared_FlashData");
    EXPECT_EQ(VNHWSharedMemoryPimpl::PosixName("VORN_HW_Bus1_Slot0_Func0_Shared_FlashData"),
              "/VORN_HW_Bus1_Slot0_Func0_Shared_FlashData");
    // A name that already starts with a slash is left alone, so converting twice does no harm.
    EXPECT_EQ(VNHWSharedMemoryPimpl::PosixName("/already"), "/already");
}

TEST_F(SharedMemoryTest, ServiceCreatesAndAnotherProcessOpens) {
    const std::string name = ObjectName(VNHW_SHARED_FLASH_DATA_SUFFIX);
    VNHWSharedMemory created(*service, name, VNHW_SHARED_FLASH_DATA_SIZE);
    ASSERT_NE(created.get(), nullptr);
    EXPECT_EQ(created.size(), VNHW_SHARED_FLASH_DATA_SIZE);
    // Nine bytes are the eight characters and the terminator, which the child's strcmp relies on.
    std::memcpy(created.get(), "flash id", 9);

    struct stat info {};
    ASSERT_EQ(::lstat(ShmPath(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);

    // The child sees the service's bytes and writes its answer back.
    const int child = SharedBoardTest::RunInChild([&] {
        // The result codes tell the outcomes apart: 2 for no mapping or a wrong size, 3 for wrong
        // content, 1 for success. The child ends with _exit, so its inherited copy of `created` is
        // not destroyed there and the name stays in place for the parent.
        VNHWSharedMemory opened(*client, name, VNHW_SHARED_FLASH_DATA_SIZE);
        if (opened.get() == nullptr || opened.size() != VNHW_SHARED_FLASH_DATA_SIZE) return 2;
        if (std::strcmp(static_cast<const char*>(opened.get()), "flash id") != 0) return 3;
        // Offset 100 is clear of the nine bytes at the start, so the answer does not overwrite
        // what the service wrote.
        std::memcpy(static_cast<char*>(opened.get()) + 100, "seen", 5);
        return 1;
    });
    EXPECT_EQ(child, 1);
    EXPECT_STREQ(static_cast<const char*>(created.get()) + 100, "seen");
}

TEST_F(SharedMemoryTest, ServiceReplacesAStaleObject) {
    const std::string name = ObjectName(VNHW_SHARED_FLASH_DATA_SUFFIX);
    // Left by a service that crashed: the wrong size and old content.
    const int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    // O_EXCL makes this fail if the name already exists, so the stale object is known to be the
    // one made here.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ASSERT_EQ(::pwrite(fd, "stale", 5, 0), 5);
    ::close(fd);

    VNHWSharedMemory fresh(*service, name, VNHW_SHARED_FLASH_DATA_SIZE);
    ASSERT_NE(fresh.get(), nullptr);
    EXPECT_EQ(fresh.size(), VNHW_SHARED_FLASH_DATA_SIZE);
    // The size check alone would also pass for an old object that was merely resized; this one
    // shows that the old bytes are gone too.
    EXPECT_NE(std::memcmp(fresh.get(), "stale", 5), 0);
    struct stat info {};
    ASSERT_EQ(::lstat(ShmPath(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, static_cast<off_t>(VNHW_SHARED_FLASH_DATA_SIZE));
}

// A second service of the same board (another endpoint and lock folder)
// neither unlinks nor takes over the object a live service holds; once that
// service is gone, the object left behind is stale and replaced.
TEST_F(SharedMemoryTest, ASecondServiceLeavesTheObjectOfALiveServiceAlone) {
    const std::string name = ObjectName(VNHW_SHARED_CAMERAS_TABLE_SUFFIX);
    VNHWSharedMemory first(*service, name, VNHW_SHARED_CAMERAS_TABLE_SIZE);
    ASSERT_NE(first.get(), nullptr);
    std::memcpy(first.get(), "first", 6);
    const int child = SharedBoardTest::RunInChild([&] {
        // The same bus gives the same object name, and the service role makes this record try to
        // create the object rather than open it.
        BoardRecord other{bus, true, true};
        VNHWSharedMemory second(*other, name, VNHW_SHARED_CAMERAS_TABLE_SIZE);
        return second.get() == nullptr ? 1 : 2;
    });
    EXPECT_EQ(child, 1) << "the second service makes no object of its own";
    ASSERT_TRUE(Exists(name));
    // Opening by name after the attempt shows more than Exists() does: the name still leads to the
    // first service's object with its content, and not to a replacement.
    VNHWSharedMemory opened(*client, name, VNHW_SHARED_CAMERAS_TABLE_SIZE);
    ASSERT_NE(opened.get(), nullptr) << "later clients still attach";
    EXPECT_STREQ(static_cast<const char*>(opened.get()), "first");

    // A service that died leaves its object unheld.
    const int died = SharedBoardTest::RunInChild([&] {
        BoardRecord other{bus, true, true};
        const std::string stale = ObjectName(VNHW_SHARED_FLASH_DATA_SUFFIX);
        // Allocated and not deleted, because the destructor of a service's object removes the
        // name. The child has to end without it to leave the object behind as a crash would.
        auto* leaked = new VNHWSharedMemory(*other, stale, VNHW_SHARED_FLASH_DATA_SIZE);
        std::memcpy(leaked->get(), "dead", 5);
        // _Exit runs no destructors, while the kernel closes what the process held. The name
        // therefore stays, but no live process holds the object.
        std::_Exit(leaked->get() != nullptr ? 1 : 2);
        return 0;
    });
    EXPECT_EQ(died, 1);
    VNHWSharedMemory replaced(*service, ObjectName(VNHW_SHARED_FLASH_DATA_SUFFIX), VNHW_SHARED_FLASH_DATA_SIZE);
    ASSERT_NE(replaced.get(), nullptr);
    EXPECT_NE(std::memcmp(replaced.get(), "dead", 5), 0);
}

TEST_F(SharedMemoryTest, ServiceRemovesTheNameAndClientsKeepTheirMapping) {
    const std::string name = ObjectName(VNHW_SHARED_CAMERAS_TABLE_SUFFIX);
    // Held by a pointer so that the service's side can be destroyed while the client's mapping is
    // still in use.
    auto created = std::make_unique<VNHWSharedMemory>(*service, name, VNHW_SHARED_CAMERAS_TABLE_SIZE);
    VNHWSharedMemory opened(*client, name, VNHW_SHARED_CAMERAS_TABLE_SIZE);
    ASSERT_NE(opened.get(), nullptr);
    static_cast<char*>(created->get())[0] = 42;

    created.reset();
    // Removing the name and ending a mapping are separate things: the client keeps reading 42 from
    // the memory it has mapped, while a later open by name finds nothing and gets null.
    EXPECT_FALSE(Exists(name));
    EXPECT_EQ(static_cast<const char*>(opened.get())[0], 42);
    VNHWSharedMemory late(*client, name, VNHW_SHARED_CAMERAS_TABLE_SIZE);
    EXPECT_EQ(late.get(), nullptr);
}

TEST_F(SharedMemoryTest, ClientDestructionLeavesTheObject) {
    const std::string name = ObjectName(VNHW_SHARED_FLASH_DATA_SUFFIX);
    VNHWSharedMemory created(*service, name, VNHW_SHARED_FLASH_DATA_SIZE);
    { VNHWSharedMemory opened(*client, name, VNHW_SHARED_FLASH_DATA_SIZE); }
    // The client's object was destroyed at the end of the block above. Removal belongs to the
    // service's side, so one client leaving does not lock out later ones.
    EXPECT_TRUE(Exists(name));
}

TEST_F(SharedMemoryTest, ClientMapsTheReadoutsReadOnly) {
    VNHWAdcReadoutMemory written(*service);
    ASSERT_NE(written.get(), nullptr);
    // Constructing the readout memory also stores its address in the record, where other code can
    // reach it without this object.
    EXPECT_EQ(service->adcReadout, written.get());
    // Two letters are enough: they show read and write access and leave out the execute and
    // sharing flags.
    EXPECT_EQ(MappingProtection(written.get()).substr(0, 2), "rw");
    static_cast<uint8_t*>(written.get())[31] = 0x5A;

    VNHWAdcReadoutMemory read(*client);
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(client->adcReadout, read.get());
    // Both mappings live in this one process at different addresses, so the lookup by address can
    // find "rw" for the service and "r-" for the client on the same object.
    EXPECT_EQ(MappingProtection(read.get()).substr(0, 2), "r-");
    EXPECT_EQ(static_cast<const uint8_t*>(read.get())[31], 0x5A);
}

TEST_F(SharedMemoryTest, ClientWithoutServiceMapsNothing) {
    VNHWSharedMemory opened(*client, ObjectName(VNHW_SHARED_FLASH_DATA_SUFFIX), VNHW_SHARED_FLASH_DATA_SIZE);
    EXPECT_EQ(opened.get(), nullptr);
    // A failed open is reported through a null address and size 0, not by an exception, so users
    // of the object have to check get() first.
    EXPECT_EQ(opened.size(), 0u);
    VNHWAdcReadoutMemory readouts(*client);
    EXPECT_EQ(client->adcReadout, nullptr);
}

// An object that another user planted under a board's name.
class PlantedSharedMemory : public SharedMemoryTest {
protected:
    void SetUp() override {
        // The skip ends SetUp and keeps the test body from running, but TearDown still runs, so it
        // must cope with a setting that was not made.
        if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
        SetServiceUser(std::to_string(OtherUsers::Id(OtherUsers::Role::Service)));
    }
    // The setting has global scope and outlives the fixture, so it is reset for the tests that
    // follow in this process.
    void TearDown() override { SetServiceUser(""); }

    static void SetServiceUser(const std::string& user) {
        // Written to FT_CONF_PUBLIC, whereas SharedBoardTest::SetText writes to FT_CONF, so that
        // helper cannot stand in here.
        VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF_PUBLIC, "IPC.ServiceUser",
                                        VORN::kcstring(user.c_str()), nullptr);
    }

    // Creates the object with "planted" in it.
    static bool Plant(const std::string& name) {
        const int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return false;
        // Eight bytes are "planted" with its terminator. Content() reads back the same eight, and
        // the clients compare with strcmp.
        const bool written = ::ftruncate(fd, VNHW_SHARED_FLASH_DATA_SIZE) == 0 && ::pwrite(fd, "planted", 8, 0) == 8;
        ::close(fd);
        return written;
    }

    static std::string Content(const std::string& name) {
        char text[8] = {};
        const int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
        // Failures come back as words that differ from "planted", so a failed comparison prints
        // what went wrong.
        if (fd < 0) return "missing";
        const bool read = ::pread(fd, text, sizeof text, 0) == 8;
        ::close(fd);
        return read ? std::string(text) : "unreadable";
    }
};

// A client of user Self maps an existing object only when its owner is
// trusted and it is not writable by every user.
TEST_F(PlantedSharedMemory, ClientsAdoptOnlyObjectsOfTrustedOwners) {
    int row = 0;
    for (const OtherUsers::AdoptionCase& c : OtherUsers::AdoptionTable()) {
        SCOPED_TRACE(c.what);
        // The row number makes each name unique, so an object left by one row cannot influence the
        // next.
        const std::string name = ObjectName(VNHW_SHARED_FLASH_DATA_SUFFIX) + std::to_string(row++);
        const std::string victim = "/tmp/" + name + ".victim";
        if (c.symlink) {
            std::ofstream(victim) << "victim";
            // The link stands under the object's name and points to an ordinary file, so a client
            // that followed it would map the victim file.
            ASSERT_TRUE(OtherUsers::PlantSymlink(ShmPath(name), victim, c.owner));
        } else {
            ASSERT_TRUE(Plant(name));
            // The object is made by this user first and then handed over, so its content is in
            // place before the owner and mode change.
            ASSERT_TRUE(OtherUsers::Plant(ShmPath(name), c.owner, c.mode));
        }
        const std::string before = OtherUsers::Fingerprint(ShmPath(name));

        // Runs under the uid of Self, because the ownership check depends on who is asking. The
        // result is 0 for a mapping with the planted content, 1 for a refusal and 2 for a mapping
        // with other content.
        const int result = OtherUsers::RunAs(OtherUsers::Id(OtherUsers::Role::Self), [&] {
            VNHWSharedMemory opened(*client, name, VNHW_SHARED_FLASH_DATA_SIZE);
            if (opened.get() == nullptr) return 1;
            return std::strcmp(static_cast<const char*>(opened.get()), "planted") == 0 ? 0 : 2;
        });

        EXPECT_EQ(result, c.adoptedObject ? 0 : 1);
        if (!c.adoptedObject) {
            EXPECT_EQ(OtherUsers::Fingerprint(ShmPath(name)), before);
        }
        ::unlink(ShmPath(name).c_str());
        ::unlink(victim.c_str());
    }
}

// A service that is not root cannot remove another user's object: it
// refuses it instead of writing its state into it, and leaves it alone.
TEST_F(PlantedSharedMemory, ServiceRefusesAnObjectOfAnotherUser) {
    const std::string name = ObjectName(VNHW_SHARED_FLASH_DATA_SUFFIX);
    ASSERT_TRUE(Plant(name));
    // Mode 0666 would let the service open and write the object, so the refusal cannot come from
    // missing permission but has to come from the owner check.
    ASSERT_TRUE(OtherUsers::Plant(ShmPath(name), OtherUsers::Role::Other, 0666));
    const std::string before = OtherUsers::Fingerprint(ShmPath(name));

    const int result = OtherUsers::RunAs(OtherUsers::Id(OtherUsers::Role::Self), [&] {
        VNHWSharedMemory created(*service, name, VNHW_SHARED_FLASH_DATA_SIZE);
        return created.get() == nullptr ? 1 : 0;
    });

    EXPECT_EQ(result, 1);
    // The fingerprint and the content are both compared: the refused service must neither replace
    // the object nor write into it.
    EXPECT_EQ(OtherUsers::Fingerprint(ShmPath(name)), before);
    EXPECT_EQ(Content(name), "planted");
    ::unlink(ShmPath(name).c_str());
}

TEST(CamerasTable, HandedOutForAnOpenBoard) {
    // Starts as a non-null dummy that is not dereferenced, so the null check below proves that the
    // failing call cleared it.
    VNHWSharedCamerasTable* table = reinterpret_cast<VNHWSharedCamerasTable*>(1);
    EXPECT_EQ(VNHW_GetCamerasTable(VNHWHANDLE(0x108), &table), HW_NOT_FOUND);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(VNHW_GetCamerasTable(VNHWHANDLE(0x102), &table), HW_DEVICE_NOT_OPEN);

    VNHWTestBoard board;
    // Gives the test board a location of its own before PostDeviceOpen() creates shared objects
    // named after it; otherwise they could collide with those of another test process.
    VNHW_DEVICES_INFO[0].cardInfo.pciSlot = WD_PCI_SLOT{UniqueBus(), 0, 0};
    // Before the post-open step, and for a client without a service: no table.
    ASSERT_EQ(VNHW_GetCamerasTable(board.Handle(), &table), HW_OK);
    EXPECT_EQ(table, nullptr);

    // The role is set before the post-open step because it decides whether the table is created or
    // merely opened. With no service around, a client would still get null.
    board.Record().ServiceProcess = 1;
    board.Record().PostDeviceOpen();
    ASSERT_EQ(VNHW_GetCamerasTable(board.Handle(), &table), HW_OK);
    ASSERT_NE(table, nullptr);
    // Looking at record 15 instead of record 0 shows that the marks were written beyond the first
    // record.
    EXPECT_EQ(table->records[15][VNHW_CAMERAS_TABLE_MARK_OFFSET], VNHW_CAMERAS_TABLE_MARK);
}

}  // namespace
}  // namespace SharedMemory_test
