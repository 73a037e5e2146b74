#pragma once

// What kind of device a board is and which link protocol it speaks, as the
// "Device" section of its descriptor names them.

#include <cstdint>
#include <map>
#include <string>

namespace VORN {

enum DeviceClassification : uint32_t {
    Host = 0,   // frame grabber
    Slave = 1,  // camera-simulator board
    Custom = 0x100,
    QRT = 0x101,
};

enum DeviceCommunicationProtocol : uint32_t {
    CoaXPress = 0,
    CLHS = 1,
    GigE = 2,
    Mixed = 255,
};

// Descriptor texts ("Host", "Slave", "Custom", "QRT"), case-sensitive.
const std::map<std::string, DeviceClassification>& DeviceClassificationMap();
// Descriptor texts ("CoaXPress", "CLHS", "GigE", "Mixed"), case-sensitive.
const std::map<std::string, DeviceCommunicationProtocol>& DeviceCommunicationProtocolMap();

}  // namespace VORN
