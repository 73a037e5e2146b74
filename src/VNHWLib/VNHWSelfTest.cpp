/*
 * Runs the board's diagnostics. The DMA test is split over two threads: VNHW_DmaTest stores its
 * arguments as four atomic words in the device record, starts the DMA and returns, and
 * HW_DMA_Test_Callback, which is handed only the device, loads them again to end the test. One
 * device has one set of these words, so it can carry one DMA test at a time. The memory test
 * instead blocks its caller while it polls an engine, and the register dump reads and logs before
 * it clears the interrupt counters.
 */
#include "VNHWSelfTest.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "DEVICE_INFO_DATA.h"
#include "DMAController.h"
#include "GlobalInterruptsController.h"
#include "VNHWDmaStream.h"
#include "VNHWHandleCheck.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "WD_Library.h"
#include "sgdma_dispatcher.h"
#include "vnhw_regs.h"

VNLOGGER_BIND_FILE();

namespace {

// ---- DMA test -------------------------------------------------------------

// Bit of the test-source control register that runs the source.
constexpr uint32_t kTestSourceRun = 1u << 2;
// 100 * 1000 * 1000 ns is 100 ms, the time fetch done has to hold before the test is ended.
constexpr long kFetchDoneRecheckNs = 100L * 1000 * 1000;

// The running DMA test's words in the device record.
enum DmaTestWord : size_t { WORD_COMPLETION = 0, WORD_RECORD = 1, WORD_CONTROL_REGISTER = 2, WORD_STREAM = 3 };

// The release store pairs with the acquire load in LoadWord: a thread that sees a word also sees
// everything written before it was stored.
void StoreWord(VNHW_HANDLE_STRUCT& device, DmaTestWord word, uint64_t value) {
    __atomic_store_n(&device.dmaSelfTestState[word], value, __ATOMIC_RELEASE);
}

uint64_t LoadWord(const VNHW_HANDLE_STRUCT& device, DmaTestWord word) {
    return __atomic_load_n(&device.dmaSelfTestState[word], __ATOMIC_ACQUIRE);
}

// ---- memory test ----------------------------------------------------------

constexpr uint32_t kMemoryTestBar = 2;
// Each engine has the same register layout at its own base, so for engine 2 the start register is
// 0x7100, the status 0x7104 and the first result word 0x7120.
constexpr uint64_t kMemoryEngine1 = 0x7000;
constexpr uint64_t kMemoryEngine2 = 0x7100;
constexpr uint64_t kEngineStart = 0x00;  // 1 starts, 0 stops
constexpr uint64_t kEngineStatus = 0x04;
constexpr uint64_t kEngineFirstResult = 0x20;
constexpr uint32_t kEngineFinished = 1u << 0;
// 100 polls with a pause of 100 ms each limit the wait to about 10 seconds.
constexpr uint32_t kEnginePolls = 100;
constexpr long kEnginePollPauseNs = 100L * 1000 * 1000;

// ---- register dump --------------------------------------------------------

constexpr uint32_t kDispatcherDumpBar = 2;
constexpr uint64_t kDispatcher0 = 0x8000;
constexpr uint64_t kDispatcher1 = 0x8100;
constexpr uint64_t kDispatcherStatus = 0x00;
constexpr uint64_t kDispatcherControl = 0x04;
// The dump shifts the word right by 16 to show this field alone: 0x00120034 is logged as 0x12.
constexpr uint64_t kDispatcherSequence = 0x10;  // bits 31-16
constexpr size_t kClearedCounters = 16;

// A steady clock does not follow changes of the wall clock, so the difference between two stamps
// is a true duration.
uint64_t TestClockMilliseconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void PauseTest(long nanoseconds) {
    // tv_nsec must stay below one second, hence the split: 100000000 ns becomes 0 s and 100000000
    // ns.
    timespec remaining{nanoseconds / 1000000000L, nanoseconds % 1000000000L};
    // A signal can cut the sleep short. nanosleep then stores the time still left, and the loop
    // sleeps just that remainder; any other error ends the pause.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// Neither pointer is checked here, so the board entry and its driver table must be set before the
// call.
WD_Library& TestDriver(VNHW_HANDLE_STRUCT& device) { return *device.boardEntry->driverTable; }

// Sets or clears the test-source bit of the control register.
void SwitchTestSource(VNHWHANDLE handle, uint64_t controlRegister, bool run) {
    uint32_t control = 0;
    VNHW_RegisterRead(handle, controlRegister, &control, 1);
    // The other bits of the register are kept: 0x11 becomes 0x15 when the source starts and 0x11
    // again when it stops.
    control = run ? (control | kTestSourceRun) : (control & ~kTestSourceRun);
    VNHW_RegisterWrite(handle, controlRegister, &control, 1);
}

bool FetchDone(VNHW_HANDLE_STRUCT& device, uint32_t channel) {
    // A channel without a controller counts as not done, so the test callback returns without
    // ending the test.
    if (channel >= device.dmaControllers.size() || !device.dmaControllers[channel]) return false;
    return read_fetch_done(TestDriver(device), device.driverDevice, device.dmaControllers[channel]->dispatcherBase);
}

void StopEngine(VNHW_HANDLE_STRUCT& device, uint64_t engine) {
    VNHW_RegisterWrite32(TestDriver(device), device.driverDevice, kMemoryTestBar, engine + kEngineStart, 0);
}

// Polls the engine's status; true when it finished before the last poll.
bool WaitForEngine(VNHW_HANDLE_STRUCT& device, uint64_t engine) {
    // The pause comes before the read, so even an immediate finish takes 100 ms to be noticed. A
    // finished bit first seen at poll 100 still counts as a time-out, which leaves 99 polls, about
    // 9.9 seconds, to succeed.
    for (uint32_t poll = 1; poll <= kEnginePolls; ++poll) {
        PauseTest(kEnginePollPauseNs);
        const uint32_t status =
            VNHW_RegisterRead32(TestDriver(device), device.driverDevice, kMemoryTestBar, engine + kEngineStatus);
        if (poll < kEnginePolls && (status & kEngineFinished) != 0) return true;
    }
    return false;
}

void LogDispatcher(VNHW_HANDLE_STRUCT& device, uint64_t base) {
    WD_Library& driver = TestDriver(device);
    VNLOG(Poco::Message::PRIO_DEBUG, "DMA status = 0x%x",
          VNHW_RegisterRead32(driver, device.driverDevice, kDispatcherDumpBar, base + kDispatcherStatus));
    VNLOG(Poco::Message::PRIO_DEBUG, "DMA control = 0x%x",
          VNHW_RegisterRead32(driver, device.driverDevice, kDispatcherDumpBar, base + kDispatcherControl));
    VNLOG(Poco::Message::PRIO_DEBUG, "DMA sequence = 0x%x",
          VNHW_RegisterRead32(driver, device.driverDevice, kDispatcherDumpBar, base + kDispatcherSequence) >> 16);
}

}  // namespace

VNHWSTATUS VNHW_DmaTest(VNHWHANDLE handle, DMA_TEST_DATA_HW* data, uint64_t controlRegister, uint64_t ignored,
                        VNHW_DMA_TEST_COMPLETION completion) {
    (void)ignored;
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS access = VNHW_CheckDriverAccess(handle, &found);
    if (access != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error %s (0x%X)", VNHWSTATUS_2_String(access), access);
        return access;
    }
    // The handle has been checked by now, so a bad handle is reported ahead of a null argument;
    // VNHW_MemoryTest checks in the opposite order.
    if (data == nullptr || data->stream == nullptr || completion == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_INVALID_VALUE (0x%X)", HW_INVALID_VALUE);
        return HW_INVALID_VALUE;
    }
    VNHW_HANDLE_STRUCT& device = *found;
    VNHWDMA_STREAM& stream = *data->stream;
    // All four words are stored before the callback is registered, so the handler thread cannot
    // run with this test's words half written.
    StoreWord(device, WORD_COMPLETION, reinterpret_cast<uintptr_t>(completion));
    StoreWord(device, WORD_RECORD, reinterpret_cast<uintptr_t>(data));
    StoreWord(device, WORD_CONTROL_REGISTER, controlRegister);
    // The stream goes last because the callback loads it first and takes null as no test; seeing
    // this pointer guarantees that the three words above are visible too.
    StoreWord(device, WORD_STREAM, reinterpret_cast<uintptr_t>(&stream));

    // The device's address comes back as params.context, so the record must stay alive while the
    // callback is registered.
    VNHW_DMACallbackRegister(handle, &HW_DMA_Test_Callback, nullptr, &device);
    // Stamped before the DMA starts: from then on the handler thread may end the test and read the record.
    data->startTimeMs = TestClockMilliseconds();
    // Without a running DMA the source would fill nothing and the test never end.
    const VNHWSTATUS started = VNHW_DMAStart(handle, &stream, stream.dmaChannel, 0, 0);
    if (started != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error %s (0x%X) of the DMA start",
              VNHWSTATUS_2_String(started), started);
        return started;
    }
    SwitchTestSource(handle, controlRegister, true);
    return HW_OK;
}

void HW_DMA_Test_Callback(const DmaCallbackPapams& params) {
    if (params.context == nullptr || params.stream == nullptr) return;
    VNHW_HANDLE_STRUCT& device = *static_cast<VNHW_HANDLE_STRUCT*>(params.context);
    auto* testStream = reinterpret_cast<VNHWDMA_STREAM*>(static_cast<uintptr_t>(LoadWord(device, WORD_STREAM)));
    const uint32_t channel = params.stream->dmaChannel;
    // A call made while descriptors are still waiting to be fetched leaves here, and a later call
    // looks again.
    if (testStream == nullptr || !testStream->IsRunning() || !FetchDone(device, channel)) return;

    auto* data = reinterpret_cast<DMA_TEST_DATA_HW*>(static_cast<uintptr_t>(LoadWord(device, WORD_RECORD)));
    // Stamped before the recheck, so its 100 ms are not counted: fetch done seen at 5000 and
    // confirmed at 5100 leaves 5000 in the record. If the recheck fails, the next attempt
    // overwrites the stamp.
    data->endTimeMs = TestClockMilliseconds();
    PauseTest(kFetchDoneRecheckNs);
    if (!FetchDone(device, channel)) return;

    const VNHWHANDLE handle(device.handle);
    // The source is switched off while the DMA is still set up, the reverse of the order in which
    // VNHW_DmaTest started them.
    SwitchTestSource(handle, LoadWord(device, WORD_CONTROL_REGISTER), false);
    VNHW_DMAStop(handle, channel);
    auto completion =
        reinterpret_cast<VNHW_DMA_TEST_COMPLETION>(static_cast<uintptr_t>(LoadWord(device, WORD_COMPLETION)));
    // Called last, on this thread, and the record is not touched afterwards.
    completion(data);
}

VNHWSTATUS VNHW_MemoryTest(VNHWHANDLE handle, uint32_t* words, bool* passed, uint8_t mode, uint32_t* count) {
    if (words == nullptr || passed == nullptr || count == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_INVALID_VALUE (0x%X)", HW_INVALID_VALUE);
        return HW_INVALID_VALUE;
    }
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS access = VNHW_CheckDriverAccess(handle, &found);
    if (access != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error %s (0x%X)", VNHWSTATUS_2_String(access), access);
        return access;
    }
    VNHW_HANDLE_STRUCT& device = *found;
    *passed = false;
    // The caller's count is only read, never updated, and `words` must have room for that many
    // entries unless it is the no-words value.
    const uint32_t n = *count;
    // Null is already refused above, so a caller without a buffer passes this special pointer,
    // which must not be dereferenced.
    const bool copyOut = words != VNHW_MemoryTestNoWords();
    // Zeroed up front, so a time-out or an unknown mode does not leave old values that look like
    // failing words.
    if (copyOut)
        for (uint32_t i = 0; i < n; ++i) words[i] = 0;

    uint64_t engine = 0;
    switch (mode) {
    case 1: engine = kMemoryEngine1; break;
    case 2: engine = kMemoryEngine2; break;
    // An unknown mode leaves before any register is written, so there is no engine to stop.
    default:
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_ALLOCATION_FAILED (0x%X)", HW_ALLOCATION_FAILED);
        return HW_ALLOCATION_FAILED;
    }

    VNHW_RegisterWrite32(TestDriver(device), device.driverDevice, kMemoryTestBar, engine + kEngineStart, 1);
    if (!WaitForEngine(device, engine)) {
        StopEngine(device, engine);
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_TIMEOUT (0x%X)", HW_TIMEOUT);
        return HW_TIMEOUT;
    }
    // The words go to a local buffer first, since the verdict needs them even when the caller gave
    // no place for them. With a count of 0 nothing is read and a finished engine passes.
    std::vector<uint32_t> results(n, 0);
    if (n > 0)
        VNHW_RegisterRead_block(TestDriver(device), device.driverDevice, kMemoryTestBar, engine + kEngineFirstResult,
                                results.data(), n);
    // The first non-zero word decides the test, but the whole block is copied out: for 0, 8, 0 the
    // caller gets all three words and can see which position failed.
    for (uint32_t word : results) {
        if (word == 0) continue;
        if (copyOut) std::copy(results.begin(), results.end(), words);
        StopEngine(device, engine);
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_INCOMPATIBLE_BUFFER (0x%X)", HW_INCOMPATIBLE_BUFFER);
        return HW_INCOMPATIBLE_BUFFER;
    }
    // On both outcomes the results are read before the engine is stopped.
    StopEngine(device, engine);
    *passed = true;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success HW_OK (0x%X)", HW_OK);
    return HW_OK;
}

VNHWSTATUS VNHW_CameraDebug(VNHWHANDLE handle, void* ignored) {
    (void)ignored;
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS access = VNHW_CheckDriverAccess(handle, &found);
    if (access != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error %s (0x%X)", VNHWSTATUS_2_String(access), access);
        return access;
    }
    VNHW_HANDLE_STRUCT& device = *found;
    VNLOG(Poco::Message::PRIO_DEBUG, "============= DMA 0 ===============");
    LogDispatcher(device, kDispatcher0);
    VNLOG(Poco::Message::PRIO_DEBUG, "============= DMA 1 ===============");
    LogDispatcher(device, kDispatcher1);
    VNLOG(Poco::Message::PRIO_DEBUG, "============= CRA ===============");
    // The controller is optional; without it the dump goes on with the counters.
    if (const GlobalInterruptsController* interrupts = device.globalInterruptsController.get()) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Interrupt Enable Mask = 0x%x", interrupts->ReadAllInterruptsEnableStatus());
        VNLOG(Poco::Message::PRIO_DEBUG, "Interrupts status = 0x%x", interrupts->ReadInterrupts());
    }
    uint64_t counters[4];
    // Copied before the clearing below, so the log shows the counts gathered since the last clear.
    for (size_t n = 0; n < 4; ++n) counters[n] = __atomic_load_n(&device.interruptCounters[n], __ATOMIC_RELAXED);
    VNLOG(Poco::Message::PRIO_DEBUG, "Interrupt counter0=%lu, counter1=%lu, counter2=%lu, counter3=%lu...",
          static_cast<unsigned long>(counters[0]), static_cast<unsigned long>(counters[1]),
          static_cast<unsigned long>(counters[2]), static_cast<unsigned long>(counters[3]));
    // Clears more than was logged: counters 4 to 15 are reset without their values being shown.
    for (size_t n = 0; n < kClearedCounters; ++n) __atomic_store_n(&device.interruptCounters[n], 0, __ATOMIC_RELAXED);
    return HW_OK;
}
