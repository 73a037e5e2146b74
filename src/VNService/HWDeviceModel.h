#pragma once

// One board of the service: opened, reset and watched for camera power
// through the hardware layer, closed when the model is destroyed.
//
//     HWDeviceModel model(index);           // index in the last scan
//     if (model.Open()) model.MonitorPoCXP();
//     ... model.Handle(), model.PciKey() ...

#include <memory>
#include <string>

#include "VNHWHandle.h"

class HWDeviceModelPimpl;

class HWDeviceModel {
public:
    explicit HWDeviceModel(unsigned index);
    // Closes the board when it is open.
    ~HWDeviceModel();

    HWDeviceModel(const HWDeviceModel&) = delete;
    HWDeviceModel& operator=(const HWDeviceModel&) = delete;

    // Opens the board and resets it; false when the open fails.
    bool Open();
    // Resets the board's controllers and re-initialises its first I2C
    // controller; a failed reset is logged only.
    void ResetDevice();
    // Starts power-over-CoaXPress monitoring when the board can monitor;
    // true when the monitor runs.
    bool MonitorPoCXP();
    // Closes the board; the model then holds no handle.
    bool Close();

    // "Bus%d_Slot%d_Func%d" of the board's PCI location.
    std::string PciKey() const;
    // "{PCI <key>} <display name>".
    std::string Description() const;
    VNHWHANDLE Handle() const;
    // Whether MonitorPoCXP started the monitor.
    bool IsPoCXPMonitored() const;
    // Whether MonitorPoCXP found power over CoaXPress to monitor.
    bool CanMonitorPoCXP() const;

private:
    std::unique_ptr<HWDeviceModelPimpl> m_pimpl;
};
