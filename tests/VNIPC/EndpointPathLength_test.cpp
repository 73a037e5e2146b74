// An endpoint path must fit a local socket's address (107 bytes and the
// closing zero): one that does is served, one that does not is refused with
// a text naming the IPC folder and the limit, and never reaches the engine
// (which would end the process on it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "IpcTestSupport.h"
#include "VNIPCEndpoint.h"
#include "VNIPCMessageSocket.h"
#include "VNIPCRequester.h"
#include "VNTestEnvironment.h"

namespace EndpointPathLength_test {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A fresh folder under /tmp whose endpoint `name` has a path of `pathBytes`
// bytes, made the IPC folder while the object lives.
class IpcFolderOfLength {
public:
    IpcFolderOfLength(const std::string& name, size_t pathBytes) {
        const std::string stem = "/tmp/vnipclen" + std::to_string(::getpid()) + "_";
        const size_t folderBytes = pathBytes - 1 - name.size() - 4;  // "/" + name + ".TXT"
        m_folder = stem + std::string(folderBytes - stem.size(), 'x');
        ::mkdir(m_folder.c_str(), 0700);
        m_variable.Set(m_folder.c_str());
    }
    ~IpcFolderOfLength() {
        m_variable.Set(nullptr);
        ::rmdir(m_folder.c_str());
    }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    VNTest::ScopedVariable m_variable{"VORN_ZANDREL_IPC", nullptr};
};

// A request and its reply over the endpoint `name`.
void ExpectExchange(const std::string& name) {
    VNIPC::MessageSocket server(VNIPC::Engine::NANOMSG, VNIPC::Protocol::REP, name);
    ASSERT_TRUE(server.IsConnected()) << server.LastErrorText();
    VNIPC::MessageSocket client(VNIPC::Engine::NANOMSG, VNIPC::Protocol::REQ, name);
    ASSERT_TRUE(client.IsConnected()) << client.LastErrorText();
    ASSERT_EQ(client.Send("ping", 4, 0), 4) << client.LastErrorText();
    EXPECT_EQ(server.Recv(), "ping");
    ASSERT_EQ(server.Send("pong", 4, 0), 4);
    EXPECT_EQ(client.Recv(), "pong");
    ::unlink(VNIPC::EndpointPath(name).c_str());
}

// Every kind of socket on `name` is built unconnected with `refusal`, and
// its exchanges fail at once.
void ExpectRefused(const std::string& name, const std::string& refusal) {
    const VNIPC::Protocol protocols[] = {VNIPC::Protocol::REQ, VNIPC::Protocol::REP,     VNIPC::Protocol::PUB,
                                         VNIPC::Protocol::SUB, VNIPC::Protocol::BUS_PUB, VNIPC::Protocol::BUS_SUB};
    for (const VNIPC::Protocol protocol : protocols) {
        SCOPED_TRACE(static_cast<int>(protocol));
        VNIPC::MessageSocket socket(VNIPC::Engine::NANOMSG, protocol, name);
        EXPECT_FALSE(socket.IsConnected());
        EXPECT_EQ(socket.LastErrorNumber(), ENAMETOOLONG);
        EXPECT_EQ(socket.LastErrorText(), refusal);
        EXPECT_LT(socket.Send("x", 1, 0), 0);
    }
    VNIPC::Requester requester(name, VNIPC::Protocol::REQ);
    std::string reply = "stale";
    requester.Request("T:Ping:", reply);
    EXPECT_EQ(reply, "");
}

// At the limit the endpoint serves; one byte over (which the engine's own
// check lets through up to 127) and with a folder of 101 characters it is
// refused with the folder and the limit.
TEST(EndpointPathLength, AnEndpointServesUpToTheSocketLimitAndIsRefusedBeyond) {
    const std::string name = VNIPCTest::uniqueEndpoint("length");
    struct Case {
        const char* what;
        size_t pathBytes;
        bool fits;
    };
    const Case cases[] = {
        {"at the limit", VNIPC::MaxEndpointPathBytes, true},
        {"one byte over", VNIPC::MaxEndpointPathBytes + 1, false},
        {"a folder of 101 characters", 101 + 1 + name.size() + 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IpcFolderOfLength folder(name, c.pathBytes);
        ASSERT_EQ(VNIPC::EndpointPath(name).size(), c.pathBytes);
        const std::string refusal = VNIPC::EndpointPathRefusal(name);
        if (c.fits) {
            EXPECT_EQ(refusal, "");
            ExpectExchange(name);
            continue;
        }
        EXPECT_TRUE(Contains(refusal, "the IPC folder '" + folder.Folder() + "' is too long")) << refusal;
        EXPECT_TRUE(Contains(refusal, "at most 107")) << refusal;
        ExpectRefused(name, refusal);
    }
}

}  // namespace
}  // namespace EndpointPathLength_test
