#pragma once

#include <cstdint>

#include "typed_id.h"

struct VNHWHANDL_Tag {};

// A board's device handle: 0x100 + the slot of its device record (0 to 7),
// which is also the board's index in the board table.
typedef typed_id<VNHWHANDL_Tag, unsigned int> VNHWHANDLE;

constexpr unsigned int VNHW_HANDLE_BASE = 0x100;
constexpr unsigned int VNHW_MAX_DEVICES = 8;

// What an open that failed early hands out, and what a record holds until a
// board is opened in it.
constexpr unsigned int INVALID_VNHWHANDLE_VALUE = 0xFFFFFFFF;
constexpr VNHWHANDLE INVALID_VNHWHANDLE{INVALID_VNHWHANDLE_VALUE};

// The handle of a slot.
constexpr VNHWHANDLE VNHW_HandleOfSlot(unsigned int slot) { return VNHWHANDLE(VNHW_HANDLE_BASE + slot); }

// The slot of a handle, computed unsigned: any handle outside
// 0x100..0x107 yields a slot above 7.
constexpr unsigned int VNHW_SlotOfHandle(VNHWHANDLE handle) { return handle.value() - VNHW_HANDLE_BASE; }
