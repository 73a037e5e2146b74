#pragma once

// Filled buffers handed from a stream's buffer callback to the test's thread:
//
//     FilledBuffers buffers;
//     VNFG_StreamBufferCallbackRegister(stream, &FilledBuffers::Stream, &buffers);
//     const STREAM_BUFFER_HANDLE buffer = buffers.Next();

#include <condition_variable>
#include <deque>
#include <mutex>

#include "VNFGLib.h"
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

}  // namespace FGLibTest
