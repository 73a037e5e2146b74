#pragma once

// Hands one hardware message to a device's callbacks.

#include <vector>

#include "VNHWMessages.h"

// Calls the callbacks in registration order, clearing the handled flag before
// each call and stopping after the first call that leaves it set. Returns the
// number of callbacks called. Takes no lock: safe in signal context.
std::size_t VNHW_CallHwMessageCallbacks(const std::vector<HWCallbackListenner>& callbacks, VNHWMSG_DETAILS& message);
