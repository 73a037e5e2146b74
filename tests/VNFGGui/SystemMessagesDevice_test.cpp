// The system-message stream's device: messages reach the window from the GUI
// thread and from other threads, none before the device is installed or
// after it is taken away, and the device cannot be read.
#include <gtest/gtest.h>

#include <QTextEdit>

#include <memory>
#include <thread>

#include "GuiTestSupport.h"
#include "SystemMessagesDevice.h"
#include "SystemMessagesWindow.h"

namespace SystemMessagesDevice_test {

// Exercises the path a system message takes from the shared stream through an installed device
// into a window's text. One test brackets the installation with messages that must not show and
// sends two in between, from the GUI thread and from a second thread. The other destroys the
// window first and writes to the device afterwards.
VNPocoLogger* testLogger() {
    static VNPocoLogger* logger = InitLogger(nullptr, "SystemMessagesDeviceTest", VNLOG_LEVEL_INHERIT);
    return logger;
}

void writeMessage(const char* text) {
    SystemMessageInstance(testLogger(), "writeMessage", Poco::Message::PRIO_WARNING).stream << text;
}

TEST(SystemMessagesDevice, MessagesReachTheWindowOnlyWhileInstalled) {
    SystemMessagesWindow window;
    writeMessage("before the device");
    auto device = std::make_unique<SystemMessagesDevice>(&window);
    ASSERT_TRUE(device->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text));
    EXPECT_TRUE(device->isSequential());
    char byte = 0;
    EXPECT_EQ(device->read(&byte, 1), -1) << "write-only";
    systemMessagesStream()->setDevice(device.get());

    writeMessage("from the GUI thread");
    std::thread other([] { writeMessage("from another thread"); });
    other.join();
    const auto text = [&] { return window.contentWidget()->toPlainText(); };
    EXPECT_TRUE(text().contains("from the GUI thread")) << text().toStdString();
    // After the join this text may still be on its way to the window, so it is polled for instead
    // of expected at once.
    EXPECT_TRUE(GuiTest::WaitFor([&] { return text().contains("from another thread"); })) << text().toStdString();

    // The stream holds a plain pointer, so it lets go before the device is destroyed.
    systemMessagesStream()->setDevice(nullptr);
    writeMessage("after the device");
    // Gives a message still queued the chance to appear, so that its absence means something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(text().contains("before the device"));
    EXPECT_FALSE(text().contains("after the device"));
}

TEST(SystemMessagesDevice, WriteAfterTheWindowIsGoneIsDropped) {
    auto window = std::make_unique<SystemMessagesWindow>();
    SystemMessagesDevice device(window.get());
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    window.reset();
    // The write still reports all 4 bytes as taken.
    EXPECT_EQ(device.write("late", 4), 4);
}

}  // namespace SystemMessagesDevice_test
