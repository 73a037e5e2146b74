#pragma once

// Loaders of the controller sections of the device descriptor. Each checks
// its section's shape, builds the matching controllers and stores them in
// the device record: single slots are replaced, lists are appended to. A
// failure returns its status and leaves in the record what was built before
// it; LoadDeviceJSON decides whether the whole load goes on.
//
// Interrupt numbers taken from the descriptor index the record's maps and
// the 32-bit served-interrupt mask, so they must lie in 0..31; any other
// number is a malformed element (HW_INVALID_JSON_FILE).

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "VNHWStatus.h"

class CommandController;
class VNHW_HANDLE_STRUCT;

// One I2C master object, appended to the record's I2C controllers.
VNHWSTATUS LoadDeviceJSON_I2C_Controller(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
// "I2CControllers": an array of I2C master objects.
VNHWSTATUS LoadDeviceJSON_I2C_controllers(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
// "PoCXP_Monitoring": its I2C master, its channel table and
// "AutoPoCXP_suppressed" (which must be a boolean when present).
VNHWSTATUS LoadDeviceJSON_PoCXP_Monitoring(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
// "PoCXP_Monitoring"."Channels": null gives the default table of 8 channels.
VNHWSTATUS LoadDeviceJSON_I2CChannels(VNHW_HANDLE_STRUCT& record, const Json::Value& channels);
// "DmaChannels": one DMA controller per element, registered in both maps.
VNHWSTATUS LoadDeviceJSON_DmaChannels(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
// "Interrupts": one interrupt controller per element.
VNHWSTATUS LoadDeviceJSON_Interrupts(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
// "PulseMessage"; hasBlock: the grabber's CSR feature word announces the block.
VNHWSTATUS LoadDeviceJSON_PulseMessage_controller(VNHW_HANDLE_STRUCT& record, const Json::Value& section,
                                                  bool hasBlock);
// "SpeedConfig"; capability: "MacomController". Channels naming a controller
// that does not exist are skipped.
VNHWSTATUS LoadDeviceJSON_SpeedConfig_controller(VNHW_HANDLE_STRUCT& record, const Json::Value& section,
                                                 bool capability);
// "TemperatureController"; absent: the sensor at 0x5008 of BAR 2.
VNHWSTATUS LoadDeviceJSON_Temperature_controller(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
// "HostIPController"; capability: "HostIPController". Always HW_OK.
VNHWSTATUS LoadDeviceJSON_HostIPController(VNHW_HANDLE_STRUCT& record, bool capability, const Json::Value& section);
// "CommandInterrupts": element 0 builds the command controller, the others
// add channels to it.
VNHWSTATUS LoadDeviceJSON_CommandInterrupts(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
VNHWSTATUS LoadDeviceJSON_ArbiterController(VNHW_HANDLE_STRUCT& record, bool configured, bool perChannel,
                                            const Json::Value& section);
VNHWSTATUS LoadDeviceJSON_DecoderController(VNHW_HANDLE_STRUCT& record, bool configured, const Json::Value& section);

// The command-controller variants of a board.
enum class CommandControllerVariant {
    CXPGrabber,    // "VNHWLib.CxpControl.ControllerVersion" other than 2
    CXPGrabberV2,  // that setting 2 (its default)
    Tessaro,       // the camera-simulator board ("Slave" classification)
};

// Builds the command controller of a variant from element 0 of
// "CommandInterrupts"; null when the variant cannot be built. The factory
// installed at start builds the variants whose controllers the layer has
// (the camera simulator's); SetCommandControllerFactory replaces it.
using CommandControllerFactory = std::function<std::shared_ptr<CommandController>(
    VNHW_HANDLE_STRUCT& record, const Json::Value& element, CommandControllerVariant variant)>;
// Installs a factory and returns the previous one.
CommandControllerFactory SetCommandControllerFactory(CommandControllerFactory factory);
