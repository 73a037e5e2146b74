// The options dialog against a scripted hardware service (a reply socket of
// this test process answering each request with the next reply of its list):
// what it reads when it opens, what each change of the check box sends, the
// question before switching automatic power management off, and a service
// that refuses or does not answer. Each test runs in a process of its own,
// whose library service client is made with this test's endpoint.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "GuiTestSupport.h"
#include "OptionsDialog.h"
#include "PoCXPDeactivationConfirmation.h"
#include "VNIPC.h"
#include "VNTestProcess.h"

namespace OptionsDialog_test {
namespace {

std::string ServiceEndpoint() {
    return "ZandrelOptionsService_" + std::to_string(getpid());
}

class ScriptedService {
public:
    explicit ScriptedService(std::deque<std::string> replies)
        : m_replies(std::move(replies)),
          m_socket(VNIPC::Engine::NANOMSG, VNIPC::Protocol::REP, ServiceEndpoint()),
          m_thread([this] { Serve(); }) {}
    ~ScriptedService() {
        m_socket.Shutdown(true);
        m_thread.join();
    }
    ScriptedService(const ScriptedService&) = delete;
    ScriptedService& operator=(const ScriptedService&) = delete;

    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_requests;
    }

private:
    void Serve() {
        for (;;) {
            const std::string request = m_socket.Recv();
            if (m_socket.HasShutdown()) return;
            std::string reply;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_requests.push_back(request);
                if (!m_replies.empty()) {
                    reply = m_replies.front();
                    m_replies.pop_front();
                }
            }
            m_socket.Send(reply.data(), reply.size(), 0);
        }
    }

    std::mutex m_mutex;
    std::deque<std::string> m_replies;
    std::vector<std::string> m_requests;
    VNIPC::MessageSocket m_socket;
    std::thread m_thread;
};

// Answers the modal dialogs that appear while it lives: the PoCXP question
// with `answer`; any other dialog, or any dialog at all with NoButton, fails
// the test and is closed. Counts the questions it answered.
class ModalAnswerer {
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer) : m_answer(answer) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(10);
    }
    int questions() const { return m_questions; }
    const QString& text() const { return m_text; }

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr || m_answer == QMessageBox::NoButton ||
            modal->objectName() != QLatin1String(kPoCXPDeactivationQuestionName)) {
            ADD_FAILURE() << "unexpected dialog " << modal->objectName().toStdString() << ": "
                          << (box ? box->text().toStdString() : std::string());
            modal->close();
            return;
        }
        ++m_questions;
        m_text = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(m_answer)->click();
    }

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    int m_questions = 0;
    QString m_text;
};

class OptionsDialogService : public testing::Test {
protected:
    void SetUp() override {
        // The library's service client is made once per process, with the
        // endpoint named when it is first needed.
        VN_TEST_OWN_PROCESS_SETUP();
        GuiTest::SetConfText("VNServiceIpcAddress", ServiceEndpoint());
        // Room for the scripted service on a loaded machine; without a
        // service a request fails at once.
        GuiTest::SetConf("VNIPC.Timeouts.Socket_REQ", 2000);
    }

    void Open() {
        dialog.reset(new OptionsDialog());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        box = dialog->findChild<QCheckBox*>(QStringLiteral("checkBoxAutoPoCXP"));
        ASSERT_NE(box, nullptr);
    }

    GuiTest::SystemMessages messages;
    std::unique_ptr<OptionsDialog> dialog;
    QCheckBox* box = nullptr;
};

const std::string kAsk = "T:PoCXPDoesMonitorAutoStart:";
const std::string kOn = "T:PoCXPSetMonitorAutoStart:1";
const std::string kOff = "T:PoCXPSetMonitorAutoStart:0";

TEST_F(OptionsDialogService, OpensWithTheServiceValueAndSendsNothingWhileBuilding) {
    ScriptedService service({"T:ACK:"});
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(service.Requests(), std::vector<std::string>{kAsk});
    EXPECT_EQ(messages.count(QStringLiteral("Failed")), 0);
}

TEST_F(OptionsDialogService, SwitchingOffWithTheMouseAsksAndOnlyYesSendsIt) {
    ScriptedService service({"T:ACK:", "T:ACK:", "T:ACK:"});
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(box->isChecked());
    {
        ModalAnswerer answerer(QMessageBox::No);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(answerer.questions(), 1);
        EXPECT_EQ(answerer.text(), QStringLiteral("Disabling automatic PoCXP|Deactivating automatic PoCXP management "
                                                  "and switching to manual mode\nmay damage device connected.\n\n"
                                                  "Would you like to proceed?"));
    }
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(service.Requests(), std::vector<std::string>{kAsk});
    {
        ModalAnswerer answerer(QMessageBox::Yes);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(answerer.questions(), 1);
    }
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(service.Requests(), (std::vector<std::string>{kAsk, kOff}));
    {
        // Switching on asks nothing.
        ModalAnswerer noDialog(QMessageBox::NoButton);
        QTest::mouseClick(box, Qt::LeftButton);
    }
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(service.Requests(), (std::vector<std::string>{kAsk, kOff, kOn}));
}

TEST_F(OptionsDialogService, TheKeyboardIsNotAskedAndCancelKeepsTheChange) {
    ScriptedService service({"T:ACK:", "T:ACK:"});
    ASSERT_NO_FATAL_FAILURE(Open());
    ModalAnswerer noDialog(QMessageBox::NoButton);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(service.Requests(), (std::vector<std::string>{kAsk, kOff}));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(service.Requests(), (std::vector<std::string>{kAsk, kOff}));
}

TEST_F(OptionsDialogService, ARefusedChangeIsReportedAndNotRolledBack) {
    ScriptedService service({"T:ACK:", "T:NACK:"});
    ASSERT_NO_FATAL_FAILURE(Open());
    ModalAnswerer yes(QMessageBox::Yes);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(service.Requests(), (std::vector<std::string>{kAsk, kOff}));
    EXPECT_EQ(messages.count(QStringLiteral("Failed to apply automatic PoCXP setting for Service")), 1)
        << messages.text().toStdString();
}

TEST_F(OptionsDialogService, WithoutAServiceTheBoxIsDisabledAndTheDialogStillCloses) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(messages.count(QStringLiteral("Failed to retrieve automatic PoCXP setting from Service")), 1)
        << messages.text().toStdString();
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace OptionsDialog_test
