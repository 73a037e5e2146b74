#include "DebugFormConcurrentCalls.h"

#include <cstdint>
#include <thread>

#include "VNFGLibParameters.h"
#include "ui_DebugFormConcurrentCalls.h"

namespace {

// The third grabber, whether or not it is open.
constexpr FGHANDLE kThirdGrabber = 0x30000;
constexpr const char* kConcurrentFeature = "CameraDiscoveryDelay";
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
    std::thread([] {
        int64_t value = kConcurrentValue;
        VNFG_GetGrabberValue(kThirdGrabber, kConcurrentFeature, &value);
    }).detach();
}

void DebugFormConcurrentCalls::on_pushButtonVNFG_SetGrabberValue_clicked() {
    std::thread([] {
        const int64_t value = kConcurrentValue;
        VNFG_SetGrabberValue(kThirdGrabber, kConcurrentFeature, &value);
    }).detach();
}
