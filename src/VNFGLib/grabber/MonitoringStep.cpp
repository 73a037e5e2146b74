// One cycle of the grabber monitor: board temperature and its state machine,
// the CRC error counter, the refresh of polled features, the link step.

#include <json/json.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include "VNFGLibCamera.h"
#include "VNHWControllerAccess.h"
#include "VNServiceClientMessenger.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "grabber/MonitorThread.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

// Samples the board temperature and the CRC error count once per cycle and turns changes into
// feature values, log lines, an event and a tray message. MonitoringStep drives the work: a
// temperature must first pass a hysteresis test, then runs through NextTemperatureState, and a
// change of state is what stops cameras and notifies. Two places carry data from cycle to cycle:
// the context holds the last published temperature and the last CRC count, the device holds the
// temperature state and the flag that ends CRC monitoring. Debug settings can replace both
// measurements.
VNFG_BIND_UNIT_LOGGER("VNFG_Device");

namespace {

// Both "no fake" marks are the largest value of their type, so any smaller number, 0 included, can
// be faked.
constexpr uint32_t kNoFakedTemperature = 0xFFFFFFFF;
constexpr int64_t kNoFakedCrcCount = INT64_MAX;
constexpr uint32_t kMonitoringVisitedCameras = 16;
constexpr uint32_t kTemperatureEventId = 2;
constexpr const char* kTrayTemperaturePrefix = "J:DeviceTemperature:";

enum TemperatureState : uint32_t { kInitial = 0, kNormal = 1, kWarning = 2, kCritical = 3 };

template <class T>
T DebugSetting(const char* key, T defaultValue) {
    T value = defaultValue;
    VNSettings::Get<T>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, key, value, defaultValue, true, nullptr);
    return value;
}

// The state a reading moves the temperature state to; thresholds are
// exit-warning, warning, exit-critical, critical. A reading equal to a
// threshold never moves it.
uint32_t NextTemperatureState(uint32_t state, uint32_t t, const uint32_t* th) {
    // With thresholds 70, 75, 85 and 90, a normal board goes to warning at 76, stays there at 72
    // and is normal again at 69. The gap between entry and exit thresholds keeps a reading that
    // hovers around 75 from flipping the state on each cycle.
    switch (state) {
    case kInitial:
        if (th[1] > t) return kNormal;
        if (th[3] < t) return kCritical;
        if (th[1] < t) return kWarning;
        break;
    case kNormal:
        // Critical is tested first because a reading above that threshold is above the warning one
        // as well; in the other order a jump from 60 to 95 would stop at warning.
        if (th[3] < t) return kCritical;
        if (th[1] < t) return kWarning;
        break;
    case kWarning:
        if (th[0] > t) return kNormal;
        if (th[3] < t) return kCritical;
        break;
    case kCritical:
        // The lower exit is tested first for the same reason: 69 leads straight to normal, 84 to
        // warning.
        if (th[0] > t) return kNormal;
        if (th[2] > t) return kWarning;
        break;
    default: break;
    }
    return state;
}

const char* StateLetter(uint32_t state) { return state == kNormal ? "N" : state == kWarning ? "W" : "C"; }

// "J:DeviceTemperature:" and the compact JSON of the change, without line
// ends.
std::string TrayTemperatureMessage(const VN_DEVICE_INFO& pci, uint32_t temperature, uint32_t state) {
    Json::Value message(Json::objectValue);
    message["PCI"]["nBus"] = static_cast<int>(pci.bus);
    message["PCI"]["nSlot"] = static_cast<int>(pci.slot);
    message["PCI"]["nFunction"] = static_cast<int>(pci.function);
    message["T"] = temperature;
    message["S"] = StateLetter(state);
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the JSON writer put the whole object on one line.
    builder["indentation"] = "";
    std::string text = Json::writeString(builder, message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return kTrayTemperaturePrefix + text;
}

}  // namespace

uint32_t VNFG_Device::MonitoringStep(MonitorSystemStateRoutineContext& context) {
    MonitorDeviceTemperature(context);
    if (context.crcErrorCounter) MonitorDeviceCRCErrorCounter(context);
    if (context.invalidateParameters) {
        std::lock_guard<VN_FlexMutex> guard(m_monitoringLock);
        InvalidateGrabberParameter(static_cast<uint8_t>(m_grabberIndex), "PolledParametersInvalidator");
    }
    if (context.bigStep) VeryBigStepToBeRedesigned(context);
    return 0;
}

void VNFG_Device::MonitorDeviceTemperature(MonitorSystemStateRoutineContext& context) {
    uint32_t temperature = 0;
    if (VNHW_InfoTemperature(m_hwHandle, temperature) != HW_OK) temperature = 0;
    const uint32_t faked = DebugSetting<uint32_t>("DeviceTemperature.FakedCurrentTemperature", kNoFakedTemperature);
    // The fake is applied before the hysteresis test, so it takes the same path as a measured
    // value.
    if (faked != kNoFakedTemperature) temperature = faked;
    const int64_t reading = temperature;
    // The comparison is with the last published reading, not the last one read, so a slow drift
    // adds up until it shows. With 50 published and a hysteresis of 2, 52 is dropped and 53 goes
    // through. The state machine sees the readings that pass here and no others. Signed 64-bit
    // values keep the difference right when the temperature falls.
    if (std::llabs(reading - context.lastPublishedTemperature) <= int64_t{context.temperatureHysteresis}) return;
    context.lastPublishedTemperature = reading;
    SetGrabberValueInt(context.grabberHandle, "DeviceTemperature", reading, true);
    InvalidateGrabberParameter(static_cast<uint8_t>(m_grabberIndex), "DeviceTemperature");
    if (context.temperatureEvents) SystemBubbleTemperatureDisplay(temperature);
}

void VNFG_Device::SystemBubbleTemperatureDisplay(unsigned int temperature) {
    const uint32_t next = NextTemperatureState(m_temperatureDisplayState, temperature, m_temperatureThresholds);
    // Stopping and notifying are tied to a change of state: a board that stays critical does not
    // stop its cameras a second time.
    if (next == m_temperatureDisplayState) return;
    m_temperatureDisplayState = next;
    if (next == kCritical && m_grabberRecord != nullptr)
        for (uint32_t c = 0; c < kMonitoringVisitedCameras; ++c)
            if (m_grabberRecord->cameras[c].cameraHandle != INVALID_CAMERA_HANDLE)
                VNFG_CameraStop(m_grabberRecord->cameras[c].cameraHandle);
    _VNDEVICE_EVENT event{};
    event.eventId = kTemperatureEventId;
    // No transition leads back to kInitial, so next is 1 to 3 here and the level is 0 for normal,
    // 1 for warning and 2 for critical.
    event.temperature.level = next - kNormal;
    EventFire(event);
    const std::string message = TrayTemperatureMessage(m_deviceInfo, temperature, next);
    TrayMessenger().Send(message.data(), message.size(), 0);
}

void VNFG_Device::MonitorDeviceCRCErrorCounter(MonitorSystemStateRoutineContext& context) {
    int64_t count = 0;
    const int64_t faked = DebugSetting<int64_t>("DeviceCRCError.fakedCRCErrorCounter", kNoFakedCrcCount);
    if (faked != kNoFakedCrcCount) {
        // Camera 0's own handle selects it under the selector lock for the
        // write of the camera-indexed feature.
        SetGrabberValueInt(MakeCameraHandle(static_cast<uint32_t>(m_grabberIndex), 0), "CRCErrorCounter", faked, true);
        count = faked;
    } else if (m_crcMonitoringFailed == 0) {
        if (GetGrabberValue(context.grabberHandle, "CRCErrorCounter", &count, sizeof count) != FGSTATUS_OK) {
            // The flag stays set from here on, so a failing counter logs one error instead of one
            // per cycle. A faked count still gets through, because it is looked at before the
            // flag.
            m_crcMonitoringFailed = 1;
            VNLOG(Poco::Message::PRIO_ERROR,
                  "CRC errors monitoring failed for device 0x%08X and will not be continued.", context.grabberHandle);
            return;
        }
    }
    // Warns on the step away from zero: 0 followed by 3 warns, 3 followed by 7 does not, and a
    // counter that went back to 0 warns again.
    if (count >= 1 && context.lastCrcErrorCount == 0)
        VNLOG(Poco::Message::PRIO_WARNING, "Detected first CRC appearance: %d", static_cast<int>(count));
    context.lastCrcErrorCount = count;
}
