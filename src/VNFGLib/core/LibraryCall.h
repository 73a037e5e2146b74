#pragma once

// The grabber library's calls and the process's exit. A process may end
// (exit, a return from main) while other threads of it are inside library
// calls: a feature read, a buffer handed back, a camera scan. At exit, before
// the grabbers are closed, the library refuses every new call of the other
// threads and waits for the calls inside to return, so that the close never
// takes a record, a camera or a stream from under a call.
//
//     FGSTATUS VNFG_Something(FGHANDLE handle) {
//         VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);   // refused once the exit has begun
//         ...
//
// A call made inside another (a library call of a callback, of the library's
// own code) passes: the outer call is counted already.

#include "VNFGLibExport.h"

// One call into the library, from its entry to its return: admitted unless
// the process is exiting.
class VNFG_API LibraryCall {
public:
    LibraryCall();
    ~LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

    bool Admitted() const { return m_admitted; }

private:
    bool m_admitted;
    bool m_counted = false;
};

// Enters a library call; returns `refusal` from the enclosing function when
// the exit refuses it (nothing for a function that returns nothing).
#define VNFG_LIBRARY_CALL(...)                 \
    const LibraryCall vnfgLibraryCall_;        \
    if (!vnfgLibraryCall_.Admitted()) return __VA_ARGS__

// Called by the exit's close on its own thread: from now on the other
// threads' calls are refused, and the calls inside (but the exiting thread's
// own) are waited for, a few seconds at most. True when none is left inside.
bool EndLibraryCallsAtExit();
