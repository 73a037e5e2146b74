// The Windows types and constants that the event and thread-message calls
// of the hardware layer use, for code written against the Windows names.
#ifndef VNHWLIB_VNHWWIN32TYPES_H
#define VNHWLIB_VNHWWIN32TYPES_H

#include <cstddef>
#include <cstdint>

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef void* HWND;
typedef void* LPVOID;
typedef void* PVOID;
typedef int BOOL;
typedef uint32_t DWORD;
typedef DWORD* PDWORD;
typedef unsigned int UINT;
typedef unsigned long ULONG;
typedef std::size_t SIZE_T;
typedef uint64_t WPARAM;
typedef int64_t LPARAM;
typedef void* LPSECURITY_ATTRIBUTES;
typedef const char* LPCSTR;
typedef void (*WAITORTIMERCALLBACK)(PVOID parameter, bool timerOrWaitFired);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
constexpr DWORD QS_ALLINPUT = 0x04FF;

struct tagPOINT {
    int32_t x;
    int32_t y;
};

// A thread message as the callers declare it; the message calls fill only
// wParam, the posted value.
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    tagPOINT pt;
    DWORD lPrivate;
} MSG;

#endif
