#pragma once

// The end of a grabber's bandwidth test: the frame path measures how fast
// the test's buffers were filled and reports it in the grabber features
// "BandwidthTestAverageTime" (microseconds per buffer) and
// "BandwidthTestAverageSpeed" (MiB per second).

#include <cstdint>
#include <vector>

#include "VNFGLibExport.h"

struct FGSTREAM;
struct FG_HANDLE_INFO;

struct BandwidthTestAverages {
    double timeMicroseconds = 0;
    double speedMiBPerSecond = 0;
};

// Averages over the intervals between consecutive buffer timestamps (in
// nanoseconds, buffer id order): count - 1 intervals for count buffers. A
// payload is width x height bytes. Fewer than two buffers, or no time
// between them, give zeros.
VNFG_API BandwidthTestAverages AverageBandwidth(const std::vector<uint64_t>& timestamps, uint64_t width,
                                                uint64_t height);

// Writes the averages of the stream's buffers to the grabber features, ends
// the test (which closes its camera) and sets "BandwidthTestStatus" to
// "Finished".
void FinishBandwidthTest(FG_HANDLE_INFO& grabber, uint32_t grabberIndex, FGSTREAM& stream);
