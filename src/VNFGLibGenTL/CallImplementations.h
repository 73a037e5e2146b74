#pragma once

// The producer's calls as the call files implement them. The exported calls
// of the same names (CallRecording.cpp) run these and keep the calling
// thread's last error; calls inside the producer reach these directly.

#include "GenTL.h"

namespace gentl_impl {
#define GENTL_CALL(name, params, args) GC_ERROR name params;
#include "CallList.inc"
#undef GENTL_CALL
GC_ERROR GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize);
}  // namespace gentl_impl
