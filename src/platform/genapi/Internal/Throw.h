#pragma once
// Helpers that raise GenICam exceptions with the origin of the throw.

#include "GCException.h"

#include <string>

#define VN_GENAPI_THROW(Type, message) throw ::GenICam::Type(std::string(message).c_str(), __FILE__, __LINE__)
