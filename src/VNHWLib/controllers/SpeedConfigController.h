#pragma once

// Link-speed configuration. A speed-configuration controller drives one block
// that sets the line rate of several links: link chips behind a small SPI
// master on CoaXPress boards (SpeedConfigControllerMacom.h), or the FPGA's
// own transceiver channels (SpeedConfigControllerFPGATransceiverPhy.h). This
// base is what an unknown descriptor type gets: it does nothing and reports
// speed 0. None of the operations returns a status.

#include <cstdint>

#include "AbstractHWController.h"

class SpeedConfigController : public AbstractHWController {
public:
    // The block lies at `baseAddress` in `bar`; `spiSpeed` is the descriptor's
    // "csr_speed" word.
    SpeedConfigController(unsigned int baseAddress, unsigned int bar, unsigned int spiSpeed, VNHW_HANDLE_STRUCT& device,
                          const Json::Value& section);

    using AbstractHWController::Init;
    VNHWSTATUS Init() override { return HW_OK; }
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}

    virtual void GetControllerAddress(unsigned int& baseAddress, unsigned int& bar);
    // Brings a link to its start-up speed.
    virtual void Init(unsigned int channel);
    virtual void SetSpeed(unsigned int channel, unsigned int code);
    virtual void GetSpeed(unsigned int channel, unsigned int* code);
    // Raw register access of a link's chip or transceiver channel.
    virtual void SetValue(unsigned int channel, unsigned int reg, unsigned int value);
    virtual void GetValue(unsigned int channel, unsigned int reg, unsigned int* value);

    unsigned int SpiSpeed() const { return m_spiSpeed; }

protected:
    unsigned int m_spiSpeed;
};
