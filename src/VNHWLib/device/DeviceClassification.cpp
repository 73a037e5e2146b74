#include "DeviceClassification.h"

namespace VORN {

const std::map<std::string, DeviceClassification>& DeviceClassificationMap() {
    static const std::map<std::string, DeviceClassification> map = {
        {"Host", Host},
        {"Slave", Slave},
        {"Custom", Custom},
        {"QRT", QRT},
    };
    return map;
}

const std::map<std::string, DeviceCommunicationProtocol>& DeviceCommunicationProtocolMap() {
    static const std::map<std::string, DeviceCommunicationProtocol> map = {
        {"CoaXPress", CoaXPress},
        {"CLHS", CLHS},
        {"GigE", GigE},
        {"Mixed", Mixed},
    };
    return map;
}

}  // namespace VORN
