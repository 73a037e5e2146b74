// Main of the messaging tests. Started with "--serve-ping <endpoint>" it is
// instead the second process of the cross-process tests: a service that
// answers one request on that endpoint ("T:ACK:" to "T:Ping:", "T:NACK:" to
// anything else) and exits. Started with "--open-requester <endpoint>" it
// builds one REQ requester there with the settings as it finds them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "IpcTestSupport.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--serve-ping") == 0) return servePing(argv[2]);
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
