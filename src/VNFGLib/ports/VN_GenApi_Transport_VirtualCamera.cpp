/*
 * Serves register reads and writes by copying between the caller's buffer and one heap image,
 * where the register address is the byte offset.
 */
#include "ports/VN_GenApi_Transport_VirtualCamera.h"

#include <cstring>

#include "ports/AddressRange.h"
#include "ports/TransportErrors.h"

// The trailing parentheses zero the array; without them its bytes would be indeterminate.
VN_GenApi_Transport_VirtualCamera::VN_GenApi_Transport_VirtualCamera(unsigned int cameraHandle)
    : m_handle(cameraHandle), m_registerImage(new uint8_t[kImageSize]()) {}

VN_GenApi_Transport_VirtualCamera::~VN_GenApi_Transport_VirtualCamera() = default;

void VN_GenApi_Transport_VirtualCamera::Read(void* buffer, int64_t address, int64_t length) {
    // This must precede the copy, which has no bound of its own: 4 bytes at 0xFFFFFC still fit, 8
    // do not.
    if (!AddressRangeFits(address, length, kImageSize))
        GenApi_Transport_ErrorMsg(false, address, TRANSPORT_STATUS_BAD_ADDRESS);
    std::memcpy(buffer, m_registerImage.get() + address, static_cast<size_t>(length));
}

void VN_GenApi_Transport_VirtualCamera::Write(const void* buffer, int64_t address, int64_t length) {
    if (!AddressRangeFits(address, length, kImageSize))
        GenApi_Transport_ErrorMsg(true, address, TRANSPORT_STATUS_BAD_ADDRESS);
    std::memcpy(m_registerImage.get() + address, buffer, static_cast<size_t>(length));
}
