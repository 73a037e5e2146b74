/*
 * Turns the timestamps held by a stream's buffers into an average fill time and a throughput, and
 * publishes both as grabber features. FinishBandwidthTest gathers the inputs from the features and
 * the buffers, while AverageBandwidth is plain arithmetic on them. The order at the end matters to
 * anyone watching the status: results are written first, then the device ends the test, then the
 * status changes.
 */
#include "streams/BandwidthTestResult.h"

#include "VNFrameMemoryDescriptor.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "streams/FGSTREAM.h"

namespace {

constexpr double kNanosecondsPerMicrosecond = 1000.0;
constexpr double kBytesPerMiB = 9.5367431640625e-07;  // 1 / 1048576
constexpr uint64_t kMicrosecondsPerSecond = 1000000;

// INT64_MAX marks a feature that could not be read. Mapping it and negatives to 0 gives a speed of
// 0 instead of a huge product.
uint64_t ValidOrZero(int64_t value) { return value == INT64_MAX || value < 0 ? 0 : static_cast<uint64_t>(value); }

}  // namespace

BandwidthTestAverages AverageBandwidth(const std::vector<uint64_t>& timestamps, uint64_t width, uint64_t height) {
    BandwidthTestAverages averages;
    if (timestamps.size() < 2) return averages;
    double sum = 0;
    // The subtraction is unsigned, so timestamps must not decrease. Stamps 1000, 3000 and 7000 sum
    // to 6000 over two intervals, giving 3 microseconds.
    for (size_t i = 1; i < timestamps.size(); ++i) sum += static_cast<double>(timestamps[i] - timestamps[i - 1]);
    averages.timeMicroseconds = sum / static_cast<double>(timestamps.size() - 1) / kNanosecondsPerMicrosecond;
    if (averages.timeMicroseconds > 0)
        averages.speedMiBPerSecond =
            static_cast<double>(width * height * kMicrosecondsPerSecond) / averages.timeMicroseconds * kBytesPerMiB;
    return averages;
}

void FinishBandwidthTest(FG_HANDLE_INFO& grabber, uint32_t grabberIndex, FGSTREAM& stream) {
    const FGHANDLE handle = MakeGrabberHandle(grabberIndex);
    const uint64_t width = ValidOrZero(GetGrabberValueInt(handle, "BandwidthTestPayloadBufferWidth"));
    const uint64_t height = ValidOrZero(GetGrabberValueInt(handle, "BandwidthTestPayloadBufferHeight"));
    std::vector<uint64_t> timestamps;
    timestamps.reserve(stream.dmaStream.buffers.size());
    for (const auto& entry : stream.dmaStream.buffers)
        if (entry.second) timestamps.push_back(entry.second->GetTimestampNanosec());
    const BandwidthTestAverages averages = AverageBandwidth(timestamps, width, height);
    SetGrabberValueFloat(handle, "BandwidthTestAverageTime", averages.timeMicroseconds, true);
    SetGrabberValueFloat(handle, "BandwidthTestAverageSpeed", averages.speedMiBPerSecond, true);
    if (grabber.device) grabber.device->BandwidthTestFinished();
    SetGrabberValueEnum_ByValueName(handle, "BandwidthTestStatus", "Finished", true);
}
