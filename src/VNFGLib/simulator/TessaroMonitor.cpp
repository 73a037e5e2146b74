// The camera-simulator board's monitor: one thread per opened simulated
// camera, a pass every 500 ms. It reports the board temperature and the
// power readings as camera features, falls back to the discovery link speed
// when a high-speed link does not come up in time, shows link, host and
// acquisition state on the LEDs, and reacts to every register the remote
// grabber wrote (acquisition start and stop, VOD and pre-emphasis, registers
// with a reflector, and a parameters-changed callback to the application).

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "VNFGLibCamera.h"
#include "VNFGLibParameters.h"
#include "VNHWControllerAccess.h"
#include "VNSettings.h"
#include "VNThreadScheduling.h"
#include "core/FGLibLogger.h"
#include "grabber/MonitorThread.h"
#include "parameters/GrabberValues.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "simulator/TessaroAddresses.h"
#include "simulator/TessaroRegisterNames.h"
#include "simulator/VNFG_Tessaro_Device.h"
#include "streams/VNFG_regs_interface.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

using namespace Tessaro;

namespace {

constexpr auto kPassPeriod = std::chrono::milliseconds(500);
constexpr int64_t kEnumFailure = INT64_MAX;
constexpr uint32_t kStateStopped = 0x10;
constexpr uint32_t kStateAcquiring = 0x11;
constexpr uint32_t kStateWaitingTrigger = 0x12;
constexpr uint32_t kNoTemperatureOverride = 0xFFFFFFFF;
constexpr uint32_t kAdcChannels = 4;

// Waits out a pass unless the monitor is told to stop first.
class StopSignal {
public:
    void Stop() {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The flag stays set, so a stop that comes while the monitor is busy with a pass is not
        // lost: the next Sleep returns at once.
        m_stopped = true;
        m_wake.notify_all();
    }
    // False when stopped.
    bool Sleep() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // wait_for gives the predicate's value, so the result is inverted. The predicate also
        // keeps a spurious wake-up from shortening the pass.
        return !m_wake.wait_for(lock, kPassPeriod, [this] { return m_stopped; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
};

std::mutex s_signalsMutex;
std::map<uint32_t, std::shared_ptr<StopSignal>> s_signals;

// Makes the signal on first use. The caller shares ownership, so the object outlives its removal
// from the map by ForgetSignal.
std::shared_ptr<StopSignal> SignalOf(uint32_t camera) {
    std::lock_guard<std::mutex> guard(s_signalsMutex);
    std::shared_ptr<StopSignal>& signal = s_signals[camera];
    if (!signal) signal = std::make_shared<StopSignal>();
    return signal;
}

void ForgetSignal(uint32_t camera) {
    std::lock_guard<std::mutex> guard(s_signalsMutex);
    s_signals.erase(camera);
}

uint32_t SimMonitorDebugSetting(const char* key, uint32_t defaultValue) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, key, value, defaultValue, true, nullptr);
    return value;
}

std::string ChannelBits(uint32_t channels) {
    std::string bits;
    // Highest channel first and only the low eight bits: 0x05 gives 00000101.
    for (int bit = 7; bit >= 0; --bit) bits += (channels >> bit) & 1 ? '1' : '0';
    return bits;
}

// A big-endian bootstrap word of the simulated camera; 0 when unreadable.
uint32_t BootstrapWord(VNFG_Tessaro_Device& device, uint32_t address) {
    uint32_t raw = 0;
    if (device.ReadBootstrapRegs(0, address, &raw, 4) != FGSTATUS_OK) return 0;
    return Swap32(raw);
}

}  // namespace

void VNFG_Tessaro_Device::ShowLeds(uint32_t channels, uint32_t behaviour, uint32_t colour, int line, const char* text) {
    if (AcceptanceTestSuspended()) return;
    // Only the log depends on a change; the LEDs are written on each call, so the wanted state is
    // restored if something else altered them.
    if (channels != m_ledChannels || behaviour != m_ledBehaviour || colour != m_ledColour) {
        // Tagged with the LED decision's own message number rather than this line.
        VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Poco::Message::PRIO_DEBUG, "[%d]: Setting leds channels %s to %s",
                   line, ChannelBits(channels).c_str(), text);
        m_ledChannels = channels;
        m_ledBehaviour = behaviour;
        m_ledColour = colour;
    }
    set_leds_value(channels, behaviour, colour);
}

// Allows one monitor per camera handle; a second start changes nothing and still returns 0. The
// check and the start run under m_monitorsMutex, so two callers cannot both find the handle free.
uint32_t VNFG_Tessaro_Device::StartTessaroCameraMonitoring(unsigned cameraHandle) {
    if (m_grabberRecord == nullptr) return 0;
    FG_CAMERA_INTERNAL_INFO& camera = m_grabberRecord->cameras[CameraIndexOfHandle(cameraHandle) % VN_MAX_CAMERAS];
    std::lock_guard<std::mutex> guard(m_monitorsMutex);
    if (m_monitors.count(cameraHandle) != 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "Camera 0x%X is already monitored, its monitor keeps running", cameraHandle);
        return 0;
    }
    // A signal left from an earlier run may already be stopped and would end the new thread on its
    // first Sleep. The fresh one must exist, and simulatorMonitoring must be true, before the
    // thread starts, because its loop tests both.
    ForgetSignal(cameraHandle);
    SignalOf(cameraHandle);
    camera.simulatorMonitoring = true;
    m_monitors[cameraHandle] = std::thread([this, cameraHandle] { monitor_system_state_routine(cameraHandle); });
    m_monitoredCamera = cameraHandle;
    return 0;
}

// Returns once the thread has ended, so it must not be called on the monitor thread, which would
// wait for itself. An unknown handle gives 0, as nothing runs for it.
uint32_t VNFG_Tessaro_Device::StopTessaroCameraMonitoring(unsigned cameraHandle) {
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_monitorsMutex);
        const auto found = m_monitors.find(cameraHandle);
        if (found == m_monitors.end()) return 0;
        // Moved out and joined after the lock is released, so starting or stopping other monitors
        // need not wait for this one's pass to finish.
        thread = std::move(found->second);
        m_monitors.erase(found);
    }
    m_monitoredCamera = 0xFFFFFFFF;
    if (m_grabberRecord != nullptr)
        m_grabberRecord->cameras[CameraIndexOfHandle(cameraHandle) % VN_MAX_CAMERAS].simulatorMonitoring = false;
    // Wakes the thread out of its wait; without it the join could take the remaining part of 500
    // ms longer.
    SignalOf(cameraHandle)->Stop();
    if (thread.joinable()) thread.join();
    ForgetSignal(cameraHandle);
    return 0;
}

// The body of the monitor thread. After logging the starting state it makes one pass per Sleep:
// temperature, power readings, link timeout, host checks, changed registers, LEDs. The order
// matters, because an early continue skips everything after it in that pass; the changed addresses
// are fetched only once the camera is open and the host has set its registers.
uint32_t VNFG_Tessaro_Device::monitor_system_state_routine(unsigned cameraHandle) {
    VNSetThreadSchedulingFromSettings("monitor_system_state_routine", VNLOG_FILE_LOGGER, __LINE__);
    const uint32_t threadId = static_cast<uint32_t>(syscall(SYS_gettid));
    g_MonitorThreadId = threadId;
    VNLOG_SCOPE_MSG(scope, "threadID: %u (0x%X)", threadId, threadId);
    CheckedCamera checked;
    if (CheckCamera(cameraHandle, &checked) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error FGSTATUS_UNKNOWN_HANDLE (0x%X)",
              FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    const FGHANDLE grabber = MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex));
    MonitorSystemStateRoutineContext context(grabber, kAdcChannels);
    std::shared_ptr<StopSignal> signal = SignalOf(cameraHandle);

    uint32_t csrStatus = 0;
    uint32_t initial = 0;
    if (ReadRegister(SIMULATOR_CSR_STATUS_ADDR, initial) != FGSTATUS_OK)
        VNLOG(Poco::Message::PRIO_WARNING, "Couldn't read Simulator CSR initial status, initializing it with 0");
    else
        VNLOG(Poco::Message::PRIO_DEBUG, "Simulator CSR initial status: 0x%X", initial);
    const int64_t discoveryFeature = VNFG_GetCameraValueInt(cameraHandle, "LinkDiscovery");
    const uint32_t discoveryRegister = BootstrapWord(*this, LINKDISCOVERY_ADDRESS);
    // A mismatch between the feature and its register is only logged; the fallback below uses the
    // feature.
    if (discoveryRegister == 0 || static_cast<int64_t>(discoveryRegister) != discoveryFeature)
        VNLOG(Poco::Message::PRIO_WARNING, "Parameter 'LinkDiscovery': 0x%lX, swap_uint32(linkDiscoveryReg32): 0x%X",
              static_cast<unsigned long>(discoveryFeature), discoveryRegister);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Simulator CSR initial LowSpeedTimeout: %ld",
          static_cast<long>(VNFG_GetCameraValueFloat(cameraHandle, "LowSpeedTimeout")));

    uint32_t lastTemperature = 0;
    // Static, so the warning appears once in the process, whichever camera's monitor meets the
    // zero timeout first.
    static std::once_flag timeoutIgnoredWarning;
    // Sleep comes first on each round, so a pass cut short by continue still waits its 500 ms and
    // cannot spin.
    while (camera.simulatorMonitoring && signal->Sleep()) {
        if (context.allowed == 0) continue;
        if (context.temperatureEvents) {
            uint32_t temperature = 0;
            VNHW_InfoTemperature(m_hwHandle, temperature);
            const uint32_t faked =
                SimMonitorDebugSetting("DeviceTemperature.FakedCurrentTemperatureTessaro", kNoTemperatureOverride);
            if (faked != kNoTemperatureOverride) temperature = faked;
            // Signed 64-bit, because a drop from 40 to 38 would wrap in unsigned arithmetic
            // instead of giving -2.
            const int64_t difference = static_cast<int64_t>(temperature) - static_cast<int64_t>(lastTemperature);
            if (std::llabs(difference) > static_cast<int64_t>(context.temperatureHysteresis)) {
                SetCameraValueInt(cameraHandle, "DeviceTemperature", temperature, true);
                SystemBubbleTemperatureDisplay(temperature);
                // Moves only when a value is reported, so slow drift adds up: with a hysteresis of
                // 2 after 40, 42 is held back and 43 goes out.
                lastTemperature = temperature;
            }
        }
        // Stream and channel state are taken before the changed registers are handled, so the LEDs
        // at the end of this pass show the state before any start or stop found in it.
        const uint32_t streamActive = stream_read_active(cameraHandle);
        const int64_t channelState = GetGrabberValueInt(cameraHandle, "CameraChannelState");
        if (m_adcReadout != nullptr && !AcceptanceTestSuspended()) {
            // Pairs of 16-bit words, voltage then current: channel 3 is in words 6 and 7.
            const auto* readout = static_cast<const uint16_t*>(m_adcReadout);
            for (uint32_t i = 0; i < kAdcChannels; ++i) {
                const uint16_t voltage = readout[2 * i];
                const uint16_t current = readout[2 * i + 1];
                char text[64];
                if (m_adcHex)
                    std::snprintf(text, sizeof text, "V: 0x%04X, C: 0x%04X", voltage, current);
                else
                    std::snprintf(text, sizeof text, "%.3fV, %.0fmA", voltage * m_adcVoltageFactor,
                                  current * m_adcCurrentFactor);
                const std::string feature = "AdcReadout" + std::to_string(i);
                VNFG_SetCameraValueString(cameraHandle, feature.c_str(), text);
            }
        }
        if (!camera.opened) {
            ShowLeds(camera.info.linkMask, LED_BEH_STEADY, LED_COL_ORANGE, 1316, "LED_BEH_STEADY:LED_COL_ORANGE");
            continue;
        }
        const int64_t config = VNFG_GetCameraValueEnum(cameraHandle, camera.linkConfigName.c_str());
        if (config == kEnumFailure) continue;
        const uint32_t channels = static_cast<uint32_t>(config >> 16);
        const uint32_t code = static_cast<uint32_t>(config & 0xFFFF);

        // Clearing bit 3 lets one comparison match both 0x50 and 0x58, the codes of the high speed
        // class; 0x48 becomes 0x40 and is not watched for the timeout.
        if ((code & 0xFFF7) == 0x50) {
            uint32_t status = 0;
            if (ReadRegister(SIMULATOR_CSR_STATUS_ADDR, status) != FGSTATUS_OK) {
                VNLOG(Poco::Message::PRIO_WARNING, "Couldn't read Simulator CSR status");
            } else {
                if (status != csrStatus) {
                    VNLOG(Poco::Message::PRIO_WARNING, "Simulator CSR status changed: 0x%X -> 0x%X", csrStatus, status);
                    csrStatus = status;
                    // A change that leaves the link down starts the wait again, so the timeout
                    // counts from the latest such change.
                    if ((status & CSR_STATUS_HIGH_SPEED_LINK) == 0) {
                        ResetLowSpeedTimeoutPeriod();
                        VNLOG(Poco::Message::PRIO_DEBUG, "status 0 detected first time: %lu",
                              static_cast<unsigned long>(m_lowSpeedTimeoutStart.load()));
                    }
                }
                if ((status & CSR_STATUS_HIGH_SPEED_LINK) == 0) {
                    const int64_t timeout =
                        static_cast<int64_t>(VNFG_GetCameraValueFloat(cameraHandle, "LowSpeedTimeout"));
                    // 0 switches the fallback off; the link keeps its configuration however long
                    // it is down.
                    if (timeout == 0) {
                        std::call_once(timeoutIgnoredWarning, [&] {
                            VNLOG(Poco::Message::PRIO_WARNING, "'LowSpeedTimeout' %ld ignored, '%s' won't be changed",
                                  static_cast<long>(timeout), camera.linkConfigName.c_str());
                        });
                    } else {
                        // m_lowSpeedTimeoutStart holds a bare steady_clock tick count, rebuilt
                        // here as a time point. The steady clock keeps changes of the system time
                        // out of the elapsed time.
                        const auto start = std::chrono::steady_clock::time_point(
                            std::chrono::steady_clock::duration(m_lowSpeedTimeoutStart.load()));
                        const int64_t elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                                                    std::chrono::steady_clock::now() - start)
                                                    .count();
                        VNLOG(Poco::Message::PRIO_DEBUG, "status 0 (re)detected: %lu, Elapsed: %lu",
                              static_cast<unsigned long>(m_lowSpeedTimeoutStart.load()),
                              static_cast<unsigned long>(elapsed));
                        // Tested once per pass, so the change comes somewhat late: with 800000 and
                        // a restart in one pass, the next sees about 500000 and waits, the one
                        // after sees about 1000000 and falls back.
                        if (elapsed > timeout) {
                            const int64_t discovery = VNFG_GetCameraValueInt(cameraHandle, "LinkDiscovery");
                            VNLOG(Poco::Message::PRIO_WARNING,
                                  "'LowSpeedTimeout' %ld detected (%ld), setting '%s' to 0x%lX ...",
                                  static_cast<long>(timeout), static_cast<long>(elapsed), camera.linkConfigName.c_str(),
                                  static_cast<unsigned long>(discovery));
                            VNFG_SetCameraValueEnum(cameraHandle, camera.linkConfigName.c_str(), discovery);
                        }
                    }
                }
            }
        }
        // 0 means that no host has written its ID; BootstrapWord gives 0 for a failed read too.
        // SetStandardDefaultValues writes 0 here and to the packet size, so a fresh camera, once
        // opened, pulses red until both are set.
        if (BootstrapWord(*this, MASTER_HOST_LINKID_REG) == 0) {
            ShowLeds(channels, LED_BEH_SLOW_PULSE, LED_COL_RED, 1404, "LED_BEH_SLOW_PULSE:LED_COL_RED");
            continue;
        }
        if (BootstrapWord(*this, STREAM_PACKET_SIZE_MAX_REG) == 0) {
            ShowLeds(channels, LED_BEH_SLOW_PULSE, LED_COL_RED, 1410, "LED_BEH_SLOW_PULSE:LED_COL_RED");
            continue;
        }
        context.updatePending = true;
        // Takes addresses until the queue reports 0xFFFFFFFF for empty, so writes that arrive
        // during the loop are handled in this pass too.
        for (uint32_t address = get_bootstrap_changed_addr(); address != 0xFFFFFFFF;
             address = get_bootstrap_changed_addr())
            ProcessU32ChangedAddr(context, cameraHandle, address);
        if (channelState == kStateStopped || channelState == kStateWaitingTrigger) {
            ShowLeds(channels, LED_BEH_STEADY, LED_COL_GREEN, 1433, "LED_BEH_STEADY:LED_COL_GREEN");
        } else if (channelState == kStateAcquiring) {
            if (streamActive == 0) {
                ShowLeds(channels, LED_BEH_SLOW_PULSE, LED_COL_ORANGE, 1440, "LED_BEH_SLOW_PULSE:LED_COL_ORANGE");
                stream_reset_active(cameraHandle);
            } else {
                ShowLeds(channels, LED_BEH_FAST_FLASH, LED_COL_GREEN, 1448, "LED_BEH_FAST_FLASH:LED_COL_GREEN");
            }
        } else if (BootstrapWord(*this, TEST_MODE_REG) == 1) {
            // Test mode is shown only while the channel is in none of the three states above; with
            // neither, the LEDs keep their last setting.
            ShowLeds(channels, LED_BEH_SLOW_FLASH, LED_COL_ALT_GREEN_ORANGE, 1456,
                     "LED_BEH_SLOW_FLASH:LED_COL_ALT_GREEN_ORANGE");
        }
    }
    return 0;
}

// Handles one changed address in a fixed order: the general change callback, then acquisition
// stop, then start, then the reflector, then the direct driver settings. The handle is checked
// anew for each address; after that check, only a matching stop value ends the work early.
uint32_t VNFG_Tessaro_Device::ProcessU32ChangedAddr(MonitorSystemStateRoutineContext& context, unsigned cameraHandle,
                                                    uint32_t address) {
    CheckedCamera checked;
    if (CheckCamera(cameraHandle, &checked) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error FGSTATUS_UNKNOWN_HANDLE (0x%X)",
              FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    VNLOG_SCOPE_MSG(scope, "u32ChangedAddr: 0x%X", address);
    FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    // The queue carries addresses without values, so this is the value now: two quick writes to
    // one register are both handled with the later one. A read that fills in nothing shows as
    // 0xFFFFFFFF.
    uint32_t raw = 0xFFFFFFFF;
    ReadBootstrapRegs(0, address, &raw, 4);
    const uint32_t value = Swap32(raw);
    const auto callback = camera.parameterCallback.Get();
    // updatePending is set anew on each pass and cleared after this call, so a batch of changes
    // raises this notice once. The temperature address neither raises it nor uses it up.
    if (context.issueUpdateCallback && context.updatePending && callback.first != nullptr) {
        if (address != DEVICE_TEMPERATURE_ADDRESS) {
            VNLOG(Poco::Message::PRIO_DEBUG, "Parameter(s) change on address 0x%X '%s': %u|%u|x%X|x%X", address,
                  TessaroRegisterName(address).c_str(), raw, value, raw, value);
            callback.first(callback.second, nullptr, 0);
            context.updatePending = false;
        }
    }
    // A negative address stands for none. The test for that comes first because -1 cast to
    // unsigned is 0xFFFFFFFF and could be compared like a real address.
    if (camera.acquisitionStopAddress >= 0 && address == static_cast<uint32_t>(camera.acquisitionStopAddress)) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Detected write to AcquisitionStopAddr (0x%X), value: 0x%X", address, value);
        if (value == static_cast<uint32_t>(camera.acquisitionStopValue)) {
            VNLOG(Poco::Message::PRIO_DEBUG, "Going to issue VNFG_CameraStopAcquire");
            VNFG_CameraStop(cameraHandle);
            // A stop ends the handling here. With another value the code goes on, so stop and
            // start may share one register and differ only in value.
            return FGSTATUS_OK;
        }
        VNLOG(Poco::Message::PRIO_DEBUG, "AcquisitionStopVal != r_value, NOT issuing VNFG_CameraStopAcquire");
    }
    if (camera.acquisitionStartAddress >= 0 && address == static_cast<uint32_t>(camera.acquisitionStartAddress)) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Detected write to AcquisitionStartAddr (0x%X), value: 0x%X", address, value);
        if (value == static_cast<uint32_t>(camera.acquisitionStartValue)) {
            _VNDEVICE_EVENT event{};
            event.eventId = VNDEVICE_EVENT_ACQUISITION_START;
            event.camera.cameraHandle = cameraHandle;
            EventFire(event);
        } else {
            VNLOG(Poco::Message::PRIO_DEBUG, "AcquisitionStartVal != r_value, NOT firing deviceEventCallbackFunc");
        }
    }
    if (const std::shared_ptr<AbstractAddressReflector> reflector = ReflectorAt(address)) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Reflector found");
        // Read and passed on as stored, without a swap: reflectors take the camera's big-endian
        // bytes, as in WriteBootstrapRegs.
        uint32_t word = 0;
        ReadUserRegisters(address, &word, 4);
        reflector->ReflectWrite(&word, static_cast<long>(address), 4);
        if (callback.first != nullptr) callback.first(callback.second, nullptr, 0);
        if (callback.first != nullptr && context.issueUpdateCallback && context.updatePending)
            callback.first(callback.second, nullptr, 0);
    } else {
        VNLOG(Poco::Message::PRIO_DEBUG, "Reflector NOT found");
    }
    if (!HasSoftwareCommandController()) {
        const struct {
            int32_t address;
            const char* feature;
        } direct[] = {{camera.vodAddress, "Vod"}, {camera.preEmphasisAddress, "PreEmphasis"}};
        for (const auto& entry : direct) {
            if (entry.address < 0 || address != static_cast<uint32_t>(entry.address)) continue;
            const int64_t current = VNFG_GetCameraValueInt(cameraHandle, entry.feature);
            VNLOG(Poco::Message::PRIO_DEBUG,
                  "Detected direct write to %sAddr (0x%X), value: 0x%X (0x%lX), re-writing the same value through "
                  "'logical' path using VNFG_SetCameraValue",
                  entry.feature, address, raw, static_cast<unsigned long>(current));
            VNFG_SetCameraValueInt(cameraHandle, entry.feature, raw);
        }
    }
    return FGSTATUS_OK;
}
