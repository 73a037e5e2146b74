// The device's diagnostics: the statistic counters read before a camera stops,
// the timing statistics of remote-port transfers, the bandwidth test and the
// user id kept in the board's flash.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <string>

#include "VNFGLibCamera.h"
#include "VNFGLibParameters.h"
#include "VNFGLibStream.h"
#include "VNSettings.h"
#include "VNHWBoardInfo.h"
#include "core/FGLibLogger.h"
#include "core/StatusCodes.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_CAMERA_INTERNAL_INFO.h"
#include "records/Handles.h"
#include "streams/BufferCalls.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

namespace {

// As a channel argument, selects all channels instead of naming an index.
constexpr uint32_t kAllChannels = 0xFFFFFFFF;
// Printing indexes the per-channel queues up to this count, so it must not exceed
// kRemotePortChannels.
constexpr uint32_t kChannelsPrintedForAll = 8;
constexpr int kBandwidthTestCameraList = 16;

struct DurationSummary {
    std::size_t count = 0;
    uint64_t minimum = UINT64_MAX;
    uint64_t maximum = 0;
    uint64_t mean = 0;
    uint64_t median = 0;
};

// Sorts the queue in place for its median.
DurationSummary Summarise(std::deque<uint64_t>& queue) {
    DurationSummary s;
    s.count = queue.size();
    // An empty queue has no front or back and would divide by zero below, so the initial values
    // are returned: minimum UINT64_MAX, the rest 0.
    if (s.count == 0) return s;
    std::sort(queue.begin(), queue.end());
    s.minimum = queue.front();
    s.maximum = queue.back();
    // The 64-bit start value makes the whole sum 64 bits wide. The division drops the fraction:
    // 10, 20 and 40 give 70 / 3 = 23.
    s.mean = std::accumulate(queue.begin(), queue.end(), uint64_t{0}) / s.count;
    const std::size_t middle = s.count / 2;
    // An even count has two middle samples, which are averaged: for 10, 20, 30, 50 middle is 2, so
    // (20 + 30) / 2 = 25. With three samples middle is 1, the second one.
    s.median = s.count % 2 == 1 ? queue[middle] : (queue[middle - 1] + queue[middle]) / 2;
    return s;
}

// Removes the front sample before adding once the queue is full, so a queue never outgrows
// kRemotePortSamplesKept. The caller must hold m_remotePortStatisticsLock.
void AppendDuration(std::deque<uint64_t>& queue, uint64_t microseconds) {
    if (queue.size() >= VNFG_Device::kRemotePortSamplesKept) queue.pop_front();
    queue.push_back(microseconds);
}

// The steady clock never runs backwards, so the difference cannot be negative and the cast to
// unsigned is sound even if the system time is changed meanwhile.
uint64_t MicrosecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

// Passes the transfer to _RemotePortRead and returns its result unchanged. With statistics enabled
// it also times the call; a failed transfer leaves a sample just like a successful one.
uint32_t VNFG_Device::RemotePortRead(unsigned link, uint64_t address, void* buffer, uint64_t size, bool checkStatus,
                                     uint64_t burstSize, uint32_t timeout) {
    // The link indexes the duration queues below. It is checked before the statistics switch, so a
    // bad link is refused in either mode.
    if (link >= kRemotePortChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Incompatible channel index %u", link);
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error 0x80000000 (0x%X)", VN_RESULT_FAILED);
        return VN_RESULT_FAILED;
    }
    if (!m_remotePortStatisticsEnable)
        return _RemotePortRead(link, address, buffer, size, checkStatus, burstSize, timeout);
    const auto start = std::chrono::steady_clock::now();
    const uint32_t result = _RemotePortRead(link, address, buffer, size, checkStatus, burstSize, timeout);
    const uint64_t duration = MicrosecondsSince(start);
    {
        // Taken only after the transfer and its timing, so a slow transfer does not hold up
        // printing, resetting or the samples of other links.
        std::lock_guard<std::mutex> guard(m_remotePortStatisticsLock);
        AppendDuration(m_remotePortReadDurations[link], duration);
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "%s duration: %ld usec", "VNFG_Device::RemotePortRead",
          static_cast<long>(duration));
    return result;
}

// Works like RemotePortRead around _RemotePortWrite, but keeps its samples in separate queues so
// that read and write times are summarised apart.
uint32_t VNFG_Device::RemotePortWrite(unsigned link, uint64_t address, const void* data, uint64_t size,
                                      bool checkStatus, uint64_t burstSize, uint32_t timeout) {
    if (link >= kRemotePortChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Incompatible channel index %u", link);
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error 0x80000000 (0x%X)", VN_RESULT_FAILED);
        return VN_RESULT_FAILED;
    }
    if (!m_remotePortStatisticsEnable)
        return _RemotePortWrite(link, address, data, size, checkStatus, burstSize, timeout);
    const auto start = std::chrono::steady_clock::now();
    const uint32_t result = _RemotePortWrite(link, address, data, size, checkStatus, burstSize, timeout);
    const uint64_t duration = MicrosecondsSince(start);
    {
        std::lock_guard<std::mutex> guard(m_remotePortStatisticsLock);
        AppendDuration(m_remotePortWriteDurations[link], duration);
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "%s duration: %ld usec", "VNFG_Device::RemotePortWrite",
          static_cast<long>(duration));
    return result;
}

// Empties the read and write queues of one channel or of all. An index out of range matches no
// channel and still returns 0, whereas PrintRemotePortStatistics reports it as an error.
uint32_t VNFG_Device::ResetStatistics(unsigned channel) {
    std::lock_guard<std::mutex> guard(m_remotePortStatisticsLock);
    for (uint32_t ch = 0; ch < kRemotePortChannels; ++ch) {
        if (channel != kAllChannels && channel != ch) continue;
        m_remotePortReadDurations[ch].clear();
        m_remotePortWriteDurations[ch].clear();
    }
    return 0;
}

// Stores the current values in m_statistics, from where PrintPreStopStatistics logs them. It must
// therefore run first, or the print shows the values of an earlier collection.
uint32_t VNFG_Device::CollectPreStopStatistics(const FG_CAMERA_INTERNAL_INFO& camera) {
    if (m_preStopStatisticsLogLevel < 1) return 0;
    for (StatisticEntry& entry : m_statistics)
        entry.value = GetGrabberValueInt(camera.cameraHandle, entry.name.c_str());
    return 0;
}

uint32_t VNFG_Device::PrintPreStopStatistics(const FG_CAMERA_INTERNAL_INFO& /*camera*/) {
    const uint32_t level = m_preStopStatisticsLogLevel;
    // The level doubles as the Poco priority of the records, so 6 logs them as information. A
    // level above PRIO_TRACE is no valid priority and prints nothing, although the values are
    // still collected.
    if (level < 1 || level > Poco::Message::PRIO_TRACE) return 0;
    const int priority = static_cast<int>(level);
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, priority, "%s", "------- pre-stop statistic: ------------");
    for (const StatisticEntry& entry : m_statistics)
        VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, priority, "%s: %ld", entry.name.c_str(),
                   static_cast<long>(entry.value));
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, priority, "%s", "----- end of pre-stop statistic --------");
    return 0;
}

VN_RESULT VNFG_Device::PrintRemotePortStatistics(unsigned channel) {
    if (!m_remotePortStatisticsEnable) return 0;
    if (channel != kAllChannels && channel >= kRemotePortChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Incompatible channel index %u", channel);
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error 0x80000000 (0x%X)", VN_RESULT_FAILED);
        return VN_RESULT_FAILED;
    }
    const uint32_t first = channel == kAllChannels ? 0 : channel;
    // The range excludes its end: channel 3 gives first 3 and last 4. The all-channels value needs
    // its own case, since adding 1 to it would wrap to 0.
    const uint32_t last = channel == kAllChannels ? kChannelsPrintedForAll : channel + 1;
    // Held over the whole loop because Summarise sorts the queues in place; a sample added during
    // the sort would invalidate its iterators.
    std::lock_guard<std::mutex> guard(m_remotePortStatisticsLock);
    for (uint32_t ch = first; ch < last; ++ch) {
        const DurationSummary read = Summarise(m_remotePortReadDurations[ch]);
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "CH%u: Read statistics count=%zu, min=%luusec, max=%luusec, avg=%luusec, median=%luusec", ch, read.count,
              read.minimum, read.maximum, read.mean, read.median);
        const DurationSummary write = Summarise(m_remotePortWriteDurations[ch]);
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "CH%u: Write statistics count=%zu, min=%luusec, max=%luusec, avg=%luusec, median=%luusec", ch,
              write.count, write.minimum, write.maximum, write.mean, write.median);
    }
    return 0;
}

// Claims the single test slot and starts the test. On success the slot stays taken after the
// return, until BandwidthTestFinished or BandwidthTestAbort frees it; on failure it is freed here.
FGSTATUS VNFG_Device::BandwidthTestPerform() {
    // Turns a caller away before the status value is touched while a test is running.
    if (m_bandwidthTestInProgress.load() != 0) return FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS;
    const FGHANDLE grabber = MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex));
    SetGrabberValueEnum_ByValueName(grabber, "BandwidthTestStatus", "Started", true);
    // The load above does not reserve anything, so two callers can both pass it. The exchange is
    // the real claim: just one of them gets 0 back and goes on.
    if (m_bandwidthTestInProgress.exchange(1) != 0) return FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Pefrorming Bandwidth Test...");
    const FGSTATUS status = BandwidthTestStart(grabber);
    if (status != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", static_cast<unsigned>(status));
        // Frees the slot and closes the camera if the start got as far as opening one.
        BandwidthTestFinished();
        SetGrabberValueEnum_ByValueName(grabber, "BandwidthTestStatus", "Error", true);
    }
    return status;
}

// Opens the first camera found, prepares one reference buffer and the payload buffers, and starts
// acquisition. Failures return at once without cleanup; closing the camera is left to
// BandwidthTestPerform.
FGSTATUS VNFG_Device::BandwidthTestStart(FGHANDLE grabber) {
    CAMHANDLE cameras[kBandwidthTestCameraList];
    // Goes in as the capacity of the array and comes back as the number of cameras detected.
    int count = kBandwidthTestCameraList;
    FGSTATUS status = VNFG_UpdateCameraList(grabber, cameras, &count);
    if (status != FGSTATUS_OK) return status;
    VNLOG(Poco::Message::PRIO_INFORMATION, "detected %d channels ('cameras')", count);
    // Without a camera the open of the first one fails as an unknown handle.
    const CAMHANDLE camera = count > 0 ? cameras[0] : 0xFFFFFFFF;
    status = VNFG_CameraOpen2(camera, nullptr);
    if (status != FGSTATUS_OK) return status;
    // Recorded as soon as the open has succeeded, so that BandwidthTestFinished can close the
    // camera whichever later step fails.
    m_bandwidthTestCamera = camera;
    const int64_t reference = GetGrabberValueInt(grabber, "BandwidthTestReferenceBufferSize");
    const int64_t width = GetGrabberValueInt(grabber, "BandwidthTestPayloadBufferWidth");
    const int64_t height = GetGrabberValueInt(grabber, "BandwidthTestPayloadBufferHeight");
    const int64_t payloads = GetGrabberValueInt(grabber, "BandwidthTestPayloadBuffersCount");
    // These values become buffer sizes and counts, so negative ones and INT64_MAX are refused
    // before any conversion. Zero passes.
    for (int64_t value : {reference, width, height, payloads})
        if (value == INT64_MAX || value < 0) return FGSTATUS_INVALID_VALUE;
    // One frame more than the payload count, for the reference buffer: 10 payloads make 11 frames.
    const uint32_t frames = static_cast<uint32_t>(payloads) + 1;
    uint32_t cyclic = 0;
    // The setting picks the way buffers are made: 0, the value set beforehand, announces them one
    // by one, anything else lets the stream allocate them.
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "BandwidthTest.CyclicBuffers", cyclic, 0,
                              true, nullptr);
    m_bandwidthTestCyclicBuffers = static_cast<uint8_t>(cyclic);
    STREAM_HANDLE stream = 0;
    if (cyclic == 0) {
        status = VNFG_StreamCreate(camera, &stream, 0);
        // The status test in the condition skips the loop when the stream could not be created and
        // ends it at the first buffer that fails.
        for (uint32_t i = 0; i < frames && status == FGSTATUS_OK; ++i) {
            // Buffer 0 takes the reference size and the others the payload size, for example 4096
            // * 1024 = 4194304.
            const uint64_t size = i == 0 ? static_cast<uint64_t>(reference) : static_cast<uint64_t>(width * height);
            STREAM_BUFFER_HANDLE buffer = 0;
            status = BufferAllocAndAnnounce(stream, size, nullptr, &buffer, false);
        }
        if (status == FGSTATUS_OK) status = VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_INPUT);
    } else {
        // The allocating call below receives a frame count but no buffer size, so the dimensions
        // are set on the camera first. The reference size is not used on this path.
        status = SetGrabberValueInt(camera, "FramesPerStream", frames, false);
        if (status == FGSTATUS_OK) status = SetGrabberValueInt(camera, "Width", width, false);
        if (status == FGSTATUS_OK) status = SetGrabberValueInt(camera, "Height", height, false);
        if (status == FGSTATUS_OK) status = VNFG_StreamCreateAndAlloc(camera, &stream, frames, 0);
    }
    if (status != FGSTATUS_OK) return status;
    return VNFG_CameraStart(camera, stream, frames);
}

// Can be called repeatedly: the exchange hands the camera handle to one caller and leaves
// 0xFFFFFFFF behind, so a second call closes nothing.
void VNFG_Device::BandwidthTestFinished() {
    m_bandwidthTestInProgress = 0;
    const uint32_t camera = m_bandwidthTestCamera.exchange(0xFFFFFFFF);
    if (camera != 0xFFFFFFFF) VNFG_CameraClose(camera);
}

// Writes the status after the cleanup, and returns only the result of that write. It does so even
// when no test is running.
FGSTATUS VNFG_Device::BandwidthTestAbort() {
    BandwidthTestFinished();
    return SetGrabberValueEnum_ByValueName(MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex)),
                                           "BandwidthTestStatus", "Stopped", true);
}

// Reads the board's whole record, replaces the user id in it and writes it back, so that the other
// fields go back as they were read. Nothing is written if the parameter cannot be read.
void VNFG_Device::DeviceUserIDWrite() {
    VNHW_BOARD_SOFTINFO info;
    info.version = 1;
    VNHW_GetSoftInfo(m_hwHandle, info);
    // One byte longer than the field, so an id that fills the field still has room for its
    // terminator. The zeros pad a shorter id.
    char text[sizeof info.deviceUserID + 1] = {};
    uint32_t size = sizeof text;
    const FGSTATUS status = VNFG_GetGrabberValueStringCopy(MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex)),
                                                           "DeviceUserID", text, &size);
    if (status != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't read grabber parameter 'DeviceUserID', status 0x%X",
              static_cast<unsigned>(status));
        return;
    }
    if (info.version == 0) info.version = 1;
    // Copies exactly the field's size, without the extra byte. A full-length id is thus stored
    // without a terminator, which is why the log below limits the field with a precision.
    std::memcpy(info.deviceUserID, text, sizeof info.deviceUserID);
    const VNHWSTATUS written = VNHW_UpdateSoftInfo(m_hwHandle, info);
    if (written == HW_OK)
        VNLOG(Poco::Message::PRIO_INFORMATION, "VNHW_BOARD_SOFTINFO updated with '%s' : '%.*s'", text,
              static_cast<int>(sizeof info.deviceUserID), info.deviceUserID);
    else
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to update VNHW_BOARD_SOFTINFO '%s' with error 0x%X", text,
              static_cast<unsigned>(written));
}
