/*
 * Runs message sockets against each other over real ipc endpoints and checks what a caller can
 * rely on: byte counts, error numbers and texts, log records and the state of the endpoint file.
 * The binding side (REP, PUB, BUS_PUB) owns the file at EndpointPath(), and the connecting side
 * (REQ, SUB, BUS_SUB) looks it up there. Sockets that belong together share a name from
 * uniqueEndpoint(), which keeps the tests off each other's paths. Log checks need their
 * RecordCapture constructed before the action that logs, because it collects records only while it
 * is installed.
 */
#include <gtest/gtest.h>
#include <nanomsg/nn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "IpcTestSupport.h"
#include "VNIPCEndpoint.h"
#include "VNIPCMessage.h"
#include "VNIPCMessageSocket.h"
#include "VNIpcFolder.h"
#include "VNSecureIpcAccess.h"
#include "VNSettings.h"
#include "VNTestEnvironment.h"
#include "VNTestWait.h"

namespace MessageSocket_test {

using VNIPC::Engine;
using VNIPC::MessageSocket;
using VNIPC::Protocol;

namespace {

// A symlink at an endpoint path, removed at the end of the test.
class PlantedLink {
public:
    // Whatever lies at the path is removed first, since symlink() fails when the name exists.
    // Construct the link before the socket under test, or the socket never meets it.
    PlantedLink(const std::string& target, const std::string& endpointName)
        : m_path(VNIPC::EndpointPath(endpointName)) {
        ::unlink(m_path.c_str());
        // The result is kept for made(), which the tests assert: without the link they would check
        // an ordinary endpoint.
        m_made = ::symlink(target.c_str(), m_path.c_str()) == 0;
    }
    // unlink() removes the name itself and does not follow a link, so the target survives. If a
    // socket file has replaced the link, that file goes instead.
    ~PlantedLink() { ::unlink(m_path.c_str()); }
    bool made() const { return m_made; }

private:
    std::string m_path;
    bool m_made = false;
};

// HOME must be set: getenv() gives null otherwise, and a std::string cannot be built from null.
std::string homeFile(const char* name) { return std::string(std::getenv("HOME")) + "/" + name; }

// The endpoint folder is the public setting "IPC.Folder" (default /tmp),
// which VORN_ZANDREL_IPC overrides; a relative folder is not used.
TEST(VNIPCMessageSocket, EndpointsLiveInTheIpcFolder) {
    const auto setFolder = [](const char* folder) {
        VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF_PUBLIC, "IPC.Folder",
                                        VORN::kcstring(folder), nullptr);
    };
    const struct {
        const char* setting;
        const char* variable;
        const char* address;
    } cases[] = {
        {"", nullptr, "ipc:///tmp/N.TXT"},
        {"/run/zandrel", nullptr, "ipc:///run/zandrel/N.TXT"},
        {"/run/zandrel//", nullptr, "ipc:///run/zandrel/N.TXT"},
        {"run/zandrel", nullptr, "ipc:///tmp/N.TXT"},
        {"/run/zandrel", "/run/other", "ipc:///run/other/N.TXT"},
        {"", "/", "ipc:///N.TXT"},
    };
    VNTest::ScopedVariable variable("VORN_ZANDREL_IPC", nullptr);
    for (const auto& c : cases) {
        setFolder(c.setting);
        variable.Set(c.variable);
        EXPECT_EQ(VNIPC::EndpointAddress("N"), c.address) << c.setting;
        EXPECT_EQ("ipc://" + VNIPC::EndpointPath("N"), c.address) << c.setting;
    }
    // The setting is global and would outlive this test; the empty value brings back the default
    // folder, as the first row shows.
    setFolder("");
}

TEST(VNIPCMessageSocket, RequestAndReplyOverOneEndpoint) {
    const std::string name = VNIPCTest::uniqueEndpoint("pair");
    MessageSocket server(Engine::NANOMSG, Protocol::REP, name);
    MessageSocket client(Engine::NANOMSG, Protocol::REQ, name);
    ASSERT_TRUE(server.IsConnected());
    ASSERT_TRUE(client.IsConnected());
    EXPECT_EQ(server.Address(), "ipc://" + VORN::IpcFolder() + "/" + name + ".TXT");

    // A successful Send or Recv returns the number of bytes: 7 for "T:Ping:", without a
    // terminating zero.
    EXPECT_EQ(client.Send("T:Ping:", 7, 0), 7);
    char request[64] = {};
    EXPECT_EQ(server.Recv(request, sizeof request, 0), 7);
    EXPECT_EQ(std::string(request, 7), "T:Ping:");
    EXPECT_EQ(server.Send("T:ACK:", 6, 0), 6);
    // The overload without a buffer returns the whole message as a string.
    EXPECT_EQ(client.Recv(), "T:ACK:");
    EXPECT_EQ(client.LastErrorNumber(), 0);
}

TEST(VNIPCMessageSocket, MessagesTravelWithTheirHeader) {
    const std::string name = VNIPCTest::uniqueEndpoint("message");
    MessageSocket server(Engine::NANOMSG, Protocol::REP, name);
    MessageSocket client(Engine::NANOMSG, Protocol::REQ, name);

    VNIPC::Message request(5000, 0x4242);
    request.Set("payload", 7);
    // The raw size is the 4-byte header plus the payload: 4 + 5000 = 5004.
    ASSERT_EQ(client.Send(request.getRawDataPtr(), request.getRawDataSize(), 0), 5004);

    // The receiving message is created with the same payload size, so its buffer holds all 5004
    // bytes. The received bytes overwrite its header too, which is how the id changes from 0 to
    // 0x4242.
    VNIPC::Message received(5000, 0);
    ASSERT_EQ(server.Recv(received.getRawDataPtr(), received.getRawMaxSize(), 0), 5004);
    EXPECT_EQ(received.size(), 5000u);
    EXPECT_EQ(received.getId(), 0x4242);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(received.data()), 7), "payload");
}

TEST(VNIPCMessageSocket, BoundEndpointFileIsASocketOfModeAndGroupOfTheSystem) {
    const Protocol binders[] = {Protocol::REP, Protocol::PUB, Protocol::BUS_PUB};
    for (Protocol protocol : binders) {
        SCOPED_TRACE(VNIPC::ProtocolName(protocol));
        const std::string name = VNIPCTest::uniqueEndpoint("mode");
        MessageSocket socket(Engine::NANOMSG, protocol, name);
        ASSERT_TRUE(socket.IsConnected());
        struct stat info {};
        // lstat() looks at the path itself, so a symlink to a socket would not pass as the socket
        // file.
        ASSERT_EQ(::lstat(VNIPC::EndpointPath(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        // The mask drops the file type and keeps the permission, set-id and sticky bits. 0660 lets
        // the owner and the group connect and shuts out all others.
        EXPECT_EQ(info.st_mode & 07777, 0660u);
        EXPECT_EQ(info.st_gid, VORN::SecureIpcAccess::AccessGroupId());
    }
}

// Whoever bound the path later would get a request sent now: it is refused.
TEST(VNIPCMessageSocket, RequestWithoutPeerFailsAtOnce) {
    const std::string name = VNIPCTest::uniqueEndpoint("nobody");
    MessageSocket client(Engine::NANOMSG, Protocol::REQ, name);
    EXPECT_TRUE(client.IsConnected()) << "a client may start before its server";
    EXPECT_LT(client.Send("T:Ping:", 7, 0), 0);
    EXPECT_EQ(client.LastErrorNumber(), ECONNREFUSED);
    EXPECT_NE(client.LastErrorText().find(VNIPC::EndpointPath(name)), std::string::npos) << client.LastErrorText();

    // Once the server is there, the same client reaches it.
    MessageSocket server(Engine::NANOMSG, Protocol::REP, name);
    // There is no wait or retry here: the first Send after the bind must already go through on the
    // old client object.
    EXPECT_EQ(client.Send("T:Ping:", 7, 0), 7);
    char request[16];
    EXPECT_EQ(server.Recv(request, sizeof request, 0), 7);
}

TEST(VNIPCMessageSocket, UnansweredRequestTimesOut) {
    const std::string name = VNIPCTest::uniqueEndpoint("silent");
    MessageSocket server(Engine::NANOMSG, Protocol::REP, name);
    MessageSocket client(Engine::NANOMSG, Protocol::REQ, name);
    EXPECT_EQ(client.Send("T:Ping:", 7, 0), 7);
    char reply[16];
    // The server exists but never answers, so Send succeeds and only the wait for the reply fails.
    // This call blocks for the full receive time-out of the REQ socket.
    EXPECT_LT(client.Recv(reply, sizeof reply, 0), 0);
    EXPECT_EQ(client.LastErrorNumber(), ETIMEDOUT);
    EXPECT_FALSE(client.LastErrorText().empty());
}

// The count never exceeds the buffer; a longer message is cut, logged and
// marked, and nothing is written past the buffer.
TEST(VNIPCMessageSocket, ReceiveReturnsAtMostTheBuffer) {
    const std::string name = VNIPCTest::uniqueEndpoint("cut");
    MessageSocket server(Engine::NANOMSG, Protocol::REP, name);
    MessageSocket client(Engine::NANOMSG, Protocol::REQ, name);
    const std::string message(100, 'm');
    struct Case {
        std::size_t buffer;
        int count;
        int error;
    };
    // With a message of 100 bytes, a buffer of 50 gives 50 bytes and EMSGSIZE, a buffer of exactly
    // 100 is no error, and a buffer of 200 still returns 100.
    const Case cases[] = {{50, 50, EMSGSIZE}, {100, 100, 0}, {200, 100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        VNIPCTest::RecordCapture records;
        // No reply is sent between the rounds. nanomsg allows this: a new request on a REQ socket
        // cancels the open one, and a REP socket may receive again without having answered.
        ASSERT_EQ(client.Send(message.data(), message.size(), 0), 100);
        // Eight guard bytes follow the part that Recv is told about. They must still be '#'
        // afterwards.
        std::string buffer(c.buffer + 8, '#');
        EXPECT_EQ(server.Recv(&buffer[0], c.buffer, 0), c.count);
        EXPECT_EQ(server.LastErrorNumber(), c.error);
        EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(c.count)), message.substr(0, c.count));
        EXPECT_EQ(buffer.substr(c.buffer), std::string(8, '#')) << "written past the buffer";
        // The capture is new in each round, so the count covers this case alone: one record when
        // the message was cut, otherwise none.
        EXPECT_EQ(records.count("message of 100 bytes cut to the buffer's 50 bytes"), c.error != 0 ? 1 : 0)
            << records.all();
    }
}

TEST(VNIPCMessageSocket, ShutdownEndsABlockedReceiveAsShutdownRequest) {
    // The records checked below are debug records, so the logger is opened down to trace level
    // first.
    VNIPCTest::RecordCapture records({"MessageSocket"});
    const std::string name = VNIPCTest::uniqueEndpoint("shutdown");
    MessageSocket server(Engine::NANOMSG, Protocol::REP, name);
    ASSERT_TRUE(server.IsConnected());

    int received = 0;
    std::string text = "not yet";
    // The thread writes `received` and `text` without a lock; the main thread may read them only
    // after join().
    std::thread receiver([&] {
        char buffer[16];
        received = server.Recv(buffer, sizeof buffer, 0);
        text = server.LastErrorText();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it block; either order ends the same
    server.Shutdown();
    receiver.join();

    EXPECT_LT(received, 0);
    EXPECT_EQ(text, "ShutdownRequest");
    EXPECT_TRUE(server.HasShutdown());
    EXPECT_FALSE(server.IsConnected());
    // A receive after the shutdown returns an empty string at once instead of blocking.
    EXPECT_EQ(server.Recv(), "");
    // Two receives met the shutdown, and two debug records are expected, once each, that differ in
    // the bracketed number. These numbers are part of the compared text, so a change to them in
    // the log message must be made here too.
    EXPECT_EQ(records.count("[D]:", "{Recv}[356]: '" + server.Address() + "':nn_recv() => ShutdownRequest"), 1)
        << records.all();
    EXPECT_EQ(records.count("[D]:", "{Recv}[378]: '" + server.Address() + "':nn_recv() => ShutdownRequest"), 1)
        << records.all();
    EXPECT_EQ(records.count("nn_errno()"), 0) << "a shutdown is no error:\n" << records.all();
    EXPECT_EQ(::access(VNIPC::EndpointPath(name).c_str(), F_OK), -1) << "the endpoint file is gone";
}

TEST(VNIPCMessageSocket, ShutdownWithoutEndpointDoesNothing) {
    // Protocol 9 is not supported, so this socket never gets an endpoint. Shutdown() then has
    // nothing to end and HasShutdown() stays false.
    MessageSocket socket(Engine::NANOMSG, static_cast<Protocol>(9), VNIPCTest::uniqueEndpoint("none"));
    socket.Shutdown();
    EXPECT_FALSE(socket.HasShutdown());
}

TEST(VNIPCMessageSocket, ClientRefusesAnEndpointFileThatIsNotASocket) {
    const std::string liveName = VNIPCTest::uniqueEndpoint("live");
    MessageSocket live(Engine::NANOMSG, Protocol::REP, liveName);
    const std::string regular = homeFile("regular");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // link points to it.
    std::ofstream(regular) << "x";

    struct Case {
        const char* what;
        std::string target;
        Protocol protocol;
    };
    // The first three links lead to a socket that would accept a connection, and must be refused
    // all the same: what counts is the file at the path, not its target. "missing" must not be
    // created by any test, or its link would no longer dangle.
    const Case cases[] = {
        {"symlink to a live socket", VNIPC::EndpointPath(liveName), Protocol::REQ},
        {"symlink to a live socket", VNIPC::EndpointPath(liveName), Protocol::SUB},
        {"symlink to a live socket", VNIPC::EndpointPath(liveName), Protocol::BUS_SUB},
        {"dangling symlink", homeFile("missing"), Protocol::REQ},
        {"symlink to a regular file", regular, Protocol::REQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " / " + VNIPC::ProtocolName(c.protocol));
        const std::string name = VNIPCTest::uniqueEndpoint("link");
        PlantedLink link(c.target, name);
        ASSERT_TRUE(link.made());
        VNIPCTest::RecordCapture records;
        MessageSocket client(Engine::NANOMSG, c.protocol, name);
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(client.LastErrorNumber(), ENOTSOCK);
        // The text names a symlink in each case, also for the regular file, because the link
        // itself is examined.
        EXPECT_EQ(records.count("is not a socket but a symlink"), 1) << records.all();
        EXPECT_LT(client.Send("x", 1, 0), 0) << "nothing is sent through a refused endpoint";
    }
}

TEST(VNIPCMessageSocket, BindingNeverChangesTheTargetOfAPlantedSymlink) {
    const std::string target = homeFile("victim");
    std::ofstream(target) << "secret";
    // Binding gives an endpoint file mode 0660. If that change followed the link, the target would
    // turn from 0600 to 0660, which the check below would catch.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const std::string name = VNIPCTest::uniqueEndpoint("plant");
    PlantedLink link(target, name);
    ASSERT_TRUE(link.made());

    MessageSocket server(Engine::NANOMSG, Protocol::REP, name);

    // fileMode() returns 0 for a missing file, so a deleted target fails here as well.
    EXPECT_EQ(VNIPCTest::fileMode(target) & 07777, 0600u);
    std::ifstream in(target);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "secret");
    // Either outcome of the bind is accepted, refusal or success; after a success the path must
    // hold a real socket, not the link.
    if (server.IsConnected()) {
        // The stale link was replaced by a socket file of our own.
        EXPECT_TRUE(S_ISSOCK(VNIPCTest::fileMode(VNIPC::EndpointPath(name))));
    }
}

TEST(VNIPCMessageSocket, SubscriberReceivesOnlyItsPrefix) {
    const std::string name = VNIPCTest::uniqueEndpoint("pubsub");
    MessageSocket publisher(Engine::NANOMSG, Protocol::PUB, name);
    MessageSocket subscriber(Engine::NANOMSG, Protocol::SUB, name);
    ASSERT_TRUE(subscriber.Subscribe("hwMSG"));

    // The length is given because the text contains a zero byte: 5 + 1 + 6 = 12. Without it the
    // string would end after "hwMSG".
    const std::string wanted("hwMSG\0record", 12);
    std::string received;
    char buffer[64];
    // Publish until the subscription has reached the publisher.
    EXPECT_TRUE(VNTest::WaitUntil([&] {
        // A publisher does not keep messages for later subscribers, so both are sent again in each
        // round. "other" goes first, so that a missing filter can show up as the wrong text in
        // `received`.
        publisher.Send("other", 5, 0);
        publisher.Send(wanted.data(), wanted.size(), 0);
        // NN_DONTWAIT makes an empty queue return an error at once, which leaves `received` empty
        // and starts the next round.
        const int n = subscriber.Recv(buffer, sizeof buffer, NN_DONTWAIT);
        if (n > 0) received.assign(buffer, static_cast<std::size_t>(n));
        return !received.empty();
    }));
    EXPECT_EQ(received, wanted);
}

TEST(VNIPCMessageSocket, BusSidesReachEachOther) {
    const std::string name = VNIPCTest::uniqueEndpoint("bus");
    MessageSocket owner(Engine::NANOMSG, Protocol::BUS_PUB, name);
    MessageSocket member(Engine::NANOMSG, Protocol::BUS_SUB, name);
    ASSERT_TRUE(member.IsConnected());
    // Unlike in the publisher test, the message is sent just once, so the owner must get this very
    // one.
    EXPECT_EQ(member.Send("hello", 5, 0), 5);
    EXPECT_EQ(owner.Recv(), "hello");
}

TEST(VNIPCMessageSocket, UnsupportedEngineOrProtocolGivesAnUnconnectedSocket) {
    VNIPCTest::RecordCapture records;
    // The cast makes a value the socket does not support. Construction must not throw, and later
    // calls must fail in the usual way: a negative count, or an empty string from Recv().
    MessageSocket noEngine(static_cast<Engine>(2), Protocol::REQ, VNIPCTest::uniqueEndpoint("engine"));
    EXPECT_FALSE(noEngine.IsConnected());
    EXPECT_LT(noEngine.Send("x", 1, 0), 0);
    char buffer[4];
    EXPECT_LT(noEngine.Recv(buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(noEngine.Recv(), "");
    EXPECT_EQ(records.count("MessageSocket::{CreateMessageSocketPimpl}[419]: Unsupported engine 2"), 1)
        << records.all();

    MessageSocket noProtocol(Engine::NANOMSG, static_cast<Protocol>(9), VNIPCTest::uniqueEndpoint("protocol"));
    EXPECT_FALSE(noProtocol.IsConnected());
    EXPECT_NE(noProtocol.LastErrorNumber(), 0);
    // The capture has been running since before the first socket, so a count of 1 also shows that
    // the unsupported engine did not log this record.
    EXPECT_EQ(records.count("[230]: Couldn't bind/connect socket"), 1) << records.all();
    EXPECT_STREQ(VNIPC::ProtocolName(static_cast<Protocol>(9)), "Unknown protocol");
}

}  // namespace
}  // namespace MessageSocket_test
