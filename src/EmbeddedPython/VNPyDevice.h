#pragma once

// The grabber of a scripted step as scripts see it ("vndevice"): its features
// (VN_GENICAM_GW), its board registers, I2C controllers and SPI master, and
// its cameras. Every result tuple starts with the grabber library's status.

#include <boost/python/object.hpp>
#include <boost/python/tuple.hpp>

#include <cstdint>

#include "GenICamGateway.h"

class VNPyDevice : public VN_GENICAM_GW<FGHANDLE_TAG> {
public:
    explicit VNPyDevice(uint32_t handle);

    // A 32-bit word of the board's register space; the address is widened
    // with its sign. (status,)
    boost::python::tuple RegisterWrite(int32_t address, uint32_t value) const;
    // (status, word); the word is 0xFFFFFFFF when nothing was read.
    boost::python::tuple RegisterRead(int32_t address) const;

    // Writes 4, 1 or 2 bytes (least significant first) to a register of an
    // I2C device: (status,).
    boost::python::tuple I2CWrite(uint64_t controller, int32_t slave, uint8_t reg, uint32_t value) const;
    boost::python::tuple I2CWrite8(uint64_t controller, int32_t slave, uint8_t reg, uint8_t value) const;
    boost::python::tuple I2CWrite16(uint64_t controller, int32_t slave, uint8_t reg, uint16_t value) const;
    // Reads 4, 1 or 2 bytes (the first least significant): (status, value);
    // the value starts as 0xFFFFFFFF, 0xFF and 0x00FF, and shows that where
    // nothing was read.
    boost::python::tuple I2CRead(uint64_t controller, int32_t slave, uint8_t reg) const;
    boost::python::tuple I2CRead8(uint64_t controller, int32_t slave, uint8_t reg) const;
    boost::python::tuple I2CRead16(uint64_t controller, int32_t slave, uint8_t reg) const;

    // One SPI transaction: the bytes of `writeData` (a bytearray) out, then
    // `readLength` bytes in. (status, bytearray of readLength bytes; a byte
    // not read shows its index modulo 256), or (0x3023,) when `writeData` is
    // no bytearray.
    boost::python::tuple SPICommand(uint64_t controller, uint32_t slave, const boost::python::object& writeData,
                                    uint32_t readLength, uint32_t flags) const;

    // A camera object by camera index (an int from 0 below the grabber's
    // camera count; anything else raises RuntimeError with
    // FGSTATUS_UNKNOWN_HANDLE) or by DeviceUserID (a str; no such camera
    // gives the handle 0xFFFFFFFF). Another type logs and gives the handle
    // 0xFFFFFFFF.
    boost::python::object GetCameraObject(const boost::python::object& key) const;

private:
    uint32_t m_fg_handle;
};
