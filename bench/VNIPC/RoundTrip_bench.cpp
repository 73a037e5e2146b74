// Request/reply round trips over a local endpoint, the path of every
// request to the service.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "VNIPCMessage.h"
#include "VNIPCReplier.h"
#include "VNIPCRequester.h"
#include "VNServiceMessenger.h"

namespace {

std::string endpointName(const char* base) {
    return std::string("VNIPCBench_") + base + "_" + std::to_string(::getpid());
}

// A text request answered by a service messenger on its own thread.
void BM_TextRoundTrip(benchmark::State& state) {
    const std::string name = endpointName("text");
    VNServiceMessenger service(name.c_str());
    std::thread loop([&service] {
        char buffer[256];
        while (service.Recv(buffer, sizeof buffer, 0) >= 0) service.Send("T:ACK:", 0);
    });
    VNIPC::Requester requester(name, VNIPC::Protocol::REQ);
    std::string reply;
    for (auto _ : state) {
        requester.Request("T:Ping:", reply);
        benchmark::DoNotOptimize(reply.data());
    }
    if (reply != "T:ACK:") state.SkipWithError("no reply");
    service.Shutdown();
    loop.join();
}
BENCHMARK(BM_TextRoundTrip)->UseRealTime();

// A binary message of the given payload size answered by a replier.
void BM_MessageRoundTrip(benchmark::State& state) {
    const std::string name = endpointName("message");
    VNIPC::Replier replier(name, VNIPC::Protocol::REP);
    replier.Init();
    VNIPC::Requester requester(name, VNIPC::Protocol::REQ);
    VNIPC::Message request(static_cast<std::size_t>(state.range(0)), 1);
    VNIPC::Message reply;
    for (auto _ : state) {
        requester.Request(&request, &reply);
        benchmark::DoNotOptimize(reply.data());
    }
    if (reply.getId() != 0xFFFF) state.SkipWithError("no reply");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    replier.Release();
}
BENCHMARK(BM_MessageRoundTrip)->Arg(8)->Arg(2044)->Arg(65535)->UseRealTime();

}  // namespace
