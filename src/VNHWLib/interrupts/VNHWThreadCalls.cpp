/*
 * Answers the Windows calls with constants and leaves their arguments untouched; TerminateThread
 * alone acts, by requesting cancellation of the thread.
 */
#include "VNHWThreadCalls.h"

HANDLE GetCurrentThread() { return nullptr; }

BOOL SetThreadPriority(HANDLE, int) { return TRUE; }

BOOL VirtualProtect(LPVOID, SIZE_T, DWORD, PDWORD) { return FALSE; }

BOOL CreateTimerQueueTimer(PHANDLE, HANDLE, WAITORTIMERCALLBACK, PVOID, DWORD, DWORD, ULONG) { return TRUE; }

BOOL DeleteTimerQueueTimer(HANDLE, HANDLE, HANDLE) { return TRUE; }

// 0 means success here, the opposite of the BOOL calls above.
int TerminateThread(pthread_t thread, DWORD) { return pthread_cancel(thread); }
