#pragma once

// The statistics text that an acquisition stop writes to the log: the
// grabber's counters of the stopped camera, one line each.

#include <string>

#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// " ------ Post Camera 0x<handle> Stop statistics: ------", then per counter
// 16 tabs and "<name>: <value>" (or why it has none), then
// " --- End of Post CameraStop statistics: ---".
VNFG_API std::string PostStopStatisticsText(CAMHANDLE camera);
