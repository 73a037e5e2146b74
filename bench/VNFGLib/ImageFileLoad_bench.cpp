// Loading a 4096 x 3072 colour image file into a stream buffer (VNFG_LoadFileData, the simulator's
// image-file road: decode, conversion to the stream's RGB layout, copy into the buffer) beside the
// image decoder alone (cv::imread of the same file) and the decoder with one colour conversion into
// the buffer, in the same run. The file, a PNG of colour ramps, is written to a fresh temporary
// folder and removed when the run ends.

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "DemoGrabberBench.h"
#include "VNFGLib.h"
#include "VNFGLibFrameSources.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNSettings.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "streams/FGSTREAM.h"
#include "streams/StreamControl.h"

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 3072;
constexpr uint64_t kFrameBytes = uint64_t{kWidth} * kHeight * 3;
constexpr uint16_t kRgb8 = 0x0401;

// The image file, written once for the run.
class ImageFile {
public:
    ImageFile() {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/VNImageLoadBenchXXXXXX";
        if (mkdtemp(folder.data()) == nullptr) return;
        m_folder = folder;
        cv::Mat image(kHeight, kWidth, CV_8UC3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                image.at<cv::Vec3b>(y, x) =
                    cv::Vec3b(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>((x + y) / 2));
        const std::string path = m_folder + "/ramps.png";
        if (cv::imwrite(path, image)) m_path = path;
    }
    ~ImageFile() {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

const std::string& ImagePath() {
    static ImageFile s_file;
    return s_file.Path();
}

// A stream of the demo grabber's camera 0 with one buffer that holds a 4096 x 3072 RGB8 frame.
class RgbStream {
public:
    RgbStream() {
        const FGHANDLE grabber = DemoGrabberBench::Grabber();
        CAMHANDLE cameras[16] = {};
        int count = 16;
        if (grabber == INVALID_FGHANDLE || VNFG_CameraScan(grabber, cameras, &count) != FGSTATUS_OK || count < 1)
            return;
        const CAMHANDLE camera = grabber | 0x100;  // camera 0
        if (VNFG_CameraOpen2(camera, nullptr) != FGSTATUS_OK) return;
        // The demo camera's streams are simulated and keep no buffers; this one keeps its buffer.
        FG_CAMERA_INTERNAL_INFO& record = FG_HANDLE_PTRS[(grabber >> 16) - 1]->cameras[0];
        const uint8_t link = 0;
        record.streamControl.reset(
            new StreamControl(FG_HANDLE_PTRS[(grabber >> 16) - 1]->hwHandle, camera, &link, 1, false));
        record.simulatedStream = false;
        if (VNFG_StreamCreate(camera, &m_stream, 0) != FGSTATUS_OK) return;
        const StreamRef stream = StreamAt((m_stream - 1) & 0xFF);
        // The stream takes the 4096 x 3072 RGB8 geometry before its buffer is announced.
        stream->frameSize = kFrameBytes;
        STREAM_BUFFER_HANDLE buffer = 0;
        if (VNFG_BufferAllocAndAnnounce(m_stream, kFrameBytes, nullptr, &buffer) != FGSTATUS_OK) return;
        VIDEO_PIXELIF pif;
        std::memcpy(&pif, &kRgb8, sizeof pif);
        stream->details.Width = kWidth;
        stream->details.Height = kHeight;
        stream->details.pixelIF = pif;
        stream->inputPixelIF = kRgb8;
        stream->inputColumns = kWidth;
        stream->inputRows = kHeight;
        stream->segmentsPerBuffer = 1;
        m_data = static_cast<uint8_t*>(stream->dmaStream.buffers.begin()->second->GetBufferPtr());
    }
    STREAM_HANDLE Handle() const { return m_data != nullptr ? m_stream : 0; }
    uint8_t* Data() const { return m_data; }

private:
    STREAM_HANDLE m_stream = 0;
    uint8_t* m_data = nullptr;
};

const RgbStream& Stream() {
    static RgbStream s_stream;
    return s_stream;
}

void BM_DecodeOnly(benchmark::State& state) {
    if (ImagePath().empty()) return state.SkipWithError("no image file");
    for (auto _ : state) {
        cv::Mat image = cv::imread(ImagePath(), cv::IMREAD_UNCHANGED);
        benchmark::DoNotOptimize(image.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

// The floor of the load: the decode and the one conversion the stream's layout needs, written
// straight into the buffer.
void BM_DecodeAndConvertIntoBuffer(benchmark::State& state) {
    if (ImagePath().empty()) return state.SkipWithError("no image file");
    if (Stream().Data() == nullptr) return state.SkipWithError("no stream");
    cv::Mat buffer(kHeight, kWidth, CV_8UC3, Stream().Data());
    for (auto _ : state) {
        cv::cvtColor(cv::imread(ImagePath(), cv::IMREAD_UNCHANGED), buffer, cv::COLOR_BGR2RGB);
        benchmark::DoNotOptimize(buffer.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_DecodeAndConvertIntoBuffer)->Unit(benchmark::kMillisecond);

void BM_LoadFileData(benchmark::State& state) {
    if (ImagePath().empty()) return state.SkipWithError("no image file");
    if (Stream().Handle() == 0) return state.SkipWithError("no stream");
    for (auto _ : state)
        if (VNFG_LoadFileData(Stream().Handle(), ImagePath().c_str(), "", 1) != FGSTATUS_OK)
            return state.SkipWithError("the load failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_LoadFileData)->Unit(benchmark::kMillisecond);

}  // namespace
