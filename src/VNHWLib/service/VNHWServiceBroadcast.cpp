#include "Internal/VNHWServiceBroadcast.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include "DMAController.h"
#include "Internal/VNHWLibLogger.h"
#include "Internal/VNHWMessageDispatch.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNIPC.h"

VNHWLIB_BIND_UNIT_LOGGER();

const char VNHW_BROADCAST_TOPIC[VNHW_BROADCAST_TOPIC_SIZE] = {'h', 'w', 'M', 'S', 'G', '\0'};

namespace {

// The real-time signal that carries the board's interrupts; the listener
// blocks it so that the interrupt path never runs on its thread.
constexpr int kInterruptSignal = 44;

// The controller at `position` of `controllers`, when the position is valid.
template <class Controller>
const InterruptController* ControllerAt(const std::vector<std::shared_ptr<Controller>>& controllers,
                                        const std::vector<VNHW_HANDLE_STRUCT::ChannelIndex>& map,
                                        uint32_t interruptNumber) {
    if (interruptNumber >= map.size()) return nullptr;
    const VNHW_HANDLE_STRUCT::ChannelIndex position = map[interruptNumber];
    if (position < 0 || static_cast<std::size_t>(position) >= controllers.size()) return nullptr;
    return controllers[static_cast<std::size_t>(position)].get();
}

void BlockInterruptSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, kInterruptSignal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

bool VNHW_SubscribeToServiceBroadcast(VNIPC::MessageSocket& socket) {
    // The topic without its zero byte.
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::string& prefix = *new std::string(VNHW_BROADCAST_TOPIC, VNHW_BROADCAST_TOPIC_SIZE - 1);
    return socket.Subscribe(prefix.c_str());
}

int VNHW_MessageModeOf(const VNHW_HANDLE_STRUCT& record, uint32_t interruptNumber) {
    const InterruptController* controller = ControllerAt(record.dmaControllers, record.dmaChannelMap, interruptNumber);
    if (controller == nullptr)
        controller = ControllerAt(record.interruptControllers, record.interruptMap, interruptNumber);
    return controller != nullptr ? static_cast<int>(controller->dispatchMode) : -1;
}

std::string VNHW_ComposeBroadcastMessage(const VNHWMSG_DETAILS& details) {
    std::string message(VNHW_BROADCAST_TOPIC, VNHW_BROADCAST_TOPIC_SIZE);
    message.append(reinterpret_cast<const char*>(&details), sizeof details);
    return message;
}

bool VNHW_ParseBroadcastMessage(const std::string& message, VNHWMSG_DETAILS& details) {
    if (message.size() < VNHW_BROADCAST_MESSAGE_SIZE) return false;
    std::memcpy(&details, message.data() + VNHW_BROADCAST_TOPIC_SIZE, sizeof details);
    return true;
}

void VNHW_PublishHwMessage(VNHW_HANDLE_STRUCT& record, const VNHWMSG_DETAILS& details) {
    if (!record.broadcastSocket) {
        VNLOG(Poco::Message::PRIO_WARNING, "m_ptrServiceBroadcaster is NULL");
        return;
    }
    const std::string message = VNHW_ComposeBroadcastMessage(details);
    // A message that no subscriber takes is lost; the result is not used.
    record.broadcastSocket->Send(message.data(), message.size(), 0);
    VNLOG(Poco::Message::PRIO_DEBUG, "Sent VNHWMSG_DETAILS with interrupt %d",
          static_cast<int>(details.interruptNumber));
}

std::size_t VNHW_HandleBroadcastMessage(VNHW_HANDLE_STRUCT& record, const std::string& message) {
    VNHWMSG_DETAILS details;
    if (!VNHW_ParseBroadcastMessage(message, details)) return 0;
    VNLOG(Poco::Message::PRIO_DEBUG, "Received VNHWMSG_DETAILS with interrupt %d",
          static_cast<int>(details.interruptNumber));
    if (VNHW_MessageModeOf(record, details.interruptNumber) != InterruptController::DISPATCH_HW_MESSAGE) return 0;
    return VNHW_CallHwMessageCallbacks(record.hwMessageCallbacks, details);
}

std::chrono::milliseconds VNHW_BroadcastRetryDelay(uint32_t failures) {
    if (failures == 0) return std::chrono::milliseconds(0);
    std::chrono::milliseconds delay = VNHW_BROADCAST_FIRST_RETRY_DELAY;
    for (uint32_t n = 1; n < failures && delay < VNHW_BROADCAST_LONGEST_RETRY_DELAY; ++n) delay *= 2;
    return std::min(delay, VNHW_BROADCAST_LONGEST_RETRY_DELAY);
}

unsigned int VNHW_ServiceBroadcastListener(void* deviceRecord) {
    VNHW_HANDLE_STRUCT& record = *static_cast<VNHW_HANDLE_STRUCT*>(deviceRecord);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_INFORMATION, "Device m_vnhwHandle: 0x%X", record.handle);
    VNIPC::MessageSocket& socket = *record.broadcastSocket;
    BlockInterruptSignal();
    for (;;) {
        const std::string message = socket.Recv();
        // A socket that was shut down, or never connected, ends the loop.
        if (socket.HasShutdown() || !socket.IsConnected()) break;
        if (socket.LastErrorNumber() != 0) {
            // A receive that fails at once (an endpoint of another user, a
            // discarded message) is tried again only after a wait, so that
            // whoever holds the path cannot keep this thread spinning.
            const uint32_t failures = ++record.broadcastFailures;
            std::unique_lock<std::mutex> guard(record.broadcastStopMutex);
            if (record.broadcastStopChanged.wait_for(guard, VNHW_BroadcastRetryDelay(failures),
                                                     [&] { return record.broadcastStopRequested; }))
                break;
            continue;
        }
        record.broadcastFailures = 0;
        VNLOG(Poco::Message::PRIO_DEBUG, "Received %d bytes", static_cast<int>(message.size()));
        VNHW_HandleBroadcastMessage(record, message);
    }
    scope.exitLine = __LINE__;
    return 0;
}
