// Opening and closing the demo board: handles, registers, descriptor-built
// controllers, shared mode decided by the service, and refused opens.

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "../common/OtherUsers.h"
#include "DemoBoardTestSupport.h"
#include "SystemController.h"
#include "VNHWBoardInfo.h"
#include "VNHWLib.h"
#include "VNHWService.h"
#include "VNHWSharedMemory.h"
#include "VNIPC.h"
#include "VNTestWait.h"
#include "WD_Library.h"

namespace VNHWOpenClose_test {
namespace {

// kSlot is expected to yield handle 0x100, and the record behind it must carry the same value the
// caller received. The camerasTable object exists in this mode too; the next test looks at what it
// maps.
TEST_F(DemoBoardTest, OpensWithTheHandleOfItsSlot) {
    ASSERT_EQ(Open(), HW_OK);
    EXPECT_EQ(handle.value(), 0x100u);
    EXPECT_EQ(Record().handle, 0x100u);
    EXPECT_EQ(Record().NoExclusiveLock, 0) << "no service answered: exclusive mode";
    ASSERT_NE(Record().systemController, nullptr);
    EXPECT_NE(Record().camerasTable, nullptr);
}

TEST_F(DemoBoardTest, ServiceMapsTheCamerasTable) {
    // The flag is global to the process. It is put back before the first assertion because a
    // failing ASSERT leaves the test at once, and a flag still set would make later tests open the
    // board as the service.
    g_VNHWLib_InitParameters.ServiceProcess = 1;
    const VNHWSTATUS status = Open();
    g_VNHWLib_InitParameters.ServiceProcess = 0;
    ASSERT_EQ(status, HW_OK);
    ASSERT_NE(Record().camerasTable, nullptr);
    EXPECT_NE(Record().camerasTable->get(), nullptr);
}

TEST_F(DemoBoardTest, RegisterWrittenThroughTheHandleReadsBack) {
    ASSERT_EQ(Open(), HW_OK);
    uint32_t value = 0x5A5AA5A5;
    ASSERT_EQ(VNHW_RegisterWrite(handle, 0x1000, &value, 1), HW_OK);
    uint32_t read = 0;
    ASSERT_EQ(VNHW_RegisterRead(handle, 0x1000, &read, 1), HW_OK);
    EXPECT_EQ(read, value);
}

// Closing must empty both the record pointer and the owner in the device table, since the next
// open of this slot depends on them. A second close with the stale handle gives HW_DEVICE_NOT_OPEN
// and not HW_NOT_FOUND, because its slot exists and is merely closed.
TEST_F(DemoBoardTest, ClosesAndOpensAgain) {
    ASSERT_EQ(Open(), HW_OK);
    EXPECT_EQ(VNHW_Close(handle), HW_OK);
    EXPECT_FALSE(VNHW_HANDLE_STRUCT_PTRS[kSlot]);
    EXPECT_EQ(VNHW_DEVICES_INFO[kSlot].cardInfo.owner, nullptr);
    EXPECT_EQ(VNHW_Close(handle), HW_DEVICE_NOT_OPEN);
    ASSERT_EQ(Open(), HW_OK);
    uint32_t value = 7;
    EXPECT_EQ(VNHW_RegisterWrite(handle, 0x1000, &value, 1), HW_OK);
}

TEST_F(DemoBoardTest, SecondOpenOfAnOpenIndexLeavesTheRecordAlone) {
    ASSERT_EQ(Open(), HW_OK);
    VNHW_HANDLE_STRUCT* const first = &Record();
    // 0x4242 is a marker: a refused second open must leave the caller's variable untouched, so the
    // same value has to come back. The record's address is compared as well, to show that it was
    // not replaced by a new one, and the first handle still works afterwards.
    VNHWHANDLE second{0x4242};
    EXPECT_EQ(VNHW_Open(kSlot, &second, false, 0), HW_ALREADY_OPEN);
    EXPECT_EQ(second.value(), 0x4242u);
    EXPECT_EQ(&Record(), first);
    uint32_t value = 3;
    EXPECT_EQ(VNHW_RegisterWrite(handle, 0x1000, &value, 1), HW_OK);
}

TEST_F(DemoBoardTest, IndexOutsideTheTableIsRefused) {
    EXPECT_EQ(VNHW_Open(8, &handle, false, 0), HW_INVALID_VALUE);
    // Unlike a refusal with HW_ALREADY_OPEN, an index outside the table does overwrite the
    // caller's handle, with the invalid value.
    EXPECT_EQ(handle.value(), INVALID_VNHWHANDLE_VALUE);
    EXPECT_EQ(VNHW_Close(VNHWHANDLE(0x108)), HW_NOT_FOUND);
}

TEST_F(DemoBoardTest, RefusedProductLeavesTheSlotFree) {
    VNHW_DEVICES_INFO[kSlot].DevicePid = 0x240;
    // A driver table already in the entry is kept: the simulator serves
    // this hardware product id.
    VNHW_DEVICES_INFO[kSlot].driverTable = new WD_Library_SoftwareSimulator();
    EXPECT_EQ(Open(), HW_FACILITY_DISABLED);
    // The index is good here and only the product is refused, so the handle keeps its earlier
    // value. The slot must end up without record or owner, or a later open would find it taken.
    EXPECT_EQ(handle.value(), 0x1234u);
    EXPECT_FALSE(VNHW_HANDLE_STRUCT_PTRS[kSlot]);
    EXPECT_EQ(VNHW_DEVICES_INFO[kSlot].cardInfo.owner, nullptr);
}

// A service that answers every request with one reply.
class AnsweringService {
public:
    AnsweringService(const std::string& name, std::string reply)
        : m_reply(std::move(reply)),
          m_socket(VNIPC::Engine::NANOMSG, VNIPC::Protocol::REP, name),
          m_thread([this] { Serve(); }) {}
    // The shutdown comes first because Serve() waits in Recv(), and join() would otherwise never
    // return. The join in turn has to finish before the members are destroyed, as the thread uses
    // them all.
    ~AnsweringService() {
        m_socket.Shutdown(true);
        m_thread.join();
    }
    // Returns a copy taken under the lock, so a test can search it while the service thread goes
    // on receiving.
    std::deque<std::string> Requests() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_requests;
    }

private:
    void Serve() {
        for (;;) {
            const std::string request = m_socket.Recv();
            // A Recv() ended by the shutdown brings no request. Checking here keeps its result out
            // of m_requests and sends no reply to it.
            if (m_socket.HasShutdown()) return;
            {
                // The inner scope releases the mutex before Send(), so Requests() does not have to
                // wait for the socket.
                std::lock_guard<std::mutex> guard(m_mutex);
                m_requests.push_back(request);
            }
            m_socket.Send(m_reply.data(), m_reply.size(), 0);
        }
    }

    std::string m_reply;
    std::mutex m_mutex;
    std::deque<std::string> m_requests;
    VNIPC::MessageSocket m_socket;
    // Declared last on purpose: members are built in order of declaration, and the thread uses the
    // reply, mutex, list and socket from its first step.
    std::thread m_thread;
};

TEST_F(DemoBoardTest, ServiceConsentOpensWithoutTheExclusiveLock) {
    // The service has to be listening before Open(), because the question about sharing is asked
    // during the open.
    AnsweringService service(endpoint, "T:ACK:");
    ASSERT_EQ(Open(), HW_OK);
    EXPECT_EQ(Record().NoExclusiveLock, 1);
    const auto requests = service.Requests();
    ASSERT_FALSE(requests.empty());
    const auto& slot = VNHW_DEVICES_INFO[kSlot].cardInfo.pciSlot;
    // The process's requester may hand over first a request that an earlier
    // test left unanswered, and the open goes on asking: look for its question.
    const std::string asked = "T:IsInterprocessSupported:PCI:Bus" + std::to_string(slot.dwBus) + "_Slot0_Func0";
    EXPECT_NE(std::find(requests.begin(), requests.end(), asked), requests.end()) << requests.front();
    EXPECT_EQ(VNHW_Close(handle), HW_OK);
    EXPECT_FALSE(VNHW_HANDLE_STRUCT_PTRS[kSlot]);
}

// An impostor of another user binds the service endpoint, opens it to every
// user and acknowledges everything: the board is opened exclusively, and the
// impostor never hears of it.
TEST_F(DemoBoardTest, ImpostorEndpointDoesNotShareTheBoard) {
    constexpr const char* kNanocat = "/usr/bin/nanocat";
    if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
    if (::access(kNanocat, X_OK) != 0) GTEST_SKIP() << kNanocat << " is not installed";
    SharedBoardTest::SetU32("VNIPC.Timeouts.Socket_REQ", 5000);
    const std::string path = VNIPC::EndpointPath(endpoint);
    // An operator's IPC folder may be closed to other users: then no impostor
    // can bind there, which is what this test plays.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const uid_t other = OtherUsers::Id(OtherUsers::Role::Other);
    // Creating the socket file takes write and search permission on the folder. The check runs as
    // the other user, since access() answers for the process that calls it.
    if (OtherUsers::RunAs(other, [&] { return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : 1; }) != 0)
        GTEST_SKIP() << "another user cannot create files in the IPC folder " << folder;
    OtherUsers::ProgramAs impostor(other, {kNanocat, "--rep", "--bind", "ipc://" + path, "--data", "T:ACK:", "--raw"},
                                   {});
    ASSERT_TRUE(impostor.Started());
    struct stat info {};
    // lstat() looks at the socket file itself, which appears once nanocat has bound the endpoint.
    ASSERT_TRUE(VNTest::WaitUntil([&] { return ::lstat(path.c_str(), &info) == 0; })) << "nanocat never bound";
    // Connecting to a Unix socket needs write permission on its file. Without this the open could
    // stay exclusive merely because the connection was denied, and the test would prove nothing.
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);

    ASSERT_EQ(Open(), HW_OK);
    EXPECT_EQ(Record().NoExclusiveLock, 0);
    EXPECT_EQ(Record().InterruptSharing, 0);
    // Starts as true, so the call has to write false itself for the check below to hold.
    bool shared = true;
    ASSERT_EQ(VNHW_IsInterProcessSharingSupported(handle, &shared), HW_OK);
    EXPECT_FALSE(shared);

    // nanocat prints what it receives, so an empty line after it has been stopped shows that no
    // request reached it.
    impostor.Stop();
    EXPECT_EQ(impostor.ReadLine(), "") << "the impostor received a request";
    impostor.Wait();
    ::unlink(path.c_str());
}

TEST_F(DemoBoardTest, ServiceRefusalOpensExclusively) {
    // A refusal must leave the record as it is when nobody answers: the open succeeds and the
    // exclusive lock is kept.
    AnsweringService service(endpoint, "T:NACK:");
    ASSERT_EQ(Open(), HW_OK);
    EXPECT_EQ(Record().NoExclusiveLock, 0);
    EXPECT_EQ(Record().InterruptSharing, 0);
}

}  // namespace
}  // namespace VNHWOpenClose_test
