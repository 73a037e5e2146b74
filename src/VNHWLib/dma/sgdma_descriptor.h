// Descriptor records of the scatter-gather DMA dispatchers and the
// constructors that fill them.
//
// Descriptors lie in host memory, little-endian. The standard and the short
// extended forms are the dispatcher's published formats; frame buffers use the
// 64-byte extended form, which adds the physical address of the next
// descriptor and a mode byte so that the board's fetch engine can walk a chain
// on its own.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Control-word bits ------------------------------------------------------

constexpr uint32_t SGDMA_CONTROL_GO = 0x80000000u;
// Set on every descriptor of a stream whose descriptor option bit 3 is set.
constexpr uint32_t SGDMA_CONTROL_OPTION_BIT30 = 0x40000000u;
// Interrupt when the frame starts: first descriptor of each section chain.
constexpr uint32_t SGDMA_CONTROL_FRAME_START_IRQ = 0x20004000u;
constexpr uint32_t SGDMA_CONTROL_TRANSFER_COMPLETE_IRQ = 0x00004000u;
constexpr uint32_t SGDMA_CONTROL_ERROR_IRQ_MASK = 0x00FF0000u;
constexpr uint32_t SGDMA_CONTROL_END_OF_PACKET = 0x00000200u;
// Control words of a chain's last descriptor.
constexpr uint32_t SGDMA_CONTROL_LAST_RECEIVE = SGDMA_CONTROL_GO | SGDMA_CONTROL_ERROR_IRQ_MASK |
                                                SGDMA_CONTROL_TRANSFER_COMPLETE_IRQ |
                                                SGDMA_CONTROL_END_OF_PACKET;                              // 0x80FF4200
constexpr uint32_t SGDMA_CONTROL_LAST_TRANSMIT = SGDMA_CONTROL_GO | SGDMA_CONTROL_TRANSFER_COMPLETE_IRQ;  // 0x80004000

// Mode byte of the 64-byte form.
constexpr uint8_t SGDMA_MODE_CONTINUE = 1;  // go on with the next descriptor
constexpr uint8_t SGDMA_MODE_LAST = 2;      // last descriptor of the chain

// ---- Records ------------------------------------------------------------------

struct sgdma_standard_descriptor {
    uint32_t read_address;
    uint32_t write_address;
    uint32_t transfer_length;
    uint32_t control;
};

// The 32-byte extended form.
struct sgdma_extended_descriptor_32_t {
    uint32_t read_address_low;
    uint32_t write_address_low;
    uint32_t transfer_length;
    uint16_t sequence_number;
    uint8_t read_burst_count;
    uint8_t write_burst_count;
    uint16_t read_stride;
    uint16_t write_stride;
    uint32_t read_address_high;
    uint32_t write_address_high;
    uint32_t control;
};

// The 64-byte extended form of the frame buffers: the 32-byte form, the next
// descriptor's physical address (0 at the end of a chain) and the mode byte.
struct sgdma_extended_descriptor_t {
    uint32_t read_address_low;
    uint32_t write_address_low;
    uint32_t transfer_length;
    uint16_t sequence_number;
    uint8_t read_burst_count;
    uint8_t write_burst_count;
    uint16_t read_stride;
    uint16_t write_stride;
    uint32_t read_address_high;
    uint32_t write_address_high;
    uint32_t control;
    uint64_t next_descriptor;
    uint8_t mode;
    uint8_t reserved[23];
};

static_assert(sizeof(sgdma_standard_descriptor) == 16, "standard descriptor is 16 bytes");
static_assert(sizeof(sgdma_extended_descriptor_32_t) == 32, "short extended descriptor is 32 bytes");
static_assert(sizeof(sgdma_extended_descriptor_t) == 64, "extended descriptor is 64 bytes");
static_assert(offsetof(sgdma_extended_descriptor_t, sequence_number) == 12, "sequence at byte 12");
static_assert(offsetof(sgdma_extended_descriptor_t, read_address_high) == 20, "high words at byte 20");
static_assert(offsetof(sgdma_extended_descriptor_t, control) == 28, "control at byte 28");
static_assert(offsetof(sgdma_extended_descriptor_t, next_descriptor) == 32, "next at byte 32");
static_assert(offsetof(sgdma_extended_descriptor_t, mode) == 40, "mode at byte 40");

// ---- Constructors: each writes every field of its form and sets go ------------

uint32_t construct_standard_st_to_mm_descriptor(sgdma_standard_descriptor* descriptor, uint32_t write_address,
                                                uint32_t length, uint32_t control);
uint32_t construct_standard_mm_to_st_descriptor(sgdma_standard_descriptor* descriptor, uint32_t read_address,
                                                uint32_t length, uint32_t control);
uint32_t construct_standard_mm_to_mm_descriptor(sgdma_standard_descriptor* descriptor, uint32_t read_address,
                                                uint32_t write_address, uint32_t length, uint32_t control);

uint32_t construct_extended_st_to_mm_descriptor(sgdma_extended_descriptor_32_t* descriptor, uint32_t write_address,
                                                uint32_t length, uint32_t control, uint16_t sequence,
                                                uint8_t write_burst, uint16_t write_stride);
uint32_t construct_extended_st_to_mm_descriptor_64(sgdma_extended_descriptor_32_t* descriptor,
                                                   uint32_t write_address_low, uint32_t write_address_high,
                                                   uint32_t length, uint32_t control, uint16_t sequence,
                                                   uint8_t write_burst, uint16_t write_stride);
uint32_t construct_extended_mm_to_st_descriptor(sgdma_extended_descriptor_32_t* descriptor, uint32_t read_address,
                                                uint32_t length, uint32_t control, uint16_t sequence,
                                                uint8_t read_burst, uint16_t read_stride);
uint32_t construct_extended_mm_to_st_descriptor_64(sgdma_extended_descriptor_32_t* descriptor,
                                                   uint32_t read_address_low, uint32_t read_address_high,
                                                   uint32_t length, uint32_t control, uint16_t sequence,
                                                   uint8_t read_burst, uint16_t read_stride);
uint32_t construct_extended_mm_to_mm_descriptor(sgdma_extended_descriptor_32_t* descriptor, uint32_t read_address,
                                                uint32_t write_address, uint32_t length, uint32_t control,
                                                uint16_t sequence, uint8_t read_burst, uint8_t write_burst,
                                                uint16_t read_stride, uint16_t write_stride);

// The 64-byte form: also the next-descriptor address and the mode byte. Only
// the low 16 bits of `sequence` are stored; bytes 41-63 are left as they were.
uint32_t construct_extended_mm_to_mm_descriptor_64(sgdma_extended_descriptor_t* descriptor, uint32_t read_address_low,
                                                   uint32_t read_address_high, uint32_t write_address_low,
                                                   uint32_t write_address_high, uint32_t length, uint32_t control,
                                                   uint64_t sequence, uint8_t read_burst, uint8_t write_burst,
                                                   uint16_t read_stride, uint16_t write_stride, uint64_t next,
                                                   uint8_t mode);

// ---- Control word of a chain's descriptors ---------------------------------------

enum BUFF_SG_CONTROL : uint32_t {
    BUFF_SG_CONTROL_DESCRIPTOR = 1,       // an ordinary descriptor
    BUFF_SG_CONTROL_LAST_DESCRIPTOR = 2,  // the last descriptor of a chain
};

// Channel directions as the DMA channels describe them (1: the board writes
// host memory, 0: the board reads it).
constexpr uint32_t SGDMA_CHANNEL_BOARD_READS_HOST = 0;
constexpr uint32_t SGDMA_CHANNEL_BOARD_WRITES_HOST = 1;

// The control word for a descriptor of `kind` on a channel of `direction`:
// kind 1 adds go; kind 2 adds the last-descriptor bits of a receiving
// (direction 1) or transmitting (direction 0) channel; other kinds leave
// `control` unchanged.
uint32_t DMAAllocBuffer_DescriptorControlFlags(uint32_t direction, BUFF_SG_CONTROL kind, uint32_t control);
