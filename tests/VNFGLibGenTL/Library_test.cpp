// The producer as a module: what it exports, initialisation and close, the
// last error and the producer's own information.

#include <climits>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "GenTLFixture.h"

namespace Library_test {
namespace {

using namespace GenTLTest;

// The dynamic symbols the module defines, as `nm -D` lists them.
std::set<std::string> DefinedSymbols(const std::string& path) {
    // An empty set comes back when the command cannot be started, so the comparison in the export
    // test fails instead of passing unnoticed.
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only " + path;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // The widths in the sscanf format are one less than these arrays, leaving room for the
        // terminator: %7s for 8 bytes, %399s for 400.
        char kind[8], name[400];
        unsigned long long address = 0;
        // A line counts when all three fields parse. "0000000000001139 T GCInitLib" gives the
        // address 0x1139, the kind T and the name GCInitLib, and only the name is kept.
        if (std::sscanf(line, "%llx %7s %399s", &address, kind, name) == 3) names.insert(name);
    }
    pclose(pipe);
    return names;
}

// Both sides are compared as whole sets, so a missing export and an extra one fail alike. A helper
// that becomes visible by accident therefore breaks this test.
TEST(ProducerModule, ExportsTheGenTLCallsAndTheHandleHelpersOnly) {
    PrepareProcess();
    std::set<std::string> expected = {"GrabberGetTransportLayer", "check_interface_handle", "check_device_handle",
                                      "check_stream_handle",      "check_buffer_handle",    "check_event_handle",
                                      "check_port_handle_device", "port_handle_to_string"};
// The included list invokes GENTL_CALL once for each call it names; here each use turns the name
// into a string and adds it to the expected set.
#define GENTL_CALL(name) expected.insert(#name);
#include "GenTLCalls.inc"
#undef GENTL_CALL
    // 57 names from the list and the 8 written out above. A name given twice would collapse in the
    // set and show up here as a smaller count.
    ASSERT_EQ(expected.size(), 57u + 8u);
    std::set<std::string> exported = DefinedSymbols(GenTL().path);
    EXPECT_EQ(exported, expected);
}

// Walks one process through the library's states in order: before initialisation, initialised,
// closed, initialised again with a system open, and closed under that open system. Each step
// relies on the state the one before left.
TEST(ProducerModule, InitialisationAndClose) {
    PrepareProcess();
    Producer& p = GenTL();
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_NOT_INITIALIZED);
    TL_HANDLE tl = nullptr;
    EXPECT_EQ(p.TLOpen(&tl), GC_ERR_NOT_INITIALIZED);
    size_t size = 0;
    INFO_DATATYPE type = 0;
    EXPECT_EQ(p.GCGetInfo(TL_INFO_ID, &type, nullptr, &size), GC_ERR_NOT_INITIALIZED);
    // Even a null handle gets the not-initialised error, so the library's state is reported ahead
    // of the bad handle.
    EXPECT_EQ(p.DSClose(nullptr), GC_ERR_NOT_INITIALIZED);

    ASSERT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(p.GCInitLib(), GC_ERR_RESOURCE_IN_USE) << "still initialised";
    EXPECT_EQ(p.GCGetInfo(TL_INFO_ID, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS) << "no system was opened";
    ASSERT_EQ(p.GCInitLib(), GC_ERR_SUCCESS) << "again after a close";
    ASSERT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS);
    // Starts null so that the check below shows the refused open handed out no handle.
    TL_HANDLE second = nullptr;
    EXPECT_EQ(p.TLOpen(&second), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(second, nullptr);
    // The system is still open here: closing the library succeeds without a TLClose, and the old
    // handle is then refused because the library is not initialised.
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(p.TLClose(tl), GC_ERR_NOT_INITIALIZED);
}

// Adds nothing to System; it gives these tests a suite name of their own while they use the
// fixture's open system handle tl.
class LibraryInfo : public System {};

TEST_F(LibraryInfo, ProducerAnswers) {
    Producer& p = GenTL();
    // InfoText takes the query as a callable, so the same helper serves GCGetInfo here and
    // TLGetInfo further down.
    auto text = [&](TL_INFO_CMD command) {
        return InfoText([&](INFO_DATATYPE* t, void* b, size_t* s) { return p.GCGetInfo(command, t, b, s); });
    };
    EXPECT_EQ(text(TL_INFO_ID), "GenTL_1.5");
    EXPECT_EQ(text(TL_INFO_VENDOR), "VORN Instruments Ltd.");
    EXPECT_EQ(text(TL_INFO_VERSION), "6.3.6");
    EXPECT_EQ(text(TL_INFO_TLTYPE), "Mixed");
    EXPECT_EQ(text(TL_INFO_NAME), "VNFGLibGenTL.cti");
    // realpath needs room for PATH_MAX bytes. Resolving the path first keeps a relative or
    // symlinked test path from failing the comparison.
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(p.path.c_str(), resolved), nullptr);
    EXPECT_EQ(text(TL_INFO_PATHNAME), resolved) << "the loaded module's own file";
    auto number = [&](TL_INFO_CMD command) {
        return InfoNumber([&](INFO_DATATYPE* t, void* b, size_t* s) { return p.GCGetInfo(command, t, b, s); });
    };
    EXPECT_EQ(number(TL_INFO_GENTL_VER_MAJOR), 1u);
    EXPECT_EQ(number(TL_INFO_GENTL_VER_MINOR), 5u);
    EXPECT_EQ(number(TL_INFO_CHAR_ENCODING), 0u);

    // The system answers commands 0 to 8 only.
    INFO_DATATYPE type = 0;
    uint32_t value = 0;
    // Set to 4 beforehand, so the 0 checked after the refused query must have been written by the
    // call.
    size_t size = sizeof value;
    EXPECT_EQ(p.TLGetInfo(tl, TL_INFO_GENTL_VER_MAJOR, &type, &value, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(InfoText([&](INFO_DATATYPE* t, void* b, size_t* s) { return p.TLGetInfo(tl, TL_INFO_MODEL, t, b, s); }),
              "GenTL Producer");
}

TEST_F(LibraryInfo, LastErrorKeepsTheComposedTextAndRefusesAShortBuffer) {
    Producer& p = GenTL();
    INFO_DATATYPE type = 0;
    // "GenTL_1.5" takes nine characters and a terminator, so five bytes are too few; these are the
    // 5 and the 10 in the composed text below.
    char text[5];
    size_t size = sizeof text;
    ASSERT_EQ(p.GCGetInfo(TL_INFO_ID, &type, text, &size), GC_ERR_BUFFER_TOO_SMALL);
    const std::string expected = "GCGetInfo - GC_ERR_BUFFER_TOO_SMALL: buffer length is too small to hold data (5/10)";
    EXPECT_EQ(LastError(), expected);

    GC_ERROR code = 0;
    // Exactly one byte short: the text fits but its terminator does not. The filling of 'x' would
    // reveal a partial copy.
    std::vector<char> shortText(expected.size(), 'x');
    size_t shortSize = shortText.size();
    EXPECT_EQ(p.GCGetLastError(&code, shortText.data(), &shortSize), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(shortSize, expected.size() + 1);
    EXPECT_EQ(shortText[0], 'x') << "nothing copied";
    size_t needed = 0;
    EXPECT_EQ(p.GCGetLastError(&code, nullptr, &needed), GC_ERR_SUCCESS);
    // The length still matches the GCGetInfo text, although a GCGetLastError call has itself been
    // refused in between.
    EXPECT_EQ(needed, expected.size() + 1);
    EXPECT_EQ(p.GCGetLastError(nullptr, nullptr, &needed), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(p.GCGetLastError(&code, nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
}

// GCGetLastError gives the code of the last failed call on the calling
// thread, with its text (the code's name when the call gave none), also for
// a failure that logs nothing; a success changes neither, and another
// thread's failures stay on that thread.
TEST_F(LibraryInfo, LastErrorGivesTheCodeOfTheThreadsLastFailedCall) {
    Producer& p = GenTL();
    // Passes no text buffer, so the query succeeds whatever the text's length and can be repeated
    // between the steps.
    const auto lastCode = [&] {
        GC_ERROR code = GC_ERR_SUCCESS;
        size_t size = 0;
        EXPECT_EQ(p.GCGetLastError(&code, nullptr, &size), GC_ERR_SUCCESS);
        return code;
    };
    INFO_DATATYPE type = 0;
    char shortText[5];
    size_t size = sizeof shortText;
    uint32_t count = 0;
    // The calls capture the locals above by reference, so those must outlive the table.
    struct Case {
        const char* name;
        std::function<GC_ERROR()> call;
        GC_ERROR code;
        std::string text;  // empty: the call's own text
    };
    const std::vector<Case> cases = {
        {"short info buffer", [&] { size = sizeof shortText; return p.GCGetInfo(TL_INFO_ID, &type, shortText, &size); },
         GC_ERR_BUFFER_TOO_SMALL, ""},
        {"no count pointer", [&] { return p.TLGetNumInterfaces(tl, nullptr); }, GC_ERR_INVALID_PARAMETER,
         "GC_ERR_INVALID_PARAMETER"},
        {"no system", [&] { return p.TLGetNumInterfaces(nullptr, &count); }, GC_ERR_INVALID_HANDLE, ""},
        {"second init", [&] { return p.GCInitLib(); }, GC_ERR_RESOURCE_IN_USE, "GC_ERR_RESOURCE_IN_USE"},
    };
    // The order matters: each case must replace the code left by the one before, and the last
    // leaves GC_ERR_RESOURCE_IN_USE for the check after the thread.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GC_ERROR result = c.call();
        ASSERT_EQ(result, c.code);
        EXPECT_EQ(lastCode(), c.code);
        if (!c.text.empty()) {
            EXPECT_EQ(LastError(), c.text);
        }
        ASSERT_EQ(p.TLGetNumInterfaces(tl, &count), GC_ERR_SUCCESS);
        EXPECT_EQ(lastCode(), c.code) << "a success keeps the last failure";
    }
    GC_ERROR otherThread = GC_ERR_SUCCESS;
    // Joined at once, so otherThread is written before it is read below. The thread fails with a
    // different code from this thread's last one, which makes a shared error record show up.
    std::thread([&] {
        EXPECT_EQ(p.TLGetNumInterfaces(tl, nullptr), GC_ERR_INVALID_PARAMETER);
        otherThread = lastCode();
    }).join();
    EXPECT_EQ(otherThread, GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(lastCode(), GC_ERR_RESOURCE_IN_USE) << "this thread's own last failure";
}

}  // namespace
}  // namespace Library_test
