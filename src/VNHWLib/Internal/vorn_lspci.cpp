// The one-time PCI walk of the board scan, over libpci.

#include "vorn_lspci.h"

#include <csetjmp>
#include <cstdarg>
#include <mutex>

extern "C" {
#include <pci/pci.h>
}

namespace {

// Configuration-space places of the subsystem ids.
constexpr int CONFIG_HEADER_TYPE = 0x0E;
constexpr uint8_t HEADER_TYPE_MASK = 0x7F;
constexpr uint8_t HEADER_TYPE_NORMAL = 0;
constexpr uint8_t HEADER_TYPE_CARDBUS = 2;
constexpr int CONFIG_SUBSYSTEM_VENDOR = 0x2C;
constexpr int CONFIG_SUBSYSTEM_ID = 0x2E;
constexpr int CARDBUS_SUBSYSTEM_VENDOR = 0x40;
constexpr int CARDBUS_SUBSYSTEM_ID = 0x42;
constexpr int CONFIG_BYTES = 64;
constexpr int CARDBUS_CONFIG_BYTES = 128;
constexpr uint16_t NO_SUBSYSTEM_ID = 0xFFFF;

// libpci reports fatal errors through a callback that it declares noreturn;
// the walk's handler jumps back out of the library and gives up instead of
// ending the process. It stays installed up to the end of the walk, the
// library's clean-up included, while the jump target is alive.
std::jmp_buf s_walkAbort;

// Of the kinds libpci declares: the noreturn attribute is part of the error
// handler's type.
void AbortWalk(char*, ...) PCI_NONRET;
void AbortWalk(char*, ...) { std::longjmp(s_walkAbort, 1); }
void IgnoreMessage(char*, ...) {}

struct SubsystemIds {
    uint16_t vendor = NO_SUBSYSTEM_ID;
    uint16_t device = NO_SUBSYSTEM_ID;
};

// Reads the device's configuration header into libpci's cache; false when it
// cannot be read.
bool CacheConfiguration(pci_dev* dev, uint8_t* config, int* bytesRead) {
    if (!pci_read_block(dev, 0, config, CONFIG_BYTES)) return false;
    *bytesRead = CONFIG_BYTES;
    if ((config[CONFIG_HEADER_TYPE] & HEADER_TYPE_MASK) == HEADER_TYPE_CARDBUS &&
        pci_read_block(dev, CONFIG_BYTES, config + CONFIG_BYTES, CARDBUS_CONFIG_BYTES - CONFIG_BYTES))
        *bytesRead = CARDBUS_CONFIG_BYTES;
    pci_setup_cache(dev, config, *bytesRead);
    return true;
}

uint16_t Word(const uint8_t* config, int offset) {
    return static_cast<uint16_t>(config[offset] | (config[offset + 1] << 8));
}

SubsystemIds ReadSubsystemIds(const uint8_t* config, int bytesRead) {
    SubsystemIds ids;
    const uint8_t headerType = config[CONFIG_HEADER_TYPE] & HEADER_TYPE_MASK;
    if (headerType == HEADER_TYPE_NORMAL) {
        ids.vendor = Word(config, CONFIG_SUBSYSTEM_VENDOR);
        ids.device = Word(config, CONFIG_SUBSYSTEM_ID);
    } else if (headerType == HEADER_TYPE_CARDBUS && bytesRead == CARDBUS_CONFIG_BYTES) {
        ids.vendor = Word(config, CARDBUS_SUBSYSTEM_VENDOR);
        ids.device = Word(config, CARDBUS_SUBSYSTEM_ID);
    }
    return ids;
}

void ReportDevice(pci_dev* dev, vorn_lspci_callback callback, void* context) {
    pci_fill_info(dev, PCI_FILL_IDENT | PCI_FILL_CLASS | PCI_FILL_CAPS);
    pci_read_byte(dev, PCI_INTERRUPT_PIN);
    if (dev->vendor_id != VNHW_PCI_VENDOR_ID) return;
    uint8_t config[CARDBUS_CONFIG_BYTES] = {};
    int bytesRead = 0;
    if (!CacheConfiguration(dev, config, &bytesRead)) return;
    const SubsystemIds ids = ReadSubsystemIds(config, bytesRead);
    pci_setup_cache(dev, nullptr, 0);  // the cache lives on this stack frame
    callback(context, dev->bus, dev->dev, dev->func, dev->vendor_id, dev->device_id, ids.vendor, ids.device);
}

void Walk(vorn_lspci_callback callback, void* context) {
    pci_access* access = pci_alloc();
    if (access == nullptr) return;
    access->error = AbortWalk;
    access->warning = IgnoreMessage;
    access->debug = IgnoreMessage;
    if (setjmp(s_walkAbort) != 0) return;  // libpci is left as it is after a fatal error
    pci_init(access);
    pci_scan_bus(access);
    for (pci_dev* dev = access->devices; dev != nullptr; dev = dev->next) ReportDevice(dev, callback, context);
    pci_cleanup(access);
}

}  // namespace

void vorn_lspci_init(vorn_lspci_callback callback, void* context) {
    static std::once_flag s_walked;
    std::call_once(s_walked, [&] { Walk(callback, context); });
}
