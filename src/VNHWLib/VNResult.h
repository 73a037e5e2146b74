// The 32-bit result word of the hardware layer's internal classes.
//
//   bit 31      failure
//   bits 24-26  severity (3: error)
//   bits 12-23  facility (1: hardware library)
//   bits 0-11   code
//
// 0 is success.
#pragma once

#include <cstdint>

typedef uint32_t VN_RESULT;

constexpr VN_RESULT VN_RESULT_OK = 0;

constexpr uint32_t VN_SEVERITY_ERROR = 3;
constexpr uint32_t VN_FACILITY_HWLIB = 1;

constexpr VN_RESULT MAKE_VN_FAILURE_RESULT(uint32_t severity, uint32_t facility, uint32_t code) {
    return 0x80000000u | ((severity & 0x7u) << 24) | ((facility & 0xFFFu) << 12) | (code & 0xFFFu);
}

// Codes of the hardware library facility.
constexpr uint32_t VN_RESULT_MEMORY_ERROR = 3;      // allocation or pinning failed
constexpr uint32_t VN_RESULT_NOT_INITIALIZED = 5;   // object used before Init
constexpr uint32_t VN_RESULT_INVALID_ARGUMENT = 6;  // bad argument

constexpr VN_RESULT VN_RESULT_HWLIB_MEMORY_ERROR =
    MAKE_VN_FAILURE_RESULT(VN_SEVERITY_ERROR, VN_FACILITY_HWLIB, VN_RESULT_MEMORY_ERROR);
// Pinning failures report the memory error under this name.
constexpr VN_RESULT VN_RESULT_HWLIB_MEMORY_PIN_ERROR = VN_RESULT_HWLIB_MEMORY_ERROR;
constexpr VN_RESULT VN_RESULT_HWLIB_NOT_INITIALIZED =
    MAKE_VN_FAILURE_RESULT(VN_SEVERITY_ERROR, VN_FACILITY_HWLIB, VN_RESULT_NOT_INITIALIZED);
constexpr VN_RESULT VN_RESULT_HWLIB_INVALID_ARGUMENT =
    MAKE_VN_FAILURE_RESULT(VN_SEVERITY_ERROR, VN_FACILITY_HWLIB, VN_RESULT_INVALID_ARGUMENT);

static_assert(VN_RESULT_HWLIB_MEMORY_ERROR == 0x83001003u, "memory error word");
static_assert(VN_RESULT_HWLIB_NOT_INITIALIZED == 0x83001005u, "not-initialised word");
static_assert(VN_RESULT_HWLIB_INVALID_ARGUMENT == 0x83001006u, "invalid-argument word");

constexpr bool VN_FAILED(VN_RESULT result) { return (result & 0x80000000u) != 0; }
