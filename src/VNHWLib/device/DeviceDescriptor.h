#pragma once

// The device descriptor: a JSON file per board product, "VNHWLib_0x<product
// id>[suffix].json" beside the module that carries the hardware layer. It
// tells where the board's FPGA blocks sit and how they are wired; the load
// checks its format version, hands the "Device" section to the system
// controller and builds every other controller of the device record from
// its sections, in a fixed order.
//
//     "File version"   60306
//     "Device"         object: capabilities, classification, filters, ...
//     "DmaChannels"    array, required
//     "Interrupts" "I2CControllers" "PulseMessage" "SpeedConfig"
//     "TemperatureController" "HostIPController" "CommandInterrupts"
//     "ArbiterController" "DecoderController" "FanController"
//     "DDR_Monitoring" "TransceiverReconfigController" "PoCXP_Monitoring"
//
// A board whose system capabilities announce an embedded descriptor may
// replace top-level members: a file "<base name>_emb.json" in the same
// folder takes the place of the fragment kept in the board's flash.

#include <json/json.h>

#include <cstdint>
#include <string>

#include "VNHWStatus.h"

class VNHW_HANDLE_STRUCT;

constexpr int VNHW_DESCRIPTOR_FILE_VERSION = 60306;

// Loads the descriptor of the open device and builds its controllers. The
// record's product id, system controller and driver access must be valid.
VNHWSTATUS LoadDeviceJSON(VNHW_HANDLE_STRUCT& record);
// The same with the descriptor taken from `folder`.
VNHWSTATUS LoadDeviceJSONFromFolder(VNHW_HANDLE_STRUCT& record, const std::string& folder);

// "VNHWLib_0x%x" of the product id.
std::string DeviceDescriptorBaseName(uint32_t productId);
// The customisation suffix ("", "_C", "_OSR" or "_M") of the capabilities;
// HW_SYSTEM_CUSTOMIZATIONS when more than one applies.
VNHWSTATUS DeviceDescriptorSuffix(uint64_t systemCapabilities, uint32_t imgprocCapabilities, std::string* suffix);
// Sets "InterruptSharing" of *out to the interrupt-sharing byte of the
// initialisation record; HW_WRONG_PARAMETER for a null pointer.
VNHWSTATUS VNHWLib_GetInitParameters(Json::Value* out);
// The driver library name of the board's public kernel driver.
std::string WdLibraryNameForPublicDeviceID();
