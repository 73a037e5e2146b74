// The callbacks an application registers on a grabber: device events, the
// frame callback slot, aux data built from the board's notifications; the
// status and event-message calls.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "FGLibTestSupport.h"
#include "VNFGLibGrabber.h"
#include "device/VNFG_Device.h"
#include "grabber/DeviceEvents.h"

namespace GrabberCallbacks_test {
namespace {

using FGLibTest::ScopedGrabberRecord;

// Exercises the callback registrations of a grabber through the library's calls and fires them by
// hand: device events through the device object's EventFire, aux data by handing a made-up
// notification to hwGenericMsgHandler. The recording callbacks write to the Calls object behind
// g_calls, so a test points g_calls at its own object before it fires anything and clears it at
// the end. Firing order follows function addresses, which the link decides, so the tests sort the
// functions first and derive the expected names from the result. The remaining tests compare the
// return codes of the frame slot, status and event-message calls.
constexpr FGHANDLE kHandle = 0x10000;

// A record of grabber 0 with a base device behind it.
class GrabberCallbacks : public ::testing::Test {
protected:
    GrabberCallbacks() { m_grabber.record().device.reset(new VNFG_Device); }

    FG_HANDLE_INFO& record() { return m_grabber.record(); }

    // A notification of the board as the hardware layer hands it over.
    static VNHWMSG_DETAILS Notification(uint32_t interrupt, uint64_t length, uint64_t first, uint64_t second) {
        VNHWMSG_DETAILS message;
        // Clears what is not set below, so the tests can expect zero where nothing was copied. The
        // second value starts at element[2]; the tests read it back at byte 8 of the delivered
        // data.
        std::memset(&message, 0, sizeof message);
        message.interruptNumber = interrupt;
        message.elementWidth = length;
        std::memcpy(&message.element[0], &first, sizeof first);
        std::memcpy(&message.element[2], &second, sizeof second);
        return message;
    }

private:
    ScopedGrabberRecord m_grabber;
};

// One string per call in order, the function's letter followed by its context text: "A2" is EventA
// called with context "2". The aux records are kept as copies because a callback may change the
// one it is handed.
struct Calls {
    std::vector<std::string> order;
    std::vector<VNFG_AUX_DATA> aux;
};

// The callbacks are plain functions that cannot capture a test's local object, so they reach it
// through this pointer. It must be set before any recording callback fires.
Calls* g_calls = nullptr;

// Upper-case letters mark device events, lower-case ones aux data. The context is read as a C
// string, so a registration that is going to fire needs a non-null context.
void EventA(void* context, _VNDEVICE_EVENT*) {
    g_calls->order.push_back(std::string("A") + static_cast<char*>(context));
}
void EventB(void* context, _VNDEVICE_EVENT*) {
    g_calls->order.push_back(std::string("B") + static_cast<char*>(context));
}

// Copies the record before overwriting the type, so the log holds what was delivered, not the 99.
void AuxA(VNFG_AUX_DATA* data, void* context) {
    g_calls->order.push_back(std::string("a") + static_cast<char*>(context));
    g_calls->aux.push_back(*data);
    data->type = 99;  // must not reach the next callback
}
void AuxB(VNFG_AUX_DATA* data, void* context) {
    g_calls->order.push_back(std::string("b") + static_cast<char*>(context));
    g_calls->aux.push_back(*data);
}
// Records nothing and so never shows in Calls::order. An exception that escaped
// hwGenericMsgHandler would fail the test that registers it.
void AuxThrows(VNFG_AUX_DATA*, void*) { throw std::runtime_error("application failure"); }

// Two functions ordered by their addresses.
template <class F>
std::pair<F, F> ByAddress(F x, F y) {
    // The addresses are compared as integers because the language leaves the result of < on
    // unrelated function pointers unspecified.
    return reinterpret_cast<uintptr_t>(x) < reinterpret_cast<uintptr_t>(y) ? std::make_pair(x, y)
                                                                           : std::make_pair(y, x);
}

TEST_F(GrabberCallbacks, DeviceEventsFireInAscendingAddressOrder) {
    Calls calls;
    g_calls = &calls;
    auto [low, high] = ByAddress<VNDeviceEventCallBack>(EventA, EventB);
    char first[] = "1", second[] = "2";
    // The higher address is registered first, so firing in registration order would fail the
    // check. The third call must not add a second entry for the same function: with EventA the
    // lower one, the order is "A1", "B2".
    ASSERT_EQ(VNDeviceEventCallBackRegister(kHandle, high, first), FGSTATUS_OK);
    ASSERT_EQ(VNDeviceEventCallBackRegister(kHandle, low, first), FGSTATUS_OK);
    ASSERT_EQ(VNDeviceEventCallBackRegister(kHandle, high, second), FGSTATUS_OK);  // replaces the context
    _VNDEVICE_EVENT event{};
    event.eventId = VNDEVICE_EVENT_TEMPERATURE;
    record().device->EventFire(event);
    const std::string lowName = low == EventA ? "A" : "B", highName = high == EventA ? "A" : "B";
    EXPECT_EQ(calls.order, (std::vector<std::string>{lowName + "1", highName + "2"}));

    // Registration reports a handle without a grabber, while unregistration answers FGSTATUS_OK
    // for it.
    EXPECT_EQ(VNDeviceEventCallBackRegister(0, EventA, nullptr), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNDeviceEventCallBackRegister(0x20000, EventA, nullptr), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNDeviceEventCallBackUnregister(0x20000, EventA), FGSTATUS_OK);
    EXPECT_EQ(VNDeviceEventCallBackUnregister(kHandle, low), FGSTATUS_OK);
    calls.order.clear();
    record().device->EventFire(event);
    EXPECT_EQ(calls.order, (std::vector<std::string>{highName + "2"}));
    g_calls = nullptr;
}

TEST_F(GrabberCallbacks, AuxDataIsThe29ByteRecordWithTheTimeStampTimesEight) {
    Calls calls;
    g_calls = &calls;
    char context[] = "x";
    ASSERT_EQ(VNFG_AuxDataCallbackRegister(kHandle, AuxB, context), FGSTATUS_OK);
    // For interrupt 11 the first eight bytes arrive unchanged and the second value is multiplied
    // by eight, 1000 becoming 8000.
    VNHWMSG_DETAILS message = Notification(11, 16, 0x0123456789ABCDEFull, 1000);
    hwGenericMsgHandler(&message, &record());
    ASSERT_EQ(calls.aux.size(), 1u);
    const VNFG_AUX_DATA& aux = calls.aux[0];
    EXPECT_EQ(sizeof aux, 29u);
    EXPECT_EQ(uint32_t{aux.type}, 11u);
    EXPECT_EQ(aux.reserved, 0);
    // The gtest macros take their arguments by reference, which cannot bind to a packed field, so
    // length and type are compared through copies.
    const uint64_t length = aux.length;  // a packed field
    EXPECT_EQ(length, 16u);
    uint64_t state = 0, timeStamp = 0;
    std::memcpy(&state, aux.data, 8);
    std::memcpy(&timeStamp, aux.data + 8, 8);
    EXPECT_EQ(state, 0x0123456789ABCDEFull);
    EXPECT_EQ(timeStamp, 8000u);
    EXPECT_EQ(message.element[2], 1000u) << "the notification itself is left alone";
    g_calls = nullptr;
}

TEST_F(GrabberCallbacks, AuxDataCopiesAtMostTheNotificationsLength) {
    Calls calls;
    g_calls = &calls;
    char context[] = "x";
    ASSERT_EQ(VNFG_AuxDataCallbackRegister(kHandle, AuxB, context), FGSTATUS_OK);
    // The reported length is the notification's own, even at 1000, while the data stops at 16
    // bytes and the rest stays zero. Interrupt 5 also shows that not every type has its second
    // value scaled: all ones times eight would end in 0xF8, but byte 8 must be 0xFF.
    const struct {
        uint64_t length;
        std::size_t copied;
    } cases[] = {{0, 0}, {4, 4}, {16, 16}, {1000, 16}};
    for (const auto& c : cases) {
        calls.aux.clear();
        VNHWMSG_DETAILS message = Notification(5, c.length, ~0ull, ~0ull);
        hwGenericMsgHandler(&message, &record());
        ASSERT_EQ(calls.aux.size(), 1u);
        const uint64_t length = calls.aux[0].length;  // a packed field
        EXPECT_EQ(length, c.length);
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_EQ(calls.aux[0].data[i], i < c.copied ? 0xFF : 0) << c.length << " byte " << i;
    }
    g_calls = nullptr;
}

TEST_F(GrabberCallbacks, AuxCallbacksRunInAddressOrderKeepingTheFirstContext) {
    Calls calls;
    g_calls = &calls;
    auto [low, high] = ByAddress<VNFG_AuxDataCallback>(AuxA, AuxB);
    char first[] = "1", second[] = "2";
    EXPECT_EQ(VNFG_AuxDataCallbackRegister(kHandle, nullptr, first), FGSTATUS_INVALID_VALUE);
    EXPECT_EQ(VNFG_AuxDataCallbackRegister(0, AuxA, first), FGSTATUS_UNKNOWN_HANDLE);
    ASSERT_EQ(VNFG_AuxDataCallbackRegister(kHandle, high, first), FGSTATUS_OK);
    ASSERT_EQ(VNFG_AuxDataCallbackRegister(kHandle, low, first), FGSTATUS_OK);
    // Unlike the device events, registering an aux function again succeeds without replacing its
    // context.
    ASSERT_EQ(VNFG_AuxDataCallbackRegister(kHandle, high, second), FGSTATUS_OK);  // keeps "1"
    ASSERT_EQ(VNFG_AuxDataCallbackRegister(kHandle, AuxThrows, nullptr), FGSTATUS_OK);
    VNHWMSG_DETAILS message = Notification(4, 8, 1, 0);
    hwGenericMsgHandler(&message, &record());
    const std::string lowName = low == AuxA ? "a" : "b", highName = high == AuxA ? "a" : "b";
    EXPECT_EQ(calls.order, (std::vector<std::string>{lowName + "1", highName + "1"}));
    // AuxA sets the type to 99 in the record it receives. Where it has the lower address, AuxB
    // would see 99 if both shared one record.
    for (const VNFG_AUX_DATA& aux : calls.aux) EXPECT_EQ(uint32_t{aux.type}, 4u);

    EXPECT_EQ(VNFG_AuxDataCallbackUnregister(kHandle, low), FGSTATUS_OK);
    EXPECT_EQ(VNFG_AuxDataCallbackUnregister(kHandle, low), FGSTATUS_OK);  // not found: logged only
    calls.order.clear();
    hwGenericMsgHandler(&message, &record());
    EXPECT_EQ(calls.order, (std::vector<std::string>{highName + "1"}));
    // A null function is refused on registration but means "all" here, so AuxThrows goes too.
    EXPECT_EQ(VNFG_AuxDataCallbackUnregister(kHandle, nullptr), FGSTATUS_OK);  // removes every callback
    calls.order.clear();
    hwGenericMsgHandler(&message, &record());
    EXPECT_TRUE(calls.order.empty());
    EXPECT_EQ(VNFG_AuxDataCallbackUnregister(0x30000, AuxA), FGSTATUS_OK);
    g_calls = nullptr;
}

TEST_F(GrabberCallbacks, ACallbackMayUnregisterItselfWhileFired) {
    // Static because a member function of a local class cannot use the test's automatic variables.
    // It is set to zero again because a static keeps its value when the test is repeated in one
    // process.
    static int calls = 0;
    calls = 0;
    struct Self {
        static void Callback(VNFG_AUX_DATA*, void*) {
            ++calls;
            // The removal happens while hwGenericMsgHandler is still firing, so the handler has to
            // cope with its list changing and must not hold a lock this call would wait for.
            VNFG_AuxDataCallbackUnregister(kHandle, Callback);
        }
    };
    ASSERT_EQ(VNFG_AuxDataCallbackRegister(kHandle, Self::Callback, nullptr), FGSTATUS_OK);
    VNHWMSG_DETAILS message = Notification(4, 8, 1, 0);
    hwGenericMsgHandler(&message, &record());
    hwGenericMsgHandler(&message, &record());
    EXPECT_EQ(calls, 1);
}

void Frame(uint32_t, void*) {}
void OtherFrame(uint32_t, void*) {}

TEST_F(GrabberCallbacks, FrameCallbackSlotHoldsOnePair) {
    int context = 0;
    EXPECT_EQ(VNFG_CallbackRegister(0, Frame, nullptr), FGSTATUS_UNKNOWN_HANDLE);
    ASSERT_EQ(VNFG_CallbackRegister(kHandle, Frame, nullptr), FGSTATUS_OK);
    // Replaces function and context together, so the slot never pairs one registration's function
    // with another's context.
    ASSERT_EQ(VNFG_CallbackRegister(kHandle, OtherFrame, &context), FGSTATUS_OK);
    std::vector<GrabberFrameCallback> slot = record().frameCallback.Copy();
    ASSERT_EQ(slot.size(), 1u);
    EXPECT_EQ(slot[0].function, OtherFrame);
    EXPECT_EQ(slot[0].context, &context);
    EXPECT_EQ(VNFG_CallbackUnregister(kHandle, Frame), FGSTATUS_OK) << "clears the slot whatever function is given";
    EXPECT_TRUE(record().frameCallback.Empty());
    EXPECT_EQ(VNFG_CallbackUnregister(0, Frame), FGSTATUS_OK);
}

TEST_F(GrabberCallbacks, EventMessagesOfADeviceWithoutEventSupport) {
    EXPECT_EQ(VNFG_DevicePortSendEventMessage(kHandle, 0, 1, nullptr, 0), FGSTATUS_FEATURE_NOT_IMPLEMENTED);
    EXPECT_EQ(VNFG_DevicePortSendEventMessage(0, 0, 1, nullptr, 0), FGSTATUS_UNKNOWN_HANDLE);
}

TEST_F(GrabberCallbacks, StatusOfABoardWithoutSystemModuleIsAFailure) {
    _VNDEVICE_STATUS status{};
    status.version = 2;
    EXPECT_EQ(VNDevice_GetStatus(kHandle, &status), FGSTATUS_HARDWARE_ERROR);
    EXPECT_EQ(VNDevice_GetStatus(0, &status), FGSTATUS_UNKNOWN_HANDLE);
    const char* text = "untouched";
    // An unknown handle still writes the output: the pointer is set to null. For the known board
    // the call succeeds and the failure is told in the text instead.
    EXPECT_EQ(VNDevice_GetStatusString(0, &text), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(VNDevice_GetStatusString(kHandle, &text), FGSTATUS_OK);
    EXPECT_STREQ(text, "E: Internal error");
}

TEST(CameraEvents, OnlyTheExtendersAcquisitionEventsAreTakenUp) {
    FG_CAMERA_INTERNAL_INFO camera;
    // Each step below changes one condition of the accepted case: the extender's model name, event
    // 0x8002, at least four bytes and the value 174. Only the last call meets them all, and its
    // nonzero result shows that the event was taken up.
    uint32_t value = 174;
    EXPECT_EQ(EventCallbackImpl(0, 0x8002, &value, 4, &camera), 0u) << "another camera model";
    std::strcpy(camera.info.deviceModelName, "VORN Brisel Extender");
    EXPECT_EQ(EventCallbackImpl(0, 0x8001, &value, 4, &camera), 0u) << "another event";
    EXPECT_EQ(EventCallbackImpl(0, 0x8002, &value, 3, &camera), 0u) << "too short";
    value = 173;
    EXPECT_EQ(EventCallbackImpl(0, 0x8002, &value, 4, &camera), 0u) << "acquisition disable";
    value = 174;
    EXPECT_EQ(EventCallbackImpl(0, 0x8002, &value, 4, &camera), 0x80000000u) << "restart without a stream";
}

}  // namespace
}  // namespace GrabberCallbacks_test
