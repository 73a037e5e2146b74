/*
 * Takes zlib's start value from a null-buffer call, then runs all the bytes through it.
 */
#include "CRC32.h"

#include <zlib.h>

void F_CRC_InicializaTabla() {}

uint32_t F_CRC_CalculaCheckSum(const void* data, size_t length) {
    if (length == 0) return 0;
    return static_cast<uint32_t>(crc32_z(crc32_z(0L, Z_NULL, 0), static_cast<const Bytef*>(data), length));
}
