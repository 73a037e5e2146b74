#pragma once

// Filled buffers handed from a stream's buffer callback to the test's thread:
//
//     FilledBuffers buffers;
//     VNFG_StreamBufferCallbackRegister(stream, &FilledBuffers::Stream, &buffers);
//     const STREAM_BUFFER_HANDLE buffer = buffers.Next();

#include <condition_variable>
#include <deque>
#include <mutex>

#include <gtest/gtest.h>

#include "VNFGLib.h"
#include "VNFGLibStream.h"
#include "VNTestWait.h"

namespace FGLibTest {

struct FilledBuffers {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<STREAM_BUFFER_HANDLE> filled;

    static void Stream(STREAM_BUFFER_HANDLE buffer, void* self) {
        if (buffer == 0) return;  // the end of the acquisition
        auto& me = *static_cast<FilledBuffers*>(self);
        std::lock_guard<std::mutex> guard(me.lock);
        me.filled.push_back(buffer);
        me.changed.notify_all();
    }
    // The next filled buffer, or 0 when none came within the tests' wait limit.
    STREAM_BUFFER_HANDLE Next() {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, VNTest::kWaitLimit, [&] { return !filled.empty(); })) return 0;
        const STREAM_BUFFER_HANDLE buffer = filled.front();
        filled.pop_front();
        return buffer;
    }
};

// Starts `frames` frames of the camera into a new stream of as many buffers,
// each of the stream's payload (given back in `payload`), queued for input
// and handed to `buffers` once filled.
inline void StartFrames(CAMHANDLE camera, int frames, FilledBuffers& buffers, STREAM_HANDLE* stream, size_t* payload) {
    ASSERT_EQ(VNFG_StreamCreate(camera, stream, 0), FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamGetInfo(*stream, VN_STREAM_INFO_PAYLOAD_SIZE, payload, nullptr, nullptr), FGSTATUS_OK);
    for (int i = 0; i < frames; ++i) {
        STREAM_BUFFER_HANDLE buffer = 0;
        ASSERT_EQ(VNFG_BufferAllocAndAnnounce(*stream, *payload, nullptr, &buffer), FGSTATUS_OK);
    }
    ASSERT_EQ(VNFG_BufferQueueAll(*stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_INPUT), FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamBufferCallbackRegister(*stream, &FilledBuffers::Stream, &buffers), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(camera, *stream, static_cast<uint32_t>(frames)), FGSTATUS_OK);
}

}  // namespace FGLibTest
