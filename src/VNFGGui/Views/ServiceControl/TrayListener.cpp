#include "TrayListener.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "VNLogger.h"
#include "VNServiceMessenger.h"

// The main window's one logger: "LogLevel.MainWindow" governs all its records.
static VNPocoLogger* trayListenerLogger = InitLogger(nullptr, "MainWindow", VNLOG_LEVEL_INHERIT);

namespace {

// The real-time signal of the hardware layer's interrupt path.
constexpr int kTrayInterruptSignal = 44;

void trayBlockInterruptSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, kTrayInterruptSignal);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

void TrayListenerIterate(VNServiceMessenger& endpoint, TrayNotices& notices) {
    char buffer[kTrayRequestBytes] = {};
    trayBlockInterruptSignal();
    bool running = true;
    for (;;) {
        // Only a failed receive (the endpoint shut down) ends the loop; an
        // empty request is refused like any other bad one.
        const int received = endpoint.Recv(buffer, sizeof buffer, 0);
        if (received < 0) break;
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(trayListenerLogger, "Iterate", "[2447]: %s: Received %d bytes: '%.*s'",
                                                "", received, received, buffer);
        const std::string request(buffer, static_cast<size_t>(received));
        TrayRequest decoded;
        if (endpoint.LastMessageCut()) {
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(trayListenerLogger, "Iterate",
                                                    "[2450]: Request longer than %d bytes refused", kTrayRequestBytes);
            decoded.reply = std::string(kTrayNack) + "Request too long";
        } else if (request.empty()) {
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(trayListenerLogger, "Iterate", "[2451]: Refused an empty request");
            decoded.reply = std::string(kTrayNack) + "Empty request";
        } else {
            decoded = DecodeTrayRequest(request);
        }
        if (decoded.hasNotice) {
            if (decoded.kind == TrayRequest::Temperature)
                notices.DeviceTemperatureTray(decoded.address, decoded.state, decoded.temperature);
            else
                notices.DeviceIncompatiblePCITray(decoded.address, decoded.message);
        }
        if (decoded.kind == TrayRequest::Shutdown) running = false;
        if (!decoded.sendReply) continue;
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(trayListenerLogger, "Iterate", "[2549]: Reply: '%s'",
                                                decoded.reply.c_str());
        endpoint.Send(decoded.reply, 0);
        if (!running) {
            // Closing the endpoint drops a reply still queued in it: the
            // reply leaves first, then the endpoint closes and the program
            // goes down.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            endpoint.Shutdown();
            notices.Quit();
        }
    }
}
