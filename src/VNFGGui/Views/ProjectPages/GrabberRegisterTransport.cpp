/*
 * Moves a range of bytes between the grabber page's register tool and the board. The space name
 * and the port select one function pointer from a replaceable call table, so the read and write
 * functions never name a library function themselves. For the regular registers, the port and
 * start are first checked and merged into one 32-bit address, and a request that fails this check
 * is logged and reaches no library call. Reads hand back a byte array of the requested length, and
 * writes hand back a byte count.
 */
#include "GrabberRegisterTransport.h"

#include <cstring>

#include "SystemMessage.h"
#include "VNFGLibBoardAccess.h"
#include "VNFGLibCamera.h"
#include "VNLogger.h"

// The grabber page's logger: "LogLevel.GrabberParametersForm" governs its tools' records too.
static VNPocoLogger* grabberRegisterTransportLogger =
    InitLogger(nullptr, "GrabberParametersForm", VNLOG_LEVEL_INHERIT);

namespace {

// These names are both what the tool lists and what the read and write functions compare against,
// so a changed spelling must reach callers that pass the name as a literal.
const QString kRegularRegisters = QStringLiteral("Regular registers");
const QString kPorts = QStringLiteral("Ports");
const QString kDirectHardware = QStringLiteral("DirectHardware");

// Address-type bits of the grabber register space.
constexpr uint64_t kVirtualRegsSpace = 0xC0000000u;
// The three space values share the top bit 0x80000000 and differ in the next two: 0x40000000 for
// port 1, 0x20000000 for port 2 and both for port 3.
constexpr uint64_t kHardwareRegsSpace = 0xA0000000u;
constexpr uint64_t kExternalPortSpace = 0xE0000000u;
// The highest start accepted, inclusive: 0xFFFFFFFF passes and 0x100000000 is refused.
constexpr uint64_t kRegisterSpaceEnd = 0xFFFFFFFFu;

// The combined "Regular registers" address, or false after saying why there
// is none.
bool grabberRegisterRegularAddress(const char* function, int port, uint64_t start, uint64_t& address) {
    // The port is checked here first, so that a refusal from GrabberRegularRegisterAddress below
    // can only mean a start beyond 32 bits and the second message is right.
    if (port < 1 || port > 3) {
        SystemMessageInstance(grabberRegisterTransportLogger, function, Poco::Message::PRIO_INFORMATION).stream
            << "Port must be 1 (FG_REG_ADDR_TYPE_VIRTUAL_REGS_SPACE), 2 (FG_REG_ADDR_TYPE_HW_REGS_SPACE) or 3 "
               "(FG_REG_ADDR_TYPE_EXTERNAL_PORT_SPACE)";
        return false;
    }
    if (!GrabberRegularRegisterAddress(port, start, address)) {
        SystemMessageInstance(grabberRegisterTransportLogger, function, Poco::Message::PRIO_WARNING).stream
            << "Start 0x" << QString::number(start, 16).toUpper()
            << " is beyond the 32-bit register space: nothing was transferred";
        return false;
    }
    return true;
}

}  // namespace

QList<QPair<QString, QString>> GrabberRegisterSpaces() {
    return {
        {kRegularRegisters,
         QStringLiteral("VNFG_Grabber[Read|Write]Reg (transportAddress, ...), where 'transportAddress' is:\n"
                        "for Port '1': startAddress | C000 0000 (FG_REG_ADDR_TYPE_VALIDITY_MASK | "
                        "FG_REG_ADDR_TYPE_VIRTUAL_REGS_SPACE)\n"
                        "for Port '2': startAddress | A000 0000 (FG_REG_ADDR_TYPE_VALIDITY_MASK | "
                        "FG_REG_ADDR_TYPE_HW_REGS_SPACE)\n"
                        "for Port '3': startAddress | E000 0000 (FG_REG_ADDR_TYPE_VALIDITY_MASK | "
                        "FG_REG_ADDR_TYPE_EXTERNAL_PORT_SPACE)")},
        {kPorts, QStringLiteral("VNFG_[Read|Write]PortBlock (port, (uint64_t)startAddress, ...)")},
        {kDirectHardware, QStringLiteral("'Port <0'=>VNFG_DeviceDirectHardware[Read|Write] (startAddress, ...)\n"
                                         "'Port>=0'=>VNHW_Register[Read|Write]_block (bar=Port, startAddress, ...)")},
    };
}

// The entries are matched to the struct's members by position. The nine signatures all differ, so
// two swapped entries do not compile.
const GrabberRegisterCalls& GrabberRegisterLibraryCalls() {
    static const GrabberRegisterCalls calls = {
        VNFG_GrabberReadReg,           VNFG_GrabberWriteReg,           VNFG_ReadPortBlock,
        VNFG_WritePortBlock,           VNFG_WritePortReg,              VNFG_DeviceDirectHardwareRead,
        VNFG_DeviceDirectHardwareWrite, VNDEVHW_RegisterRead_block, VNDEVHW_RegisterWrite_block,
    };
    return calls;
}

// The table starts as a copy of the library's calls, made on first use. Whatever a caller writes
// through the reference holds for later transfers in the whole process until
// GrabberRegisterLibraryCalls() is assigned back.
GrabberRegisterCalls& grabberRegisterCalls() {
    static GrabberRegisterCalls calls = GrabberRegisterLibraryCalls();
    return calls;
}

// On refusal `address` is left untouched, so callers must test the result first. Example: port 2
// with start 0x100 gives 0xA0000100.
bool GrabberRegularRegisterAddress(int port, uint64_t start, uint64_t& address) {
    if (start > kRegisterSpaceEnd) return false;
    switch (port) {
        case 1: address = start | kVirtualRegsSpace; return true;
        case 2: address = start | kHardwareRegsSpace; return true;
        case 3: address = start | kExternalPortSpace; return true;
        default: return false;
    }
}

// A refused regular-register request returns an empty array instead of `length` bytes. The buffer
// is zeroed beforehand, so bytes the library does not fill read as zero.
QByteArray GrabberRegisterRead(FGHANDLE handle, const QString& space, int port, uint64_t address, unsigned length) {
    const GrabberRegisterCalls& calls = grabberRegisterCalls();
    QByteArray bytes(static_cast<int>(length), '\0');
    // The register and port calls take the size by pointer, so they get this copy and `length`
    // stays as requested. The direct-hardware calls take the length by value.
    uint32_t size = length;
    if (space == kDirectHardware) {
        if (port < 0)
            calls.directHardwareRead(handle, address, reinterpret_cast<uint8_t*>(bytes.data()), length);
        else
            calls.barRead(handle, static_cast<uint32_t>(port), address, bytes.data(), length);
    } else if (space == kRegularRegisters) {
        uint64_t combined = 0;
        if (!grabberRegisterRegularAddress("Read", port, address, combined)) return QByteArray();
        calls.grabberReadReg(handle, combined, bytes.data(), &size);
    } else if (space == kPorts) {
        calls.readPortBlock(handle, static_cast<uint32_t>(port), address, bytes.data(), &size);
    }
    // The library may have delivered fewer bytes; the tool shows the range.
    bytes.resize(static_cast<int>(length));
    return bytes;
}

unsigned GrabberRegisterWrite(FGHANDLE handle, const QString& space, int port, uint64_t address, unsigned length,
                              const QByteArray& data) {
    // Data longer than the range is accepted, and its first `length` bytes are sent.
    if (static_cast<unsigned>(data.size()) < length) {
        // Sending `length` bytes would read beyond the data.
        SystemMessageInstance(grabberRegisterTransportLogger, "Write", Poco::Message::PRIO_WARNING).stream
            << "The data holds " << data.size() << " bytes for a range of " << length << ": nothing was written";
        return 0;
    }
    const GrabberRegisterCalls& calls = grabberRegisterCalls();
    uint32_t size = length;
    if (space == kDirectHardware) {
        if (port < 0)
            calls.directHardwareWrite(handle, address, reinterpret_cast<const uint8_t*>(data.constData()), length);
        else
            calls.barWrite(handle, static_cast<uint32_t>(port), address, data.constData(), length);
        // The direct-hardware calls take the length by value and give no count back, so the
        // requested length is returned.
        return length;
    }
    if (space == kRegularRegisters) {
        uint64_t combined = 0;
        if (!grabberRegisterRegularAddress("Write", port, address, combined)) return 0;
        calls.grabberWriteReg(handle, combined, data.constData(), &size);
        return size;
    }
    if (space == kPorts) {
        if (length == 4) {
            uint32_t value = 0;
            // The bytes are copied because the array's data need not be aligned for a 32-bit read.
            // They are taken in the machine's own byte order: on a little-endian host 78 56 34 12
            // becomes 0x12345678.
            std::memcpy(&value, data.constData(), sizeof(value));
            VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(
                grabberRegisterTransportLogger, "Write",
                "[596]: Explicit VNFG_WritePortReg(handle, port=%d, startAddress=0x%04X, data==0x%04X);", port,
                static_cast<unsigned>(address), value);
            calls.writePortReg(handle, static_cast<uint32_t>(port), address, value);
            return 4;
        }
        calls.writePortBlock(handle, static_cast<uint32_t>(port), address, data.constData(), &size);
        return size;
    }
    return length;
}
