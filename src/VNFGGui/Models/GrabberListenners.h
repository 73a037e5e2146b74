// The grabber model's listener interfaces: one operation each, called on the
// thread on which the grabber library raised the callback. The model never
// owns a listener.
#ifndef ZANDREL_GRABBERLISTENNERS_H
#define ZANDREL_GRABBERLISTENNERS_H

#include "NodeDescriptor.h"
#include "VNFGLibTypes.h"

class GrabberParameterListenner {
public:
    virtual void ParameterCallback(const NodeDescriptor* descriptor, int flag) = 0;

protected:
    ~GrabberParameterListenner() = default;
};

class GrabberAuxListenner {
public:
    // `auxData` points at the library's IO-controller data record.
    virtual void GrabbreAuxCallback(const void* auxData) = 0;

protected:
    ~GrabberAuxListenner() = default;
};

class GrabberDeviceEventListenner {
public:
    virtual void DeviceEventCallback(const _VNDEVICE_EVENT* event) = 0;

protected:
    ~GrabberDeviceEventListenner() = default;
};

#endif
