// Main of the messaging tests. Started with "--serve-ping <endpoint>" it is
// instead the second process of the cross-process tests: a service that
// answers one request on that endpoint ("T:ACK:" to "T:Ping:", "T:NACK:" to
// anything else) and exits. Started with "--open-requester <endpoint>" it
// builds one REQ requester there with the settings as it finds them.
// Started with "--join <service user> <endpoint>..." it builds a REQ socket
// on each endpoint, trusting that service user, and prints one line for
// each: 0 when it joined, 1 when it was refused with an error naming the
// endpoint, 2 otherwise. Started with "--bind <endpoint>..." it starts a
// replier on each and prints the same for the bind. Started with
// "--spoof-broadcast <endpoint>" it binds a bare publisher there, waits for
// a subscriber, removes its own endpoint file, prints "unlinked" and
// publishes "forged" until it is ended.
#include <gtest/gtest.h>
#include <nanomsg/nn.h>
#include <nanomsg/pubsub.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "IpcTestSupport.h"
#include "VNIPCEndpoint.h"
#include "VNIPCMessageSocket.h"
#include "VNIPCReplier.h"
#include "VNIPCRequester.h"
#include "VNServiceMessenger.h"
#include "VNSettings.h"

namespace {

int servePing(const char* endpoint) {
    VNServiceMessenger messenger(endpoint);
    std::printf("ready\n");
    std::fflush(stdout);
    char request[256] = {};
    const int received = messenger.Recv(request, sizeof request, 0);
    if (received < 0) return 2;
    const bool ping = std::string(request, static_cast<std::size_t>(received)) == "T:Ping:";
    return messenger.Send(ping ? "T:ACK:" : "T:NACK:", 0) > 0 ? 0 : 3;
}

// Prints whether a socket joined or bound (0), was refused with an error
// that names its endpoint (1), or failed otherwise (2).
void outcome(bool connected, const std::string& error, const std::string& name) {
    const int result = connected ? 0 : error.find(VNIPC::EndpointPath(name)) != std::string::npos ? 1 : 2;
    std::printf("%d\n", result);
    std::fflush(stdout);
}

int join(const char* serviceUser, char** endpoints) {
    VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF_PUBLIC, "IPC.ServiceUser",
                                    VORN::kcstring(serviceUser), nullptr);
    for (char** endpoint = endpoints; *endpoint != nullptr; ++endpoint) {
        VNIPC::MessageSocket socket(VNIPC::Engine::NANOMSG, VNIPC::Protocol::REQ, *endpoint);
        outcome(socket.IsConnected(), socket.LastErrorText(), *endpoint);
    }
    return 0;
}

int bind(char** endpoints) {
    for (char** endpoint = endpoints; *endpoint != nullptr; ++endpoint) {
        VNIPCTest::RecordCapture records;
        VNIPC::Replier replier(*endpoint, VNIPC::Protocol::REP);
        replier.Init();
        const std::string all = records.all();
        replier.Release();
        outcome(all.find("Init failed") == std::string::npos, all, *endpoint);
    }
    return 0;
}

// The broadcast spoofer: it holds the endpoint as the service left it, and
// once a subscriber has joined, leaves no file behind that a client could
// check.
int spoofBroadcast(const char* endpoint) {
    const int socket = nn_socket(AF_SP, NN_PUB);
    if (socket < 0 || nn_bind(socket, VNIPC::EndpointAddress(endpoint).c_str()) < 0) return 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (nn_get_statistic(socket, NN_STAT_CURRENT_CONNECTIONS) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (::unlink(VNIPC::EndpointPath(endpoint).c_str()) != 0) return 4;
    std::printf("unlinked\n");
    std::fflush(stdout);
    while (std::chrono::steady_clock::now() < deadline) {
        nn_send(socket, "forged", 6, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--serve-ping") == 0) return servePing(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "--join") == 0) return join(argv[2], argv + 3);
    if (argc >= 2 && std::strcmp(argv[1], "--bind") == 0) return bind(argv + 2);
    if (argc == 3 && std::strcmp(argv[1], "--spoof-broadcast") == 0) return spoofBroadcast(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--open-requester") == 0) {
        VNIPC::Requester requester(argv[2], VNIPC::Protocol::REQ);
        return 0;
    }

    // Every REQ socket of a test process waits this long for a reply.
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNIPC.Timeouts.Socket_REQ",
                              VNIPCTest::RequestTimeoutMs, nullptr);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
