#pragma once
// Serial numbers of simulated cameras.
//
// The board model is made afresh at every open of the board, and the cameras it has plugged into its links
// from the start with it; a real camera keeps its identity while the board is closed and opened again, so
// such a camera's number is made from what stays: the board's PCI location and the host link. Cameras of
// two links of one board, or of two boards, differ. A camera made by itself (a test's) gets a number unique
// in the process, from a range the location numbers never reach.

#include <cstdint>

class WD_Device_Software;

// 1 + (((bus mod 100) * 100 + device mod 100) * 10 + function mod 10) * 10 + link mod 10: at most 1000000.
// A board without a PCI location counts as bus, device and function 0.
uint32_t SimCameraSerialNumber(const WD_Device_Software& board, uint32_t link);
// 10000001, 10000002, ... in the order of the calls.
uint32_t SimCameraUniqueSerialNumber();
