#pragma once

// Software boards beyond the demo device and the cables between them: how
// tests and demonstrations without hardware play a camera-simulator board
// (product 0xFACE0100) against a simulated grabber in one process.

#include <cstdint>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

// The software camera-simulator board.
constexpr uint32_t VNHW_SOFTWARE_CAMERA_SIMULATOR_PID = 0xFACE0100;

// Whether the software board of `productId` (0xFACE0000 and up) is a
// simulated link grabber: one whose camera links the simulator models in
// full, so that the cameras behind it are simulated cameras answering over
// the links, as on real hardware. False for the demo boards, whose cameras
// the grabber library keeps itself, for the camera-simulator board and for
// products of real hardware.
bool VNHW_IsSimulatedLinkGrabber(uint32_t productId);

// Lists one more software board of `productId` (0xFACE0000 and up) in the
// board scan, after the demo device. HW_OK; HW_WRONG_PARAMETER for a product
// id of real hardware. Call it while no other thread scans, opens or closes
// boards.
VNHWSTATUS VNHW_AddSoftwareBoard(uint32_t productId);
// Forgets every board that VNHW_AddSoftwareBoard listed; boards that are open
// stay open until they are closed.
void VNHW_RemoveSoftwareBoards();

// Plugs a CoaXPress cable between host link `link` (0 to 7) of the open
// simulated grabber `grabber` and connection `connection` (0 to 3) of the open
// simulated camera-simulator board `simulator`, replacing what either had
// plugged in there. HW_OK; the handle checks' statuses for a handle that
// names no open board; HW_WRONG_PARAMETER when either board is not simulated,
// when they are not a grabber and a camera-simulator board, or for a link or
// connection that does not exist.
VNHWSTATUS VNHW_ConnectSimulatedCable(VNHWHANDLE grabber, uint32_t link, VNHWHANDLE simulator, uint32_t connection);
// Unplugs the cable at host link `link` of `grabber`: HW_OK, or
// HW_WRONG_PARAMETER when no cable is plugged in there.
VNHWSTATUS VNHW_DisconnectSimulatedCable(VNHWHANDLE grabber, uint32_t link);
