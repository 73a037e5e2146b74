#pragma once

// The handle checks that every call makes, by a search of the object tree
// from the open system, and the auxiliary calls exported beside the
// standard ones.

#include "GenTL.h"
#include "PortModule.h"

class InterfaceModule;
class DeviceModule;
class CameraModule;
class StreamModule;
class BufferModule;
class EventModule;

extern "C" {
GC_IMPORT_EXPORT const char* GrabberGetTransportLayer(unsigned int index);
GC_IMPORT_EXPORT GC_ERROR check_interface_handle(void* handle, const char* caller, bool mustBeOpen);
GC_IMPORT_EXPORT GC_ERROR check_device_handle(void* handle, const char* caller, bool mustBeOpen);
GC_IMPORT_EXPORT GC_ERROR check_stream_handle(void* handle, const char* caller, bool mustBeOpen);
GC_IMPORT_EXPORT GC_ERROR check_buffer_handle(void* handle, const char* caller, bool unused);
GC_IMPORT_EXPORT GC_ERROR check_event_handle(void* handle, const char* caller, bool mustBeOpen);
GC_IMPORT_EXPORT TL_HANDLE_TYPE check_port_handle_device(void* handle);
GC_IMPORT_EXPORT const char* port_handle_to_string(TL_HANDLE_TYPE type);
}

// The objects behind checked handles, found by the same search.
InterfaceModule* FindInterface(const void* handle);
DeviceModule* FindDevice(const void* handle);
CameraModule* FindCamera(const void* handle);
StreamModule* FindStream(const void* handle);
BufferModule* FindBuffer(const void* handle);
EventModule* FindEvent(const void* handle);

// The interface and device of a stream.
InterfaceModule* InterfaceOfStream(const StreamModule* stream);
