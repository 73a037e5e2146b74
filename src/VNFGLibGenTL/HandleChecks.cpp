/*
 * Turns the opaque handles a consumer passes in back into modules by searching the module tree
 * under GenTLSystem. The Find functions return the module or null; the check functions build on
 * them, log a refusal and return a GenTL error code, and the port check names the kind of module
 * instead. Nothing here locks the tree, so it must not be built or destroyed during a call. A
 * module found is valid only as long as the tree keeps it.
 */
#include "HandleChecks.h"

#include "BufferModule.h"
#include "CameraModule.h"
#include "DeviceModule.h"
#include "EventModule.h"
#include "InterfaceModule.h"
#include "ProducerState.h"
#include "StreamModule.h"
#include "SystemModule.h"
#include "VNFGLib.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// Walks the cameras of every grabber until `visit` returns true, which ends both loops at once.
// Without a system it visits nothing, so the searches built on it then yield null.
template <class Visit>
void ForEachCamera(Visit visit) {
    if (GenTLSystem == nullptr) return;
    for (int i = 0; i < GenTLSystem->get_GrabberAmount(); ++i) {
        InterfaceModule* iface = GenTLSystem->get_grabber(i);
        for (int d = 0; d < iface->get_CameraAmount(); ++d)
            if (visit(iface, iface->get_device(d))) return;
    }
}

}  // namespace

InterfaceModule* FindInterface(const void* handle) {
    if (GenTLSystem == nullptr || handle == nullptr) return nullptr;
    return GenTLSystem->get_grabber(GenTLSystem->get_grabber_index(handle));
}

DeviceModule* FindDevice(const void* handle) {
    DeviceModule* found = nullptr;
    if (handle == nullptr) return nullptr;
    ForEachCamera([&](InterfaceModule*, DeviceModule* device) {
        // Only addresses are compared, so a stale or foreign handle is not dereferenced here. The
        // handle must have been made from a DeviceModule pointer, as a pointer to a base class may
        // hold another address.
        if (static_cast<const void*>(device) == handle) found = device;
        return found != nullptr;
    });
    return found;
}

CameraModule* FindCamera(const void* handle) {
    CameraModule* found = nullptr;
    if (handle == nullptr) return nullptr;
    ForEachCamera([&](InterfaceModule*, DeviceModule* device) {
        // The camera has a handle of its own, apart from that of the device that holds it.
        if (static_cast<const void*>(device->get_camera()) == handle) found = device->get_camera();
        return found != nullptr;
    });
    return found;
}

StreamModule* FindStream(const void* handle) {
    StreamModule* found = nullptr;
    if (handle == nullptr) return nullptr;
    ForEachCamera([&](InterfaceModule*, DeviceModule* device) {
        // The camera judges the handle, and the answer is its stream 0, the one stream these
        // searches look at.
        if (device->get_camera()->check_valid_stream(handle)) found = device->get_camera()->get_Stream(0);
        return found != nullptr;
    });
    return found;
}

BufferModule* FindBuffer(const void* handle) {
    BufferModule* found = nullptr;
    if (handle == nullptr) return nullptr;
    ForEachCamera([&](InterfaceModule*, DeviceModule* device) {
        StreamModule* stream = device->get_camera()->get_Stream(0);
        // The cast comes after the stream has recognised the handle as one of its buffers; before
        // that nothing may treat it as a BufferModule.
        if (stream->check_valid_buffer(handle)) found = static_cast<BufferModule*>(const_cast<void*>(handle));
        return found != nullptr;
    });
    return found;
}

EventModule* FindEvent(const void* handle) {
    EventModule* found = nullptr;
    if (handle == nullptr) return nullptr;
    ForEachCamera([&](InterfaceModule*, DeviceModule* device) {
        StreamModule* stream = device->get_camera()->get_Stream(0);
        // As with buffers, the stream that owns the event has to recognise the handle before the
        // cast.
        if (stream->check_valid_event(handle)) found = static_cast<EventModule*>(const_cast<void*>(handle));
        return found != nullptr;
    });
    return found;
}

InterfaceModule* InterfaceOfStream(const StreamModule* stream) { return stream->get_parent()->get_parent(); }

const char* GrabberGetTransportLayer(unsigned int index) {
    // Zeroed first, so a protocol the call leaves unset reads as 0 and gives "CXP", like any value
    // other than 1 and 2.
    VN_DEVICE_INFO info{};
    info.version = 3;
    VN_DeviceInfo(static_cast<int>(index), &info);
    switch (info.protocol) {
    case 1: return "CLHS";
    case 2: return "GEV";
    default: return "CXP";
    }
}

GC_ERROR check_interface_handle(void* handle, const char* caller, bool mustBeOpen) {
    InterfaceModule* iface = FindInterface(handle);
    if (iface == nullptr) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s - GC_ERR_INVALID_HANDLE", caller);
        return GC_ERR_INVALID_HANDLE;
    }
    // With `mustBeOpen` false a closed interface passes, as long as the tree still holds it.
    if (mustBeOpen && !iface->is_open()) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s - GC_ERR_INVALID_HANDLE, grabber is closed", caller);
        return GC_ERR_INVALID_HANDLE;
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR check_device_handle(void* handle, const char* caller, bool mustBeOpen) {
    if (GenTLSystem == nullptr || handle == nullptr) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s [GC_ERR_INVALID_HANDLE]: NULL parameters value", caller);
        return GC_ERR_INVALID_HANDLE;
    }
    DeviceModule* device = FindDevice(handle);
    if (device == nullptr) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s [GC_ERR_INVALID_HANDLE]", caller);
        return GC_ERR_INVALID_HANDLE;
    }
    // Whether a device is open is kept by its camera, so that is the state asked for.
    if (mustBeOpen && !device->get_camera()->is_open()) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s [GC_ERR_INVALID_HANDLE]: device is closed", caller);
        return GC_ERR_INVALID_HANDLE;
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR check_stream_handle(void* handle, const char* caller, bool mustBeOpen) {
    if (handle == nullptr) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s - GC_ERR_INVALID_HANDLE", caller);
        return GC_ERR_INVALID_HANDLE;
    }
    StreamModule* stream = FindStream(handle);
    if (stream == nullptr) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s - GC_ERR_INVALID_HANDLE", caller);
        return GC_ERR_INVALID_HANDLE;
    }
    if (mustBeOpen && !stream->is_open()) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s - GC_ERR_INVALID_HANDLE, stream is closed", caller);
        return GC_ERR_INVALID_HANDLE;
    }
    return GC_ERR_SUCCESS;
}

// The last parameter is ignored: a buffer passes as long as its stream recognises it, whether that
// stream is open or not.
GC_ERROR check_buffer_handle(void* handle, const char* caller, bool) {
    if (handle == nullptr || FindBuffer(handle) == nullptr) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s - GC_ERR_INVALID_HANDLE", caller);
        return GC_ERR_INVALID_HANDLE;
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR check_event_handle(void* handle, const char* caller, bool mustBeOpen) {
    if (handle == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s - GC_ERR_INVALID_HANDLE", caller);
        return GC_ERR_INVALID_HANDLE;
    }
    EventModule* event = FindEvent(handle);
    if (event == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s - GC_ERR_INVALID_HANDLE", caller);
        return GC_ERR_INVALID_HANDLE;
    }
    StreamModule* stream = event->get_parent();
    // An event is usable only while its stream, the stream's parent and the interface above are
    // all open. A closed one gives GC_ERR_NOT_AVAILABLE, which lets the caller tell it from an
    // unknown handle.
    if (mustBeOpen &&
        (!stream->is_open() || !stream->get_parent()->is_open() || !InterfaceOfStream(stream)->is_open())) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error GC_ERR_NOT_AVAILABLE (0x%X)",
              static_cast<unsigned>(GC_ERR_NOT_AVAILABLE));
        return GC_ERR_NOT_AVAILABLE;
    }
    return GC_ERR_SUCCESS;
}

// Tries the kinds from the system downwards, and the first match decides: the handle of a closed
// device yields TL_HANDLE_INVALID at once and is not tried as a camera or stream. The system and
// buffers have no open state checked here. An event handle matches none of the kinds and ends as
// invalid.
TL_HANDLE_TYPE check_port_handle_device(void* handle) {
    if (handle == nullptr || GenTLSystem == nullptr) return TL_HANDLE_INVALID;
    if (handle == static_cast<void*>(GenTLSystem)) return TL_HANDLE_SYSTEM;
    if (InterfaceModule* iface = FindInterface(handle))
        return iface->is_open() ? TL_HANDLE_INTERFACE : TL_HANDLE_INVALID;
    if (DeviceModule* device = FindDevice(handle))
        return device->get_camera()->is_open() ? TL_HANDLE_DEVICE : TL_HANDLE_INVALID;
    if (CameraModule* camera = FindCamera(handle))
        return camera->is_open() ? TL_HANDLE_REMOTE_DEVICE : TL_HANDLE_INVALID;
    if (StreamModule* stream = FindStream(handle)) return stream->is_open() ? TL_HANDLE_DATASTREAM : TL_HANDLE_INVALID;
    if (FindBuffer(handle) != nullptr) return TL_HANDLE_BUFFER;
    return TL_HANDLE_INVALID;
}

const char* port_handle_to_string(TL_HANDLE_TYPE type) {
    switch (type) {
    case TL_HANDLE_SYSTEM: return "TLSystem";
    case TL_HANDLE_INTERFACE: return "TLInterface";
    case TL_HANDLE_DEVICE: return "TLDevice";
    case TL_HANDLE_DATASTREAM: return "TLDataStream";
    case TL_HANDLE_BUFFER: return "TLBuffer";
    // The remote device is the camera itself, hence no "TL" prefix; "TLDevice" is the producer's
    // own device module.
    case TL_HANDLE_REMOTE_DEVICE: return "Device";
    default: return "Invalid handle";
    }
}
