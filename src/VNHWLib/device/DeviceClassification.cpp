#include "DeviceClassification.h"

namespace VORN {

const std::map<std::string, DeviceClassification>& DeviceClassificationMap() {
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::map<std::string, DeviceClassification>& map = *new std::map<std::string, DeviceClassification>{
        {"Host", Host},
        {"Slave", Slave},
        {"Custom", Custom},
        {"QRT", QRT},
    };
    return map;
}

const std::map<std::string, DeviceCommunicationProtocol>& DeviceCommunicationProtocolMap() {
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::map<std::string, DeviceCommunicationProtocol>& map =
        *new std::map<std::string, DeviceCommunicationProtocol>{
        {"CoaXPress", CoaXPress},
        {"CLHS", CLHS},
        {"GigE", GigE},
        {"Mixed", Mixed},
    };
    return map;
}

}  // namespace VORN
