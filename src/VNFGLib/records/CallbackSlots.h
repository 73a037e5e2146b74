#pragma once

// The callbacks an application registers on a grabber or a camera, as the
// records keep them.

#include <mutex>
#include <utility>

#include "NodeDescriptor.h"
#include "VNFGLibTypes.h"
#include "locks/CallbackRegistry.h"

// The grabber frame callback: at most one entry.
struct GrabberFrameCallback {
    GrabberCallbackFunc function;
    void* context;
};
using GrabberFrameCallbackSlot = CallbackRegistry<GrabberFrameCallback>;

// The aux-data callbacks, in ascending order of the function's address, one
// entry per function.
struct AuxCallbackListenner {
    VNFG_AuxDataCallback function;
    void* context;
};
using AuxCallbackSet = CallbackRegistry<AuxCallbackListenner>;

// A parameter callback with its context, read and replaced as one pair.
class ParameterCallbackSlot {
public:
    void Set(ParameterCallbackFunc function, void* context) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_function = function;
        m_context = context;
    }
    std::pair<ParameterCallbackFunc, void*> Get() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return {m_function, m_context};
    }

private:
    mutable std::mutex m_lock;
    ParameterCallbackFunc m_function = nullptr;
    void* m_context = nullptr;
};
