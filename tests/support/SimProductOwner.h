#pragma once
// The owner a simulated board asks for its product id, for tests that build a
// simulated board without the hardware layer.

#include <cstdint>

#include "WD_DeviceOwner.h"

class ProductOwner : public WD_DeviceOwner {
public:
    explicit ProductOwner(uint32_t productId) : m_productId(productId) {}
    uint32_t WD_ProductId() const override { return m_productId; }

private:
    const uint32_t m_productId;
};
