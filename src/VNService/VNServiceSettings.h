#pragma once

// The settings of the hardware service. Every read writes a missing key
// back with its default, so that an operator finds each key in the files.

#include <cstdint>
#include <string>

namespace VNServiceSettings {

// Conf: the endpoint name the service binds, the one every client's
// hardware layer addresses.
std::string IpcAddress();

// Debug, milliseconds: delays of the program's main and of the service's
// initialisation, for attaching a debugger.
uint32_t DelayStart();
uint32_t DelayInit();

// Beta: boards are opened shared with the other processes.
bool InterruptSharing();

// Public conf: power-over-CoaXPress monitoring starts when the boards open.
extern const char* const PoCXPStartOnBootKey;
bool PoCXPStartOnBoot();
bool SetPoCXPStartOnBoot(bool on);

// Conf: a resume restarts the service instead of reopening the boards.
bool RestartOnResume();

// Debug: which power events resume the service (only one of them may be on).
bool ResumeOnAutomatic();
bool ResumeOnSuspend();

// Conf, milliseconds: the pause of the service loop after the request loop
// returns.
uint32_t LoopPeriod();

// Conf: the board's stream handlers run on one thread; their priority.
uint32_t ThreadStreamHandlerSingle();
uint32_t ThreadStreamHandlerPriority();

}  // namespace VNServiceSettings
