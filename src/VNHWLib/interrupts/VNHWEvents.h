// Events with the Windows names and argument lists, over the event kit.
// A handle is the kit's event; null is never a valid event. Results follow
// Windows: non-zero is TRUE.
#ifndef VNHWLIB_VNHWEVENTS_H
#define VNHWLIB_VNHWEVENTS_H

#include "VNHWWin32Types.h"

// A new event, manual-reset when manualReset is 1, signalled when
// initialState is 1; attributes and name are ignored. Null when the system
// refuses the resources.
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);

// Destroys the event. FALSE for null.
BOOL CloseHandle(HANDLE handle);

BOOL SetEvent(HANDLE handle);
BOOL ResetEvent(HANDLE handle);

// 0 (WAIT_OBJECT_0) when the event was signalled, 1 on time-out or failure.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Waits for any (waitAll 0) or all (waitAll 1) of the events: the index of
// the signalled event (0 for all), WAIT_TIMEOUT, or WAIT_FAILED.
// INFINITE is an ordinary, very long time-out.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

#endif
