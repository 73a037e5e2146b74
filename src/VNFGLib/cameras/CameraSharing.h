#pragma once

// A camera's hold on a board that several processes share: the per-link
// inter-process locks of its links and the owner id in its shared-table
// entry. Both do nothing on a board that is not shared.

#include "FGStatus.h"
#include "records/CameraHandleCheck.h"

// Locks every link of the camera for this process and records the process
// as the camera's owner. FGSTATUS_FAILED_LOCKING_CAMERA_LINKS, with the links
// it did lock released again, when another process holds one of them.
FGSTATUS ReserveSharedCamera(const CheckedCamera& checked);
// Unlocks the camera's links and clears its owner id.
void ReleaseSharedCamera(const CheckedCamera& checked);
