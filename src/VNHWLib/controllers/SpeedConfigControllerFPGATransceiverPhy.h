#pragma once

// "FPGATransceiverPhyII": link speeds set by reconfiguring the FPGA's own
// transceiver channels 0 to 3, each with its registers at base + c x 0x1000
// in the controller's BAR. Speed codes 10 and 12 to 16 (10 at start-up);
// codes 12 to 16 choose a reconfiguration profile, every other code profile
// 0, unless "VNHWLib.SpeedConfig.reconfigProfileSelect" forces one. The
// controller takes no lock: callers must not reconfigure one channel from
// two threads at once.

#include <memory>

#include "SpeedConfigController.h"

class SpeedConfigControllerFPGATransceiverPhyIIPimpl;

class SpeedConfigControllerFPGATransceiverPhyII : public SpeedConfigController {
public:
    // Reads the three "VNHWLib.SpeedConfig." settings of the reconfiguration.
    SpeedConfigControllerFPGATransceiverPhyII(unsigned int baseAddress, unsigned int bar, unsigned int spiSpeed,
                                              VNHW_HANDLE_STRUCT& device, const Json::Value& section);
    ~SpeedConfigControllerFPGATransceiverPhyII() override;

    using SpeedConfigController::Init;
    // Ignores its argument: sets speed 10 on all four transceiver channels.
    void Init(unsigned int channel) override;
    // Reconfigures the channel. A reconfiguration that does not finish within
    // "VNHWLib.SpeedConfig.ReconfigPollTries" polls is logged as failed; the
    // rest of the sequence still runs and the code is stored.
    void SetSpeed(unsigned int channel, unsigned int code) override;
    // The stored code; 10 for a channel never set.
    void GetSpeed(unsigned int channel, unsigned int* code) override;
    void SetValue(unsigned int channel, unsigned int reg, unsigned int value) override;
    void GetValue(unsigned int channel, unsigned int reg, unsigned int* value) override;

private:
    std::unique_ptr<SpeedConfigControllerFPGATransceiverPhyIIPimpl> m_pimpl;
};
