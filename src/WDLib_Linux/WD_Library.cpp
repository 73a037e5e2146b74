/*
 * Points the driver table's entries at the global functions of wdlib.h. They stay null until
 * LoadWdLibrary has run, so it must come before the first call through the table.
 */
#include "WD_Library.h"

#include "wdlib.h"

#include "VNFlexMutex.h"
#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

WD_Library::WD_Library(const char*) {
    uint32_t serialize = 0;
    // Without the setting the value stays 0 and the lock is a Dummy.
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "Serialize.WD_ReadWrite", serialize, 0,
                              true, nullptr);
    m_lock.reset(new VN_FlexMutex(serialize != 0 ? VN_FlexMutex::Fast : VN_FlexMutex::Dummy, nullptr));
}

// Defaulted here, where VN_FlexMutex is complete: unique_ptr needs the full type to delete it.
WD_Library::~WD_Library() = default;

bool WD_Library::LoadWdLibrary(const char*) {
    // A repeated call leaves alone the entries replaced since the first one.
    if (m_loaded) return true;
    // Without the leading :: the name would mean the member, assigning it to itself.
    WDC_DriverOpen = ::WDC_DriverOpen;
    WDC_DriverClose = ::WDC_DriverClose;
    WDC_PciScanDevices = ::WDC_PciScanDevices;
    WDC_PciGetDeviceInfo = ::WDC_PciGetDeviceInfo;
    WDC_IntEnable = ::WDC_IntEnable;
    WDC_IntDisable = ::WDC_IntDisable;
    WDC_IntIsEnabled = ::WDC_IntIsEnabled;
    WDC_DMASGBufLock = ::WDC_DMASGBufLock;
    WDC_DMABufUnlock = ::WDC_DMABufUnlock;
    WDC_CardCleanupSetup = ::WDC_CardCleanupSetup;
    WDC_DMASyncCpu = ::WDC_DMASyncCpu;
    WDC_DMASyncIo = ::WDC_DMASyncIo;
    WD_PciConfigDumpImp = ::WD_PciConfigDumpImp;
    WDC_PciDeviceOpen = ::WDC_PciDeviceOpen;
    WDC_PciDeviceClose = ::WDC_PciDeviceClose;
    WDC_WriteAddrBlock = ::WDC_WriteAddrBlock;
    WDC_ReadAddrBlock = ::WDC_ReadAddrBlock;
    m_loaded = true;
    return true;
}

bool WD_Library::IsLoaded() const { return m_loaded; }

// False for length 0 too, so a caller that only asks learns there is no bulk path.
bool WD_Library::SpiReceive(WDC_DEVICE_HANDLE, uint32_t, uint64_t, uint32_t, uint8_t*) { return false; }

bool WD_Library::SpiTransmit(WDC_DEVICE_HANDLE, uint32_t, uint64_t, uint32_t, const uint8_t*) { return false; }

void SetupExitCleanup(WD_Library&, WDC_DEVICE_HANDLE, WD_DeviceOwner&) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_INFORMATION, nullptr);
}

void SetupExitCleanup(WD_Library&, WDC_DEVICE_HANDLE, WD_DeviceOwner&, const WD_TRANSFER_VN*, uint32_t) {}
