// A 4-byte integer feature read through the grabber port into its virtual
// register image, without rules, behind 8 global rules, and answered by a
// reflector, beside the same read on a plain memory port in the same run: the
// grabber port may add at most 2x to that floor. The feature is not cached,
// so every read reaches the port.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "Description.h"
#include "GenApi.h"
#include "MemoryPort.h"
#include "parameters/VN_NODES.h"
#include "ports/VN_GenApi_Transport.h"
#include "records/GrabberTable.h"

namespace {

constexpr unsigned kOffset = 0x100;
constexpr unsigned kFeatureAddress = 0xC0000000 + kOffset;

std::unique_ptr<GenApi::CNodeMapRef> FeatureMap(unsigned address) {
    std::unique_ptr<GenApi::CNodeMapRef> map(new GenApi::CNodeMapRef("Device"));
    map->_LoadXMLFromString(vn_test::Description(vn_test::IntReg("Value", address, "", "RW", "NoCache")));
    return map;
}

class PassRule : public AbstractAddressAccessRule {
public:
    Action ReadAction(void*, long, long) override { return Pass; }
};

class ConstantReflector : public AbstractAddressReflector {
public:
    uint32_t ReflectWrite(const void*, long, long) override { return FGSTATUS_OK; }
    uint32_t ReflectRead(void* buffer, long, long length) override {
        std::memcpy(buffer, &m_value, static_cast<size_t>(length));
        return FGSTATUS_OK;
    }

private:
    uint32_t m_value = 42;
};

// A grabber record at index 0 of a board that skips the port's start-up reads.
class GrabberSetup {
public:
    GrabberSetup() {
        FG_HANDLE_PTRS[0].reset(new FG_HANDLE_INFO);
        FG_HANDLE_PTRS[0]->productId = VN_GenApi_Transport::kNoStartupReadsProductId;
        port = std::make_shared<VN_GenApi_Transport>(0x10000, nullptr);
        nodes.primary = FeatureMap(kFeatureAddress);
        std::shared_ptr<VN_GenApi_Transport_Abstract> face = port;
        nodes._Connect(face, "Device");
        value = nodes._GetNode("Value");
        value->SetValue(7);
    }
    ~GrabberSetup() {
        value = nullptr;
        nodes.primary.reset();
        FG_HANDLE_PTRS[0].reset();
    }

    std::shared_ptr<VN_GenApi_Transport> port;
    VN_NODES nodes;
    GenApi::CIntegerPtr value;
};

void BM_PlainMemoryPortRead(benchmark::State& state) {
    vn_test::MemoryPort port;
    auto map = FeatureMap(kOffset);
    map->_Connect(&port, "Device");
    GenApi::CIntegerPtr value = map->_GetNode("Value");
    value->SetValue(7);
    for (auto _ : state) benchmark::DoNotOptimize(value->GetValue());
}
BENCHMARK(BM_PlainMemoryPortRead);

void BM_GrabberPortRead(benchmark::State& state) {
    GrabberSetup grabber;
    for (auto _ : state) benchmark::DoNotOptimize(grabber.value->GetValue());
}
BENCHMARK(BM_GrabberPortRead);

void BM_GrabberPortReadBehind8GlobalRules(benchmark::State& state) {
    GrabberSetup grabber;
    for (int i = 0; i < 8; ++i) grabber.port->InstallAddressFirewallRule(std::make_shared<PassRule>());
    for (auto _ : state) benchmark::DoNotOptimize(grabber.value->GetValue());
}
BENCHMARK(BM_GrabberPortReadBehind8GlobalRules);

void BM_GrabberPortReadFromReflector(benchmark::State& state) {
    GrabberSetup grabber;
    grabber.port->InstallAddressReflector(kFeatureAddress, std::make_shared<ConstantReflector>());
    for (auto _ : state) benchmark::DoNotOptimize(grabber.value->GetValue());
}
BENCHMARK(BM_GrabberPortReadFromReflector);

}  // namespace
