/*
 * Translates the Windows message calls into operations on the neosmart per-thread queues and turns
 * their results back into Windows values. Of a message only wParam travels: it is posted by thread
 * id and taken out again by the thread that owns the queue.
 */
#include "VNHWThreadMessages.h"

#include "Internal/VNHWEventHandles.h"
#include "peThreadMessages.h"

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD) {
    neosmart::Event* events[neosmart::MAXIMUM_WAIT_EVENTS];
    // A handle list that cannot be translated ends the call here, so the wait below only sees a
    // filled array.
    if (!VNHWEventHandles::ToEvents(count, handles, events)) return WAIT_FAILED;
    int index = 0;
    const int result =
        neosmart::peMsgWaitForMultipleEvents(events, static_cast<int>(count), waitAll == 1, milliseconds, index);
    return VNHWEventHandles::ToWaitResult(result, index);
}

BOOL PostThreadMessage(DWORD threadId, UINT, WPARAM wParam, LPARAM) {
    // The queue calls report success as 0, so the result is inverted into a BOOL.
    return neosmart::pePostThreadMsg(threadId, wParam) == 0 ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
    if (msg == nullptr) return FALSE;
    uint64_t value = 0;
    // Only a result of 1 delivers a value; otherwise msg keeps its old wParam.
    if (neosmart::peGetWaitMsg(neosmart::peGetCurrentThreadId(), &value) != 1) return FALSE;
    msg->wParam = value;
    return TRUE;
}

BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
    if (remove != 0) return GetMessage(msg, window, first, last);
    return neosmart::peCreateWaitMsg(neosmart::peGetCurrentThreadId()) == 0 ? TRUE : FALSE;
}

BOOL ResetThreadMsgQueue(DWORD threadId) {
    neosmart::peResetThreadMsgQueue(threadId);
    return TRUE;
}
