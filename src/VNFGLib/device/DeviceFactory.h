#pragma once

// The device kind of a board, chosen by its board class, link type and
// product id.

#include <cstdint>
#include <memory>

#include "VNFGLibExport.h"
#include "device/VNFG_Device.h"

// Board classes and link types of the hardware information.
constexpr uint32_t BOARD_CLASS_GRABBER = 0;
constexpr uint32_t BOARD_CLASS_CAMERA_SIMULATOR = 1;
constexpr uint32_t BOARD_CLASS_CUSTOMER = 0x101;
constexpr uint32_t LINK_TYPE_COAXPRESS = 0;
constexpr uint32_t LINK_TYPE_CLHS = 1;
constexpr uint32_t LINK_TYPE_10GIGE = 2;

// A new device of the board's kind; null for a kind the library does not
// know.
VNFG_API std::unique_ptr<VNFG_Device> CreateDevice(uint32_t boardClass, uint32_t linkType, uint32_t productId);
