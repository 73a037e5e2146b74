#pragma once

// The frame callback that grabber open registers with the hardware layer; its
// context is the grabber record.

#include "VNFGLibExport.h"
#include "VNHWDmaStream.h"

VNFG_API void VNFG_CallbackFunc(const DmaCallbackPapams& params);
