/*
 * Keeps each device's list of hardware-message callbacks, offers a message to such a list until a
 * callback claims it, and passes a message on to the interrupt controller in charge of its
 * interrupt number. Registration only appends to the list; the walk and the routing receive the
 * list or the record from their caller.
 */
#include "VNHWMessages.h"

#include "DMAController.h"
#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"
#include "Internal/VNHWMessageDispatch.h"
#include "VNHW_HANDLE_STRUCT.h"

VNHWLIB_BIND_UNIT_LOGGER();

VNHWSTATUS VNHW_HWMSGCallbackRegister(VNHWHANDLE handle, VNHW_HWMSG_CALLBACK callback, void* userData) {
    if (!VNHW_IsHandleInRange(handle)) return HW_NOT_FOUND;
    VNHW_RecordOf(handle).hwMessageCallbacks.push_back(HWCallbackListenner{callback, userData});
    return HW_OK;
}

std::size_t VNHW_CallHwMessageCallbacks(const std::vector<HWCallbackListenner>& callbacks, VNHWMSG_DETAILS& message) {
    std::size_t called = 0;
    for (const HWCallbackListenner& listener : callbacks) {
        // Cleared before each call, so only the listener just called can end the walk. With three
        // listeners of which the second sets it, the result is 2 and the third is not called.
        message.handled = 0;
        listener.callback(&message, listener.userData);
        ++called;
        if (message.handled != 0) break;
    }
    return called;
}

int VNHW_HANDLE_STRUCT::hwGenericMsgHandler(VNHWMSG_DETAILS* message, void* context) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_DEBUG, nullptr);
    const auto& record = *static_cast<const VNHW_HANDLE_STRUCT*>(context);
    const uint32_t interruptNumber = message->interruptNumber;
    if (interruptNumber >= record.interruptMap.size()) return 0;
    const ChannelIndex position = record.interruptMap[interruptNumber];
    // The map gives a position in interruptControllers. A negative entry or one past the end
    // reaches no controller and gives 0, as does a number beyond the map.
    if (position < 0 || static_cast<std::size_t>(position) >= record.interruptControllers.size()) return 0;
    return record.interruptControllers[static_cast<std::size_t>(position)]->GenericMsgHandler(message);
}
