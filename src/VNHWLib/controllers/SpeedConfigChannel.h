#pragma once

// One link bound to its speed-configuration controller and the controller's
// channel number; every operation forwards to the controller with the
// channel number first.

#include <memory>

#include "SpeedConfigController.h"

class SpeedConfigChannel {
public:
    SpeedConfigChannel(unsigned int channel, std::shared_ptr<SpeedConfigController> controller)
        : m_channel(channel), m_controller(std::move(controller)) {}
    virtual ~SpeedConfigChannel() = default;

    virtual void Init() { m_controller->Init(m_channel); }
    virtual void SetSpeed(unsigned int code) { m_controller->SetSpeed(m_channel, code); }
    virtual void GetSpeed(unsigned int* code) { m_controller->GetSpeed(m_channel, code); }
    virtual void SetValue(unsigned int reg, unsigned int value) { m_controller->SetValue(m_channel, reg, value); }
    virtual void GetValue(unsigned int reg, unsigned int* value) { m_controller->GetValue(m_channel, reg, value); }

    unsigned int Channel() const { return m_channel; }
    const std::shared_ptr<SpeedConfigController>& Controller() const { return m_controller; }

private:
    unsigned int m_channel;
    std::shared_ptr<SpeedConfigController> m_controller;
};
