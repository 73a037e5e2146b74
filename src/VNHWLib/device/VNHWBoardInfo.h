#pragma once

// The board's identification: the information record of an open device and
// the two records kept in the last two sectors of the board's flash (board
// information at flash size minus one sector, software information at flash
// size minus two sectors). Reads and writes of the records follow the flash
// calls' routing (through the service on a shared board).

#include "VNHWHandle.h"
#include "VNHWInfo.h"
#include "VNHWStatus.h"

// Fills `info` from the flash records, the identification registers of
// BAR 2 and what the open learned. Set info->softInfo.version to 1 before
// the call to have the stored software information read.
// HW_NOT_FOUND for a handle outside the table or a free slot.
VNHWSTATUS VNHW_GetInfo(VNHWHANDLE handle, VNHWINFO* info);

// Reads the board information record; a free slot leaves `info` unchanged.
void VNHW_GetBoardInfo(VNHWHANDLE handle, VNHW_BOARD_INFO& info);

// Version word 0 on entry: answers version 1 (the current layout) without a
// flash read. Otherwise reads the stored record; an erased record gives
// version 0. HW_NOT_FOUND for a free slot; the flash read's failure status.
VNHWSTATUS VNHW_GetSoftInfo(VNHWHANDLE handle, VNHW_BOARD_SOFTINFO& info);

// Writes the board information record (erasing its sector) and has the
// system controller re-read it. The write's status.
VNHWSTATUS VNHW_ParametersUpdate(VNHWHANDLE handle, const VNHW_BOARD_INFO& info);

// Writes the software information record (erasing its sector).
VNHWSTATUS VNHW_UpdateSoftInfo(VNHWHANDLE handle, const VNHW_BOARD_SOFTINFO& info);
