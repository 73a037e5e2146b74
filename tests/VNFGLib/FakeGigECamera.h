#pragma once

// The fake GigE Vision camera of aravis-tools on 127.0.0.1, for one test at a
// time on the machine.
//
// The camera can listen on no other address, and it shares its port (3956):
// a second camera, started while another process's runs, does not get the
// unicast port, and a test would then talk to the other process's camera
// while that process's test uses it too. So a test process holds the name of
// an abstract socket (per network namespace, as the port is; released when
// the process ends) while its camera runs, and starts the camera only when
// no other program holds the port. The camera runs under `timeout` and is
// ended by its process id when the object goes, before the turn is given
// back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>

#include "VNTestWait.h"

extern char** environ;

namespace FGLibTest {

class FakeGigECamera {
public:
    static constexpr uint16_t kPort = 3956;

    FakeGigECamera() {
        m_turn = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        const char text[] = "vn-test-gige-camera-127.0.0.1-3956";
        std::memcpy(name.sun_path + 1, text, sizeof text - 1);
        const socklen_t length = offsetof(sockaddr_un, sun_path) + sizeof text;
        m_hasTurn = VNTest::WaitUntil(
            [&] { return bind(m_turn, reinterpret_cast<const sockaddr*>(&name), length) == 0; },
            std::chrono::seconds(180));
        if (!m_hasTurn) return;
        m_portHeld = !VNTest::WaitUntil(PortFree, std::chrono::seconds(10));
        if (m_portHeld) return;
        const char* argv[] = {"timeout", "120", "arv-fake-gv-camera-0.8", "-i", "127.0.0.1", nullptr};
        if (posix_spawnp(&m_camera, "timeout", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            m_camera = -1;
    }
    ~FakeGigECamera() {
        if (m_camera > 0) {
            kill(m_camera, SIGTERM);
            waitpid(m_camera, nullptr, 0);
        }
        close(m_turn);
    }
    FakeGigECamera(const FakeGigECamera&) = delete;
    FakeGigECamera& operator=(const FakeGigECamera&) = delete;

    // False when another test process kept its turn for minutes.
    bool HasTurn() const { return m_hasTurn; }
    // A program that does not take turns holds 127.0.0.1:3956: the test
    // cannot have a camera of its own.
    bool PortHeld() const { return m_portHeld; }
    bool Started() const { return m_camera > 0; }
    // The camera answers a GVCP read of its version register (from a socket
    // of the caller's own) within 100 ms.
    static bool Answers() {
        const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const timeval limit{0, 100000};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in camera{};
        camera.sin_family = AF_INET;
        camera.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        camera.sin_port = htons(kPort);
        const uint8_t readVersion[] = {0x42, 1, 0, 0x80, 0, 4, 0, 1, 0, 0, 0, 0};
        sendto(sock, readVersion, sizeof readVersion, 0, reinterpret_cast<const sockaddr*>(&camera), sizeof camera);
        uint8_t answer[64];
        const ssize_t received = recv(sock, answer, sizeof answer, 0);
        close(sock);
        return received >= 8;
    }

private:
    // True when no socket holds the camera port on 127.0.0.1.
    static bool PortFree() {
        const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(kPort);
        const bool free = bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        return free;
    }

    int m_turn = -1;
    bool m_hasTurn = false;
    bool m_portHeld = false;
    pid_t m_camera = -1;
};

}  // namespace FGLibTest
