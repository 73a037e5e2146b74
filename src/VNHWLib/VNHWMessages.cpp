/*
 * Keeps each device record's message listeners in the order they were registered and offers a
 * message down such a list until one listener claims it.
 */
#include "VNHWMessages.h"

#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWMessageDispatch.h"
#include "VNHW_HANDLE_STRUCT.h"

VNHWSTATUS VNHW_HWMSGCallbackRegister(VNHWHANDLE handle, VNHW_HWMSG_CALLBACK callback, void* userData) {
    if (!VNHW_IsHandleInRange(handle)) return HW_NOT_FOUND;
    VNHW_RecordOf(handle).hwMessageCallbacks.push_back(HWCallbackListenner{callback, userData});
    return HW_OK;
}

std::size_t VNHW_CallHwMessageCallbacks(const std::vector<HWCallbackListenner>& callbacks,
                                        VNHWMSG_DETAILS& message) {
    std::size_t called = 0;
    for (const HWCallbackListenner& listener : callbacks) {
        // Cleared before every call, so a value already in the message cannot end the loop early;
        // the listener that claims it is still counted.
        message.handled = 0;
        listener.callback(&message, listener.userData);
        ++called;
        if (message.handled != 0) break;
    }
    return called;
}
