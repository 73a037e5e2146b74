/*
 * Records where the pulse-message block lies; the fiber variant also rewrites its whole
 * configuration table on Init.
 */
#include "PulseMessageController.h"

PulseMessageController::PulseMessageController(unsigned int baseAddress, unsigned int bar, VNHW_HANDLE_STRUCT& device,
                                               const Json::Value& section)
    : AbstractHWController(device, section) {
    m_baseAddress = baseAddress;
    m_bar = bar;
}

VNHWSTATUS PulseMessageFiberController::Init() {
    resetConfig();
    return HW_OK;
}

void PulseMessageFiberController::resetConfig() {
    for (unsigned int entry = 0; entry < ENTRIES; ++entry) {
        // Entry 3 starts at base + 96 and its word 0 is 0x00010108. The cast makes the sum 64 bits
        // wide, so it cannot wrap.
        const uint64_t entryAddress = static_cast<uint64_t>(m_baseAddress) + ENTRY_BYTES * entry;
        for (unsigned int word = 0; word < WORDS_PER_ENTRY; ++word) {
            const uint32_t value = word == 0 ? (ENTRY_WORD0 | (1u << entry)) : 0;
            WriteRegister32(m_bar, entryAddress + 4 * word, value);
        }
    }
}
