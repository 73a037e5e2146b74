// The nanomsg command-line tool as a foreign client of our endpoints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "IpcTestSupport.h"
#include "VNIPCEndpoint.h"
#include "VNIPCReplier.h"

namespace Nanocat_test {
namespace {

constexpr const char* Nanocat = "/usr/bin/nanocat";

// Runs nanocat as a REQ client that sends `request` once to the endpoint and
// returns what it prints (the reply in nanocat's hex form).
std::string nanocatRequest(const std::string& name, const std::string& request) {
    const std::string command = std::string(Nanocat) + " --req --connect '" + VNIPC::EndpointAddress(name) +
                                "' --data '" + request + "' --recv-timeout 10 --hex 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 256> chunk;
    size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
    ::pclose(pipe);
    return output;
}

class VNIPCNanocat : public testing::Test {
protected:
    void SetUp() override {
        if (::access(Nanocat, X_OK) != 0) GTEST_SKIP() << Nanocat << " is not installed";
    }
};

TEST_F(VNIPCNanocat, NanocatGetsTheDefaultReplyOfOurReplier) {
    const std::string name = VNIPCTest::uniqueEndpoint("nanocat");
    VNIPC::Replier replier(name, VNIPC::Protocol::REP);
    replier.Init();
    EXPECT_EQ(nanocatRequest(name, "T:Ping:"), "\"\\x08\\x00\\xff\\xff\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\"\n");
    replier.Release();
}

TEST_F(VNIPCNanocat, NanocatPingsOurServiceMessenger) {
    const std::string name = VNIPCTest::uniqueEndpoint("nanoping");
    VNIPCTest::PingService service(name);
    EXPECT_EQ(nanocatRequest(name, "T:Ping:"), "\"\\x54\\x3a\\x41\\x43\\x4b\\x3a\"\n");  // "T:ACK:"
    EXPECT_EQ(service.requests(), std::vector<std::string>{"T:Ping:"});
}

}  // namespace
}  // namespace Nanocat_test
