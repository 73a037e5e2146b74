// Every kind of handle check against the handles a consumer can get wrong:
// null, all ones, another module's handle, a closed module's handle and a
// handle of a tree that was built again.

#include <functional>

#include "GenTLFixture.h"

namespace Handles_test {
namespace {

using namespace GenTLTest;

class Handles : public Stream {};

// Not null, so a check that only tests for null would let it through.
void* const kAllOnes = reinterpret_cast<void*>(~uintptr_t{0});

// Runs the same calls three times: on open modules, after each close, and after the library was
// closed and initialised again.
TEST_P(Handles, EveryCheckRefusesWhatItDoesNotKnow) {
    Producer& p = GenTL();
    const std::vector<BUFFER_HANDLE> buffers = Allocate(1);
    const EVENT_HANDLE event = Register();
    PORT_HANDLE port = nullptr;
    ASSERT_EQ(p.DevGetPort(device, &port), GC_ERR_SUCCESS);
    size_t size = 0;
    INFO_DATATYPE type = 0;
    uint32_t count = 0;

    // A call that takes the handle under test as its argument, a handle it must accept, and a
    // pointer it must refuse although it is neither null nor all ones.
    struct Check {
        const char* kind;
        std::function<GC_ERROR(void*)> call;
        void* valid;
        void* foreign;
    };
    // The order counts: the closing steps below pick entries by index, and the system entry has to
    // stay last. valid and foreign are copies, so they keep the old values when tl is opened anew.
    const std::vector<Check> checks = {
        {"interface", [&](void* h) { return p.IFGetNumDevices(h, &count); }, iface, device},
        {"device", [&](void* h) { return p.DevGetNumDataStreams(h, &count); }, device, iface},
        {"stream", [&](void* h) { return p.DSGetInfo(h, STREAM_INFO_ID, &type, nullptr, &size); }, stream, port},
        {"buffer", [&](void* h) { return p.DSGetBufferInfo(stream, h, BUFFER_INFO_BASE, &type, nullptr, &size); },
         buffers[0], event},
        {"event", [&](void* h) { return p.EventGetInfo(h, EVENT_EVENT_TYPE, &type, nullptr, &size); }, event, stream},
        {"port", [&](void* h) { return p.GCGetNumPortURLs(h, &count); }, port, &count},
        {"system", [&](void* h) { return p.TLGetNumInterfaces(h, &count); }, tl, iface},
    };
    for (const Check& check : checks) {
        SCOPED_TRACE(check.kind);
        EXPECT_EQ(check.call(check.valid), GC_ERR_SUCCESS);
        EXPECT_EQ(check.call(nullptr), GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(check.call(kAllOnes), GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(check.call(check.foreign), GC_ERR_INVALID_HANDLE);
    }

    // Closing from the bottom up: each closed module is refused.
    ASSERT_EQ(p.DSClose(stream), GC_ERR_SUCCESS);
    EXPECT_EQ(checks[2].call(stream), GC_ERR_INVALID_HANDLE) << "closed stream";
    // The event was never unregistered; closing its stream is enough to end it.
    EXPECT_EQ(checks[4].call(event), GC_ERR_INVALID_HANDLE) << "the stream's events are gone";
    EXPECT_EQ(p.check_port_handle_device(stream), TL_HANDLE_INVALID);
    ASSERT_EQ(p.DevClose(device), GC_ERR_SUCCESS);
    EXPECT_EQ(checks[1].call(device), GC_ERR_INVALID_HANDLE) << "closed device";
    // No call closes the port itself: it came from DevGetPort and ends with its device.
    EXPECT_EQ(checks[5].call(port), GC_ERR_INVALID_HANDLE) << "closed remote port";
    ASSERT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
    EXPECT_EQ(checks[0].call(iface), GC_ERR_INVALID_HANDLE) << "closed interface";

    // A tree built again: the old handles name nothing open.
    ASSERT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
    ASSERT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
    // This overwrites the fixture's tl, and TearDown then closes the library initialised here.
    ASSERT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS);
    ASSERT_EQ(p.TLGetNumInterfaces(tl, &count), GC_ERR_SUCCESS);
    // Leaves out the last of the seven entries, the system, so indices 0 to 5 are tried with their
    // old handles.
    for (size_t i = 0; i + 1 < checks.size(); ++i) {
        SCOPED_TRACE(checks[i].kind);
        // Any error will do here, since the buffer call, for one, also passes the old stream and
        // may fail on that first.
        EXPECT_NE(checks[i].call(checks[i].valid), GC_ERR_SUCCESS);
    }
}

// Queued mode only: the parameter goes to the fixture's Queued().
INSTANTIATE_TEST_SUITE_P(Modes, Handles, ::testing::Values(true), ModeName);

}  // namespace
}  // namespace Handles_test
