/*
 * Starts a thread per click that holds a log scope open for 300 ms and then ends. The thread uses
 * no member of the page, so closing the page does not disturb it.
 */
#include "DebugFormSEH.h"

#include <cerrno>
#include <ctime>
#include <thread>

#include "VNLogger.h"
#include "ui_DebugFormSEH.h"

static VNPocoLogger* debugFormSEHLogger = InitLogger(nullptr, "DebugFormSEH", VNLOG_LEVEL_INHERIT);

namespace {

// Sleeps the whole time, also when signals interrupt the sleep.
void DebugSehSleepThrough(long milliseconds) {
    // Splits the time because the nanosecond part must stay below one second: 300 gives 0 s and
    // 300000000 ns.
    timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // nanosleep writes the time left back into the same variable, so a retry sleeps only the rest;
    // any error but EINTR ends the loop.
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}

void DebugSehThread() {
    // Needs a name: an unnamed temporary would be destroyed before the sleep starts.
    VNLoggerScopeHandler<char> scope(debugFormSEHLogger, "[27]", "foo", Poco::Message::PRIO_WARNING, nullptr);
    DebugSehSleepThrough(300);
}

}  // namespace

DebugFormSEH::DebugFormSEH(QWidget* parent) : QWidget(parent), ui(new Ui::DebugFormSEH) {
    ui->setupUi(this);
}

DebugFormSEH::~DebugFormSEH() {
    delete ui;
}

void DebugFormSEH::on_pushButton_clicked() {
    std::thread(DebugSehThread).detach();
}
