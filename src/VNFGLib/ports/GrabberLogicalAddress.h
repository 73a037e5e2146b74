#pragma once

// The logical register address of a grabber (the low 32 bits of a 64-bit
// address; the upper bits play no part):
//
//     bit 31       must be 1
//     bits 28-30   address space
//     bits 0-27    offset within the space
//
// so 0xA0xxxxxx addresses the board's BAR 0 and 0xC0xxxxxx the virtual
// register image. Logical address 0 names nothing: accesses to it do nothing.

#include <cstdint>

#include "ports/AddressRange.h"

namespace GrabberLogicalAddress {

enum Space : uint32_t {
    SPACE_DEBUG = 0,     // the virtual register image, bound kDebugSpaceEnd
    SPACE_HARDWARE = 2,  // BAR 0 of the board
    SPACE_VIRTUAL = 4,   // the virtual register image, bound kVirtualImageSize
    SPACE_EXTERNAL = 6,  // nothing: reads leave the buffer, writes are dropped
};

constexpr uint32_t kValidBit = 0x80000000;
constexpr uint32_t kSpaceShift = 28;
constexpr uint32_t kSpaceMask = 0x7;
constexpr uint32_t kOffsetMask = 0x0FFFFFFF;

// Size of the virtual register image: the grabber page 0x0000-0xFFFF and one
// page of 0x10000 bytes per camera index 0 to 15.
constexpr uint32_t kVirtualImageSize = 0x110000;
// The debug space ends one byte short of the image.
constexpr uint32_t kDebugSpaceEnd = 0x10FFFF;
constexpr uint32_t kPageSize = 0x10000;
constexpr uint32_t kCameraPages = 16;
// The register of "CameraSelector" in the grabber page (VNFGLib.xml's
// CameraSelectorReg).
constexpr uint32_t kCameraSelectorOffset = 0x5D0;
constexpr uint32_t kCameraSelectorLength = 8;

constexpr uint32_t Low32(int64_t address) { return static_cast<uint32_t>(address); }
constexpr bool IsValid(uint32_t address) { return (address & kValidBit) != 0; }
constexpr uint32_t SpaceOf(uint32_t address) { return (address >> kSpaceShift) & kSpaceMask; }
constexpr uint32_t OffsetOf(uint32_t address) { return address & kOffsetMask; }
constexpr uint32_t Make(Space space, uint32_t offset) {
    return kValidBit | (static_cast<uint32_t>(space) << kSpaceShift) | (offset & kOffsetMask);
}

// Whether [offset, offset + length) ends at or before `end`.
constexpr bool Fits(int64_t offset, int64_t length, int64_t end) { return AddressRangeFits(offset, length, end); }

}  // namespace GrabberLogicalAddress
