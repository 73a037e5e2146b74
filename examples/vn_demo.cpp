// The main job of scripts/run: shows logging through a per-file logger, a
// text request/reply exchange between two threads over a local endpoint, and
// the boards that the hardware layer's scan finds.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "VNHWDeviceInfo.h"
#include "VNIPC.h"
#include "VNLogger.h"
#include "VNLoggerChannel.h"

VNLOGGER_BIND_FILE();

namespace {

// Answers "T:Ping:" with "T:ACK:" once, as the service does.
void AnswerOnePing(VNServiceMessenger& messenger) {
    char request[256] = {};
    int n = messenger.Recv(request, sizeof request - 1, 0);
    if (n <= 0) return;
    std::string text(request, static_cast<std::size_t>(n));
    messenger.Send(text == "T:Ping:" ? "T:ACK:" : "T:NACK:", 0);
}

bool PingExchange() {
    const std::string endpoint = "VNDemo" + std::to_string(getpid());
    VNServiceMessenger service(endpoint.c_str());
    std::thread server(AnswerOnePing, std::ref(service));

    VNIPC::Requester requester(endpoint, VNIPC::Protocol::REQ);
    std::string reply;
    requester.Request("T:Ping:", reply);
    server.join();

    std::printf("request/reply on %s: \"T:Ping:\" -> \"%s\"\n",
                VNIPC::EndpointAddress(endpoint).c_str(), reply.c_str());
    VNLOG(Poco::Message::PRIO_INFORMATION, "ping exchange on %s answered \"%s\"", endpoint.c_str(),
          reply.c_str());
    return reply == "T:ACK:";
}

void ListBoards() {
    uint32_t productIds[9] = {};
    uint64_t count = VNHW_Scan(productIds, 9, nullptr, 0);
    std::printf("boards found: %llu\n", static_cast<unsigned long long>(count));
    for (uint64_t i = 0; i < count; ++i) {
        VN_DEVICE_INFO info = {};
        info.version = VN_DEVICE_INFO_VERSION;
        if (VNHW_DeviceInfo(static_cast<int>(i), &info) != HW_OK) continue;
        std::printf("  [%llu] 0x%08X %s  bus %u slot %u function %u%s\n",
                    static_cast<unsigned long long>(i), info.devicePid, info.displayName, info.bus,
                    info.slot, info.function, info.isVirtual ? "  (simulated)" : "");
        VNLOG(Poco::Message::PRIO_INFORMATION, "board %llu: product 0x%08X %s",
              static_cast<unsigned long long>(i), info.devicePid, info.displayName);
    }
}

}  // namespace

int main() {
    VNLOG(Poco::Message::PRIO_INFORMATION, "demo started");
    std::printf("log file: %s\n", VNCurrentLoggerFilePath().c_str());

    bool pingOk = PingExchange();
    ListBoards();

    VNLOG(Poco::Message::PRIO_INFORMATION, "demo finished");
    return pingOk ? 0 : 1;
}
