// The boards on the PCI bus, and the display names of the products.

#include "Internal/LsPci.h"

#include <tuple>

#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr const char* DEMO_DEVICE_NAME = "VORN software CoaXPress grabber emulator (virtual)";
// Not a full product id: the software id base is added to it when the demo device is set up.
constexpr uint32_t DEFAULT_DEMO_DEVICE_PID = 0x200;

struct ProductName {
    uint32_t productId;
    const char* name;
};

// Every product of the family and the software devices.
constexpr ProductName PRODUCT_NAMES[] = {
    {0x00000100, "VORN CXP camera simulator S1"},
    {0x00000200, "VORN CXP grabber G1-4"},
    {0x00000210, "VORN CXP grabber G1-2"},
    {0x00000211, "VORN CXP grabber G1-1"},
    {0x00000220, "VORN CXP grabber G1-4 fiber"},
    {0x00000221, "VORN CLHS grabber H1"},
    {0x00000222, "VORN 10GigE grabber E1"},
    {0x00000300, "VORN CXP grabber G2-4"},
    {0x00000400, "VORN CXP grabber G2-8"},
    {0x00000410, "VORN CXP grabber G2-2"},
    {0x00000411, "VORN CXP grabber G2-1"},
    {0x00000420, "VORN CXP grabber G2-8 fiber"},
    {0x00000421, "VORN CLHS grabber H2"},
    {0x00000422, "VORN 10GigE grabber E2"},
    {0x00000423, "VORN CLHS grabber H2-2"},
    {0x00000424, "VORN CXP grabber G2-12"},
    {0x00000431, "VORN CLHS grabber H2-4"},
    {0x00001400, "VORN CXP grabber G2-8 LP"},
    {0x00001410, "VORN CXP grabber G2-2 LP"},
    {0x00001411, "VORN CXP grabber G2-1 LP"},
    {0x00001420, "VORN CXP grabber G2-8 fiber LP"},
    {0x00001421, "VORN CLHS grabber H2 LP"},
    {0x00001422, "VORN 10GigE grabber E2 LP"},
    {0x00001423, "VORN CLHS grabber H2-2 LP"},
    {0x00001424, "VORN CXP grabber G2-12 LP"},
    {0xFACE0100, "VORN software camera simulator (virtual)"},
    {0xFACE0200, "VORN software CXP grabber (virtual)"},
    {0xFACE0210, "VORN software CXP grabber, two links (virtual)"},
    {0xFACE0221, "VORN software CLHS grabber (virtual)"},
    {0xFACE0222, "VORN software 10GigE grabber (virtual)"},
    {0xFACE0400, "VORN software CXP grabber G2 (virtual)"},
};
// Fails the build when a row is added or dropped without adjusting the count.
static_assert(sizeof PRODUCT_NAMES / sizeof PRODUCT_NAMES[0] == 31, "31 products");

uint32_t ReadDemoDevicePid() {
    uint32_t value = DEFAULT_DEMO_DEVICE_PID;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "DemoDevicePID", value,
                              DEFAULT_DEMO_DEVICE_PID, true,
                              "Product id of the board that the software grabber simulator imitates");
    return value;
}

}  // namespace

// Compares bus, then slot, then function, so 1/0/0 sorts before 1/2/0 and that before 2/0/0. Slots
// that agree in all three are one key of the device map.
bool WD_PCI_SLOT_Less::operator()(const WD_PCI_SLOT& a, const WD_PCI_SLOT& b) const {
    return std::tie(a.dwBus, a.dwSlot, a.dwFunction) < std::tie(b.dwBus, b.dwSlot, b.dwFunction);
}

// Searches for an exact id and never returns null: an id outside the table gives "Incompatible
// device". The results are string literals, so the caller has nothing to free.
const char* LsPci_Pid2Name(uint32_t productId) {
    for (const ProductName& row : PRODUCT_NAMES)
        if (row.productId == productId) return row.name;
    return "Incompatible device";
}

// The bus walker calls this with the LsPci under construction as context. Both vendor ids are only
// logged, so nothing is filtered here. The product id is the 16-bit subsystem device id, hence a
// device recorded this way cannot take a software id such as 0xFACE0200.
void vorn_lspci_init_callback(void* context, uint8_t bus, uint8_t device, uint8_t function, uint16_t vendorId,
                              uint16_t deviceId, uint16_t subsystemVendorId, uint16_t subsystemDeviceId) {
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "ENTRY with bus %u, dev %u, func %u, vendor 0x%x, device 0x%x, subsys vendor 0x%x, subsys device 0x%x", bus,
          device, function, vendorId, deviceId, subsystemVendorId, subsystemDeviceId);
    static_cast<LsPci*>(context)->RecordDevice(WD_PCI_SLOT{bus, device, function}, deviceId, subsystemDeviceId);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit");
}

// The first call walks the bus; the language makes callers that arrive meanwhile wait until the
// object is complete.
LsPci& LsPci::Instance() {
    // Never destroyed: threads still in the library use it while the process exits.
    static LsPci& s_instance = *new LsPci;
    return s_instance;
}

LsPci::LsPci(const Walker& walker) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", "LsPci",
                                     Poco::Message::PRIO_INFORMATION, nullptr);
    // m_mutex must be free during the walk, because the callback locks it in RecordDevice and one
    // thread cannot lock a std::mutex twice.
    walker(vorn_lspci_init_callback, this);
    m_demoDevicePid = VNHW_SOFTWARE_DEVICE_PID_BASE + ReadDemoDevicePid();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Simulating bus %d, slot(device) %d, function %d", LSPCI_DEMO_LOCATION,
          LSPCI_DEMO_LOCATION, LSPCI_DEMO_LOCATION);
    AddDemoDevice();
}

// A slot reported twice keeps one entry with the values of the last report.
void LsPci::RecordDevice(const WD_PCI_SLOT& slot, uint16_t deviceId, uint16_t subsystemDeviceId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Device& entry = m_devices[slot];
    entry.publicDeviceId = deviceId;
    entry.internalDeviceId = subsystemDeviceId;
    entry.displayName = LsPci_Pid2Name(subsystemDeviceId);
}

// The demo device names the kind of board it plays: the software product's
// own name where the product table has one (the CLHS and 10GigE grabbers,
// the second-generation CoaXPress grabber), the CoaXPress grabber emulator
// otherwise.
static const char* DemoDeviceName(uint32_t demoDevicePid) {
    // Tested before the table, so the default product gets the emulator name even if a row carries
    // the same id.
    if (demoDevicePid == VNHW_SOFTWARE_DEVICE_PID_BASE + DEFAULT_DEMO_DEVICE_PID) return DEMO_DEVICE_NAME;
    for (const ProductName& row : PRODUCT_NAMES)
        if (row.productId == demoDevicePid) return row.name;
    return DEMO_DEVICE_NAME;
}

void LsPci::AddDemoDevice() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Device& demo = m_devices[LSPCI_DEMO_SLOT];
    demo.publicDeviceId = LSPCI_DEMO_PUBLIC_ID;
    demo.internalDeviceId = m_demoDevicePid;
    demo.displayName = DemoDeviceName(m_demoDevicePid);
}

// Refuses ids below the software range, so a simulated device cannot pass for a hardware product.
// slot may be null when the caller does not need the location.
bool LsPci::AddSoftwareDevice(uint32_t productId, WD_PCI_SLOT* slot) {
    if (productId < VNHW_SOFTWARE_DEVICE_PID_BASE) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first added device sits one slot above the demo location, the second two above. The
    // number is formed and advanced under the lock, so two callers cannot get the same slot.
    const WD_PCI_SLOT added{LSPCI_DEMO_LOCATION, LSPCI_DEMO_LOCATION + 1 + m_addedDevices, LSPCI_DEMO_LOCATION};
    ++m_addedDevices;
    Device& device = m_devices[added];
    device.publicDeviceId = LSPCI_DEMO_PUBLIC_ID;
    device.internalDeviceId = productId;
    device.displayName = LsPci_Pid2Name(productId);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Simulating product 0x%X at bus %d, slot(device) %d, function %d", productId,
          added.dwBus, added.dwSlot, added.dwFunction);
    if (slot != nullptr) *slot = added;
    return true;
}

// Relies on the added slots being consecutive from the demo location + 1, and restarts the
// numbering for the next AddSoftwareDevice. Pointers obtained earlier into the erased entries end
// here.
void LsPci::RemoveSoftwareDevices() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t n = 0; n < m_addedDevices; ++n)
        m_devices.erase(WD_PCI_SLOT{LSPCI_DEMO_LOCATION, LSPCI_DEMO_LOCATION + 1 + n, LSPCI_DEMO_LOCATION});
    m_addedDevices = 0;
}

// The lock is released on return. Inserting other slots does not move map entries, so the pointer
// stays valid until its own entry is erased.
const LsPci::Device* LsPci::Find(const WD_PCI_SLOT& slot) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_devices.find(slot);
    return it == m_devices.end() ? nullptr : &it->second;
}

// Appends in key order and keeps what out already holds.
void LsPci::GetSlots(std::vector<WD_PCI_SLOT>& out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_devices) out.push_back(entry.first);
}

// Null means an unknown slot. The text belongs to the map entry, so copy it if it must outlive
// RemoveSoftwareDevices.
const char* LsPci::GetDisplayName(const WD_PCI_SLOT& slot) const {
    const Device* device = Find(slot);
    return device ? device->displayName.c_str() : nullptr;
}

const char* LsPci::GetInstancePath(const WD_PCI_SLOT& slot) const {
    const Device* device = Find(slot);
    return device ? device->instancePath.c_str() : nullptr;
}

const char* LsPci::GetServiceName(const WD_PCI_SLOT& slot) const {
    const Device* device = Find(slot);
    return device ? device->serviceName.c_str() : nullptr;
}

// An unknown slot gives 0.
uint32_t LsPci::GetInternalDeviceId(const WD_PCI_SLOT& slot) const {
    const Device* device = Find(slot);
    return device ? device->internalDeviceId : 0;
}

uint32_t LsPci::GetPublicDeviceId(const WD_PCI_SLOT& slot) const {
    const Device* device = Find(slot);
    return device ? device->publicDeviceId : 0;
}
