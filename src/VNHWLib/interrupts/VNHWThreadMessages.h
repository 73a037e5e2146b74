// Thread message queues with the Windows names and argument lists.
//
// A thread that calls PeekMessage with remove 0 gets a queue; others post
// 64-bit values to it by thread id (the system's id, neosmart::
// peGetCurrentThreadId). The thread waits with MsgWaitForMultipleObjects and,
// when the index after its events comes back, takes every pending value:
//
//     MSG msg;
//     PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);              // register
//     for (;;) {
//         DWORD woken = MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT);
//         if (woken == 0) break;                                   // stop event
//         while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) Use(msg.wParam);
//     }
//
// PostThreadMessage takes no lock and allocates nothing: signal handlers may
// post.
#ifndef VNHWLIB_VNHWTHREADMESSAGES_H
#define VNHWLIB_VNHWTHREADMESSAGES_H

#include "VNHWWin32Types.h"

// Waits over the events followed, when the calling thread has a queue, by
// its queue's event: index count means that a value was posted. At most 63
// events. wakeMask is ignored. Results as WaitForMultipleObjects.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);

// Posts wParam to the thread's queue; message and lParam are dropped.
// FALSE when the thread has no queue or its queue is full.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

// Takes the oldest value posted to the calling thread into msg->wParam,
// without waiting; window and range are ignored. FALSE when none is pending
// or the thread has no queue.
BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last);

// remove non-zero: GetMessage. remove 0: gives the calling thread a fresh,
// empty queue and peeks nothing (FALSE only when the queue could not be
// built).
BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);

// Drops every value pending for the thread. Always TRUE.
BOOL ResetThreadMsgQueue(DWORD threadId);

#endif
