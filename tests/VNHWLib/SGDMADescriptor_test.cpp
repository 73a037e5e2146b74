// Descriptor constructors and the control word of a chain's descriptors.
#include <gtest/gtest.h>

#include <cstring>

#include "sgdma_descriptor.h"

namespace SGDMADescriptor_test {
namespace {

// Copies four bytes with memcpy, so the record may be of any type and the offset needs no
// alignment. The offset counts bytes, and the caller must keep offset + 4 within the record.
uint32_t U32At(const void* record, size_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(record) + offset, sizeof v);
    return v;
}

}  // namespace

TEST(SGDMADescriptor, StandardConstructorsSetGoAndZeroTheStreamSide) {
    sgdma_standard_descriptor d;
    // A non-zero fill makes a word the constructor forgets read as 0xEEEEEEEE instead of passing
    // for zero.
    std::memset(&d, 0xEE, sizeof d);

    construct_standard_st_to_mm_descriptor(&d, 0x1000, 64, 0x4000);
    EXPECT_EQ(U32At(&d, 0), 0u);
    EXPECT_EQ(U32At(&d, 4), 0x1000u);
    EXPECT_EQ(U32At(&d, 8), 64u);
    EXPECT_EQ(U32At(&d, 12), 0x80004000u);

    // The record is not refilled here, so the 0x1000 left in the write address must be actively
    // cleared to 0.
    construct_standard_mm_to_st_descriptor(&d, 0x2000, 32, 0);
    EXPECT_EQ(U32At(&d, 0), 0x2000u);
    EXPECT_EQ(U32At(&d, 4), 0u);
    EXPECT_EQ(U32At(&d, 12), 0x80000000u);
}

TEST(SGDMADescriptor, ShortExtendedConstructorsFillEveryField) {
    sgdma_extended_descriptor_32_t d;
    std::memset(&d, 0xEE, sizeof d);

    construct_extended_st_to_mm_descriptor(&d, 0xA000, 100, 0, 9, 16, 2);

    EXPECT_EQ(d.read_address_low, 0u);
    EXPECT_EQ(d.read_address_high, 0u);
    EXPECT_EQ(d.write_address_low, 0xA000u);
    EXPECT_EQ(d.write_address_high, 0u);
    EXPECT_EQ(d.transfer_length, 100u);
    EXPECT_EQ(d.sequence_number, 9u);
    EXPECT_EQ(d.read_burst_count, 0u);
    EXPECT_EQ(d.write_burst_count, 16u);
    EXPECT_EQ(d.read_stride, 0u);
    EXPECT_EQ(d.write_stride, 2u);
    EXPECT_EQ(d.control, 0x80000000u);

    // The upper address half is a separate argument in this form. Values left by the previous
    // call, such as write address 0xA000 and write burst 16, must be gone afterwards.
    construct_extended_mm_to_st_descriptor_64(&d, 0xB000, 0x7, 200, 0x200, 3, 8, 1);
    EXPECT_EQ(d.read_address_low, 0xB000u);
    EXPECT_EQ(d.read_address_high, 7u);
    EXPECT_EQ(d.write_address_low, 0u);
    EXPECT_EQ(d.write_address_high, 0u);
    EXPECT_EQ(d.read_burst_count, 8u);
    EXPECT_EQ(d.write_burst_count, 0u);
    EXPECT_EQ(d.control, 0x80000200u);
}

TEST(SGDMADescriptor, SixtyFourByteFormStoresLow16SequenceBitsAndKeepsTail) {
    // Raw bytes let the test see exactly which part of the 64 is written: offsets 0 to 40 change,
    // and the rest must keep 0x5A.
    unsigned char record[64];
    std::memset(record, 0x5A, sizeof record);
    auto* d = reinterpret_cast<sgdma_extended_descriptor_t*>(record);

    // Sequence 0x12345 needs 17 bits but its slot holds 16, so the leading 1 is dropped and must
    // not spill into the read burst count beside it.
    construct_extended_mm_to_mm_descriptor_64(d, 0x11111111, 0x2, 0x33333333, 0x4, 4096, 0x4000, 0x12345, 64, 32, 1, 2,
                                              0x00000001DEADB000, SGDMA_MODE_LAST);

    EXPECT_EQ(U32At(record, 0), 0x11111111u);
    EXPECT_EQ(U32At(record, 4), 0x33333333u);
    EXPECT_EQ(U32At(record, 8), 4096u);
    EXPECT_EQ(U32At(record, 12), 0x20402345u);  // sequence 0x2345, read burst 64, write burst 32
    EXPECT_EQ(U32At(record, 16), 0x00020001u);  // read stride 1, write stride 2
    EXPECT_EQ(U32At(record, 20), 2u);
    EXPECT_EQ(U32At(record, 24), 4u);
    EXPECT_EQ(U32At(record, 28), 0x80004000u);
    // The 64-bit argument 0x1DEADB000 is split, with its low word at 32 and the remaining 1 at 36.
    EXPECT_EQ(U32At(record, 32), 0xDEADB000u);
    EXPECT_EQ(U32At(record, 36), 1u);
    EXPECT_EQ(record[40], 2u);
    for (size_t i = 41; i < 64; ++i) EXPECT_EQ(record[i], 0x5A) << "byte " << i;
}

struct ControlCase {
    uint32_t direction;
    uint32_t kind;
    uint32_t control;
    uint32_t expected;
};

class SGDMAControlFlags : public ::testing::TestWithParam<ControlCase> {};

TEST_P(SGDMAControlFlags, ComposesTheControlWord) {
    const ControlCase& c = GetParam();
    EXPECT_EQ(DMAAllocBuffer_DescriptorControlFlags(c.direction, static_cast<BUFF_SG_CONTROL>(c.kind), c.control),
              c.expected);
}

// In the first row 0x40000000 is combined with 0x80000000 and 0x00FF4200, giving 0xC0FF4200. The
// last row must come back without bit 31.
INSTANTIATE_TEST_SUITE_P(Table, SGDMAControlFlags,
                         ::testing::Values(ControlCase{1, 2, 0x40000000, 0xC0FF4200},  // receiving last keeps bit 30
                                           ControlCase{0, 2, 0, 0x80004000},           // transmitting last
                                           ControlCase{0, 1, 0x5, 0x80000005},         // ordinary descriptor: go
                                           ControlCase{1, 3, 0x1234, 0x1234}));        // other kinds: unchanged

}  // namespace SGDMADescriptor_test
