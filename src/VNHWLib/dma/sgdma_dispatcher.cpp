/*
 * Builds the dispatcher operations on one read and one write helper, which add a register offset
 * to the channel's base on a fixed BAR. The status predicates make a fresh register read per call,
 * through StatusBit. Control changes either overwrite the whole control word or go through
 * ChangeControl, which carries the other bits over. No channel state is cached here. Order matters
 * where the two kinds of control write mix: a plain write drops options enabled earlier, so
 * stop-on-error, for example, has to be enabled after start_fetch.
 */
#include "sgdma_dispatcher.h"

#include "VNLogger.h"
#include "vnhw_regs.h"

// Bound so that the file has its logger like every other; nothing logs here.
[[maybe_unused]] static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, __FILE__, VNLOG_LEVEL_INHERIT);

namespace {

// The base is widened to 64 bits before the offset is added, so the sum cannot wrap at 32 bits.
// The result carries no status, only the value.
uint32_t ReadCsr(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t reg) {
    return VNHW_RegisterRead32(driver, device, SGDMA_DISPATCHER_BAR, uint64_t{base} + reg);
}

VNHWSTATUS WriteCsr(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t reg, uint32_t value) {
    return VNHW_RegisterWrite32(driver, device, SGDMA_DISPATCHER_BAR, uint64_t{base} + reg, value);
}

// Two predicates called in a row read the register twice and may see different moments. To test
// several bits of one snapshot, call read_status once and mask its result.
bool StatusBit(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t bit) {
    return (ReadCsr(driver, device, base, SGDMA_CSR_STATUS) & bit) != 0;
}

// Reads the control word, changes the given bit and writes the rest back as read. With 0x110 in
// the register, setting 0x04 writes 0x114 and clearing 0x10 writes 0x100. The write is issued even
// when the bit already has the wanted value.
VNHWSTATUS ChangeControl(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t bit, bool set) {
    const uint32_t control = ReadCsr(driver, device, base, SGDMA_CSR_CONTROL);
    return WriteCsr(driver, device, base, SGDMA_CSR_CONTROL, set ? (control | bit) : (control & ~bit));
}

}  // namespace

uint32_t read_status(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ReadCsr(driver, device, base, SGDMA_CSR_STATUS);
}
bool read_busy(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return StatusBit(driver, device, base, SGDMA_STATUS_BUSY);
}
bool read_descriptor_buffer_empty(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return StatusBit(driver, device, base, SGDMA_STATUS_DESCRIPTOR_BUFFER_EMPTY);
}
bool read_descriptor_buffer_full(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return StatusBit(driver, device, base, SGDMA_STATUS_DESCRIPTOR_BUFFER_FULL);
}
bool read_response_buffer_empty(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return StatusBit(driver, device, base, SGDMA_STATUS_RESPONSE_BUFFER_EMPTY);
}
bool read_response_buffer_full(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return StatusBit(driver, device, base, SGDMA_STATUS_RESPONSE_BUFFER_FULL);
}
bool read_stopped(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return StatusBit(driver, device, base, SGDMA_STATUS_STOPPED);
}
bool read_resetting(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return StatusBit(driver, device, base, SGDMA_STATUS_RESETTING);
}
bool read_stopped_on_error(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return StatusBit(driver, device, base, SGDMA_STATUS_STOPPED_ON_ERROR);
}
bool read_irq(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return StatusBit(driver, device, base, SGDMA_STATUS_IRQ);
}
bool read_fetch_done(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return StatusBit(driver, device, base, SGDMA_STATUS_FETCH_DONE);
}

// The acknowledgement is written only when the error bit was set, so a call that returns false
// changes nothing. The value written is 1, not the mask of bit 11 that was tested: values written
// to this register do not mirror the bits read from it. The status of the write is not reported.
bool read_packet_alignment(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    if (!StatusBit(driver, device, base, SGDMA_STATUS_PACKET_ALIGNMENT_ERROR)) return false;
    WriteCsr(driver, device, base, SGDMA_CSR_STATUS, SGDMA_STATUS_ACK_PACKET_ALIGNMENT);
    return true;
}

// The word written, 0x200, has the same position as the interrupt bit that read_irq tests, bit 9.
VNHWSTATUS clear_irq(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return WriteCsr(driver, device, base, SGDMA_CSR_STATUS, SGDMA_STATUS_CLEAR_IRQ);
}
VNHWSTATUS clear_status(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return WriteCsr(driver, device, base, SGDMA_CSR_STATUS, SGDMA_STATUS_CLEAR);
}

uint32_t read_csr_read_sequence_number(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ReadCsr(driver, device, base, SGDMA_CSR_SEQUENCE_NUMBER);
}
// The shift leaves the upper half alone: a register word of 0x00070005 gives 7, while
// read_csr_read_sequence_number returns 0x00070005 and its caller masks with 0xFFFF to get 5.
uint32_t read_csr_write_sequence_number(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ReadCsr(driver, device, base, SGDMA_CSR_SEQUENCE_NUMBER) >> 16;
}
uint32_t read_dropped_frames(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ReadCsr(driver, device, base, SGDMA_CSR_DROPPED_FRAMES);
}

// Writes the stop bit alone, so the global interrupt enable and the stop-on options go to 0 with
// it. start_dispatcher later clears just the stop bit and does not bring them back.
VNHWSTATUS stop_dispatcher(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return WriteCsr(driver, device, base, SGDMA_CSR_CONTROL, SGDMA_CONTROL_STOP);
}
VNHWSTATUS reset_dispatcher(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return WriteCsr(driver, device, base, SGDMA_CSR_CONTROL, SGDMA_CONTROL_RESET);
}
VNHWSTATUS stop_descriptors(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return WriteCsr(driver, device, base, SGDMA_CSR_CONTROL, SGDMA_CONTROL_STOP_DESCRIPTORS);
}
// The word 0x110 is the fetch bit (0x100) plus the global interrupt enable (0x10). As the other
// bits are written as 0, this also releases STOP and STOP_DESCRIPTORS and turns the stop-on
// options off.
VNHWSTATUS start_fetch(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return WriteCsr(driver, device, base, SGDMA_CSR_CONTROL, SGDMA_CONTROL_START_FETCH_WORD);
}
// Replaces the word set by start_fetch, so both the fetch bit and the global interrupt enable are
// cleared along with setting the stop-fetch bit.
VNHWSTATUS stop_fetch(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return WriteCsr(driver, device, base, SGDMA_CSR_CONTROL, SGDMA_CONTROL_STOP_FETCH);
}

VNHWSTATUS start_dispatcher(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ChangeControl(driver, device, base, SGDMA_CONTROL_STOP, false);
}
VNHWSTATUS start_descriptors(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ChangeControl(driver, device, base, SGDMA_CONTROL_STOP_DESCRIPTORS, false);
}
VNHWSTATUS enable_stop_on_error(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ChangeControl(driver, device, base, SGDMA_CONTROL_STOP_ON_ERROR, true);
}
VNHWSTATUS disable_stop_on_error(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ChangeControl(driver, device, base, SGDMA_CONTROL_STOP_ON_ERROR, false);
}
VNHWSTATUS enable_stop_on_early_termination(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ChangeControl(driver, device, base, SGDMA_CONTROL_STOP_ON_EARLY_TERMINATION, true);
}
VNHWSTATUS disable_stop_on_early_termination(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ChangeControl(driver, device, base, SGDMA_CONTROL_STOP_ON_EARLY_TERMINATION, false);
}
// Despite the word mask, setting the bit turns interrupts on. It is needed again after a plain
// control write other than start_fetch, since those write this bit as 0.
VNHWSTATUS enable_global_interrupt_mask(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ChangeControl(driver, device, base, SGDMA_CONTROL_GLOBAL_IRQ_ENABLE, true);
}
VNHWSTATUS disable_global_interrupt_mask(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return ChangeControl(driver, device, base, SGDMA_CONTROL_GLOBAL_IRQ_ENABLE, false);
}

// Splits the 64-bit address over two registers: 0x123456000 writes 0x23456000 low and 0x1 high.
// The high word is written even when it is 0, so that no upper half of an earlier address stays
// behind. If the low write fails, its status is returned and the high register is not touched. The
// control register is left alone; start_fetch sets the fetch bit.
VNHWSTATUS write_first_descriptor(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint64_t address) {
    const VNHWSTATUS low =
        WriteCsr(driver, device, base, SGDMA_CSR_FIRST_DESCRIPTOR_LOW, static_cast<uint32_t>(address));
    if (low != HW_OK) return low;
    return WriteCsr(driver, device, base, SGDMA_CSR_FIRST_DESCRIPTOR_HIGH, static_cast<uint32_t>(address >> 32));
}
