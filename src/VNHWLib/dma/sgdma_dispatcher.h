// Register operations of a scatter-gather DMA dispatcher.
//
// Each DMA channel is a dispatcher reached through 32-bit registers on BAR 2
// at the channel's base address, extended by a descriptor fetch engine: the
// host starts a chain by writing the physical address of its first
// descriptor. Every operation takes the driver table, the driver device handle
// and the channel's base. Writes return the register write's status; reads
// return the value or the extracted field.
//
// Read-modify-write operations are not atomic against other writers of the
// control register: callers serialise access to a channel.
#pragma once

#include <cstdint>

#include "VNHWStatus.h"
#include "WD_Types.h"

class WD_Library;

// BAR of every dispatcher.
constexpr uint32_t SGDMA_DISPATCHER_BAR = 2;

// Register offsets from the channel's base.
constexpr uint32_t SGDMA_CSR_STATUS = 0x00;
constexpr uint32_t SGDMA_CSR_CONTROL = 0x04;
constexpr uint32_t SGDMA_CSR_DESCRIPTOR_FILL_LEVEL = 0x08;
constexpr uint32_t SGDMA_CSR_HW_QUEUE = 0x0C;         // bits 31-16 depth, bits 15-0 fill level
constexpr uint32_t SGDMA_CSR_SEQUENCE_NUMBER = 0x10;  // bits 15-0 read, bits 31-16 write
constexpr uint32_t SGDMA_CSR_FIRST_DESCRIPTOR_LOW = 0x14;
constexpr uint32_t SGDMA_CSR_FIRST_DESCRIPTOR_HIGH = 0x18;
// Frames that found no chain queued and were dropped: a count since the
// board's power-up that wraps at 32 bits and survives the dispatcher's reset.
constexpr uint32_t SGDMA_CSR_DROPPED_FRAMES = 0x1C;
constexpr uint32_t SGDMA_CSR_CHANNEL_IRQ_ENABLE = 0x40;

// Status register bits.
constexpr uint32_t SGDMA_STATUS_BUSY = 1u << 0;
constexpr uint32_t SGDMA_STATUS_DESCRIPTOR_BUFFER_EMPTY = 1u << 1;
constexpr uint32_t SGDMA_STATUS_DESCRIPTOR_BUFFER_FULL = 1u << 2;
constexpr uint32_t SGDMA_STATUS_RESPONSE_BUFFER_EMPTY = 1u << 3;
constexpr uint32_t SGDMA_STATUS_RESPONSE_BUFFER_FULL = 1u << 4;
constexpr uint32_t SGDMA_STATUS_STOPPED = 1u << 5;
constexpr uint32_t SGDMA_STATUS_RESETTING = 1u << 6;
constexpr uint32_t SGDMA_STATUS_STOPPED_ON_ERROR = 1u << 7;
constexpr uint32_t SGDMA_STATUS_IRQ = 1u << 9;
constexpr uint32_t SGDMA_STATUS_FETCH_DONE = 1u << 10;
constexpr uint32_t SGDMA_STATUS_PACKET_ALIGNMENT_ERROR = 1u << 11;
// Values written to the status register.
constexpr uint32_t SGDMA_STATUS_CLEAR_IRQ = 0x200;
constexpr uint32_t SGDMA_STATUS_CLEAR = 0;
constexpr uint32_t SGDMA_STATUS_ACK_PACKET_ALIGNMENT = 1;

// Control register bits.
constexpr uint32_t SGDMA_CONTROL_STOP = 1u << 0;
constexpr uint32_t SGDMA_CONTROL_RESET = 1u << 1;
constexpr uint32_t SGDMA_CONTROL_STOP_ON_ERROR = 1u << 2;
constexpr uint32_t SGDMA_CONTROL_STOP_ON_EARLY_TERMINATION = 1u << 3;
constexpr uint32_t SGDMA_CONTROL_GLOBAL_IRQ_ENABLE = 1u << 4;
constexpr uint32_t SGDMA_CONTROL_STOP_DESCRIPTORS = 1u << 5;
constexpr uint32_t SGDMA_CONTROL_FETCH = 1u << 8;
constexpr uint32_t SGDMA_CONTROL_STOP_FETCH = 1u << 9;
// Whole control words written by the plain writes.
constexpr uint32_t SGDMA_CONTROL_START_FETCH_WORD = 0x110;  // fetch on, global interrupts on

uint32_t read_status(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
bool read_busy(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
bool read_descriptor_buffer_empty(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
bool read_descriptor_buffer_full(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
bool read_response_buffer_empty(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
bool read_response_buffer_full(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
bool read_stopped(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
bool read_resetting(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
bool read_stopped_on_error(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
bool read_irq(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
bool read_fetch_done(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
// True on a packet alignment error, which it acknowledges.
bool read_packet_alignment(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);

VNHWSTATUS clear_irq(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS clear_status(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);

// The whole sequence-number word (the read sequence number is its low half).
uint32_t read_csr_read_sequence_number(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
uint32_t read_csr_write_sequence_number(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
uint32_t read_dropped_frames(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);

// Plain writes: each replaces the whole control word.
VNHWSTATUS stop_dispatcher(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS reset_dispatcher(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS stop_descriptors(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS start_fetch(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS stop_fetch(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);

// Read-modify-write of one control bit.
VNHWSTATUS start_dispatcher(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS start_descriptors(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS enable_stop_on_error(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS disable_stop_on_error(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS enable_stop_on_early_termination(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS disable_stop_on_early_termination(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS enable_global_interrupt_mask(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS disable_global_interrupt_mask(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);

// Hands the dispatcher a chain: the low word first, then the high word.
VNHWSTATUS write_first_descriptor(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint64_t address);
