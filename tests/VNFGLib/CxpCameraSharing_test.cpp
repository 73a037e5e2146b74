// A camera of a board shared between processes: its open locks the
// camera's links to the process (inter-process lock files) and enters the
// process id in the board's shared cameras table; a close, and an open that
// fails after taking the locks, give both back, so that another process can
// open the camera. The other process is a child that tries the link locks.
//
// The board is marked shared by the test itself (sharing is otherwise
// granted by the hardware service): its link locks are lock files through
// the lock-kind setting, and the cameras table is a table of the test.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

#include "CxpGrabberTestSupport.h"
#include "VNFGLibBoardAccess.h"
#include "VNFlexMutex.h"
#include "VNHWSharedObjectNames.h"
#include "VNIpcMutex.h"
#include "cameras/SharedCameraEntry.h"

namespace CxpCameraSharing_test {
namespace {

using namespace CxpGrabberTest;

// Sets the shared mark of a device, as the board open does for a board that
// the service shares.
struct SharedMark : VNFG_Device {
    static void Set(VNFG_Device& device, bool shared) { device.*(&SharedMark::m_sharedBoard) = shared; }
};

// Whether a child process can take every lock file of `paths` (only system
// calls run in the child).
bool AnotherProcessTakes(const std::vector<std::string>& paths) {
    const pid_t child = ::fork();
    if (child == 0) {
        for (const std::string& path : paths) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A child process that holds the lock file of `path` until the holder ends;
// the constructor returns once the child has the lock.
class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(const std::string& path) {
        int ready[2] = {-1, -1};
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0) return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(m_release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            const char taken = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
            if (::write(ready[1], &taken, 1) != 1) ::_exit(2);
            char byte = 0;
            while (::read(m_release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_release[0]);
        char taken = 0;
        m_holding = m_child > 0 && ::read(ready[0], &taken, 1) == 1 && taken == 1;
        ::close(ready[0]);
    }
    ~LockHeldElsewhere() {
        ::close(m_release[1]);
        int status = 0;
        if (m_child > 0) ::waitpid(m_child, &status, 0);
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
    bool Holding() const { return m_holding; }

private:
    int m_release[2] = {-1, -1};
    pid_t m_child = -1;
    bool m_holding = false;
};

class CxpCameraSharing : public CxpGrabber {
protected:
    void SetUp() override {
        SetConf("Serialize.VNHW_HANDLE.DeviceMutex", VN_FlexMutex::VNIpc);
        CxpGrabber::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Plug(2, TwoLinkCamera("Shared"));
        handle = ScanOne();
        ASSERT_EQ(Record().cameras[0].info.linkMask, 0x0Cu);
        const VNHW_HANDLE_STRUCT& board = *VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(Record().hwHandle)];
        for (int link : {2, 3})
            lockFiles.push_back(
                VNIpcMutex::LockFilePath(ConstructUniqueLinkString(board, link) + VNHW_LINK_MUTEX_SUFFIX));
        SharedMark::Set(*Record().device, true);
        Record().camerasTable = &table;
    }
    void TearDown() override {
        if (!IsSkipped() && FG_HANDLE_PTRS[0]) {
            VNFG_CameraClose(handle);
            Record().camerasTable = nullptr;
            SharedMark::Set(*Record().device, false);
        }
        CxpGrabber::TearDown();
    }
    std::string LinkLockFile(int link) {
        const VNHW_HANDLE_STRUCT& board = *VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(Record().hwHandle)];
        return VNIpcMutex::LockFilePath(ConstructUniqueLinkString(board, link) + VNHW_LINK_MUTEX_SUFFIX);
    }
    uint32_t EntryPid() { return SharedCameraEntry::OwnerPid(table.records[0]); }

    CAMHANDLE handle = 0;
    VNHWSharedCamerasTable table{};
    std::vector<std::string> lockFiles;
};

TEST_F(CxpCameraSharing, CloseAndAFailedOpenLeaveTheCameraToAnotherProcess) {
    ASSERT_EQ(OpenCamera(handle), FGSTATUS_OK);
    EXPECT_EQ(EntryPid(), static_cast<uint32_t>(::getpid()));
    EXPECT_FALSE(AnotherProcessTakes(lockFiles)) << "the open camera's links are this process's";

    ASSERT_EQ(VNFG_CameraClose(handle), FGSTATUS_OK);
    EXPECT_EQ(EntryPid(), 0u);
    EXPECT_TRUE(AnotherProcessTakes(lockFiles)) << "after the close";

    // An open that fails after it took the links (a description path without
    // an extension) gives them back and leaves no process id in the entry.
    SharedCameraEntry::SetOwnerPid(table.records[0], static_cast<uint32_t>(::getpid()));
    const char* const noExtension = "CameraDescription";
    EXPECT_EQ(VNFG_CameraOpen2(handle, noExtension), FGSTATUS_INVALID_VALUES_FILE);
    EXPECT_FALSE(Record().cameras[0].opened);
    EXPECT_EQ(EntryPid(), 0u);
    EXPECT_TRUE(AnotherProcessTakes(lockFiles)) << "after the failed open";

    // And this process can still open it.
    EXPECT_EQ(OpenCamera(handle), FGSTATUS_OK);
    EXPECT_FALSE(AnotherProcessTakes(lockFiles));
}

// A firmware load on a shared board needs every link of the board: with one
// link held by another process it is refused with
// FGSTATUS_FAILED_LOCKING_CAMERA_LINKS before the update file is read, gives
// back the links it took, and leaves the links of this process's open camera
// locked.
TEST_F(CxpCameraSharing, AFirmwareLoadIsRefusedWhileAnotherProcessHoldsALink) {
    ASSERT_EQ(OpenCamera(handle), FGSTATUS_OK);
    {
        const LockHeldElsewhere other(LinkLockFile(0));
        ASSERT_TRUE(other.Holding());
        EXPECT_EQ(VNFG_LoadFirmware(kGrabber, "no-such-update.bin", nullptr, nullptr),
                  FGSTATUS_FAILED_LOCKING_CAMERA_LINKS);
        EXPECT_EQ(static_cast<uint32_t>(FGSTATUS_FAILED_LOCKING_CAMERA_LINKS), 0x3201u);
    }
    EXPECT_FALSE(AnotherProcessTakes(lockFiles)) << "the open camera keeps its links";
    EXPECT_TRUE(AnotherProcessTakes({LinkLockFile(0), LinkLockFile(1), LinkLockFile(4), LinkLockFile(7)}))
        << "the links the refused load took are given back";
    ASSERT_EQ(VNFG_CameraClose(handle), FGSTATUS_OK);
    EXPECT_TRUE(AnotherProcessTakes(lockFiles));
}

}  // namespace
}  // namespace CxpCameraSharing_test
