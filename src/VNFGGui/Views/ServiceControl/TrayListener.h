// The listener loop of the tray endpoint "VNTray": receives one request at a
// time, decodes it, hands its notice to the window and answers it. It runs
// on the tray thread until a receive fails (after "T:Shutdown:", or when the
// endpoint is shut down from outside).
#ifndef VNFGGUI_VIEWS_TRAYLISTENER_H
#define VNFGGUI_VIEWS_TRAYLISTENER_H

#include "TrayRequest.h"

class VNServiceMessenger;

// What the listener asks of the window. The main window's implementation
// queues each call to the GUI thread; tests record them.
class TrayNotices {
public:
    virtual ~TrayNotices() = default;
    virtual void DeviceTemperatureTray(const TrayPciAddress& address, int state, int temperature) = 0;
    virtual void DeviceIncompatiblePCITray(const TrayPciAddress& address, const QString& message) = 0;
    // Ends the application's event loop (called on the tray thread).
    virtual void Quit() = 0;
};

// The largest request the listener serves; a longer one is refused.
constexpr int kTrayRequestBytes = 256;

// The loop. Blocks the hardware layer's interrupt signal on the calling thread.
void TrayListenerIterate(VNServiceMessenger& endpoint, TrayNotices& notices);

#endif
