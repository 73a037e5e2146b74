// The endpoint file a client checks around its exchanges: what is still the
// checked file, what is another one, and what is none.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "Internal/EndpointFile.h"
#include "IpcTestSupport.h"
#include "VNIPCEndpoint.h"

namespace EndpointFile_test {

using VNIPC::EndpointFile;
using State = VNIPC::EndpointFile::State;

namespace {

// A listening socket bound at `path`: its descriptor, -1 when it failed.
int listenAt(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// What a check finds after the checked file met something; `successor`
// receives the descriptor of a socket the case made at the path.
TEST(EndpointFile, WhatIsStillTheCheckedFile) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path, int* successor)> happen;
        State state;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, int*) {}, State::Trusted},
        {"its holder changed its mode (its change time moved)",
         [](const std::string& path, int*) { ::chmod(path.c_str(), 0640); }, State::Trusted},
        {"it was removed", [](const std::string& path, int*) { ::unlink(path.c_str()); }, State::Absent},
        {"another socket took the path",
         [](const std::string& path, int* successor) {
             ::unlink(path.c_str());
             *successor = listenAt(path);
         },
         State::Changed},
    };
    for (const Case& c : cases) {
        const std::string path = VNIPC::EndpointPath(VNIPCTest::uniqueEndpoint("file"));
        const int holder = listenAt(path);
        ASSERT_GE(holder, 0) << c.what;
        EndpointFile file(path);
        ASSERT_EQ(file.Adopt().state, State::Trusted) << c.what;
        int successor = -1;
        c.happen(path, &successor);
        EXPECT_EQ(file.Check().state, c.state) << c.what;
        ::close(holder);
        if (successor >= 0) ::close(successor);
        ::unlink(path.c_str());
    }
}

// A holder that closes removes its endpoint file, and the removal moves the
// file's change time while a lookup of the path can still find the file. A
// client that checks the file just then (as it does when the holder's last
// reply comes) must not take it for another holder's file, or it discards
// that reply.
TEST(EndpointFile, HolderRemovingItsFileIsNeverTakenForAnotherFile) {
    constexpr int kRounds = 120;
    const std::string path = VNIPC::EndpointPath(VNIPCTest::uniqueEndpoint("removal"));
    int changed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int holder = listenAt(path);
        ASSERT_GE(holder, 0);
        EndpointFile file(path);
        ASSERT_EQ(file.Adopt().state, State::Trusted);
        std::thread removal([&] { ::unlink(path.c_str()); });
        for (State state = State::Trusted; state != State::Absent;) {
            state = file.Check().state;
            if (state == State::Changed) ++changed;
        }
        removal.join();
        ::close(holder);
    }
    EXPECT_EQ(changed, 0) << "checks that took the removed file for another one";
}

}  // namespace
}  // namespace EndpointFile_test
