#pragma once

#include <cstdint>

// The maker's PCI vendor id: the walk keeps only devices of this vendor.
constexpr uint16_t VNHW_PCI_VENDOR_ID = 0x1E7A;

// Receives one device of the maker found on the PCI bus.
typedef void (*vorn_lspci_callback)(void* context, uint8_t bus, uint8_t device, uint8_t function, uint16_t vendorId,
                                    uint16_t deviceId, uint16_t subsystemVendorId, uint16_t subsystemDeviceId);

// Walks the PCI bus with libpci and calls `callback` for every device of the
// maker. Runs at most once per process; later calls do nothing. A bus that
// cannot be read yields no device.
void vorn_lspci_init(vorn_lspci_callback callback, void* context);
