/*
 * Gives scripts access to the grabber's registers, I2C and SPI buses and cameras. Each method
 * turns its Python arguments into plain values or buffers, makes the library call inside
 * InHostCall, and only afterwards builds the Python result. Bus and register methods report the
 * library's status as the first tuple element instead of raising; GetCameraObject returns an
 * object and raises for a bad index.
 */
#include "VNPyDevice.h"

#include <Python.h>

#include <vector>

#include "EmbPyLogger.h"
#include "VNFGLibBoardAccess.h"
#include "VNFGLibCamera.h"
#include "VNFGLibTypes.h"
#include "VNPyException.h"
#include "records/Handles.h"

VNEMBPY_BIND_LOGGER();

namespace {

// The handle a camera object gets when no lookup has supplied another.
constexpr uint32_t kNoCameraHandle = 0xFFFFFFFF;

// Sends the value lowest byte first, whatever the host's byte order: a uint16_t 0x1234 goes out as
// 0x34, 0x12. The width of T sets the number of bytes. The result is a tuple of one element, so
// scripts index it as they do for a read.
template <class T>
boost::python::tuple DeviceI2CWrite(uint32_t handle, uint64_t controller, int32_t slave, uint8_t reg, T value) {
    uint8_t bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    const FGSTATUS status = InHostCall([&] { return VNFG_I2CWrite(handle, controller, slave, reg, bytes, sizeof(T)); });
    return boost::python::make_tuple(static_cast<unsigned>(status));
}

// Reads sizeof(T) bytes and joins them lowest byte first: 0x34, 0x12 gives 0x1234. The buffer
// starts out holding `initial`, so bytes the library leaves unwritten come back as that preset;
// the status, not the value, tells whether the read worked.
template <class T>
boost::python::tuple DeviceI2CRead(uint32_t handle, uint64_t controller, int32_t slave, uint8_t reg, T initial) {
    uint8_t bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(initial >> (8 * i));
    const FGSTATUS status = InHostCall([&] { return VNFG_I2CRead(handle, controller, slave, reg, bytes, sizeof(T)); });
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value | static_cast<T>(bytes[i]) << (8 * i));
    return boost::python::make_tuple(static_cast<unsigned>(status), value);
}

}  // namespace

VNPyDevice::VNPyDevice(uint32_t handle) : VN_GENICAM_GW<FGHANDLE_TAG>(handle), m_fg_handle(handle) {
    VNEMBPY_SCRIPT_LOG(Poco::Message::PRIO_DEBUG, "-- created, 'm_fg_handle' is 0x%08X --", m_fg_handle);
}

boost::python::tuple VNPyDevice::RegisterWrite(int32_t address, uint32_t value) const {
    VNEMBPY_SCRIPT_LOG(
        Poco::Message::PRIO_DEBUG,
        "m_fg_handle is 0x%08X, going to VNFG_DeviceDirectHardwareWrite with address=0x%08X and value=0x%08X  ...",
        m_fg_handle, static_cast<unsigned>(address), value);
    const FGSTATUS status = InHostCall([&] {
        // The address is widened with its sign: -4 becomes 0xFFFFFFFFFFFFFFFC, not
        // 0x00000000FFFFFFFC. The value goes out as its four bytes in the host's order, unlike the
        // I2C methods, which fix the order themselves.
        return VNFG_DeviceDirectHardwareWrite(m_fg_handle, static_cast<uint64_t>(static_cast<int64_t>(address)),
                                              reinterpret_cast<const uint8_t*>(&value), sizeof value);
    });
    VNEMBPY_SCRIPT_LOG(Poco::Message::PRIO_DEBUG, "Returning tuple: status=0x%04X", static_cast<unsigned>(status));
    return boost::python::make_tuple(static_cast<unsigned>(status));
}

boost::python::tuple VNPyDevice::RegisterRead(int32_t address) const {
    // Preset that the script sees beside the status if the library writes nothing.
    uint32_t value = 0xFFFFFFFF;
    VNEMBPY_SCRIPT_LOG(Poco::Message::PRIO_DEBUG,
                       "m_fg_handle is 0x%08X, going to VNFG_DeviceDirectHardwareRead with address=0x%08X  ...",
                       m_fg_handle, static_cast<unsigned>(address));
    const FGSTATUS status = InHostCall([&] {
        return VNFG_DeviceDirectHardwareRead(m_fg_handle, static_cast<uint64_t>(static_cast<int64_t>(address)),
                                             reinterpret_cast<uint8_t*>(&value), sizeof value);
    });
    VNEMBPY_SCRIPT_LOG(Poco::Message::PRIO_DEBUG, "Returning tuple: status=0x%04X, value=0x%08X",
                       static_cast<unsigned>(status), value);
    return boost::python::make_tuple(static_cast<unsigned>(status), value);
}

// The unsuffixed form transfers four bytes; I2CWrite8 and I2CWrite16 transfer one and two.
boost::python::tuple VNPyDevice::I2CWrite(uint64_t controller, int32_t slave, uint8_t reg, uint32_t value) const {
    return DeviceI2CWrite<uint32_t>(m_fg_handle, controller, slave, reg, value);
}
boost::python::tuple VNPyDevice::I2CWrite8(uint64_t controller, int32_t slave, uint8_t reg, uint8_t value) const {
    return DeviceI2CWrite<uint8_t>(m_fg_handle, controller, slave, reg, value);
}
boost::python::tuple VNPyDevice::I2CWrite16(uint64_t controller, int32_t slave, uint8_t reg, uint16_t value) const {
    return DeviceI2CWrite<uint16_t>(m_fg_handle, controller, slave, reg, value);
}
boost::python::tuple VNPyDevice::I2CRead(uint64_t controller, int32_t slave, uint8_t reg) const {
    return DeviceI2CRead<uint32_t>(m_fg_handle, controller, slave, reg, 0xFFFFFFFFu);
}
boost::python::tuple VNPyDevice::I2CRead8(uint64_t controller, int32_t slave, uint8_t reg) const {
    return DeviceI2CRead<uint8_t>(m_fg_handle, controller, slave, reg, 0xFF);
}
boost::python::tuple VNPyDevice::I2CRead16(uint64_t controller, int32_t slave, uint8_t reg) const {
    return DeviceI2CRead<uint16_t>(m_fg_handle, controller, slave, reg, 0x00FF);
}

// Writes the bytes of a bytearray and returns the status with a new bytearray of readLength bytes;
// the script's own buffer is not changed. The status does not affect the length of the result, so
// a script must check it before using the bytes.
boost::python::tuple VNPyDevice::SPICommand(uint64_t controller, uint32_t slave, const boost::python::object& writeData,
                                            uint32_t readLength, uint32_t flags) const {
    // Only bytearray and its subclasses pass. A bytes object gets a tuple with the status alone,
    // without a second element and without an exception.
    if (!PyByteArray_Check(writeData.ptr())) {
        VNEMBPY_SCRIPT_LOG(Poco::Message::PRIO_ERROR, "'write_data' is not a ByteArray");
        return boost::python::make_tuple(static_cast<unsigned>(FGSTATUS_UNSUPPORTED_PARAMETER_TYPE));
    }
    const auto writeLength = static_cast<uint32_t>(PyByteArray_Size(writeData.ptr()));
    VNEMBPY_SCRIPT_LOG(Poco::Message::PRIO_DEBUG, "slave = %u, write_length = %u, read_length = %u, flags = %u", slave,
                       writeLength, readLength, flags);
    // Lengths past the library's bound are refused by the library before it
    // reads or writes a byte: ask it with no buffers instead of making them.
    if (writeLength > VNFG_SPI_MAX_TRANSFER_LENGTH || readLength > VNFG_SPI_MAX_TRANSFER_LENGTH) {
        const FGSTATUS status = InHostCall([&] {
            return VNFG_SPICommand(m_fg_handle, controller, slave, writeLength, nullptr, readLength, nullptr, flags);
        });
        // An empty bytearray, so that this path also returns two elements.
        boost::python::object none(boost::python::handle<>(PyByteArray_FromStringAndSize(nullptr, 0)));
        return boost::python::make_tuple(static_cast<unsigned>(status), none);
    }
    // The library works on a copy, because the storage of a bytearray moves when Python code
    // resizes it.
    const std::vector<uint8_t> written(PyByteArray_AsString(writeData.ptr()),
                                       PyByteArray_AsString(writeData.ptr()) + writeLength);
    std::vector<uint8_t> read(readLength);
    // Fills the buffer with a counting pattern, 0, 1, 2 and so on, starting again at 0 after 255.
    // Bytes the library did not write are returned with this pattern.
    for (uint32_t i = 0; i < readLength; ++i) read[i] = static_cast<uint8_t>(i);
    const FGSTATUS status = InHostCall([&] {
        return VNFG_SPICommand(m_fg_handle, controller, slave, writeLength, written.data(), readLength, read.data(),
                               flags);
    });
    boost::python::object bytes(boost::python::handle<>(PyByteArray_FromStringAndSize(
        reinterpret_cast<const char*>(read.data()), static_cast<Py_ssize_t>(readLength))));
    return boost::python::make_tuple(static_cast<unsigned>(status), bytes);
}

// An integer selects a camera by its index on this grabber, a str by its device user ID. The two
// differ on failure: an index that names no camera record raises, while the other paths can return
// an object holding kNoCameraHandle.
boost::python::object VNPyDevice::GetCameraObject(const boost::python::object& key) const {
    uint32_t handle = kNoCameraHandle;
    PyObject* object = key.ptr();
    // Python's bool is a subclass of int, so True selects index 1.
    if (PyLong_Check(object)) {
        int overflow = 0;
        const long long index = PyLong_AsLongLongAndOverflow(object, &overflow);
        // An integer beyond long long, such as 2**70, sets overflow and returns -1 without a
        // Python error; the test refuses it together with negative indexes. The largest index
        // accepted is VN_MAX_CAMERAS - 1.
        if (overflow != 0 || index < 0 || index >= static_cast<long long>(VN_MAX_CAMERAS)) {
            PyErr_Clear();
            throw VNPyException(FGSTATUS_UNKNOWN_HANDLE);
        }
        // The grabber's part comes from this device's own handle, so a script reaches only cameras
        // of the grabber it was given.
        handle = MakeCameraHandle(GrabberIndexOfHandle(m_fg_handle), static_cast<uint32_t>(index));
        // Within the camera records of an open grabber only.
        if (InHostCall([handle] { return DecodeCameraHandle(handle).record; }) == nullptr)
            throw VNPyException(FGSTATUS_UNKNOWN_HANDLE);
    } else if (PyUnicode_Check(object)) {
        const char* text = PyUnicode_AsUTF8(object);
        // A str with a lone surrogate has no UTF-8 form; Python's own UnicodeEncodeError is
        // already pending and is passed on.
        if (text == nullptr) boost::python::throw_error_already_set();
        // The text belongs to the key object, which the caller's reference keeps alive during the
        // call. The status is not passed to the script.
        InHostCall([&] { return VNFG_GetCameraByDeviceUserID(m_fg_handle, text, &handle); });
    } else {
        // Other types are logged but raise nothing: the script gets a camera object with handle
        // 0xFFFFFFFF.
        VNEMBPY_SCRIPT_LOG(Poco::Message::PRIO_ERROR,
                           "Unsupported type of parameter passed, this function only accepts integers and strings");
    }
    return boost::python::object(VNPyCamera(handle));
}
