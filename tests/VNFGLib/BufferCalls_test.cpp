// The buffer calls of a stream on the demo grabber's camera 0: the one-step
// submit of the caller's buffers, chunked announcements, a library buffer of
// a size of its own, and the DMA layout a stream's geometry chooses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "AcquisitionSupport.h"
#include "DMALayouts.h"
#include "VNFrameMemoryDescriptor.h"
#include "parameters/GrabberValues.h"
#include "streams/BufferCalls.h"

namespace BufferCalls_test {
namespace {

using namespace AcquisitionTest;

// Page-aligned memory of the test, freed with it.
struct Pages {
    // The destructor frees the memory, so a copied Pages would free it twice; the tests keep it as
    // a local or behind a unique_ptr. aligned_alloc expects a size that is a multiple of the 4096
    // alignment.
    explicit Pages(std::size_t bytes) : memory(std::aligned_alloc(4096, bytes)) {}
    ~Pages() { std::free(memory); }
    void* memory;
};

// Camera 0's streams run on a DMA channel of the board.
class BufferCalls : public DemoCamera {
protected:
    void SetUp() override {
        DemoCamera::SetUp();
        DeliverFrames();
    }
    // Queries one 64-bit property of a stream; size passes in the room that value offers. The
    // ASSERT macros need a void function, so a failed query is recorded with EXPECT_EQ and the
    // test carries on with value.
    uint64_t Info(STREAM_HANDLE stream, VN_STREAM_INFO_CMD command) {
        uint64_t value = 0;
        size_t size = sizeof value;
        EXPECT_EQ(VNFG_StreamGetInfo(stream, command, &value, &size, nullptr), FGSTATUS_OK);
        return value;
    }
    // The same query for a single buffer, which its handle identifies without the stream.
    uint64_t BufferSize(STREAM_BUFFER_HANDLE buffer) {
        uint64_t value = 0;
        size_t size = sizeof value;
        EXPECT_EQ(VNFG_BufferGetInfo(buffer, VN_STREAM_BUFFER_INFO_SIZE, &value, &size, nullptr), FGSTATUS_OK);
        return value;
    }
};

TEST_F(BufferCalls, SubmitAnnouncesTheCallersBuffersAsARing) {
    // pages owns the memory and buffers holds bare pointers to it, so pages has to outlive every
    // stream that the buffers are submitted to.
    std::vector<std::unique_ptr<Pages>> pages;
    std::vector<void*> buffers;
    for (int i = 0; i < 3; ++i) {
        pages.emplace_back(new Pages(kPayload));
        buffers.push_back(pages.back()->memory);
    }
    STREAM_HANDLE stream = 0;
    EXPECT_EQ(VNFG_BufferSubmit(kCamera, &stream, buffers.data(), 3, kPayload, 2), FGSTATUS_INVALID_VALUE)
        << "mode 1 only";
    EXPECT_EQ(VNFG_BufferSubmit(0x30100, &stream, buffers.data(), 3, kPayload, 1), FGSTATUS_UNKNOWN_HANDLE);

    // Same arguments as the first refused call except for the mode, so the mode alone caused that
    // refusal.
    ASSERT_EQ(VNFG_BufferSubmit(kCamera, &stream, buffers.data(), 3, kPayload, 1), FGSTATUS_OK);
    EXPECT_EQ(Info(stream, VN_STREAM_INFO_BUF_COUNT), 3u);
    // The index follows the order of the submitted array: 0 is its first pointer, 2 its last.
    EXPECT_EQ(VNFG_StreamGetPtr(stream, 0), buffers[0]) << "the caller's memory";
    EXPECT_EQ(VNFG_StreamGetPtr(stream, 2), buffers[2]);
    // The same pages are submitted again below and freed by their owner at the end, so deleting
    // the stream must leave the caller's memory alone.
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);

    // Frames 0: the camera's "FramesPerStream".
    ASSERT_EQ(SetGrabberValueInt(kCamera, "FramesPerStream", 2, true), FGSTATUS_OK);
    // With a count of 0 the parameter set to 2 above decides, so the stream gets two buffers
    // although the array holds three.
    ASSERT_EQ(VNFG_BufferSubmit(kCamera, &stream, buffers.data(), 0, kPayload, 1), FGSTATUS_OK);
    EXPECT_EQ(Info(stream, VN_STREAM_INFO_BUF_COUNT), 2u);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);

    // A buffer that cannot be announced leaves no stream behind.
    STREAM_HANDLE failed = 0;
    EXPECT_EQ(VNFG_BufferSubmit(kCamera, &failed, buffers.data(), 3, kPayload - 1, 1),
              FGSTATUS_BUFFER_UNSUPPORTED_SIZE);
    size_t size = 8;
    uint64_t value = 0;
    // Whatever the refused submit left in failed, it must not name a live stream.
    EXPECT_NE(VNFG_StreamGetInfo(failed, VN_STREAM_INFO_BUF_COUNT, &value, &size, nullptr), FGSTATUS_OK);
}

TEST_F(BufferCalls, ChunkedAnnouncementsMustAddUpToThePayload) {
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Pages pages(kPayload);
    auto* bytes = static_cast<uint8_t*>(pages.memory);
    // The second chunk starts where the first ends, so the pair covers the payload exactly,
    // without gap or overlap. The next two arrays change only the second length, giving totals of
    // kPayload - 16 and kPayload + 16.
    const _BUFFER_DATA_CHUNK halves[2] = {{bytes, kPayload / 2}, {bytes + kPayload / 2, kPayload / 2}};
    const _BUFFER_DATA_CHUNK short_[2] = {{bytes, kPayload / 2}, {bytes + kPayload / 2, kPayload / 2 - 16}};
    const _BUFFER_DATA_CHUNK long_[2] = {{bytes, kPayload / 2}, {bytes + kPayload / 2, kPayload / 2 + 16}};
    STREAM_BUFFER_HANDLE buffer = 0;
    EXPECT_EQ(VNFG_BufferAnnounceChunks(stream, short_, 2, nullptr, &buffer), FGSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(VNFG_BufferAnnounceChunks(stream, long_, 2, nullptr, &buffer), FGSTATUS_BUFFER_UNSUPPORTED_SIZE);
    // The count decides, not the array: no chunks add up to 0 bytes, which is refused with the
    // same status as the short pair.
    EXPECT_EQ(VNFG_BufferAnnounceChunks(stream, halves, 0, nullptr, &buffer), FGSTATUS_BUFFER_TOO_SMALL) << "none";
    EXPECT_EQ(Info(stream, VN_STREAM_INFO_BUF_COUNT), 0u) << "nothing announced";
    ASSERT_EQ(VNFG_BufferAnnounceChunks(stream, halves, 2, nullptr, &buffer), FGSTATUS_OK);
    EXPECT_EQ(BufferSize(buffer), kPayload);
    // The low 16 bits of the buffer handle serve as its index in the stream. The chunks are
    // contiguous, so the buffer's address is that of the first chunk.
    EXPECT_EQ(VNFG_StreamGetPtr(stream, static_cast<uint32_t>(buffer & 0xFFFF)), pages.memory);
    EXPECT_EQ(VNFG_BufferRevoke(stream, buffer), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// The library's own allocation takes a requested size other than the
// payload's (the bandwidth test's reference buffer); size 0 is the payload.
TEST_F(BufferCalls, ALibraryBufferHasTheRequestedSize) {
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    STREAM_BUFFER_HANDLE buffer = 0;
    ASSERT_EQ(BufferAllocAndAnnounce(stream, 2 * kPayload, nullptr, &buffer, false), FGSTATUS_OK);
    EXPECT_EQ(BufferSize(buffer), 2 * kPayload);
    // This overwrites the first buffer's handle; neither buffer is revoked, and both are still
    // announced when the stream is deleted.
    ASSERT_EQ(BufferAllocAndAnnounce(stream, 0, nullptr, &buffer, false), FGSTATUS_OK);
    EXPECT_EQ(BufferSize(buffer), kPayload);
    EXPECT_EQ(BufferAllocAndAnnounce(stream, kPayload + 8, nullptr, &buffer, false), FGSTATUS_BUFFER_UNSUPPORTED_SIZE)
        << "not a multiple of the size increment";
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// The geometry chooses the layout: chunks in memory order, deinterlacing
// weave, line sections, horizontal sections (the last that applies wins).
TEST_F(BufferCalls, TheStreamsGeometryChoosesItsDmaLayout) {
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    // A reference to the library's own record, so the writes below are what StreamCreateLayout
    // reads. It must not be used after the stream is deleted.
    FGSTREAM& record = *Record(stream);
    EXPECT_NE(dynamic_cast<DMALayout_Normal*>(record.layout.get()), nullptr);
    struct Case {
        const char* name;
        uint32_t deinterlacing, segmentSections, horizontalSections;
        // A type cannot be stored in a table, so each case carries a captureless lambda that tests
        // for its layout class; dynamic_cast yields null for any other.
        bool (*is)(DMALayout_Abstract*);
    };
    // The third case sets all three values at once to show that horizontal sections take
    // precedence. The normal case comes last, so it also shows that a stream returns to the plain
    // layout after a special one.
    const Case cases[] = {
        {"weave", 2, 1, 1,
         [](DMALayout_Abstract* l) { return dynamic_cast<DMALayout_DeinterlaceWeave*>(l) != nullptr; }},
        {"line sections", 0, 2, 1,
         [](DMALayout_Abstract* l) { return dynamic_cast<DMALayout_LineSectionWeave*>(l) != nullptr; }},
        {"horizontal sections", 2, 2, 2,
         [](DMALayout_Abstract* l) { return dynamic_cast<DMALayout_HorizontalSectionWeave*>(l) != nullptr; }},
        {"normal", 0, 1, 1, [](DMALayout_Abstract* l) { return dynamic_cast<DMALayout_Normal*>(l) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record persists between cases, so all three fields are written each time; otherwise
        // the 2 from "weave" would still be set in "line sections".
        record.details.DeinterlacingMode = c.deinterlacing;
        record.details.buffSegmentSections = c.segmentSections;
        record.details.buffHorizontalSections = c.horizontalSections;
        // A failure stops the test here, since the check below would otherwise look at the
        // previous case's layout.
        ASSERT_EQ(StreamCreateLayout(stream), FGSTATUS_OK);
        EXPECT_TRUE(c.is(record.layout.get()));
    }
    EXPECT_EQ(StreamCreateLayout(0x30101), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

}  // namespace
}  // namespace BufferCalls_test
