// Node-map costs: loading a camera-sized description, a cached integer read,
// and a write that invalidates a chain of dependent nodes.

#include "LargeDescription.h"
#include "MemoryPort.h"

#include "GenApi.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace GenApi;

namespace {

// Times the node map from three sides: parsing a generated description, repeating one integer
// read, and writing at the head of a dependency chain and reading its tail. The last two prepare
// port, map and nodes before the timed loop, connecting the port ahead of the first register
// access. Each declares the port before the map, so the map is destroyed first.
constexpr int kBlocks = 150;  // about 4,600 nodes

void BM_LoadLargeDescription(benchmark::State& state) {
    const std::string xml = vn_test::LargeDescription(kBlocks);
    for (auto _ : state) {
        // The map lives inside the loop, so its construction and destruction are timed along with
        // the load.
        CNodeMapRef map;
        map._LoadXMLFromString(xml);
        benchmark::DoNotOptimize(map._Ptr);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_LoadLargeDescription)->Unit(benchmark::kMillisecond);

void BM_CachedIntegerGetValue(benchmark::State& state) {
    vn_test::MemoryPort port(kBlocks * vn_test::kLargeBlockSize);
    CNodeMapRef map;
    map._LoadXMLFromString(vn_test::LargeDescription(kBlocks));
    map._Connect(&port);
    CIntegerPtr width = map._GetNode("Width7");
    // Written once before the loop, so the timed part holds reads alone.
    width->SetValue(640);
    for (auto _ : state) benchmark::DoNotOptimize(width->GetValue());
}
BENCHMARK(BM_CachedIntegerGetValue);

// A chain Link0 <- Link1 <- ... <- LinkN of swiss knives over one register;
// each write drops every cache of the chain and runs its callbacks.
std::string ChainDescription(int length) {
    std::string xml =
        "<RegisterDescription xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">"
        "<Port Name=\"Device\"/><IntReg Name=\"Base\"><Address>0</Address><Length>4</Length>"
        "<AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>"
        "<Integer Name=\"Link0\"><pValue>Base</pValue></Integer>";
    // Starts at 1 because Link0 is the Integer above. Each link adds 1 to the one before, so LinkN
    // reads as Base + N.
    for (int i = 1; i <= length; ++i)
        xml += "<IntSwissKnife Name=\"Link" + std::to_string(i) + "\"><pVariable Name=\"P\">Link" +
               std::to_string(i - 1) + "</pVariable><Formula>P + 1</Formula></IntSwissKnife>";
    return xml + "</RegisterDescription>";
}

void BM_SetValueInvalidatesChain(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    vn_test::MemoryPort port;
    CNodeMapRef map;
    map._LoadXMLFromString(ChainDescription(length));
    map._Connect(&port);
    int callbacks = 0;
    for (int i = 0; i <= length; ++i) Register(map._GetNode("Link" + std::to_string(i)), [&](INode*) { ++callbacks; });
    CIntegerPtr head = map._GetNode("Link0");
    CIntegerPtr tail = map._GetNode("Link" + std::to_string(length));
    int64_t v = 0;
    for (auto _ : state) {
        // Consecutive values differ, even at the wrap from 0xFFFF to 0, so no write repeats the
        // value before it.
        head->SetValue(++v & 0xFFFF);
        // Reading the tail needs the whole chain again: with 10 links, writing 1 gives 11.
        benchmark::DoNotOptimize(tail->GetValue());
    }
    state.counters["callbacks/op"] =
        benchmark::Counter(static_cast<double>(callbacks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SetValueInvalidatesChain)->Arg(10)->Arg(100);

}  // namespace
