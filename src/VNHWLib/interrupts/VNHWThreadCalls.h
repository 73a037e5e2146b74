// Windows thread, memory and timer calls that have no work to do on Linux,
// kept so that code written against them builds unchanged.
#ifndef VNHWLIB_VNHWTHREADCALLS_H
#define VNHWLIB_VNHWTHREADCALLS_H

#include "VNHWWin32Types.h"

#include <pthread.h>

HANDLE GetCurrentThread();                                                                 // null
BOOL SetThreadPriority(HANDLE thread, int priority);                                       // TRUE, no effect
BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD protection, PDWORD oldProtection);  // FALSE
BOOL CreateTimerQueueTimer(PHANDLE timer, HANDLE queue, WAITORTIMERCALLBACK callback, PVOID parameter, DWORD dueTime,
                           DWORD period, ULONG flags);                           // TRUE, no timer
BOOL DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent);  // TRUE

// Cancels the thread (pthread_cancel); returns the cancel result.
int TerminateThread(pthread_t thread, DWORD exitCode);

#endif
