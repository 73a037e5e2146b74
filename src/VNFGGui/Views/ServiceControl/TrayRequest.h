// One request of the tray endpoint "VNTray", decoded: which notice it carries,
// what the listener answers and whether it answers at all. Decoding touches
// no widget, so the listener thread does it; the notice itself is shown on
// the GUI thread.
#ifndef VNFGGUI_VIEWS_TRAYREQUEST_H
#define VNFGGUI_VIEWS_TRAYREQUEST_H

#include <QString>

#include <string>

struct TrayPciAddress {
    int bus = 0;
    int slot = 0;
    int function = 0;
};

struct TrayRequest {
    enum Kind { Temperature, IncompatiblePci, Shutdown, Unrecognized };

    Kind kind = Unrecognized;
    // A notice to show: a temperature state change or a slower PCI slot.
    bool hasNotice = false;
    // False only for a PCI notice whose address is malformed: the sender's
    // time-out ends its wait.
    bool sendReply = true;
    std::string reply = "T:NACK:";
    TrayPciAddress address;
    // Temperature notice: 1 normal, 2 high, 3 critical, 0 any other letter.
    int state = 0;
    int temperature = 0;
    // PCI notice: the three fields after the address, joined by ", ".
    QString message;
};

// The reply prefix of both notices and of refused requests.
extern const char* const kTrayNack;
extern const char* const kTrayAck;

// Temperature state from the first character of the notice's "S".
int TrayTemperatureState(const QString& stateText);

// Decodes one request (the bytes the endpoint received). The PCI notice's
// decoding writes its debug and error system messages under "Iterate".
TrayRequest DecodeTrayRequest(const std::string& request);

#endif
