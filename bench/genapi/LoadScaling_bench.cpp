// Description load beside the peer library's arv_gc_new on the same text:
// generated descriptions from about 1,000 to 50,000 nodes (the time per node
// should stay flat), and the grabber's own description. Compare the medians
// of a pair from one run: BM_Load/N against BM_PeerLoad/N.

#include "LargeDescription.h"

#include "GenApi.h"

#include <arv.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace GenApi;

namespace {

// Nodes of one generated block (its entries and struct entries counted).
constexpr int kNodesPerBlock = 31;

std::string GrabberDescription() {
    std::ifstream file(VN_BENCH_GRABBER_DESCRIPTION, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Both loads are timed alone: each node map is released with the timer
// paused (the peer's release takes 170-200 ms at 50,000 nodes).
void LoadOurs(benchmark::State& state, const std::string& xml) {
    uint64_t nodes = 0;
    for (auto _ : state) {
        auto map = std::make_unique<CNodeMapRef>();
        map->_LoadXMLFromString(xml);
        nodes = map->_Ptr->GetNumNodes();
        benchmark::DoNotOptimize(map->_Ptr);
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(nodes) + " nodes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}

void LoadPeer(benchmark::State& state, const std::string& xml) {
    for (auto _ : state) {
        ArvGc* gc = arv_gc_new(nullptr, xml.data(), xml.size());
        benchmark::DoNotOptimize(gc);
        state.PauseTiming();
        g_object_unref(gc);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}

void BM_Load(benchmark::State& state) { LoadOurs(state, vn_test::LargeDescription(static_cast<int>(state.range(0)))); }
void BM_PeerLoad(benchmark::State& state) {
    LoadPeer(state, vn_test::LargeDescription(static_cast<int>(state.range(0))));
}
// 35, 150, 500 and 1,613 blocks: about 1,100, 4,650, 15,500 and 50,000 nodes.
#define VN_LOAD_SIZES ->Arg(35)->Arg(150)->Arg(500)->Arg(50000 / kNodesPerBlock)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Load) VN_LOAD_SIZES;
BENCHMARK(BM_PeerLoad) VN_LOAD_SIZES;
#undef VN_LOAD_SIZES

void BM_LoadGrabberDescription(benchmark::State& state) { LoadOurs(state, GrabberDescription()); }
BENCHMARK(BM_LoadGrabberDescription)->Unit(benchmark::kMillisecond);
void BM_PeerLoadGrabberDescription(benchmark::State& state) { LoadPeer(state, GrabberDescription()); }
BENCHMARK(BM_PeerLoadGrabberDescription)->Unit(benchmark::kMillisecond);

}  // namespace
