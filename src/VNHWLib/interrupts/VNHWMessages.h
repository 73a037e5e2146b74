#pragma once

// Hardware messages: one element of a controller's meta queue with its
// interrupt number, handed to the callbacks registered on the device.

#include <cstddef>
#include <cstdint>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

#pragma pack(push, 1)
// 29 bytes, little-endian, no padding; the same bytes travel in the service
// broadcast and are attached to frame buffers.
struct VNHWMSG_DETAILS {
    // Interrupt number, 0 to 31.
    uint32_t interruptNumber;
    // Width of the meta-queue element in bytes: 1, 2, 4, 8 or 16.
    uint64_t elementWidth;
    // The element, four words in queue order.
    uint32_t element[4];
    // 0 when a callback is called; a callback sets it non-zero to stop the
    // callbacks after it.
    uint8_t handled;
};
#pragma pack(pop)
static_assert(sizeof(VNHWMSG_DETAILS) == 29, "VNHWMSG_DETAILS is 29 packed bytes");
static_assert(offsetof(VNHWMSG_DETAILS, elementWidth) == 4, "element width at byte 4");
static_assert(offsetof(VNHWMSG_DETAILS, element) == 12, "element at byte 12");
static_assert(offsetof(VNHWMSG_DETAILS, handled) == 28, "handled flag at byte 28");

// A hardware-message callback. The record is valid only during the call. It
// runs in signal context, on the asynchronous interrupt thread or on the
// broadcast listener thread: it must not block. The result is not used.
typedef int (*VNHW_HWMSG_CALLBACK)(VNHWMSG_DETAILS* message, void* userData);

// One registered callback.
struct HWCallbackListenner {
    VNHW_HWMSG_CALLBACK callback;
    void* userData;
};

// Appends the callback to the device's list (no removal, no duplicate check).
// Register before the board's interrupts are delivered. HW_NOT_FOUND when the
// handle names no slot; a free slot reaches the placeholder record, on which
// no message arrives.
VNHWSTATUS VNHW_HWMSGCallbackRegister(VNHWHANDLE handle, VNHW_HWMSG_CALLBACK callback, void* userData);
