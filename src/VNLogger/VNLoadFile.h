#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t VN_LOADFILE_SUCCESS = 0;
constexpr uint32_t VN_LOADFILE_CANNOT_OPEN = 0x83005001;
constexpr uint32_t VN_LOADFILE_READ_FAILED = 0x83005002;
constexpr uint32_t VN_LOADFILE_NO_MEMORY = 0x83005003;

// Reads a whole file, binary-safe, into *out. On failure *out is untouched.
uint32_t Load_File_As_String(std::string path, std::string* out);
