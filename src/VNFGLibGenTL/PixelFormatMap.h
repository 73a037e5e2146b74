#pragma once

// CoaXPress pixel-format codes and the GenICam (PFNC) codes of the same
// formats.

#include <cstdint>
#include <map>

const std::map<uint32_t, uint32_t>& cxp2GenICamPixelFormatMap();
