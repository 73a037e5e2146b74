// Endpoints of other users: a client talks only to an endpoint socket of
// root, its own user or the service user; a binder never replaces what
// another user left at its path. The other users' processes are this test
// program (or nanocat) run as unused user ids, so these tests need root.
#include <gtest/gtest.h>
#include <nanomsg/nn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "../common/OtherUsers.h"
#include "IpcTestSupport.h"
#include "VNIPCEndpoint.h"
#include "VNIPCMessageSocket.h"
#include "VNIPCRequester.h"

namespace EndpointTrust_test {

using OtherUsers::Role;
using VNIPC::Engine;
using VNIPC::MessageSocket;
using VNIPC::Protocol;

namespace {

// A listening socket of this process at an endpoint path.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) : m_path(path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(m_fd, 4) == 0;
    }
    ~ListeningSocket() {
        if (m_fd >= 0) ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    bool ok() const { return m_ok; }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_ok = false;
};

class EndpointTrust : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
    }

    // This test program run as `role` with its own HOME and log folder.
    std::unique_ptr<OtherUsers::ProgramAs> runAs(Role role, const std::vector<std::string>& arguments) {
        const uid_t uid = OtherUsers::Id(role);
        const std::string folder = OtherUsers::FolderOf(uid, "/tmp/" + VNIPCTest::uniqueEndpoint("home"));
        m_folders.push_back(folder);
        std::vector<std::string> argv{"/proc/self/exe"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<OtherUsers::ProgramAs>(
            uid, argv, std::vector<std::string>{"HOME=" + folder, "VORN_ZANDREL_LOGS=" + folder});
    }

    // An operator's IPC folder may be closed to other users: then the cases
    // whose other users bind endpoints there cannot run.
    static bool OthersMayBindInTheIpcFolder() {
        const std::string path = VNIPC::EndpointPath("probe");
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        return OtherUsers::RunAs(OtherUsers::Id(Role::Other),
                                 [&] { return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : 1; }) == 0;
    }

    void TearDown() override {
        for (const std::string& folder : m_folders)
            if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }

private:
    std::vector<std::string> m_folders;
};

// A socket file that nobody listens on, as a process leaves it that ended
// without removing it.
bool makeStaleSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return made;
}

// One child of user Self tries every row of the table.
TEST_F(EndpointTrust, ClientsJoinOnlyEndpointsOfTrustedOwners) {
    if (!OthersMayBindInTheIpcFolder()) GTEST_SKIP() << "other users cannot create files in the IPC folder";
    std::vector<std::unique_ptr<ListeningSocket>> live;
    std::vector<std::string> arguments{"--join", std::to_string(OtherUsers::Id(Role::Service))};
    std::vector<std::string> links;
    for (const OtherUsers::AdoptionCase& c : OtherUsers::AdoptionTable()) {
        SCOPED_TRACE(c.what);
        const std::string name = VNIPCTest::uniqueEndpoint("trust");
        const std::string path = VNIPC::EndpointPath(name);
        const std::string target = VNIPC::EndpointPath(name + "_target");
        live.push_back(std::make_unique<ListeningSocket>(c.symlink ? target : path));
        ASSERT_TRUE(live.back()->ok());
        if (c.symlink) {
            ASSERT_TRUE(OtherUsers::Plant(target, Role::Root, 0666));
            ASSERT_TRUE(OtherUsers::PlantSymlink(path, target, c.owner));
            links.push_back(path);
        } else {
            ASSERT_TRUE(OtherUsers::Plant(path, c.owner, c.mode));
        }
        arguments.push_back(name);
    }

    auto client = runAs(Role::Self, arguments);
    for (const OtherUsers::AdoptionCase& c : OtherUsers::AdoptionTable())
        EXPECT_EQ(client->ReadLine(), c.joinedEndpoint ? "0" : "1") << c.what;
    EXPECT_EQ(client->Wait(), 0);
    for (const std::string& link : links) ::unlink(link.c_str());
}

// An impostor of another user binds the service's endpoint and opens it to
// everybody: no request reaches it and no reply of it is taken, whether the
// client was built before or after it bound. Once the endpoint is the
// service's own, the same requester reaches the service.
TEST_F(EndpointTrust, ImpostorServiceGetsNoRequest) {
    if (!OthersMayBindInTheIpcFolder()) GTEST_SKIP() << "other users cannot create files in the IPC folder";
    const std::string name = VNIPCTest::uniqueEndpoint("impostor");
    const std::string path = VNIPC::EndpointPath(name);
    VNIPC::Requester early(name, Protocol::REQ);

    auto impostor = runAs(Role::Other, {"--serve-ping", name});
    ASSERT_EQ(impostor->ReadLine(), "ready");
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);

    MessageSocket client(Engine::NANOMSG, Protocol::REQ, name);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.LastErrorNumber(), EPERM);
    const std::string owner = "uid " + std::to_string(OtherUsers::Id(Role::Other));
    EXPECT_NE(client.LastErrorText().find("'" + path + "'"), std::string::npos) << client.LastErrorText();
    EXPECT_NE(client.LastErrorText().find(owner), std::string::npos) << client.LastErrorText();
    EXPECT_LT(client.Send("T:FlashWrite:HWHANDLE:100:0:41424344", 36, 0), 0);

    std::string reply = "stale";
    early.Request("T:Ping:", reply);
    EXPECT_EQ(reply, "") << "the impostor's acknowledgement was taken";

    impostor->Stop();
    EXPECT_NE(impostor->Wait(), 0) << "the impostor received a request";
    ::unlink(path.c_str());  // its stale socket

    VNIPCTest::PingService service(name);
    early.Request("T:Ping:", reply);
    EXPECT_EQ(reply, "T:ACK:");
}

// The next message of a subscriber within `wait`, polled without blocking;
// `prod` runs before each poll. Empty when none came; refusals are counted.
struct Polled {
    std::string message;
    int refusals = 0;
    std::string lastRefusal;
};
template <class Prod>
Polled pollSubscriber(MessageSocket& subscriber, std::chrono::milliseconds wait, int refusalsWanted, Prod prod) {
    Polled polled;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        prod();
        char buffer[64] = {};
        const int received = subscriber.Recv(buffer, sizeof buffer, NN_DONTWAIT);
        if (received >= 0) {
            polled.message.assign(buffer, static_cast<std::size_t>(received));
            return polled;
        }
        if (subscriber.LastErrorNumber() != EAGAIN) {
            ++polled.refusals;
            polled.lastRefusal = subscriber.LastErrorText();
            if (polled.refusals >= refusalsWanted) return polled;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return polled;
}

// A user binds a stopped service's broadcast endpoint, waits for a listener
// to join, removes its socket file and publishes: the listener takes none of
// it, since no endpoint file it checked stands behind the message.
TEST_F(EndpointTrust, BroadcastOfAnImpostorAfterTheServiceStoppedIsRefused) {
    if (!OthersMayBindInTheIpcFolder()) GTEST_SKIP() << "other users cannot create files in the IPC folder";
    const std::string name = VNIPCTest::uniqueEndpoint("broadcast");
    const std::string path = VNIPC::EndpointPath(name);
    auto service = std::make_unique<MessageSocket>(Engine::NANOMSG, Protocol::PUB, name);
    ASSERT_TRUE(service->IsConnected());
    MessageSocket listener(Engine::NANOMSG, Protocol::SUB, name);
    ASSERT_TRUE(listener.Subscribe(""));
    const Polled genuine = pollSubscriber(listener, std::chrono::seconds(10), 1000,
                                          [&] { service->Send("genuine", 7, 0); });
    ASSERT_EQ(genuine.message, "genuine") << genuine.lastRefusal;

    service.reset();
    ::unlink(path.c_str());  // the stopped service's endpoint is gone
    auto impostor = runAs(Role::Other, {"--spoof-broadcast", name});
    ASSERT_EQ(impostor->ReadLine(), "unlinked");
    const Polled forged = pollSubscriber(listener, std::chrono::seconds(10), 3, [] {});
    EXPECT_EQ(forged.message, "") << "a forged broadcast was taken";
    EXPECT_EQ(forged.refusals, 3);
    EXPECT_NE(forged.lastRefusal.find("'" + path + "'"), std::string::npos) << forged.lastRefusal;
    impostor->Stop();
    impostor->Wait();
}

// Another socket of a trusted owner at the path (even one that the file
// system gave the removed endpoint's inode) is not the checked file: the
// subscriber discards what still comes over its link to the earlier holder
// and joins the path afresh, so that no link to an earlier holder stays.
TEST_F(EndpointTrust, AnEndpointFileChangedSinceItsCheckIsJoinedAfresh) {
    const std::string name = VNIPCTest::uniqueEndpoint("changed");
    MessageSocket service(Engine::NANOMSG, Protocol::PUB, name);
    ASSERT_TRUE(service.IsConnected());
    MessageSocket listener(Engine::NANOMSG, Protocol::SUB, name);
    ASSERT_TRUE(listener.Subscribe(""));
    ASSERT_EQ(pollSubscriber(listener, std::chrono::seconds(10), 1000, [&] { service.Send("genuine", 7, 0); }).message,
              "genuine");

    VNIPCTest::RecordCapture records;
    ASSERT_EQ(::unlink(VNIPC::EndpointPath(name).c_str()), 0);
    MessageSocket successor(Engine::NANOMSG, Protocol::PUB, name);
    ASSERT_TRUE(successor.IsConnected());
    const auto publishBoth = [&] {
        service.Send("earlier", 7, 0);
        successor.Send("successor", 9, 0);
    };
    EXPECT_EQ(pollSubscriber(listener, std::chrono::seconds(10), 1000, publishBoth).message, "successor");
    EXPECT_EQ(records.count("connected afresh, the endpoint file changed"), 1) << records.all();
}

// A binder that is not root meets what another user left at its path: a
// clear error and the path left alone, never an abort. A stale socket of its
// own user is replaced.
// Each user has a tray endpoint of its own, so that one user's service
// control never holds another's: root keeps "VNTray", as its peers address
// it, and a service control of another user binds only its own.
TEST_F(EndpointTrust, EachUserHasATrayEndpointOfItsOwn) {
    EXPECT_EQ(VNIPC::TrayEndpointName(), "VNTray");
    const uid_t other = OtherUsers::Id(Role::Other);
    EXPECT_EQ(OtherUsers::RunAs(other, [&] { return VNIPC::TrayEndpointName() == "VNTray." + std::to_string(other); }),
              1);
}

TEST_F(EndpointTrust, BindOverAPlantedPathFailsCleanly) {
    if (!OthersMayBindInTheIpcFolder()) GTEST_SKIP() << "other users cannot create files in the IPC folder";
    struct Case {
        const char* what;
        Role owner;
        bool symlink;
        bool regular;
        int expected;
    };
    const Case cases[] = {
        {"dangling symlink of root", Role::Root, true, false, 1},
        {"symlink of another user to a file", Role::Other, true, false, 1},
        {"regular file of another user", Role::Other, false, true, 1},
        {"regular file of root", Role::Root, false, true, 1},
        {"stale socket of another user", Role::Other, false, false, 1},
        {"stale socket of its own user", Role::Self, false, false, 0},
    };
    std::vector<std::string> arguments{"--bind"};
    std::vector<std::string> paths, fingerprints;
    const std::string victim = "/tmp/" + VNIPCTest::uniqueEndpoint("victim");
    std::ofstream(victim) << "victim";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = VNIPCTest::uniqueEndpoint("plantbind");
        const std::string path = VNIPC::EndpointPath(name);
        if (c.symlink) {
            ASSERT_TRUE(OtherUsers::PlantSymlink(path, c.owner == Role::Root ? victim + ".none" : victim, c.owner));
        } else if (c.regular) {
            std::ofstream(path) << "planted";
            ASSERT_TRUE(OtherUsers::Plant(path, c.owner, 0644));
        } else {
            ASSERT_TRUE(makeStaleSocket(path));
            ASSERT_TRUE(OtherUsers::Plant(path, c.owner, 0660));
        }
        arguments.push_back(name);
        paths.push_back(path);
        fingerprints.push_back(OtherUsers::Fingerprint(path));
    }

    auto binder = runAs(Role::Self, arguments);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(binder->ReadLine(), std::to_string(cases[i].expected));
        if (cases[i].expected != 0) {
            EXPECT_EQ(OtherUsers::Fingerprint(paths[i]), fingerprints[i]);
        }
        ::unlink(paths[i].c_str());
    }
    EXPECT_EQ(binder->Wait(), 0) << "the binder did not end normally";
    std::ifstream in(victim);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "victim");
    ::unlink(victim.c_str());
}

}  // namespace
}  // namespace EndpointTrust_test
