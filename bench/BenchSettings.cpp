// The settings of a benchmark program. A benchmark measures the board and the
// settings it chooses itself, whatever the user picked for the desktop
// program: what it sets stays in its own process (the user's settings files
// are read, never written), and unless a benchmark picks another, the board
// is the simulated demo grabber its measurements are made on.

#include <cstdint>

#include "VNSettings.h"

extern "C" int VNSettingsProcessOnly() { return 1; }

namespace {

constexpr uint32_t kDemoGrabber = 0x200;

// Set before main, ahead of the first board scan, which reads the choice once
// per process.
const bool s_demoGrabber = [] {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "DemoDevicePID", kDemoGrabber, nullptr);
    return true;
}();

}  // namespace
