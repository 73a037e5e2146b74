#pragma once
// Shared by the benchmarks of this folder. The simulated demo device is held
// by one benchmark's set-up at a time: a set-up takes it with TakeDemoDevice,
// which first runs the release of the set-up that holds it; the folder's main
// runs the last holder's release while the application object still exists.

#include <functional>

namespace VNFGGuiBench {

void TakeDemoDevice(std::function<void()> release);
void ReleaseDemoDevice();

}  // namespace VNFGGuiBench
