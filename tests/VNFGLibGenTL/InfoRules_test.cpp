// One table over every information call of the producer: the size without a
// buffer, a short buffer, a string buffer without room for its terminator,
// and a command the call does not serve.

#include <functional>

#include "GenTLFixture.h"

namespace InfoRules_test {
namespace {

using namespace GenTLTest;

using InfoCall = std::function<GC_ERROR(int32_t command, INFO_DATATYPE*, void*, size_t*)>;

// What one information call is expected to answer: a string command with its exact text, a number
// command with its size, and a command it refuses. A -1 skips that part of the test.
struct Rule {
    const char* call;
    InfoCall info;
    int32_t stringCommand;  // -1: none
    std::string text;
    int32_t numberCommand;  // -1: none
    // Bytes of the number's answer; 0 where there is no number command.
    size_t width;
    int32_t unserved;
};

class InfoRules : public Stream {};

// Takes each call through the string rules, then the number rules, then the refused command, with
// SCOPED_TRACE naming the call in a failure.
TEST_P(InfoRules, EveryInfoCallAnswersByTheSameRules) {
    Producer& p = GenTL();
    const BUFFER_HANDLE buffer = Allocate(1)[0];
    const EVENT_HANDLE event = Register();
    // The lambdas bring calls with different leading arguments to one signature by binding the
    // handle, and for some an id such as "FG0", so that a single loop can test them all.
    const std::vector<Rule> rules = {
        {"GCGetInfo", [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return p.GCGetInfo(c, t, b, s); },
         TL_INFO_ID, "GenTL_1.5", TL_INFO_GENTL_VER_MINOR, 4, 11},
        {"TLGetInfo", [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return p.TLGetInfo(tl, c, t, b, s); },
         TL_INFO_VENDOR, "VORN Instruments Ltd.", TL_INFO_CHAR_ENCODING, 4, TL_INFO_GENTL_VER_MAJOR},
        {"TLGetInterfaceInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return p.TLGetInterfaceInfo(tl, "FG0", c, t, b, s); },
         INTERFACE_INFO_ID, "FG0", -1, 0, 3},
        {"IFGetInfo", [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return p.IFGetInfo(iface, c, t, b, s); },
         INTERFACE_INFO_TLTYPE, "CXP", -1, 0, 3},
        {"IFGetDeviceInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) {
             return p.IFGetDeviceInfo(iface, "Device00", c, t, b, s);
         },
         DEVICE_INFO_ID, "Device00", DEVICE_INFO_ACCESS_STATUS, 4, 10},
        {"DevGetInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return p.DevGetInfo(device, c, t, b, s); },
         DEVICE_INFO_ID, "Device00", DEVICE_INFO_TIMESTAMP_FREQUENCY, 8, 10},
        {"DSGetInfo", [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return p.DSGetInfo(stream, c, t, b, s); },
         STREAM_INFO_ID, "Stream000", STREAM_INFO_NUM_ANNOUNCED, 8, 14},
        {"DSGetBufferInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return p.DSGetBufferInfo(stream, buffer, c, t, b, s); },
         BUFFER_INFO_TLTYPE, "CXP", BUFFER_INFO_PIXEL_ENDIANNESS, 4, BUFFER_INFO_FILENAME},
        {"EventGetInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return p.EventGetInfo(event, c, t, b, s); }, -1, "",
         EVENT_NUM_FIRED, 8, 5},
        {"EventGetDataInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) {
             // No event data goes in. The test asks this call only for the size of its number and
             // for refusals, never for a value.
             return p.EventGetDataInfo(event, nullptr, 0, c, t, b, s);
         },
         -1, "", EVENT_DATA_NUMID, 8, 3},
        {"GCGetPortInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return p.GCGetPortInfo(iface, c, t, b, s); },
         PORT_INFO_VERSION, "1.0", -1, 0, 13},
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.call);
        INFO_DATATYPE type = 0;
        size_t size = 0;
        if (rule.stringCommand >= 0) {
            // The size a call reports counts the terminator: "FG0" needs 4.
            const size_t needed = rule.text.size() + 1;
            ASSERT_EQ(rule.info(rule.stringCommand, &type, nullptr, &size), GC_ERR_SUCCESS);
            EXPECT_EQ(type, INFO_DATATYPE_STRING);
            EXPECT_EQ(size, needed);
            // The '#' filling shows which bytes a call has written.
            std::string room(needed, '#');
            // One byte short, so only the terminator has no room. For "CXP" the call gets size 3
            // of 4, copies the three letters, leaves the '#' behind them and answers
            // GC_ERR_INVALID_PARAMETER, not GC_ERR_BUFFER_TOO_SMALL.
            size = rule.text.size();
            EXPECT_EQ(rule.info(rule.stringCommand, &type, room.data(), &size), GC_ERR_INVALID_PARAMETER);
            EXPECT_EQ(room.substr(0, rule.text.size()), rule.text) << "the part that fits is copied";
            EXPECT_EQ(room.back(), '#') << "without a terminator";
            EXPECT_EQ(size, rule.text.size()) << "the caller's size stays";
            // The message has to be read before the next failing call replaces it. For IFGetInfo
            // with "CXP" it starts with the call's name and ends in "(3/4)".
            EXPECT_EQ(LastError(), std::string(rule.call) +
                                       " - GC_ERR_INVALID_PARAMETER: buffer size too small to contain NULL "
                                       "termination (" +
                                       std::to_string(rule.text.size()) + "/" + std::to_string(needed) + ")");
            // A text of one character would make the next size 0, which is no longer a short
            // buffer.
            if (rule.text.size() > 1) {
                // Two bytes short, so the text itself is cut and the other error is due: "FG0"
                // gets size 2.
                size = rule.text.size() - 1;
                EXPECT_EQ(rule.info(rule.stringCommand, &type, room.data(), &size), GC_ERR_BUFFER_TOO_SMALL);
                EXPECT_NE(LastError().find(" - GC_ERR_BUFFER_TOO_SMALL: buffer length is too small to hold data ("),
                          std::string::npos);
            }
            // Set anew because the calls above take size as input and may write to it. The last
            // byte of room was still '#' after the first short call, so the comparison below also
            // shows that the terminator is written.
            size = needed;
            EXPECT_EQ(rule.info(rule.stringCommand, &type, room.data(), &size), GC_ERR_SUCCESS);
            EXPECT_STREQ(room.c_str(), rule.text.c_str());
        }
        if (rule.numberCommand >= 0) {
            size = 0;
            ASSERT_EQ(rule.info(rule.numberCommand, &type, nullptr, &size), GC_ERR_SUCCESS);
            EXPECT_EQ(size, rule.width);
            uint64_t value = 0;
            // One byte short again, but for a number the call writes the needed size back: with a
            // width of 8 it gets 7 and leaves 8. The string that lacked only its terminator left
            // the caller's size alone.
            size = rule.width - 1;
            EXPECT_EQ(rule.info(rule.numberCommand, &type, &value, &size), GC_ERR_BUFFER_TOO_SMALL);
            EXPECT_EQ(size, rule.width);
        }
        // Any value but 0 would do; it shows that the call itself sets the size to 0 when it
        // refuses the command.
        size = 77;
        uint64_t value = 0;
        EXPECT_EQ(rule.info(rule.unserved, &type, &value, &size), GC_ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(size, 0u);
        // The command is still the refused one, so this answer shows that a null type pointer is
        // reported ahead of an unserved command.
        EXPECT_EQ(rule.info(rule.unserved, nullptr, nullptr, &size), GC_ERR_INVALID_PARAMETER) << "no type pointer";
    }
}

// One run, in queued mode; the stream is open for the calls on it, but no acquisition is started.
INSTANTIATE_TEST_SUITE_P(Modes, InfoRules, ::testing::Values(true), ModeName);

}  // namespace
}  // namespace InfoRules_test
