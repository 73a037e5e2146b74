#pragma once

// Link chips of CoaXPress boards, reached through a small SPI master of the
// FPGA (registers at the controller's base address in its BAR, see the .cpp).
// Speed codes are the CoaXPress bit-rate codes 0x28 (1.25 Gbit/s) to 0x58
// (12.5 Gbit/s). Every chip transfer holds the controller's lock, which
// spans processes for a board shared with the service (kind from
// "Serialize.SpeedConfigControllerMacom.ReadWriteMutexShared", else
// "...ReadWriteMutex"). In a process that runs without the service, a
// controller whose lock is the named inter-process one (kind 6) first removes
// a lock of that name left by an earlier process.
//
// A transfer whose SPI master stays busy past the bus poll time-out
// (VNHWBusPoll.h) is logged as an error; a read that timed out leaves the
// caller's value untouched.

#include <memory>

#include "SpeedConfigController.h"

class SpeedConfigControllerMacomPimpl;

class SpeedConfigControllerMacomAbstract : public SpeedConfigController {
public:
    SpeedConfigControllerMacomAbstract(unsigned int baseAddress, unsigned int bar, unsigned int spiSpeed,
                                       VNHW_HANDLE_STRUCT& device, const Json::Value& section);
    ~SpeedConfigControllerMacomAbstract() override;

    using SpeedConfigController::Init;
    // Removes the named inter-process lock, when the lock is one.
    void Reset() override;
    void DeviceEnable() override {}
    void DeviceDisable() override {}

    // The stored code; 0x28 for a channel never set.
    void GetSpeed(unsigned int channel, unsigned int* code) override;
    // Stores the code; no chip access.
    void SetSpeed(unsigned int channel, unsigned int code) override;
    void SetValue(unsigned int channel, unsigned int reg, unsigned int value) override;
    void GetValue(unsigned int channel, unsigned int reg, unsigned int* value) override;

protected:
    // False in a client process of a shared board, unless
    // "VNHWLib.ForcePerProcessSpeedConfigControllerMacomInit" is on.
    bool MayInitialiseLocally() const;
    SpeedConfigControllerMacomPimpl& Pimpl() { return *m_pimpl; }

private:
    std::unique_ptr<SpeedConfigControllerMacomPimpl> m_pimpl;
};

// "MacomHighSpeed": equaliser settings follow the speed.
class SpeedConfigControllerMacomHighSpeed : public SpeedConfigControllerMacomAbstract {
public:
    using SpeedConfigControllerMacomAbstract::Init;
    using SpeedConfigControllerMacomAbstract::SpeedConfigControllerMacomAbstract;

    void Init(unsigned int channel) override;
    // Codes 0x28, 0x30, 0x40, 0x50 and 0x38, 0x48, 0x58 write their chip
    // settings, then store the code; any other code is ignored.
    void SetSpeed(unsigned int channel, unsigned int code) override;
};

// "MacomHighLowSpeed": a high-speed chip on the channel and a low-speed one
// on the next channel.
class SpeedConfigControllerMacomHighAndLowSpeed : public SpeedConfigControllerMacomHighSpeed {
public:
    using SpeedConfigControllerMacomHighSpeed::Init;
    using SpeedConfigControllerMacomHighSpeed::SpeedConfigControllerMacomHighSpeed;

    void Init(unsigned int channel) override;
};

// "MacomLowSpeed".
class SpeedConfigControllerMacomLowSpeed : public SpeedConfigControllerMacomAbstract {
public:
    using SpeedConfigControllerMacomAbstract::Init;
    using SpeedConfigControllerMacomAbstract::SpeedConfigControllerMacomAbstract;

    void Init(unsigned int channel) override;
    void SetSpeed(unsigned int channel, unsigned int code) override;
};
