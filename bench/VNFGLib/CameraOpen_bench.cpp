// Camera open on the demo grabber with a generated camera description of
// 4,000 register features (the demo camera's own features beside them),
// beside the load of the same description into a node map alone, in the same
// run (target: the open within 3x of the load and under 1 s; the log scope
// "CameraOpen.TraverseGenICamFeatures" shows the walk's share). And the
// resident memory over 100 open and close cycles of that camera (target: no
// growth after the first cycle), beside the heap's bytes in use over the same
// cycles (growth there is memory the library keeps; resident growth without
// it is free memory the allocator keeps, which malloc_trim gives back). Under
// AddressSanitizer the quarantine of freed memory shows as growth: run that
// build with ASAN_OPTIONS=quarantine_size_mb=0.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "DemoGrabberBench.h"
#include "GenApi.h"
#include "VNFGLib.h"
#include "core/Plugin.h"
#include "parameters/XmlLoad.h"

namespace {

constexpr int kGeneratedFeatures = 4000;
// The demo grabber's second camera (link 9), so that the demo camera 0 of
// the other benchmarks stays as they leave it.
constexpr CAMHANDLE kCamera = 0x10200;

// The demo camera's description with kGeneratedFeatures more big-endian
// registers in the demo memory, all under Root.
std::string GeneratedDescription() {
    std::ifstream file(VNFGLib_LibraryFolder() + "/GrabberDemoCxpCamera.xml");
    std::stringstream text;
    text << file.rdbuf();
    std::string xml = text.str();
    const std::size_t root = xml.find('>', xml.find("<Category Name=\"Root\""));
    const std::size_t end = xml.rfind("</RegisterDescription>");
    if (root == std::string::npos || end == std::string::npos) return std::string();
    std::string features, nodes;
    char node[512];
    for (int i = 0; i < kGeneratedFeatures; ++i) {
        features += "\n    <pFeature>Generated" + std::to_string(i) + "</pFeature>";
        std::snprintf(node, sizeof node,
                      "  <IntReg Name=\"Generated%d\" NameSpace=\"Custom\">\n    <Address>0x%X</Address>\n"
                      "    <Length>4</Length>\n    <AccessMode>RW</AccessMode>\n    <pPort>Device</pPort>\n"
                      "    <Cachable>NoCache</Cachable>\n    <Sign>Unsigned</Sign>\n"
                      "    <Endianess>BigEndian</Endianess>\n  </IntReg>\n",
                      i, 0x10000 + 4 * i);
        nodes += node;
    }
    xml.insert(end, nodes);
    xml.insert(root + 1, features);
    return xml;
}

// The generated description in a file of this process, removed at exit.
const std::string& DescriptionFile() {
    struct File {
        File() {
            const std::string xml = GeneratedDescription();
            if (xml.empty()) return;
            path = "/tmp/VNFGLib_bench_camera_" + std::to_string(::getpid()) + ".xml";
            std::ofstream(path) << xml;
        }
        ~File() {
            if (!path.empty()) std::remove(path.c_str());
        }
        std::string path;
    };
    static File s_file;
    return s_file.path;
}

// The demo grabber with its cameras scanned; false when that failed.
bool Ready(benchmark::State& state) {
    const FGHANDLE grabber = DemoGrabberBench::Grabber();
    CAMHANDLE cameras[16];
    int count = 16;
    if (grabber == INVALID_FGHANDLE || VNFG_CameraScan(grabber, cameras, &count) != FGSTATUS_OK || count < 2) {
        state.SkipWithError("the demo grabber or its cameras are missing");
        return false;
    }
    if (DescriptionFile().empty()) {
        state.SkipWithError("the demo camera's description is missing beside the library");
        return false;
    }
    return true;
}

void BM_CameraDescriptionLoadAlone(benchmark::State& state) {
    if (!Ready(state)) return;
    std::ifstream file(DescriptionFile());
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();
    for (auto _ : state) {
        GenApi::CNodeMapRef map("Device");
        // With the camera's handle the load takes the given content (the
        // grabber's handle would load the grabber's own description).
        if (PerformXmlLoad(kCamera, map, xml, nullptr, 0, XmlOrigin::Camera) != FGSTATUS_OK)
            return state.SkipWithError("the generated description did not load");
    }
}
BENCHMARK(BM_CameraDescriptionLoadAlone)->Unit(benchmark::kMillisecond);

void BM_CameraOpen(benchmark::State& state) {
    if (!Ready(state)) return;
    for (auto _ : state) {
        if (VNFG_CameraOpen2(kCamera, DescriptionFile().c_str()) != FGSTATUS_OK)
            return state.SkipWithError("the camera did not open");
        state.PauseTiming();
        VNFG_CameraClose(kCamera);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CameraOpen)->Unit(benchmark::kMillisecond);

long ResidentKiB() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The heap's bytes in use, in every arena and in mapped chunks.
long HeapInUseKiB() {
    const struct mallinfo2 heap = ::mallinfo2();
    return static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
}

// One iteration of 100 cycles; the counters give the resident memory after
// the first cycle and its growth over the other 99, the growth of the heap's
// bytes in use over the same cycles, and the resident growth once the
// allocator has given its free pages back (malloc_trim).
void BM_CameraOpenCloseResidentMemory(benchmark::State& state) {
    if (!Ready(state)) return;
    for (auto _ : state) {
        long first = 0, firstHeap = 0;
        for (int cycle = 0; cycle < 100; ++cycle) {
            if (VNFG_CameraOpen2(kCamera, DescriptionFile().c_str()) != FGSTATUS_OK)
                return state.SkipWithError("the camera did not open");
            VNFG_CameraClose(kCamera);
            if (cycle == 0) {
                first = ResidentKiB();
                firstHeap = HeapInUseKiB();
            }
        }
        state.counters["rss_after_first_KiB"] = static_cast<double>(first);
        state.counters["growth_KiB"] = static_cast<double>(ResidentKiB() - first);
        state.counters["heap_growth_KiB"] = static_cast<double>(HeapInUseKiB() - firstHeap);
        ::malloc_trim(0);
        state.counters["growth_after_trim_KiB"] = static_cast<double>(ResidentKiB() - first);
    }
}
BENCHMARK(BM_CameraOpenCloseResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
