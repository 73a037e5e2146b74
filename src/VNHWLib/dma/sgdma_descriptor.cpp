/*
 * Fills DMA descriptors in storage the caller provides and works out their control flags. The
 * standard constructors all end in the memory-to-memory one, and the extended ones share a single
 * helper, except the 64-bit memory-to-memory form, which fills a different struct that also has a
 * link and a mode. Each constructor ORs the GO bit into the control word and returns 0, so the
 * result carries no error information. Addresses and lengths are stored unchecked, which leaves
 * their validity to the caller.
 */
#include "sgdma_descriptor.h"

uint32_t construct_standard_st_to_mm_descriptor(sgdma_standard_descriptor* descriptor, uint32_t write_address,
                                                uint32_t length, uint32_t control) {
    // The stream side has no memory address, so its read address is written as 0.
    return construct_standard_mm_to_mm_descriptor(descriptor, 0, write_address, length, control);
}

uint32_t construct_standard_mm_to_st_descriptor(sgdma_standard_descriptor* descriptor, uint32_t read_address,
                                                uint32_t length, uint32_t control) {
    return construct_standard_mm_to_mm_descriptor(descriptor, read_address, 0, length, control);
}

uint32_t construct_standard_mm_to_mm_descriptor(sgdma_standard_descriptor* descriptor, uint32_t read_address,
                                                uint32_t write_address, uint32_t length, uint32_t control) {
    descriptor->read_address = read_address;
    descriptor->write_address = write_address;
    descriptor->transfer_length = length;
    // GO is added whatever the caller passes, so a descriptor cannot be built here with that bit
    // clear.
    descriptor->control = control | SGDMA_CONTROL_GO;
    return 0;
}

namespace {

// Callers pass these values by position, and neighbouring integers convert into each other
// silently, so a swapped pair still compiles. The order is read before write and, within an
// address, low half before high half; every field listed below is overwritten, so nothing from an
// earlier use of them remains.
void fill_extended(sgdma_extended_descriptor_32_t* d, uint32_t read_low, uint32_t read_high, uint32_t write_low,
                   uint32_t write_high, uint32_t length, uint32_t control, uint16_t sequence, uint8_t read_burst,
                   uint8_t write_burst, uint16_t read_stride, uint16_t write_stride) {
    d->read_address_low = read_low;
    d->write_address_low = write_low;
    d->transfer_length = length;
    d->sequence_number = sequence;
    d->read_burst_count = read_burst;
    d->write_burst_count = write_burst;
    d->read_stride = read_stride;
    d->write_stride = write_stride;
    d->read_address_high = read_high;
    d->write_address_high = write_high;
    d->control = control | SGDMA_CONTROL_GO;
}

}  // namespace

uint32_t construct_extended_st_to_mm_descriptor(sgdma_extended_descriptor_32_t* descriptor, uint32_t write_address,
                                                uint32_t length, uint32_t control, uint16_t sequence,
                                                uint8_t write_burst, uint16_t write_stride) {
    // The high half of the write address is fixed at 0, so the buffer must lie below 4 GiB. The
    // read address, burst and stride are 0 because the data comes from a stream.
    fill_extended(descriptor, 0, 0, write_address, 0, length, control, sequence, 0, write_burst, 0, write_stride);
    return 0;
}

// The caller splits the address into halves: 0x123456780 is passed as low 0x23456780 and high 0x1.
uint32_t construct_extended_st_to_mm_descriptor_64(sgdma_extended_descriptor_32_t* descriptor,
                                                   uint32_t write_address_low, uint32_t write_address_high,
                                                   uint32_t length, uint32_t control, uint16_t sequence,
                                                   uint8_t write_burst, uint16_t write_stride) {
    fill_extended(descriptor, 0, 0, write_address_low, write_address_high, length, control, sequence, 0, write_burst, 0,
                  write_stride);
    return 0;
}

uint32_t construct_extended_mm_to_st_descriptor(sgdma_extended_descriptor_32_t* descriptor, uint32_t read_address,
                                                uint32_t length, uint32_t control, uint16_t sequence,
                                                uint8_t read_burst, uint16_t read_stride) {
    // Here the write side is zeroed instead, and the read address is again limited to the low 4
    // GiB.
    fill_extended(descriptor, read_address, 0, 0, 0, length, control, sequence, read_burst, 0, read_stride, 0);
    return 0;
}

uint32_t construct_extended_mm_to_st_descriptor_64(sgdma_extended_descriptor_32_t* descriptor,
                                                   uint32_t read_address_low, uint32_t read_address_high,
                                                   uint32_t length, uint32_t control, uint16_t sequence,
                                                   uint8_t read_burst, uint16_t read_stride) {
    // Both halves of the read address are kept, so the source buffer may lie above 4 GiB; the
    // write fields stay 0.
    fill_extended(descriptor, read_address_low, read_address_high, 0, 0, length, control, sequence, read_burst, 0,
                  read_stride, 0);
    return 0;
}

uint32_t construct_extended_mm_to_mm_descriptor(sgdma_extended_descriptor_32_t* descriptor, uint32_t read_address,
                                                uint32_t write_address, uint32_t length, uint32_t control,
                                                uint16_t sequence, uint8_t read_burst, uint8_t write_burst,
                                                uint16_t read_stride, uint16_t write_stride) {
    // Both high halves are 0, so source and destination must each lie below 4 GiB.
    fill_extended(descriptor, read_address, 0, write_address, 0, length, control, sequence, read_burst, write_burst,
                  read_stride, write_stride);
    return 0;
}

// Written out field by field because the descriptor type differs from the one fill_extended takes.
uint32_t construct_extended_mm_to_mm_descriptor_64(sgdma_extended_descriptor_t* descriptor, uint32_t read_address_low,
                                                   uint32_t read_address_high, uint32_t write_address_low,
                                                   uint32_t write_address_high, uint32_t length, uint32_t control,
                                                   uint64_t sequence, uint8_t read_burst, uint8_t write_burst,
                                                   uint16_t read_stride, uint16_t write_stride, uint64_t next,
                                                   uint8_t mode) {
    descriptor->read_address_low = read_address_low;
    descriptor->write_address_low = write_address_low;
    descriptor->transfer_length = length;
    // Only the low 16 bits survive, so 0x10002 is stored as 2. Buffer ids given out by
    // VNHW_BufferAnnounce stay below 0x10000 and pass through unchanged.
    descriptor->sequence_number = static_cast<uint16_t>(sequence & 0xFFFFu);
    descriptor->read_burst_count = read_burst;
    descriptor->write_burst_count = write_burst;
    descriptor->read_stride = read_stride;
    descriptor->write_stride = write_stride;
    descriptor->read_address_high = read_address_high;
    descriptor->write_address_high = write_address_high;
    descriptor->control = control | SGDMA_CONTROL_GO;
    // The link is stored as given, so the caller must supply the address in the form the hardware
    // is to follow.
    descriptor->next_descriptor = next;
    descriptor->mode = mode;
    return 0;
}

// Adds to the caller's control bits and never clears one. The direction matters only for the last
// descriptor, where any value other than board-writes-host selects the transmit flags. Other kinds
// get the word back unchanged, yet a descriptor built from it by the constructors above still
// carries GO, since they add it themselves.
uint32_t DMAAllocBuffer_DescriptorControlFlags(uint32_t direction, BUFF_SG_CONTROL kind, uint32_t control) {
    switch (kind) {
    case BUFF_SG_CONTROL_DESCRIPTOR: return control | SGDMA_CONTROL_GO;
    case BUFF_SG_CONTROL_LAST_DESCRIPTOR:
        return control | (direction == SGDMA_CHANNEL_BOARD_WRITES_HOST ? SGDMA_CONTROL_LAST_RECEIVE
                                                                       : SGDMA_CONTROL_LAST_TRANSMIT);
    default: return control;
    }
}
