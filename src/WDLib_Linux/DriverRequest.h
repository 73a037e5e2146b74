#pragma once
// Wire format between the hardware layer and the kernel driver: every request
// is one fixed 40-byte record passed with read() or write() on the board's
// device node.

#include <cstddef>
#include <cstdint>

// bar_id that marks a driver command instead of a register access.
constexpr uint32_t DRIVER_COMMAND_BAR = 23;

// Real-time signal through which the driver delivers interrupts; its integer
// payload is the node index.
constexpr int WD_INTERRUPT_SIGNAL = 44;
// Notification signal of the asynchronous logger, masked while the handler runs.
constexpr int WD_LOGGER_FLAG_SIGNAL = 45;

// Device-node name; formatted with the node index.
constexpr const char* WD_DEVICE_NODE_FORMAT = "/dev/gravikDevice%d";
constexpr size_t WD_DEVICE_NODE_NAME_SIZE = 25;

enum ACLPCI_COMMAND : uint32_t {
    ACLPCI_CMD_INTERRUPT_ENABLE = 3,
    ACLPCI_CMD_INTERRUPT_DISABLE = 4,
    ACLPCI_CMD_READ_DEVICE_ID = 7,
    ACLPCI_CMD_READ_VENDOR_ID = 8,
    ACLPCI_CMD_READ_LINK_SPEED = 0x0A,
    ACLPCI_CMD_READ_LINK_WIDTH = 0x0B,
    ACLPCI_CMD_SET_SIGNAL_PAYLOAD = 0x0C,
    ACLPCI_CMD_VORN_DEBUG = 0x0E,
    ACLPCI_CMD_DMA_SGLOCK = 0x0F,
    ACLPCI_CMD_DMA_SGUNLOCK = 0x10,
    ACLPCI_CMD_DMA_SYNC_FOR_CPU = 0x11,
    ACLPCI_CMD_DMA_SYNC_FOR_DEVICE = 0x12,
    ACLPCI_CMD_READ_BUS = 0x13,
    ACLPCI_CMD_READ_SLOT = 0x14,
    ACLPCI_CMD_READ_FUNCTION = 0x15,
};

struct DriverRequest {
    uint32_t bar_id;       // PCI BAR of a register access, or DRIVER_COMMAND_BAR
    uint32_t command;      // 0 for a register access
    uint64_t device_addr;  // byte offset inside the BAR; 0 for commands
    uint64_t user_addr;    // caller's data buffer, or the command's argument or result
    uint64_t aux;          // record the driver reads or fills; 0 otherwise
    uint32_t size;         // byte count of a register access; 4 for 32-bit queries
    uint32_t padding;
};
static_assert(sizeof(DriverRequest) == 40, "driver requests are 40 bytes");
static_assert(offsetof(DriverRequest, command) == 4, "request layout");
static_assert(offsetof(DriverRequest, device_addr) == 8, "request layout");
static_assert(offsetof(DriverRequest, user_addr) == 16, "request layout");
static_assert(offsetof(DriverRequest, aux) == 24, "request layout");
static_assert(offsetof(DriverRequest, size) == 32, "request layout");
