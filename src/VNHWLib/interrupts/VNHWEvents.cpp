/*
 * Puts the Windows event calls on top of the pevents library. Each call turns its handle into the
 * library's event through VNHWEventHandles, forwards the request and translates the result, since
 * the library reports success as 0 where SetEvent and ResetEvent must return TRUE.
 */
#include "VNHWEvents.h"

#include "Internal/VNHWEventHandles.h"
#include "VNLogger.h"
#include "pevents.h"

// The events and thread messages share the one logger of the Windows adaptor.
static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "winapi_linux_adaptor", VNLOG_LEVEL_INHERIT);

using VNHWEventHandles::ToEvent;

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    // Just the value 1 counts as true: a manualReset of 2 gives an auto-reset event.
    HANDLE event = neosmart::CreateEvent(manualReset == 1, initialState == 1);
    VNLOG(Poco::Message::PRIO_DEBUG, "CreatedEvent: %p", event);
    return event;
}

BOOL CloseHandle(HANDLE handle) {
    VNLOG(Poco::Message::PRIO_DEBUG, "ClosingHandle: %p", handle);
    if (handle == nullptr) return FALSE;
    neosmart::DestroyEvent(ToEvent(handle));
    return TRUE;
}

BOOL SetEvent(HANDLE handle) { return neosmart::SetEvent(ToEvent(handle)) == 0 ? TRUE : FALSE; }

BOOL ResetEvent(HANDLE handle) { return neosmart::ResetEvent(ToEvent(handle)) == 0 ? TRUE : FALSE; }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return neosmart::WaitForEvent(ToEvent(handle), milliseconds) == 0 ? 0 : 1;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    neosmart::Event* events[neosmart::MAXIMUM_WAIT_EVENTS];
    // When ToEvents refuses the list, the library is not called and the output array stays unused.
    if (!VNHWEventHandles::ToEvents(count, handles, events)) return WAIT_FAILED;
    int index = 0;
    const int result =
        neosmart::WaitForMultipleEvents(events, static_cast<int>(count), waitAll == 1, milliseconds, index);
    return VNHWEventHandles::ToWaitResult(result, index);
}
