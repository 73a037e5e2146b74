#pragma once

// Which boards are demo grabbers: boards without hardware behind them, whose
// low registers the grabber port simulates and whose cameras the camera
// configuration describes from the demo table. The hardware layer's software
// boards take the product ids from 0xFACE0000 on; among them the simulated
// link grabbers model a real grabber and its camera links in full, so they
// count as hardware and their cameras as real cameras.

#include <cstdint>

#include "VNFGLibExport.h"

VNFG_API bool IsDemoGrabberProduct(uint32_t productId);
