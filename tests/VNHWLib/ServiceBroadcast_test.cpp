// Hardware messages and the service broadcast: the record layout, the
// dispatch rules of the listener and the road from the service's publisher to
// a client's callbacks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../VNLogger/VNLogCapture.h"
#include "../common/OtherUsers.h"
#include "DMAController.h"
#include "Internal/VNHWServiceBroadcast.h"
#include "SharedBoardTestSupport.h"
#include "VNHWMessages.h"
#include "VNHWSharedObjectNames.h"
#include "VNIPCEndpoint.h"
#include "VNIPCMessageSocket.h"
#include "VNLoggerChannel.h"
#include "VNLoggerHook.h"

namespace ServiceBroadcast_test {

using SharedBoardTest::BoardRecord;
using SharedBoardTest::UniqueBus;

namespace {

// Interrupt numbers of the test's controllers: a controller whose messages go
// to the callbacks, a DMA channel (whose number also has an interrupt
// controller of the callback kind: the DMA controller comes first), and a
// controller in broadcast mode.
constexpr uint32_t kCallbackInterrupt = 11;
constexpr uint32_t kDmaInterrupt = 3;
constexpr uint32_t kBroadcastModeInterrupt = 12;

// Gives `record` the controllers above, as the descriptor load would.
void AddTestControllers(VNHW_HANDLE_STRUCT& record) {
    const Json::Value noSection;
    record.dmaControllers.push_back(std::make_shared<DMAController>(record, noSection));
    // Both maps are indexed by interrupt number and hold an index into their controller list, with
    // -1 for no controller.
    record.dmaChannelMap.assign(32, -1);
    record.dmaChannelMap[kDmaInterrupt] = 0;

    auto callbacks = std::make_shared<InterruptController>(record, noSection);
    auto broadcasting = std::make_shared<InterruptController>(record, noSection);
    broadcasting->dispatchMode = InterruptController::DISPATCH_BROADCAST;
    record.interruptControllers = {callbacks, broadcasting};
    // With 16 entries here, number 5 is inside the map but has no controller, while 20 is past its
    // end; the dispatch cases use both.
    record.interruptMap.assign(16, -1);
    record.interruptMap[kCallbackInterrupt] = 0;
    record.interruptMap[kDmaInterrupt] = 0;
    record.interruptMap[kBroadcastModeInterrupt] = 1;
}

VNHWMSG_DETAILS Details(uint32_t interruptNumber, uint32_t firstWord = 0) {
    VNHWMSG_DETAILS details{};
    details.interruptNumber = interruptNumber;
    details.elementWidth = 4;
    details.element[0] = firstWord;
    details.handled = 0x77;  // whatever the publisher left there
    return details;
}

// Every call a callback receives, in order: (which callback, first word).
struct CallLog {
    // Guards calls, because callbacks run on the listener's thread in the tests that open the
    // boards.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, uint32_t>> calls;

    void Add(int who, uint32_t word) {
        std::lock_guard<std::mutex> guard(mutex);
        calls.emplace_back(who, word);
        changed.notify_all();
    }
    // Hands over the recorded calls and leaves the log empty, so a second Take returns just what
    // came in between.
    std::vector<std::pair<int, uint32_t>> Take() {
        std::lock_guard<std::mutex> guard(mutex);
        return std::move(calls);
    }
};

struct Callback {
    CallLog* log;
    int who;
    bool markHandled;
    // Starts at a value that is neither the cleared flag nor the 0x77 from Details, so a callback
    // that never ran can't pass for one that saw 0.
    uint8_t flagSeen = 0xEE;
};

int RecordingCallback(VNHWMSG_DETAILS* message, void* userData) {
    auto* callback = static_cast<Callback*>(userData);
    // Has to be read before markHandled sets the flag below, or the test would see the callback's
    // own value.
    callback->flagSeen = message->handled;
    callback->log->Add(callback->who, message->element[0]);
    if (callback->markHandled) message->handled = 1;
    return 0;
}

class BroadcastTest : public ::testing::Test {
protected:
    // Appends to the record directly, without a board handle. Callbacks run in the order they are
    // registered, and the record keeps a raw pointer, so the Callback has to stay alive while
    // messages can still be dispatched.
    void Register(VNHW_HANDLE_STRUCT& record, Callback& callback) {
        record.hwMessageCallbacks.push_back(HWCallbackListenner{RecordingCallback, &callback});
    }

    CallLog log;
};

TEST(HwMessageRecord, LayoutOnTheWire) {
    VNHWMSG_DETAILS details = Details(kCallbackInterrupt, 0x04030201);
    details.elementWidth = 16;
    const std::string message = VNHW_ComposeBroadcastMessage(details);
    // The topic takes bytes 0 to 5, the interrupt number starts at 6, the element width at 10 and
    // the elements at 18. The 16 bytes from there end at 33, which puts the flag at 34 and makes
    // the size 35.
    ASSERT_EQ(message.size(), 35u);
    EXPECT_EQ(std::memcmp(message.data(), "hwMSG\0", 6), 0);
    EXPECT_EQ(static_cast<uint8_t>(message[6]), 11);     // interrupt number, little-endian
    EXPECT_EQ(static_cast<uint8_t>(message[10]), 16);    // element width
    EXPECT_EQ(static_cast<uint8_t>(message[18]), 0x01);  // first element byte
    EXPECT_EQ(static_cast<uint8_t>(message[34]), 0x77);  // handled flag
}

TEST(HwMessageRecord, RegisterRefusesAHandleOutsideTheTable) {
    EXPECT_EQ(VNHW_HWMSGCallbackRegister(VNHWHANDLE(0x108), RecordingCallback, nullptr), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_HWMSGCallbackRegister(VNHWHANDLE(0xFF), RecordingCallback, nullptr), HW_NOT_FOUND);
}

// A received message and how many callbacks it reaches.
struct DispatchCase {
    const char* what;
    std::string message;
    std::size_t expectedCalls;
};

TEST_F(BroadcastTest, DispatchRules) {
    BoardRecord client(UniqueBus(), false, true);
    AddTestControllers(*client);
    Callback first{&log, 1, false};
    Callback second{&log, 2, false};
    Register(*client, first);
    Register(*client, second);

    // The full record is 35 bytes, so cutting it to 34 loses just the handled flag, and that is
    // enough to have it dropped. Extra bytes at the end do no harm.
    const std::string full = VNHW_ComposeBroadcastMessage(Details(kCallbackInterrupt, 7));
    const DispatchCase cases[] = {
        {"record of a callback controller", full, 2},
        {"longer message", full + "trailing", 2},
        {"one byte short", full.substr(0, 34), 0},
        {"topic only", full.substr(0, 6), 0},
        {"empty", std::string(), 0},
        {"DMA channel interrupt", VNHW_ComposeBroadcastMessage(Details(kDmaInterrupt)), 0},
        {"controller in broadcast mode", VNHW_ComposeBroadcastMessage(Details(kBroadcastModeInterrupt)), 0},
        {"interrupt inside the maps without controller", VNHW_ComposeBroadcastMessage(Details(5)), 0},
        {"interrupt beyond the maps", VNHW_ComposeBroadcastMessage(Details(20)), 0},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The return value is the number of callbacks called. Neither callback marks the message
        // handled, so a record that passes the checks reaches both.
        EXPECT_EQ(VNHW_HandleBroadcastMessage(*client, c.message), c.expectedCalls);
    }
    EXPECT_EQ(first.flagSeen, 0) << "the handled flag is cleared before each call";
}

// A registered callback is not enough: with empty interrupt maps the number 11 leads to no
// controller, and the message goes no further.
TEST_F(BroadcastTest, WithoutControllersEveryMessageIsDropped) {
    BoardRecord client(UniqueBus(), false, true);
    Callback first{&log, 1, false};
    Register(*client, first);
    EXPECT_EQ(VNHW_HandleBroadcastMessage(*client, VNHW_ComposeBroadcastMessage(Details(kCallbackInterrupt))), 0u);
}

TEST_F(BroadcastTest, HandledFlagStopsTheChainForThatRecordOnly) {
    BoardRecord client(UniqueBus(), false, true);
    AddTestControllers(*client);
    Callback first{&log, 1, false};
    Callback stopper{&log, 2, true};
    Callback last{&log, 3, false};
    Register(*client, first);
    Register(*client, stopper);
    Register(*client, last);

    const std::string message = VNHW_ComposeBroadcastMessage(Details(kCallbackInterrupt, 5));
    EXPECT_EQ(VNHW_HandleBroadcastMessage(*client, message), 2u);
    EXPECT_EQ(VNHW_HandleBroadcastMessage(*client, message), 2u);
    // The stopper sets the flag in the first dispatch, yet the second dispatch of the same message
    // calls callbacks 1 and 2 again. The flag therefore does not carry over, and callback 3 is
    // reached in neither round.
    const std::vector<std::pair<int, uint32_t>> expected{{1, 5}, {2, 5}, {1, 5}, {2, 5}};
    EXPECT_EQ(log.Take(), expected);
}

TEST_F(BroadcastTest, PublishedRecordReachesTheClientCallbacks) {
    // Service and client share one bus number, so that the client listens on the endpoint the
    // service publishes to.
    const uint32_t bus = UniqueBus();
    BoardRecord service(bus, true, true);
    BoardRecord client(bus, false, true);
    AddTestControllers(*client);
    Callback callback{&log, 1, true};
    Register(*client, callback);
    service->PostDeviceOpen();
    client->PostDeviceOpen();

    // A subscription takes effect some time after the listener starts, and
    // records published before that are lost: publish until one arrives.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool arrived = false;
    for (uint32_t sequence = 1; !arrived && std::chrono::steady_clock::now() < giveUp; ++sequence) {
        VNHW_PublishHwMessage(*service, Details(kCallbackInterrupt, sequence));
        std::unique_lock<std::mutex> guard(log.mutex);
        // Waits up to 100 ms for the listener's callback before the next record is published. The
        // predicate is checked under the log's mutex, so a call that arrives before the wait
        // starts is not missed.
        arrived = log.changed.wait_for(guard, std::chrono::milliseconds(100), [&] { return !log.calls.empty(); });
    }
    ASSERT_TRUE(arrived);
    const auto calls = log.Take();
    EXPECT_EQ(calls.front().first, 1);
    // Earlier records may have been lost, so the first one to arrive can carry any sequence number
    // from 1 up.
    EXPECT_GE(calls.front().second, 1u);

    // Joins the listener before the test ends. The callback is declared after the client and so is
    // destroyed first; a listener still running could then call into a dead object.
    client->StopServiceBroadcastListener();
    EXPECT_FALSE(client->broadcastListener.joinable());
}

TEST(BroadcastRetryDelay, DoublesAfterEachFailureUpToTheLongest) {
    using std::chrono::milliseconds;
    // The wait is 10 ms times 2 to the power of failures minus one: 7 failures give 640 ms, and 8
    // would give 1280 ms but are held at 1000. The largest count checks that the doubling does not
    // overflow.
    const std::pair<uint32_t, milliseconds> cases[] = {
        {0, milliseconds(0)},    {1, milliseconds(10)},    {2, milliseconds(20)},
        {3, milliseconds(40)},   {7, milliseconds(640)},   {8, milliseconds(1000)},
        {9, milliseconds(1000)}, {0xFFFFFFFFu, milliseconds(1000)},
    };
    for (const auto& c : cases) EXPECT_EQ(VNHW_BroadcastRetryDelay(c.first), c.second) << c.first << " failures";
}

// Installs a logger hook for the life of the object.
class InstalledHook {
public:
    explicit InstalledHook(VNLoggerHook& hook) { VNInstallLoggerHook(&hook); }
    // Removes whatever hook is installed and does not bring back an earlier one, so these objects
    // should not be nested.
    ~InstalledHook() { VNInstallLoggerHook(nullptr); }
    // A copy would remove the hook when it is destroyed, while the first object still counts on
    // it.
    InstalledHook(const InstalledHook&) = delete;
    InstalledHook& operator=(const InstalledHook&) = delete;
};

// After the service stopped, another user binds the board's broadcast
// endpoint and publishes: the client's listener discards what arrives, and
// from then on every receive is refused at once. The listener waits longer
// after each refusal instead of spinning, the refusal is logged once, no
// forged record reaches the callbacks, and the listener stops when asked.
TEST_F(BroadcastTest, RefusedEndpointIsRetriedWithWaitsAndLoggedOnce) {
    if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
    const uint32_t bus = UniqueBus();
    BoardRecord service(bus, true, true);
    BoardRecord client(bus, false, true);
    AddTestControllers(*client);
    Callback callback{&log, 1, false};
    Register(*client, callback);
    service->PostDeviceOpen();
    client->PostDeviceOpen();
    const std::string name = ConstructServiceBroadcastName(*client);
    const std::string path = VNIPC::EndpointPath(name);
    // The service has to be gone and its socket file removed before the impostor can bind the same
    // path.
    service.reset();
    ::unlink(path.c_str());

    VNTest::CaptureHook records;
    // Declared after the capture hook, so it is destroyed first and the logger never holds a
    // pointer to a dead hook.
    InstalledHook installed(records);
    VNIPC::MessageSocket impostor(VNIPC::Engine::NANOMSG, VNIPC::Protocol::PUB, name);
    ASSERT_TRUE(impostor.IsConnected());
    ASSERT_TRUE(OtherUsers::Plant(path, OtherUsers::Role::Other, 0666));
    const std::string forged = VNHW_ComposeBroadcastMessage(Details(kCallbackInterrupt, 9));
    // Keeps sending while it waits, since the listener needs something to receive before it starts
    // refusing. By the retry delays, the waits after the first five failures add up to 10 + 20 +
    // 40 + 80 + 160 = 310 ms.
    ASSERT_TRUE(VNTest::WaitUntil([&] {
        impostor.Send(forged.data(), forged.size(), 0);
        return client->broadcastFailures.load() >= 6;
    }));
    // Stopped before the log is counted, so that the listener adds no more records or calls during
    // the checks.
    client->StopServiceBroadcastListener();
    EXPECT_FALSE(client->broadcastListener.joinable());

    int refusals = 0;
    for (const std::string& record : records.records())
        if (record.find("refused") != std::string::npos) ++refusals;
    EXPECT_EQ(refusals, 1) << "one refusal record per cause, not per attempt";
    EXPECT_TRUE(log.Take().empty()) << "a forged record reached the callbacks";
    ::unlink(path.c_str());
}

TEST_F(BroadcastTest, PublishingWithoutSocketSendsNothing) {
    // PostDeviceOpen is left out on purpose: without it the service has no broadcast socket, and
    // publishing must neither fail nor create one.
    BoardRecord service(UniqueBus(), true, true);
    VNHW_PublishHwMessage(*service, Details(kCallbackInterrupt));
    EXPECT_EQ(service->broadcastSocket, nullptr);
}

}  // namespace

namespace {

// A controller that counts the messages handed to it and marks them handled.
class CountingController : public InterruptController {
public:
    explicit CountingController(VNHW_HANDLE_STRUCT& record) : InterruptController(record, Json::Value()) {}
    int GenericMsgHandler(VNHWMSG_DETAILS* message) override {
        ++handled;
        message->handled = 1;
        // A value other than 0, so the test can tell the controller's result from the 0 returned
        // when no controller is found.
        return 7;
    }
    int handled = 0;
};

TEST(GenericMessageHandler, ReachesOnlyAMappedInterruptController) {
    VNHW_HANDLE_STRUCT record;
    auto controller = std::make_shared<CountingController>(record);
    record.interruptControllers.push_back(controller);
    // Interrupt 0 is in the map without a controller, 1 leads to the counting controller and 2 is
    // past the end.
    record.interruptMap = {-1, 0};

    VNHWMSG_DETAILS unmapped = Details(0);
    VNHWMSG_DETAILS beyond = Details(2);
    EXPECT_EQ(VNHW_HANDLE_STRUCT::hwGenericMsgHandler(&unmapped, &record), 0);
    EXPECT_EQ(VNHW_HANDLE_STRUCT::hwGenericMsgHandler(&beyond, &record), 0);
    EXPECT_EQ(controller->handled, 0);

    VNHWMSG_DETAILS mapped = Details(1);
    // The controller's return value and its change to the message both come back to the caller, so
    // the handler works on the caller's record and not on a copy.
    EXPECT_EQ(VNHW_HANDLE_STRUCT::hwGenericMsgHandler(&mapped, &record), 7);
    EXPECT_EQ(controller->handled, 1);
    EXPECT_EQ(mapped.handled, 1);
}

}  // namespace
}  // namespace ServiceBroadcast_test
