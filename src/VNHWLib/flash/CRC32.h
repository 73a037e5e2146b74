#pragma once

// The standard CRC-32 of IEEE 802.3 (polynomial 0x04C11DB7 processed
// bit-reflected, register preset to 0xFFFFFFFF, result inverted), shared by
// the firmware update files, the flash data records and the CoaXPress control
// packets. The check value, the CRC of the nine ASCII digits "123456789", is
// 0xCBF43926. zlib computes it.

#include <cstddef>
#include <cstdint>

// zlib keeps its tables ready before any caller runs; this call is kept for
// the callers that build the table before each use and does nothing.
void F_CRC_InicializaTabla();

// CRC-32 of `length` bytes at `data`; 0 for an empty buffer.
uint32_t F_CRC_CalculaCheckSum(const void* data, size_t length);
