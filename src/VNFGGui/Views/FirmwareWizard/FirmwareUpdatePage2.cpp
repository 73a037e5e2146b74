#include "FirmwareUpdatePage2.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVariant>
#include <QVBoxLayout>
#include <QWizard>

#include "FirmwareUpdateThread.h"
#include "FirmwareUpdateWizard.h"
#include "SystemMessage.h"
#include "VNLogger.h"

static VNPocoLogger* firmwarePage2Logger = InitLogger(nullptr, "FirmwareUpdatePage2", VNLOG_LEVEL_INHERIT);

FirmwareUpdatePage2::FirmwareUpdatePage2(QWidget* parent) : QWizardPage(parent) {
    setWindowTitle(QStringLiteral("Dialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Writing new firmware:"), this));
    m_pWriting = new QProgressBar(this);
    m_pWriting->setObjectName(QStringLiteral("progressBarWriting"));
    m_pWriting->setValue(0);
    m_pWriting->setTextVisible(true);
    m_pWriting->setFormat(QStringLiteral("%p%"));
    layout->addWidget(m_pWriting);
    layout->addWidget(new QLabel(QStringLiteral("Validating new firmware:"), this));
    m_pValidating = new QProgressBar(this);
    m_pValidating->setObjectName(QStringLiteral("progressBarValidating"));
    m_pValidating->setValue(0);
    layout->addWidget(m_pValidating);
    m_pWarning = new QLabel(QStringLiteral("<b>Do not interrupt this process!!!</b>"), this);
    m_pWarning->setObjectName(QStringLiteral("labelWarning"));
    m_pWarning->setTextFormat(Qt::RichText);
    m_pWarning->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pWarning);
    m_pResult = new QLabel(this);
    m_pResult->setObjectName(QStringLiteral("labelResult"));
    m_pResult->setTextFormat(Qt::PlainText);
    // A failure's reason is longer than the page is wide.
    m_pResult->setWordWrap(true);
    layout->addWidget(m_pResult);
    setCommitPage(true);
    setButtonText(QWizard::CommitButton, QStringLiteral("Next >"));
    // Shown only when a failed update ends the wizard on this page.
    setButtonText(QWizard::FinishButton, QStringLiteral("Close"));
    setWindowFlags((windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint);
}

void FirmwareUpdatePage2::initializePage() {
    wizard()->button(QWizard::CancelButton)->hide();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    StartUpdate();
}

void FirmwareUpdatePage2::on_pushButtonStart_clicked() {
    StartUpdate();
}

void FirmwareUpdatePage2::on_pushButton_clicked() {}

void FirmwareUpdatePage2::StartUpdate() {
    const QString path = field(QStringLiteral("FirmwareFilePath")).toString();
    if (path.isEmpty()) return;
    m_complete = false;
    m_failed = false;
    setFinalPage(false);
    m_failureReason.clear();
    LeaveNoWayBackOrOut();
    emit completeChanged();
    wizard()->button(QWizard::BackButton)->hide();
    wizard()->button(QWizard::CancelButton)->setEnabled(false);
    QCoreApplication::processEvents();
    auto* thread = new FirmwareUpdateThread(this, FirmwareGrabberModel(), path);
    connect(thread, &FirmwareUpdateThread::updateProgress, this, &FirmwareUpdatePage2::setUpdateProgress);
    connect(thread, &FirmwareUpdateThread::failureReason, this, &FirmwareUpdatePage2::setFailureReason);
    connect(thread, &FirmwareUpdateThread::resultReady, this, &FirmwareUpdatePage2::handleResults);
    // The result is the thread's last word: once its run has returned the
    // thread goes, whether or not the page is still there. Its own end
    // (QThread::finished) is no signal of its: that one Qt would post from
    // the ending thread.
    connect(thread, &FirmwareUpdateThread::resultReady, thread, [thread] {
        thread->wait();
        thread->deleteLater();
    });
    thread->start(QThread::InheritPriority);
}

// Once the update has started there is no way back and no way to cancel.
// Hiding Back and Cancel once is not enough: the wizard shows its buttons
// again whenever it lays them out (after a page's entry, at every change of
// completeness), so the two leave its button layout for the rest of its run.
void FirmwareUpdatePage2::LeaveNoWayBackOrOut() {
    wizard()->setButtonLayout({QWizard::Stretch, QWizard::NextButton, QWizard::CommitButton, QWizard::FinishButton});
}

void FirmwareUpdatePage2::setUpdateProgress(int phase, int progress) {
    QProgressBar* bar = phase == 0 ? m_pWriting : phase == 1 ? m_pValidating : nullptr;
    if (bar != nullptr) {
        // Without a total the bar shows that work goes on, not a percentage.
        bar->setMaximum(progress < 0 ? 0 : 100);
        if (progress >= 0) bar->setValue(progress);
    }
    QCoreApplication::processEvents();
}

void FirmwareUpdatePage2::setFailureReason(const QString& reason) {
    m_failureReason = reason;
}

void FirmwareUpdatePage2::handleResults(bool result) {
    m_pWarning->hide();
    QString text = result ? QStringLiteral("Update completed.") : QStringLiteral("Update failed.");
    if (!result && !m_failureReason.isEmpty()) text += QLatin1Char('\n') + m_failureReason;
    m_pResult->setText(text);
    // The wrapped reason needs its lines' height; the window grows to it.
    m_pResult->setMinimumHeight(m_pResult->heightForWidth(m_pResult->width()));
    if (!result) {
        const QString reason = m_failureReason.isEmpty() ? QStringLiteral("no reason given") : m_failureReason;
        SystemMessageInstance(firmwarePage2Logger, "handleResults", Poco::Message::PRIO_ERROR).stream
            << "Firmware update from " << field(QStringLiteral("FirmwareFilePath")).toString() << " failed: " << reason;
    }
    m_failed = !result;
    // The wizard decides at a page's entry whether it is the last one; a
    // page made final tells it again.
    if (m_failed) setFinalPage(true);
    m_complete = true;
    emit completeChanged();
    wizard()->button(QWizard::BackButton)->hide();
    wizard()->button(QWizard::CancelButton)->hide();
}

bool FirmwareUpdatePage2::isComplete() const {
    return m_complete;
}

int FirmwareUpdatePage2::nextId() const { return m_failed ? -1 : QWizardPage::nextId(); }
