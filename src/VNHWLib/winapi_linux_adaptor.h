// The Windows-style events, thread messages and thread calls of the
// hardware layer in one include.
#ifndef VNHWLIB_WINAPI_LINUX_ADAPTOR_H
#define VNHWLIB_WINAPI_LINUX_ADAPTOR_H

#include "VNHWEvents.h"
#include "VNHWThreadCalls.h"
#include "VNHWThreadMessages.h"
#include "VNHWWin32Types.h"

#endif
