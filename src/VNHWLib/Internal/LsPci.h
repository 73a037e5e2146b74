#pragma once

// The boards on the PCI bus: every device of the maker, walked once per
// process, plus the simulated demo device, keyed by PCI location.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "WD_Types.h"
#include "vorn_lspci.h"

// Orders slots by bus, then device, then function.
struct WD_PCI_SLOT_Less {
    bool operator()(const WD_PCI_SLOT& a, const WD_PCI_SLOT& b) const;
};

// Location of the simulated demo device, after every real device.
constexpr uint32_t LSPCI_DEMO_LOCATION = 10000;
constexpr WD_PCI_SLOT LSPCI_DEMO_SLOT{LSPCI_DEMO_LOCATION, LSPCI_DEMO_LOCATION, LSPCI_DEMO_LOCATION};
// Public device id of the demo device.
constexpr uint32_t LSPCI_DEMO_PUBLIC_ID = 0x1000;
// Internal device ids from this value up mark software devices.
constexpr uint32_t VNHW_SOFTWARE_DEVICE_PID_BASE = 0xFACE0000;

class LsPci {
public:
    // Walks a bus and calls back for every device of the maker.
    typedef std::function<void(vorn_lspci_callback, void*)> Walker;

    struct Device {
        uint32_t internalDeviceId = 0;  // PCI subsystem device id: the product id
        uint32_t publicDeviceId = 0;    // PCI device id
        std::string displayName;
        std::string instancePath;  // empty on this platform
        std::string serviceName;   // empty on this platform
    };

    // The process's instance, built (walking the bus) on first use.
    static LsPci& Instance();

    // Builds the map from `walker` and adds the demo device.
    explicit LsPci(const Walker& walker = vorn_lspci_init);

    // Appends every slot in map order.
    void GetSlots(std::vector<WD_PCI_SLOT>& out) const;
    // The texts, or null when the slot is not in the map.
    const char* GetDisplayName(const WD_PCI_SLOT& slot) const;
    const char* GetInstancePath(const WD_PCI_SLOT& slot) const;
    const char* GetServiceName(const WD_PCI_SLOT& slot) const;
    // The ids, or 0 when the slot is not in the map.
    uint32_t GetInternalDeviceId(const WD_PCI_SLOT& slot) const;
    uint32_t GetPublicDeviceId(const WD_PCI_SLOT& slot) const;
    uint32_t GetDemoDevicePID() const { return m_demoDevicePid; }

    // Creates or updates the entry of one device of the bus.
    void RecordDevice(const WD_PCI_SLOT& slot, uint16_t deviceId, uint16_t subsystemDeviceId);

    // Lists one more software board of product `productId` (0xFACE0000 and up) at the next simulated
    // location after the demo device's, so that it sorts last; returns that location. False for a
    // product id that does not name a software board.
    bool AddSoftwareDevice(uint32_t productId, WD_PCI_SLOT* slot = nullptr);
    // Forgets every board that AddSoftwareDevice listed.
    void RemoveSoftwareDevices();

private:
    const Device* Find(const WD_PCI_SLOT& slot) const;
    void AddDemoDevice();

    // Guards the map against boards added or removed while it is read. Entries
    // are nodes of the map, so the texts handed out stay valid until their
    // board is removed.
    mutable std::mutex m_mutex;
    std::map<WD_PCI_SLOT, Device, WD_PCI_SLOT_Less> m_devices;
    uint32_t m_demoDevicePid = 0;
    uint32_t m_addedDevices = 0;
};

// Display name of a product id; "Incompatible device" for an unknown id.
const char* LsPci_Pid2Name(uint32_t productId);

// The walk's callback: `context` is the LsPci being built.
void vorn_lspci_init_callback(void* context, uint8_t bus, uint8_t device, uint8_t function, uint16_t vendorId,
                              uint16_t deviceId, uint16_t subsystemVendorId, uint16_t subsystemDeviceId);
