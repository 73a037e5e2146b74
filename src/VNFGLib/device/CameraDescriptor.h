#pragma once

// A camera a device is configured to have: either one its links are
// expected to carry (found by detection) or one the grabber provides itself
// (built in), which the camera scan adds without detection.

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

struct CameraDescriptor {
    // Kind 1: a camera on the links is expected; kind 0: an output camera.
    static constexpr uint32_t kOutputCamera = 0;
    static constexpr uint32_t kLinkCamera = 1;

    uint32_t kind = kLinkCamera;
    bool builtIn = false;
    std::string modelName;
    std::string vendorName;
    std::string serialNumber;
    std::string userId;
    // The XML file of the camera beside the library; empty: the device's.
    std::string xmlFile;
    // Handed on to the camera record.
    std::shared_ptr<Json::Value> initialParameters = std::make_shared<Json::Value>(Json::objectValue);
    std::shared_ptr<Json::Value> boundSequences = std::make_shared<Json::Value>(Json::arrayValue);
    // The host link whose bit the camera's connection carries.
    uint16_t link = 0;
};
