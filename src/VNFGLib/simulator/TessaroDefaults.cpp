// The simulated camera's default feature values, written once the camera's
// node map is connected to the simulator's port. Each write that fails
// leaves its feature as it was.

#include <cstdio>
#include <string>

#include "core/FGLibLogger.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "simulator/TessaroAddresses.h"
#include "simulator/VNFG_Tessaro_Device.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

using namespace Tessaro;

namespace {

constexpr uint32_t kTimers = 8;

// Binds the camera handle for the list below and drops the result of each call, so one refused
// value does not stop those after it.
class Defaults {
public:
    explicit Defaults(unsigned camera) : m_camera(camera) {}
    void Int(const char* name, int64_t value) { SetCameraValueInt(m_camera, name, value, true); }
    void Enum(const char* name, const char* entry) { SetCameraValueEnum_ByValueName(m_camera, name, entry, true); }
    void Float(const char* name, double value) { SetCameraValue(m_camera, name, &value, true); }
    void Text(const char* name, const char* text) { SetCameraValue(m_camera, name, text, true); }

private:
    unsigned m_camera;
};

}  // namespace

// Runs in three parts: fixed values, then the data of the grabber record, then values that depend
// on the board's abilities. The result is 0 even when single writes fail.
uint32_t VNFG_Tessaro_Device::SetGenICamDefaultValues(unsigned cameraHandle) {
    Defaults set(cameraHandle);
    set.Int("Standard", 0xC0A79AE5);
    set.Enum("PixelFormat", "Mono8");
    set.Int("HeightMax", 5000);
    set.Int("WidthMax", 5000);
    set.Int("Height", 480);
    set.Int("OffsetY", 0);
    set.Int("Width", 640);
    set.Int("OffsetX", 0);
    set.Int("DeviceTapGeometry", 0);
    set.Enum("AcquisitionMode", "Continuous");
    set.Int("SimulationTriggerMode", 0);
    set.Int("SimulationTriggerFilter", 0);
    // TimerDelay and TimerDuration apply to the timer selected just before, so the selector goes
    // first. Counting from 7 down to 0 leaves timer 0 selected at the end.
    for (uint32_t timer = kTimers; timer-- > 0;) {
        set.Int("TimerSelector", timer);
        set.Int("TimerDelay", 0);
        set.Int("TimerDuration", 0);
    }
    set.Float("AcquisitionFrameRate", 60.0);
    set.Float("AcquisitionLineRate", 60.0);
    for (const char* name : {"LineDuration", "FrameDuration", "ActiveDuration", "InstantFPS"}) set.Int(name, 0);
    set.Int("Image1StreamID", 1);
    set.Int("AcquisitionFrameCount", 1);
    set.Int("SimulationTriggerSource", 21);
    set.Int("SimulationTriggerDelay", 0);
    set.Int("ScanMode", 0);
    set.Int("VideoSourceFileCount", 16);
    set.Int("VideoSourceMovingFrames", 1);
    set.Int("VideoSourceType", 0);
    set.Int("VideoSourcePatternType", 0);
    set.Text("SourceFilePath", "");
    set.Text("SourceFolderPath", "");
    for (const char* name : {"VideoSourcePatternValue1", "VideoSourcePatternValue2", "VideoSourcePatternValue3",
                             "VideoSourcePatternValue4"})
        set.Int(name, 0);

    // Without a grabber record these features keep what they had, since there is nothing to fill
    // them from.
    if (m_grabberRecord != nullptr) {
        const _fg_info& info = m_grabberRecord->info;
        set.Float("FirmwareVersion", static_cast<double>(info.firmwareVersion));
        char firmware[32];
        // A first part of -1 means that there is no four-part version, so the plain number is
        // shown with two decimals: 3.5 gives 3.50, while parts 1, 2, 3 and 4 give 1.2.3.4.
        if (static_cast<int32_t>(info.firmwareInfo[0]) == -1)
            std::snprintf(firmware, sizeof firmware, "%.2f", static_cast<double>(info.firmwareVersion));
        else
            std::snprintf(firmware, sizeof firmware, "%d.%d.%d.%d", static_cast<int>(info.firmwareInfo[0]),
                          static_cast<int>(info.firmwareInfo[1]), static_cast<int>(info.firmwareInfo[2]),
                          static_cast<int>(info.firmwareInfo[3]));
        set.Text("DeviceFirmwareVersion", firmware);
        set.Int("SerialNumber", info.serialNumber);
        set.Int("DeviceRevision", info.revision);
        set.Int("DeviceMemorySize", info.memorySize);
        set.Int("MaxLinks", info.links);
        set.Int("DeviceTemperature", info.temperature);
        set.Int("DevicePciGeneration", info.pciGeneration);
        set.Int("DevicePciLanes", info.pciLanes);
    }
    set.Int("LineSelector", 1);
    for (const char* name : {"LineSource", "LineStatus", "LineInverter", "LineMode"}) set.Int(name, 0);
    // The monitor compares LowSpeedTimeout with microseconds, so 800000 is 0.8 seconds, longer
    // than one pass of 500 ms. A value of 0 would switch the fallback off.
    if ((m_csrCapabilities & CSR_SOFTWARE_BOOTSTRAP) != 0) {
        set.Float("LowSpeedTimeout", 800000.0);
        set.Float("HeartbeatPeriod", 10000.0);
    }
    // With a readout the monitor writes this text on its passes, so the placeholder is for boards
    // without one.
    if (m_adcReadout == nullptr) set.Text("AdcReadout0", "<no-data>");
    // Cleared last, after the whole list has been tried, and also when some writes failed. The
    // remainder keeps the index inside the cameras array.
    if (m_grabberRecord != nullptr)
        m_grabberRecord->cameras[CameraIndexOfHandle(cameraHandle) % VN_MAX_CAMERAS].defaultsPending = false;
    return 0;
}
