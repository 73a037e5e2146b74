/*
 * Turns a board's class, link type and product id into a newly allocated device through a chain of
 * tests in which the first match wins, and hands ownership to the caller.
 */
#include "device/DeviceFactory.h"

#include "device/CLHS_Device.h"
#include "device/GigE_Device.h"
#include "device/VNFG_CXP_Device.h"
#include "device/VNFG_DemoGrabberCxp.h"
#include "device/VNFG_PelmarQRT_Device.h"
#include "simulator/VNFG_Tessaro_Device.h"

std::unique_ptr<VNFG_Device> CreateDevice(uint32_t boardClass, uint32_t linkType, uint32_t productId) {
    if (boardClass == BOARD_CLASS_CAMERA_SIMULATOR) return std::unique_ptr<VNFG_Device>(new VNFG_Tessaro_Device);
    if (boardClass == BOARD_CLASS_CUSTOMER) return std::unique_ptr<VNFG_Device>(new VNFG_PelmarQRT_Device);
    // Must stay ahead of the general CoaXPress test below, which ignores the product id and would
    // give this board a VNFG_CXP_Device.
    if (boardClass == BOARD_CLASS_GRABBER && linkType == LINK_TYPE_COAXPRESS &&
        productId == VNFG_DemoGrabberCxp::kProductId)
        return std::unique_ptr<VNFG_Device>(new VNFG_DemoGrabberCxp);
    if (boardClass == BOARD_CLASS_GRABBER && linkType == LINK_TYPE_COAXPRESS)
        return std::unique_ptr<VNFG_Device>(new VNFG_CXP_Device);
    if (boardClass == BOARD_CLASS_GRABBER && linkType == LINK_TYPE_CLHS)
        return std::unique_ptr<VNFG_Device>(new CLHS_Device);
    if (boardClass == BOARD_CLASS_GRABBER && linkType == LINK_TYPE_10GIGE)
        return std::unique_ptr<VNFG_Device>(new GigE_Device);
    return nullptr;
}
