// The simulated camera's description in its address space: the write path
// of its registers, the standard bootstrap content of an initial run and the
// camera XML with its CoaXPress "Local:" location text.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "VNHWRegisters.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "records/FG_HANDLE_INFO.h"
#include "simulator/SoftwareBootstrapRegisters.h"
#include "simulator/TessaroAddresses.h"
#include "simulator/TessaroRegisterNames.h"
#include "simulator/VNFG_Tessaro_Device.h"
#include "VNFGLibParameters.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

using namespace Tessaro;

namespace {

constexpr uint32_t VN_FAIL = 0x80000000;
constexpr uint32_t kStandardMagic = 0xC0A79AE5;
const char* const kVendor = "VORN Instruments";

}  // namespace

// The area decides the route. User addresses go to WriteUserRegisters first; bootstrap addresses,
// and user addresses it answers with CSSTATUS_NOT_SUPPORTED, go to the software registers when the
// board has a software command controller and they exist, otherwise to the board's mirror, where
// 0x4018 becomes 0x104018. The cases look at the start address alone, so a block that merely
// covers a special register does not trigger its handling.
uint32_t VNFG_Tessaro_Device::WriteBootstrapRegs(int port, unsigned address, const void* data, unsigned length) {
    if (!InRange(address, length)) return CSSTATUS_OUT_OF_RANGE_ADDRESS;
    if (address >= BOOTSTRAP_AREA_END) {
        const uint32_t status = WriteUserRegisters(address, data, static_cast<int>(length));
        if (status != CSSTATUS_NOT_SUPPORTED) {
            // Called whatever status the write gave other than CSSTATUS_NOT_SUPPORTED; the caller
            // gets the status of the write, not the reflector's result.
            if (const std::shared_ptr<AbstractAddressReflector> reflector = ReflectorAt(address))
                reflector->ReflectWrite(data, static_cast<long>(address), static_cast<long>(length));
            return status;
        }
    } else if (address == DEVICE_LINKCONFIG_REG) {
        // Gives the new link configuration a full LowSpeedTimeout before the monitor falls back to
        // the discovery speed. The write itself is still to come, below.
        ResetLowSpeedTimeoutPeriod();
    } else if (HasSoftwareCommandController() && m_softwareRegisters) {
        const uint32_t status = m_softwareRegisters->Write(port, address, data, length);
        if (address == DEVICE_LINKRESET_REG) {
            VNLOG(Poco::Message::PRIO_WARNING, "Detected write to DEVICE_LINKRESET_REG");
            const uint32_t monitored = m_monitoredCamera.load();
            // The value StopTessaroCameraMonitoring leaves behind, meaning that no camera's
            // parameters need invalidating.
            if (monitored != 0xFFFFFFFF) {
                VNFG_InvalidateCameraParameters(monitored);
                VNLOG(Poco::Message::PRIO_WARNING,
                      "Detected write to DEVICE_LINKRESET_REG, invalidating parameters of CAMHANDLE 0x%X", monitored);
            } else {
                VNLOG(Poco::Message::PRIO_WARNING,
                      "Detected write to DEVICE_LINKRESET_REG, no camera is now being monitored");
            }
        }
        return status;
    }
    if (HasSoftwareCommandController() && m_softwareRegisters)
        return m_softwareRegisters->Write(port, address, data, length);
    // The board mirrors the camera's space at BAR 0 + 0x100000.
    return VNHW_RegisterWriteByte(m_hwHandle, uint64_t{address} + BOOTSTRAP_MIRROR_OFFSET, const_cast<void*>(data),
                                  length) == HW_OK
               ? FGSTATUS_OK
               : FGSTATUS_CONFIG_NOT_LOADED;
}

uint32_t VNFG_Tessaro_Device::LoadCameraXMLToHardware(unsigned /*cameraHandle*/, const std::string& xml) {
    // TESSARO_XML_LOCATION_ADDR, 0x1FEFFC00, byte by byte in the camera's big-endian order; it has
    // to follow that constant if the area moves.
    const uint8_t url[4] = {0x1F, 0xEF, 0xFC, 0x00};
    if (WriteBootstrapRegs(0, XML_URL_ADDRESS_REG, url, sizeof url) != FGSTATUS_OK) return VN_FAIL;
    char location[64];
    // Both numbers are hexadecimal without a prefix: 300000 bytes of XML give
    // Local:Camera.xml;1ff00000;493e0.
    std::snprintf(location, sizeof location, "Local:Camera.xml;%x;%zx", XML_FILE_ADDR, xml.size());
    const uint32_t locationLength = static_cast<uint32_t>(std::strlen(location));
    // The terminating zero is written too, so the rest of a longer earlier text cannot run on
    // behind this one.
    if (WriteUserRegisters(TESSARO_XML_LOCATION_ADDR, location, static_cast<int>(locationLength + 1)) != FGSTATUS_OK)
        return VN_FAIL;
    // The XML length stays 0 until its bytes are written, so a failure below leaves the range of
    // the XML empty.
    SetXmlRegisterNameRanges(locationLength, 0);
    // The XML reaches to the space's end at most.
    if (xml.size() > uint64_t{LAST_ADDRESS} + 1 - XML_FILE_ADDR) {
        VNLOG(Poco::Message::PRIO_ERROR, "XML of %zu bytes does not fit the camera's XML area", xml.size());
        return CSSTATUS_CANNOT_LOAD_XML;
    }
    if (WriteUserRegisters(XML_FILE_ADDR, xml.data(), static_cast<int>(xml.size())) != FGSTATUS_OK)
        return CSSTATUS_CANNOT_LOAD_XML;
    SetXmlRegisterNameRanges(locationLength, static_cast<uint32_t>(xml.size()));
    return 0;
}

void VNFG_Tessaro_Device::SetStandardDefaultValues() {
    const auto word = [this](uint32_t address, uint32_t value) {
        const uint32_t big = Swap32(value);
        WriteBootstrapRegs(0, address, &big, 4);
    };
    // Fills the whole field, cutting longer text and padding shorter text with zeros over older
    // content. Text as long as the field gets no terminator: a user ID of 16 characters takes all
    // 16 bytes.
    const auto text = [this](uint32_t address, const std::string& value, std::size_t size) {
        std::string padded(value.substr(0, size));
        padded.resize(size, '\0');
        WriteBootstrapRegs(0, address, padded.data(), static_cast<unsigned>(size));
    };
    uint32_t revision = 0x20000;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                              "SoftwareBootstrapRegisters.DEVICE_CXP_REVISION_REG", revision, 0x20000, true, nullptr);
    word(0x0000, kStandardMagic);
    word(0x0004, revision);
    word(0x0008, 1);
    word(0x000C, 0);
    word(0x0010, 0x00010004);
    word(0x0014, 0x00010001);
    word(XML_URL_ADDRESS_REG, TESSARO_XML_LOCATION_ADDR);
    word(0x001C, 0);
    text(0x2000, kVendor, 32);
    text(0x2020, m_deviceInfo.displayName, 32);
    text(0x2040, kVendor, 48);
    text(0x2070, "1.1", 32);
    char firmware[160] = "";
    char built[40] = "";
    // A zero timestamp leaves the build time out. With it, 22 characters follow the version, so a
    // version of more than 10 characters loses the end of the time in the 32-byte field.
    if (m_hwInfo.newVersionTimestamp != 0) {
        const std::time_t when = m_hwInfo.newVersionTimestamp;
        std::tm local{};
        localtime_r(&when, &local);
        std::strftime(built, sizeof built, " (%Y-%m-%d-%H-%M-%S)", &local);
    }
    std::snprintf(firmware, sizeof firmware, "%d.%d.%d%s", static_cast<int>(m_hwInfo.newVersionMajor),
                  static_cast<int>(m_hwInfo.newVersionMinor), static_cast<int>(m_hwInfo.newVersionThird), built);
    text(0x2090, firmware, 32);
    text(0x20B0, std::to_string(m_hwInfo.boardInfo.serialNumber), 16);
    // strnlen stops at the array's end, so an ID that fills it needs no terminator.
    const std::string userId(m_hwInfo.softInfo.deviceUserID,
                             strnlen(m_hwInfo.softInfo.deviceUserID, sizeof m_hwInfo.softInfo.deviceUserID));
    text(0x20C0, userId, 16);
    text(DEVICE_USERID_ADDRESS, userId, 16);
    // ConnectionReset 1, DeviceConnectionID, MasterHostConnectionID 0,
    // ControlPacketSizeMax 0x400, StreamPacketSizeMax 0, ConnectionConfig
    // one connection at 0x28, ConnectionConfigDefault one at 0x48, the rest 0.
    const uint32_t link[16] = {1, 0, 0, 0x400, 0, 0x00010028, 0x00010048, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = Swap32(link[i]);
    // The word at 0x4000 goes first: its 1 makes the software registers reset the link registers,
    // and the following words then set their starting values. In another order the reset would
    // come after them.
    WriteBootstrapRegs(0, DEVICE_LINKRESET_REG, block, sizeof block);
}
