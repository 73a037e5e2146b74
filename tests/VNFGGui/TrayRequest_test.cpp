// The tray endpoint's requests: the decode table (temperature states, PCI
// notices with good and malformed addresses, shutdown, unknown requests) and
// the listener loop over a real endpoint with a recording window.
#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <thread>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "TrayListener.h"
#include "TrayRequest.h"
#include "VNServiceClientMessenger.h"
#include "VNServiceMessenger.h"

namespace TrayRequest_test {

// Checks tray requests at two levels. A table runs request texts through the decoder and compares
// kind, notice, reply and decoded values. The listener tests then run the loop on its own thread
// over a real endpoint, send requests from a client on the test thread, and compare both the
// replies and the calls that reach a recording window. Each of those tests has to bring the loop
// to its end, by a shutdown request or by shutting the endpoint down, before it can join the
// thread.
struct DecodeCase {
    const char* request;
    TrayRequest::Kind kind;
    bool notice;
    bool reply;
    const char* replyText;
    int state;
    int temperature;
    TrayPciAddress address;
    const char* message;
};

// States follow the "S" text: "Normal" gives 1, "W" 2, "Critical" 3 and an unknown text 0, still
// with a notice. Address parts left out count as 0, so a lone nBus of 7 becomes 7:0:0. An
// incompatibility text is cut at the line break, loses "PCI " before the generation and has its
// semicolons turned into commas.
const DecodeCase kDecodeCases[] = {
    {"J:DeviceTemperature:", TrayRequest::Temperature, false, true, "T:NACK:", 0, 0, {}, ""},
    {"J:DeviceTemperature:{\"S\":\"W\",\"T\":71,\"PCI\":{\"nBus\":3,\"nSlot\":0,\"nFunction\":1}}",
     TrayRequest::Temperature, true, true, "T:NACK:", 2, 71, {3, 0, 1}, ""},
    {"J:DeviceTemperature:{\"S\":\"Normal\",\"T\":40,\"PCI\":{\"nBus\":1,\"nSlot\":2,\"nFunction\":0}}",
     TrayRequest::Temperature, true, true, "T:NACK:", 1, 40, {1, 2, 0}, ""},
    {"J:DeviceTemperature:{\"S\":\"Critical\",\"T\":95}", TrayRequest::Temperature, true, true, "T:NACK:", 3, 95,
     {0, 0, 0}, ""},
    {"J:DeviceTemperature:{\"S\":\"x\",\"T\":45,\"PCI\":{\"nBus\":7}}", TrayRequest::Temperature, true, true,
     "T:NACK:", 0, 45, {7, 0, 0}, ""},
    {"J:DeviceTemperature:{\"T\":45}", TrayRequest::Temperature, false, true, "T:NACK:", 0, 0, {}, ""},
    {"J:DeviceTemperature:{\"S\":3}", TrayRequest::Temperature, false, true, "T:NACK:", 0, 0, {}, ""},
    {"J:DeviceTemperature:[1,2]", TrayRequest::Temperature, false, true, "T:NACK:", 0, 0, {}, ""},
    {"J:DeviceTemperature:{not json", TrayRequest::Temperature, false, true, "T:NACK:", 0, 0, {}, ""},
    {"T:DeviceIncompatiblePCI:", TrayRequest::IncompatiblePci, false, true, "T:NACK:", 0, 0, {}, ""},
    {"T:DeviceIncompatiblePCI:Device {PCI 4:0:0} Gen2 x4;required PCI Gen3 x8;bandwidth limited\nignored",
     TrayRequest::IncompatiblePci, true, true, "T:NACK:", 0, 0, {4, 0, 0},
     "Gen2 x4, required Gen3 x8, bandwidth limited"},
    {"T:DeviceIncompatiblePCI:Device {PCI 4:0} Gen2 x4;Gen3 x8;limited", TrayRequest::IncompatiblePci, false, false,
     "", 0, 0, {}, ""},
    {"T:DeviceIncompatiblePCI:Device {PCI a:b:c} Gen2 x4;Gen3 x8;limited", TrayRequest::IncompatiblePci, false,
     false, "", 0, 0, {}, ""},
    {"T:DeviceIncompatiblePCI:Device {PCI 4:0:0} Gen2 x4", TrayRequest::IncompatiblePci, false, true, "T:NACK:", 0,
     0, {4, 0, 0}, ""},
    {"T:Shutdown:", TrayRequest::Shutdown, false, true, "T:ACK:", 0, 0, {}, ""},
    {"T:Shutdown:now please", TrayRequest::Shutdown, false, true, "T:ACK:", 0, 0, {}, ""},
    {"T:SHUTDOWN:", TrayRequest::Unrecognized, false, true, "T:NACK:Unrecognized request 'T:SHUTDOWN:'", 0, 0, {},
     ""},
    {"J:DeviceTemperatur", TrayRequest::Unrecognized, false, true, "T:NACK:Unrecognized request 'J:DeviceTemperatur'",
     0, 0, {}, ""},
};

TEST(TrayRequest, DecodeTable) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.request);
        const TrayRequest decoded = DecodeTrayRequest(c.request);
        EXPECT_EQ(decoded.kind, c.kind);
        EXPECT_EQ(decoded.hasNotice, c.notice);
        EXPECT_EQ(decoded.sendReply, c.reply);
        // The reply text counts only where a reply is sent; a malformed PCI address gets none.
        if (c.reply) {
            EXPECT_EQ(decoded.reply, c.replyText);
        }
        // Incompatibility rows compare the address even without a notice: the text lacking
        // semicolons still yields 4:0:0, while the malformed addresses leave 0:0:0.
        if (c.notice || c.kind == TrayRequest::IncompatiblePci) {
            EXPECT_EQ(decoded.address.bus, c.address.bus);
            EXPECT_EQ(decoded.address.slot, c.address.slot);
            EXPECT_EQ(decoded.address.function, c.address.function);
        }
        if (c.notice && c.kind == TrayRequest::Temperature) {
            EXPECT_EQ(decoded.state, c.state);
            EXPECT_EQ(decoded.temperature, c.temperature);
        }
        if (c.notice && c.kind == TrayRequest::IncompatiblePci) {
            EXPECT_EQ(decoded.message.toStdString(), c.message);
        }
    }
}

TEST(TrayRequest, MalformedPciAddressWritesItsErrorWithTheLeadingBlank) {
    GuiTest::SystemMessages messages;
    // Only the side effect matters here, so the result is dropped. The two blanks expected after
    // the colon are the message's own and the one that stood between "PCI" and "4:0".
    DecodeTrayRequest("T:DeviceIncompatiblePCI:Device {PCI 4:0} Gen2 x4;Gen3 x8;limited");
    EXPECT_EQ(messages.count(QStringLiteral("Bad PCI address encoding in message:  4:0")), 1) << messages.text().toStdString();
}

// Records the listener's calls; Quit is counted.
class RecordingNotices : public TrayNotices {
public:
    // Called on the listener's thread. Both kinds of notice go into one list as text, such as
    // "temperature 3:0:1 2 71", so their relative order can be checked too.
    void DeviceTemperatureTray(const TrayPciAddress& address, int state, int temperature) override {
        QMutexLocker lock(&mutex);
        calls.push_back(QString("temperature %1:%2:%3 %4 %5")
                            .arg(address.bus)
                            .arg(address.slot)
                            .arg(address.function)
                            .arg(state)
                            .arg(temperature));
    }
    void DeviceIncompatiblePCITray(const TrayPciAddress& address, const QString& message) override {
        QMutexLocker lock(&mutex);
        calls.push_back(
            QString("pci %1:%2:%3 %4").arg(address.bus).arg(address.slot).arg(address.function).arg(message));
    }
    // Atomic, because the test reads the count while the listener thread is still running.
    void Quit() override { ++quits; }
    // Hands out a copy made under the lock, so the caller can use it without holding the mutex.
    QStringList recorded() {
        QMutexLocker lock(&mutex);
        return calls;
    }

    QMutex mutex;
    QStringList calls;
    std::atomic<int> quits{0};
};

// The process id keeps test runs at the same time on separate endpoints; the later tests add a
// letter to keep apart from each other.
std::string endpointName() {
    return "VNTrayTest" + std::to_string(getpid());
}

// A failed send returns a marker of its own, because an empty string already stands for a request
// that got no answer.
std::string trayExchange(VNServiceClientMessenger& client, const std::string& request) {
    if (client.Send(request.data(), request.size(), 0) < 0) return "<send failed>";
    return client.Recv();
}

TEST(TrayListener, AnswersEachRequestAndQuitsAfterShutdown) {
    const std::string name = endpointName();
    VNServiceMessenger endpoint(name.c_str());
    RecordingNotices notices;
    // The thread works on references to the endpoint and the recorder, so it must be joined before
    // they go out of scope.
    std::thread listener([&] { TrayListenerIterate(endpoint, notices); });

    VNServiceClientMessenger client(name.c_str());
    EXPECT_EQ(trayExchange(client,
                       "J:DeviceTemperature:{\"S\":\"W\",\"T\":71,\"PCI\":{\"nBus\":3,\"nSlot\":0,\"nFunction\":1}}"),
              "T:NACK:");
    EXPECT_EQ(trayExchange(client, "T:DeviceIncompatiblePCI:Device {PCI 4:0:0} Gen2 x4;PCI Gen3 x8;limited"), "T:NACK:");
    EXPECT_EQ(trayExchange(client, "J:DeviceTemperature:"), "T:NACK:");
    EXPECT_EQ(trayExchange(client, "hello"), "T:NACK:Unrecognized request 'hello'");
    // 40 bytes over the limit. The shutdown answered afterwards shows that the refusal did not end
    // the loop.
    EXPECT_EQ(trayExchange(client, std::string(kTrayRequestBytes + 40, 'x')), "T:NACK:Request too long");
    EXPECT_EQ(notices.quits.load(), 0);
    EXPECT_EQ(trayExchange(client, "T:Shutdown:"), "T:ACK:");
    listener.join();  // the loop ends by itself after the shutdown

    // Read after the join, when the loop has ended and the count is final; the reply alone would
    // not prove that Quit had been called.
    EXPECT_EQ(notices.quits.load(), 1);
    // Of the six requests, only the first two carry a notice. The empty temperature request is
    // answered but records nothing.
    EXPECT_EQ(notices.recorded().join('|').toStdString(),
              "temperature 3:0:1 2 71|pci 4:0:0 Gen2 x4, Gen3 x8, limited");
}

TEST(TrayListener, AnEmptyRequestIsRefusedAndTheLoopGoesOn) {
    const std::string name = endpointName() + "e";
    VNServiceMessenger endpoint(name.c_str());
    RecordingNotices notices;
    std::thread listener([&] { TrayListenerIterate(endpoint, notices); });
    VNServiceClientMessenger client(name.c_str());
    EXPECT_EQ(trayExchange(client, ""), "T:NACK:Empty request");
    // A second request on the same client proves the loop survived the empty one.
    EXPECT_EQ(trayExchange(client, "T:Hello:"), "T:NACK:Unrecognized request 'T:Hello:'");
    EXPECT_EQ(trayExchange(client, "T:Shutdown:"), "T:ACK:");
    listener.join();
    EXPECT_EQ(notices.quits.load(), 1);
}

TEST(TrayListener, MalformedPciNoticeGetsNoReplyAndTheLoopGoesOn) {
    const std::string name = endpointName() + "b";
    VNServiceMessenger endpoint(name.c_str());
    RecordingNotices notices;
    std::thread listener([&] { TrayListenerIterate(endpoint, notices); });
    {
        // The request socket gives up after its receive time-out.
        GuiTest::SetConf("VNIPC.Timeouts.Socket_REQ", 200);
        // Created while the short time-out is set, so the wait for a reply that never comes stays
        // brief. The address "4" lacks its slot and function.
        VNServiceClientMessenger client(name.c_str());
        EXPECT_EQ(trayExchange(client, "T:DeviceIncompatiblePCI:Device {PCI 4} a;b;c"), "");
        // Set back before the next client is made, whose request does get an answer.
        GuiTest::SetConf("VNIPC.Timeouts.Socket_REQ", 2000);
    }
    VNServiceClientMessenger client(name.c_str());
    EXPECT_EQ(trayExchange(client, "T:DeviceIncompatiblePCI:"), "T:NACK:");
    // No shutdown request was sent, so the loop has to be ended from outside or the join would
    // block. Ending it this way does not call Quit, hence the count of 0 below.
    endpoint.Shutdown();  // as at the window's destruction
    listener.join();
    EXPECT_EQ(notices.quits.load(), 0);
    // Neither the malformed notice nor the empty one may reach the window.
    EXPECT_TRUE(notices.recorded().isEmpty());
}

}  // namespace TrayRequest_test
