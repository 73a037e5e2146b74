/*
 * Runs one get or one set of the same feature on a thread of its own per click, so the window
 * stays responsive while calls overlap. The threads share only constants and the file's logger,
 * and nothing waits for them or limits how many run at once.
 */
#include "DebugFormConcurrentCalls.h"

#include <cstdint>
#include <thread>

#include "VNFGLibParameters.h"
#include "VNLogger.h"
#include "ui_DebugFormConcurrentCalls.h"

static VNPocoLogger* debugFormConcurrentCallsLogger =
    InitLogger(nullptr, "DebugFormConcurrentCalls", VNLOG_LEVEL_INHERIT);

namespace {

// The third grabber, whether or not it is open.
constexpr FGHANDLE kThirdGrabber = 0x30000;
constexpr const char* kConcurrentFeature = "CameraDiscoveryDelay";
// Serves as the value to set and as the starting content of the variable that the get call
// receives.
constexpr int64_t kConcurrentValue = 400000;

}  // namespace

DebugFormConcurrentCalls::DebugFormConcurrentCalls(QWidget* parent)
    : QWidget(parent), ui(new Ui::DebugFormConcurrentCalls) {
    ui->setupUi(this);
}

DebugFormConcurrentCalls::~DebugFormConcurrentCalls() {
    delete ui;
}

void DebugFormConcurrentCalls::on_pushButtonVNFG_GetGrabberValue_clicked() {
    // The lambda captures nothing, not even this, so the thread may outlive the page. It must be
    // detached: destroying a std::thread that is still joinable ends the program.
    std::thread([] {
        int64_t value = kConcurrentValue;
        const FGSTATUS status = VNFG_GetGrabberValue(kThirdGrabber, kConcurrentFeature, &value);
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(debugFormConcurrentCallsLogger, "GetGrabberValueThread",
                                                "[%d]: VNFG_GetGrabberValue(0x%X, '%s'): 0x%X", __LINE__, kThirdGrabber,
                                                kConcurrentFeature, status);
    }).detach();
}

void DebugFormConcurrentCalls::on_pushButtonVNFG_SetGrabberValue_clicked() {
    std::thread([] {
        const int64_t value = kConcurrentValue;
        // The value lives on the thread's own stack, so overlapping clicks do not share it.
        const FGSTATUS status = VNFG_SetGrabberValue(kThirdGrabber, kConcurrentFeature, &value);
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(debugFormConcurrentCallsLogger, "SetGrabberValueThread",
                                                "[%d]: VNFG_SetGrabberValue(0x%X, '%s', %lld): 0x%X", __LINE__,
                                                kThirdGrabber, kConcurrentFeature, static_cast<long long>(value),
                                                status);
    }).detach();
}
