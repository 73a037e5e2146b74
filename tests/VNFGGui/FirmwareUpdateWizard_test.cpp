// The firmware update wizard on the simulated demo grabber: its pages walked
// with an update file written by the test, a file damaged after it was
// checked, files the first page refuses (each with its own reason), the
// page-1 controls and layout, Escape, the power-down page's Finish button,
// and the progress figures of a report.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "FirmwareUpdatePage1.h"
#include "FirmwareUpdatePage2.h"
#include "FirmwareUpdateThread.h"
#include "FirmwareUpdateWizard.h"
#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "SerialFlash.h"
#include "VNFGLib.h"

namespace FirmwareUpdateWizard_test {
namespace {

uint32_t WizardCrc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void WizardPutLe(QByteArray& bytes, int offset, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

QString lastBoxText;
void RecordWizardBox(const QString& text) {
    lastBoxText = text;
}

class FirmwareWizard : public testing::Test {
protected:
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        unsigned count = 0;
        ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
        model = std::make_unique<GrabberModel>(0xFACE0200u, 0, false);
        ASSERT_TRUE(model->Open(QString()));
        previousBox = GrabberModel::firmwareFileErrorBox;
        GrabberModel::firmwareFileErrorBox = &RecordWizardBox;
        lastBoxText.clear();
        uint16_t vendorId = 0;
        ASSERT_EQ(VNFG_CheckUpdateFile(model->GetHandle(), nullptr, nullptr, nullptr, nullptr, nullptr, &vendorId,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  FGSTATUS_OK);
        vendor = vendorId;
        wizard = std::make_unique<FirmwareUpdateWizard>(nullptr, model.get());
        wizard->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    }
    void TearDown() override {
        wizard.reset();
        GrabberModel::firmwareFileErrorBox = previousBox;
        model.reset();
    }

    // An update file: the 32-byte header (board id, vendor id, minor 2,
    // major 7, CRC-32 of the image, flags, third number 5, build time 0),
    // then the image.
    QString WriteUpdateFile(const QString& name, uint32_t boardId, bool damaged = false, bool otherVendor = false) {
        QByteArray image(8192, '\0');
        for (int i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 11 + 3) & 0xFF);
        QByteArray bytes(32, '\0');
        WizardPutLe(bytes, 0, boardId, 4);
        WizardPutLe(bytes, 4, otherVendor ? vendor ^ 0x100u : vendor, 4);
        WizardPutLe(bytes, 8, 2, 2);
        WizardPutLe(bytes, 10, 7, 2);
        WizardPutLe(bytes, 12, WizardCrc32(image) ^ (damaged ? 1u : 0u), 4);
        WizardPutLe(bytes, 20, 5, 4);
        bytes += image;
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    uint32_t BoardId() const { return model->GetDeviceInfo().devicePid; }

    template <class T>
    T* Find(const char* name) {
        T* widget = wizard->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Chooses the file on page 1 and goes on to the confirmation page.
    void SelectFile(const QString& path) {
        Find<QLineEdit>("lineEditFilePath")->setText(path);
        wizard->next();
    }

    QString WaitForResult() {
        QLabel* result = Find<QLabel>("labelResult");
        EXPECT_TRUE(GuiTest::WaitFor([&] { return !result->text().isEmpty(); }, 30000));
        return result->text();
    }

    std::unique_ptr<GrabberModel> model;
    std::unique_ptr<FirmwareUpdateWizard> wizard;
    void (*previousBox)(const QString&) = nullptr;
    uint32_t vendor = 0;
    QTemporaryDir dir;
    GuiTest::SystemMessages messages;
};

TEST_F(FirmwareWizard, WalksItsPagesToUpdateCompleted) {
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Fimware update"));
    EXPECT_FALSE(wizard->windowFlags() & Qt::WindowCloseButtonHint);
    const QString current = Find<QLabel>("labelCurrentVersion")->text();
    EXPECT_FALSE(current.isEmpty());
    EXPECT_FALSE(Find<QLabel>("labelNewVersionCaption")->isVisible());

    SelectFile(WriteUpdateFile("update.bin", BoardId()));
    ASSERT_EQ(wizard->currentId(), 1) << lastBoxText.toStdString();
    EXPECT_EQ(Find<QLabel>("labelOldVersionValue")->text(), current);
    EXPECT_EQ(Find<QLabel>("labelNewVersionValue")->text(), QStringLiteral("7.2.5"));
    EXPECT_EQ(Find<QLabel>("labelNewVersion")->text(), QStringLiteral("7.2.5"));
    EXPECT_FALSE(current.endsWith(QLatin1Char('.'))) << current.toStdString();
    EXPECT_TRUE(wizard->button(QWizard::CancelButton)->isVisible());

    // While the flash is written there is no way back and no way to cancel:
    // Back and Cancel are not shown at all, at the page's entry nor at any
    // progress step (the wizard lays out its buttons again after the page's
    // own entry code has run).
    QAbstractButton* back = wizard->button(QWizard::BackButton);
    QAbstractButton* cancel = wizard->button(QWizard::CancelButton);
    int progressSteps = 0;
    QStringList shownWhileWriting;
    auto recordButtons = [&] {
        if (wizard->currentId() != 2 || wizard->currentPage()->isComplete()) return;
        ++progressSteps;
        if (back->isVisible()) shownWhileWriting << QStringLiteral("Back");
        if (cancel->isVisible()) shownWhileWriting << QStringLiteral("Cancel");
    };
    QObject::connect(Find<QProgressBar>("progressBarWriting"), &QProgressBar::valueChanged, recordButtons);
    QObject::connect(Find<QProgressBar>("progressBarValidating"), &QProgressBar::valueChanged, recordButtons);

    wizard->next();
    ASSERT_EQ(wizard->currentId(), 2);
    // While the flash is written the window cannot be closed (a window
    // manager's close or Alt+F4 still reaches it without a close button).
    ASSERT_FALSE(wizard->currentPage()->isComplete());
    recordButtons();
    EXPECT_FALSE(wizard->close());
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(WaitForResult(), QStringLiteral("Update completed."));
    EXPECT_GT(progressSteps, 1);
    EXPECT_TRUE(shownWhileWriting.isEmpty()) << shownWhileWriting.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(Find<QLabel>("labelWarning")->isVisible());
    EXPECT_EQ(Find<QProgressBar>("progressBarWriting")->value(), 100);
    EXPECT_FALSE(wizard->button(QWizard::CancelButton)->isVisible());
    EXPECT_FALSE(wizard->button(QWizard::BackButton)->isVisible());
    // The progress page as an artefact of the build folder.
    const QString shots = QStringLiteral(VNFGGUI_TEST_BIN_DIR "/../screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(wizard->grab().save(shots + QStringLiteral("/firmware-wizard-progress.png")));

    wizard->next();
    ASSERT_EQ(wizard->currentId(), 3);
    QAbstractButton* finish = wizard->button(QWizard::FinishButton);
    EXPECT_EQ(finish->text(), QStringLiteral("I will power down PC later"));
    EXPECT_FALSE(finish->isEnabled());
    QCheckBox* read = Find<QCheckBox>("checkBoxIhaveread");
    read->setChecked(true);
    EXPECT_TRUE(finish->isEnabled());
    read->setChecked(false);
    EXPECT_FALSE(finish->isEnabled());
    read->setChecked(true);
    finish->click();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
}

// A failed update leaves nothing to activate: the wizard ends on the progress
// page, which says what failed and why, with a Close button and no
// power-down notice, and the system messages keep a line for it.
TEST_F(FirmwareWizard, AFailedUpdateEndsOnThePageThatSaysWhy) {
    const QString path = WriteUpdateFile("update.bin", BoardId());
    SelectFile(path);
    ASSERT_EQ(wizard->currentId(), 1) << lastBoxText.toStdString();
    WriteUpdateFile("update.bin", BoardId(), true);
    wizard->button(QWizard::CommitButton)->click();
    ASSERT_EQ(wizard->currentId(), 2);
    EXPECT_EQ(WaitForResult(),
              QStringLiteral("Update failed.\nThe file cannot be read or its checksum is wrong (status 0x3005)."));
    QLabel* result = Find<QLabel>("labelResult");
    EXPECT_GE(result->height(), result->heightForWidth(result->width())) << "the reason is cut";
    EXPECT_TRUE(wizard->currentPage()->isFinalPage());
    QAbstractButton* finish = wizard->button(QWizard::FinishButton);
    EXPECT_TRUE(finish->isVisible());
    EXPECT_TRUE(finish->isEnabled());
    EXPECT_EQ(finish->text(), QStringLiteral("Close"));
    for (const QWizard::WizardButton which :
         {QWizard::NextButton, QWizard::CommitButton, QWizard::BackButton, QWizard::CancelButton})
        EXPECT_FALSE(wizard->button(which)->isVisible()) << which;
    EXPECT_EQ(messages.count(QStringLiteral("Firmware update from ") + path +
                             QStringLiteral(" failed: The file cannot be read or its checksum is wrong "
                                            "(status 0x3005).")),
              1)
        << messages.text().toStdString();
    const QString shots = QStringLiteral(VNFGGUI_TEST_BIN_DIR "/../screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(wizard->grab().save(shots + QStringLiteral("/firmware-wizard-failed.png")));

    finish->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->currentId(), 2);
    EXPECT_FALSE(Find<QCheckBox>("checkBoxIhaveread")->isVisible());
}

// Each refusal on the first page names its own cause in the box and in the
// system messages; the hint about the letters of the name comes only where
// they can be the cause: a file that cannot be opened and whose name is not
// plain ASCII.
TEST_F(FirmwareWizard, RefusedFilesKeepTheFirstPageWithTheirOwnReason) {
    const QString hint = QStringLiteral("Please verify file name only contains English letters");
    QFile shortFile(dir.filePath(QStringLiteral("short.bin")));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(QByteArray(10, '\x11'));
    shortFile.close();
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    const QString missingAccented = dir.filePath(QStringLiteral("mis\u00e9ing.bin"));
    const struct {
        QString path;
        QString reason;
        bool hint;
    } cases[] = {
        {shortFile.fileName(),
         QStringLiteral("File %1 is truncated: 10 bytes, too short for the 32-byte header of a firmware update file")
             .arg(shortFile.fileName()),
         false},
        {WriteUpdateFile("other.bin", BoardId() ^ 0x10000u),
         QStringLiteral("The file is for another board (wrong board ID) (status 0x3301)."), false},
        {WriteUpdateFile("vendor.bin", BoardId(), false, true),
         QStringLiteral("The file is for another vendor's board (status 0x3300)."), false},
        {WriteUpdateFile("damaged.bin", BoardId(), true),
         QStringLiteral("The file cannot be read or its checksum is wrong (status 0x3005)."), false},
        {missing, QStringLiteral("Cannot open file %1: No such file or directory").arg(missing), false},
        {missingAccented,
         QStringLiteral("Cannot open file %1: No such file or directory. ").arg(missingAccented) + hint, true},
    };
    QLineEdit* field = Find<QLineEdit>("lineEditFilePath");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        messages.clear();
        lastBoxText.clear();
        field->clear();
        // Typed key by key, also the letters no key of the test's keyboard has.
        for (const QChar letter : c.path)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, letter, Qt::NoModifier);
        ASSERT_EQ(field->text(), c.path);
        wizard->button(QWizard::NextButton)->click();
        EXPECT_EQ(wizard->currentId(), 0);
        EXPECT_EQ(lastBoxText, c.reason);
        EXPECT_EQ(messages.count(QStringLiteral("Unable to use firmware file: ") + c.reason), 1)
            << messages.text().toStdString();
        EXPECT_EQ(messages.count(hint), c.hint ? 1 : 0) << messages.text().toStdString();
        EXPECT_FALSE(Find<QLabel>("labelNewVersionCaption")->isVisible());
    }
}

// What a message box showed while `act` ran, answered with Ok as a user does.
struct SeenBox {
    QString title;
    QString text;
    QWidget* parent = nullptr;
};

SeenBox AnsweringTheBox(const std::function<void()>& act) {
    SeenBox seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        seen = {box->windowTitle(), box->text(), box->parentWidget()};
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(10);
    act();
    answer.stop();
    return seen;
}

// The refusal box itself, as the user sees it.
TEST_F(FirmwareWizard, TheRefusalBoxIsTitledFirmwareFileError) {
    GrabberModel::firmwareFileErrorBox = previousBox;
    const SeenBox seen = AnsweringTheBox([&] { SelectFile(WriteUpdateFile("other.bin", BoardId() ^ 0x10000u)); });
    EXPECT_EQ(wizard->currentId(), 0);
    EXPECT_EQ(seen.title, QStringLiteral("Firmware file error"));
    EXPECT_EQ(seen.text, QStringLiteral("The file is for another board (wrong board ID) (status 0x3301)."));
}

// The box goes over the wizard even when the application's first top-level
// widget is a hidden one about to be deleted: parented to that one, the box
// went with it as soon as it started waiting for the answer.
TEST_F(FirmwareWizard, TheRefusalBoxStaysOverTheWizardWhenAnotherWindowIsBeingDeleted) {
    GrabberModel::firmwareFileErrorBox = previousBox;
    // The order of the top-level list is the application's own: hidden
    // widgets are added until one of them comes first.
    std::vector<QPointer<QWidget>> stale;
    const auto firstIsStale = [&stale] {
        QWidget* first = QApplication::topLevelWidgets().first();
        return std::any_of(stale.begin(), stale.end(), [first](const QPointer<QWidget>& w) { return w == first; });
    };
    while (stale.size() < 200 && !firstIsStale()) stale.emplace_back(new QWidget);
    ASSERT_TRUE(firstIsStale());
    for (const auto& widget : stale) widget->deleteLater();
    const SeenBox seen = AnsweringTheBox([&] { SelectFile(WriteUpdateFile("other.bin", BoardId() ^ 0x10000u)); });
    EXPECT_EQ(wizard->currentId(), 0);
    EXPECT_EQ(seen.title, QStringLiteral("Firmware file error"));
    EXPECT_EQ(seen.parent, wizard.get());
}

// The file path field takes the width the page gives it, less the Browse
// button, so that a long path can be read.
TEST_F(FirmwareWizard, ThePathFieldTakesThePageWidth) {
    QLineEdit* field = Find<QLineEdit>("lineEditFilePath");
    QPushButton* browse = Find<QPushButton>("pushButtonBrowse");
    QWidget* page = wizard->currentPage();
    EXPECT_GT(field->width(), 300);
    EXPECT_GE(field->width() + browse->width() + 30, page->contentsRect().width())
        << field->width() << " + " << browse->width() << " of " << page->contentsRect().width();
}

TEST_F(FirmwareWizard, FirstPageControlsEscapeAndCancelBeforeWriting) {
    EXPECT_FALSE(Find<QPushButton>("pushButtonExport")->isVisible());  // advanced GUI off
    const auto previousOpen = FirmwareUpdatePage1::openFileDialog;
    QString caption;
    QString answer;
    FirmwareUpdatePage1::openFileDialog = [&](QWidget*, const QString& c, const QString&, int) {
        caption = c;
        return answer;
    };
    QLineEdit* path = Find<QLineEdit>("lineEditFilePath");
    path->setText(QStringLiteral("/kept.bin"));
    Find<QPushButton>("pushButtonBrowse")->click();  // cancelled
    EXPECT_EQ(caption, QStringLiteral("Select firmware update file"));
    EXPECT_EQ(path->text(), QStringLiteral("/kept.bin"));
    answer = WriteUpdateFile("chosen.bin", BoardId());
    Find<QPushButton>("pushButtonBrowse")->click();
    EXPECT_EQ(path->text(), answer);
    FirmwareUpdatePage1::openFileDialog = previousOpen;

    QTest::keyClick(wizard.get(), Qt::Key_Escape);
    EXPECT_TRUE(wizard->isVisible());
    wizard->next();
    ASSERT_EQ(wizard->currentId(), 1);
    QTest::keyClick(wizard.get(), Qt::Key_Escape);
    EXPECT_TRUE(wizard->isVisible());
    // Before the confirmation is committed the user may still give up.
    wizard->button(QWizard::CancelButton)->click();
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    EXPECT_TRUE(Find<QLabel>("labelResult")->text().isEmpty());
}

TEST(FirmwareUpdateProgress, ReportsGivePhaseAndPercentage) {
    const struct {
        uint64_t done, total;
        uint8_t programming;
        int phase, progress;
    } table[] = {
        {0, 100, 1, 0, 0},    {50, 200, 1, 0, 25},  {200, 200, 1, 0, 100}, {3, 4, 0, 1, 75},
        {7, 0, 1, 0, -1},     {0, 0, 0, 1, -1},     {9, 8, 0, 1, 100},
        {0x7FFFFFFFFFull, 0x10000000000ull, 1, 0, 49},
    };
    for (const auto& row : table) {
        _update_status_hw status{1, row.done, row.total, row.programming};
        int phase = -5, progress = -5;
        FirmwareUpdateThread::ProgressOf(status, phase, progress);
        EXPECT_EQ(phase, row.phase) << row.done << "/" << row.total;
        EXPECT_EQ(progress, row.progress) << row.done << "/" << row.total;
    }
}

// A report without a total shows that the work goes on, with no percentage;
// the next report with a total shows its percentage again.
TEST(FirmwareUpdateProgress, ABarWithoutATotalShowsNoPercentage) {
    FirmwareUpdatePage2 page;
    auto* writing = page.findChild<QProgressBar*>(QStringLiteral("progressBarWriting"));
    auto* validating = page.findChild<QProgressBar*>(QStringLiteral("progressBarValidating"));
    ASSERT_NE(writing, nullptr);
    ASSERT_NE(validating, nullptr);
    page.setUpdateProgress(0, 40);
    EXPECT_EQ(writing->text(), QStringLiteral("40%"));
    page.setUpdateProgress(0, -1);
    EXPECT_TRUE(writing->text().isEmpty()) << writing->text().toStdString();
    page.setUpdateProgress(1, -1);
    EXPECT_TRUE(validating->text().isEmpty()) << validating->text().toStdString();
    page.setUpdateProgress(0, 60);
    EXPECT_EQ(writing->text(), QStringLiteral("60%"));
}

TEST(FirmwareVersion, TextHasThreeNumbersAndTheBuildTimeWhenThereIsOne) {
    EXPECT_EQ(FirmwareVersionText(2, 7, 5, 0), QStringLiteral("7.2.5"));
    const QString built = FirmwareVersionText(1, 3, 9, 86400 * 365);
    EXPECT_TRUE(built.startsWith(QStringLiteral("3.1.9 (1971-01-0"))) << built.toStdString();
    EXPECT_EQ(built.size(), QStringLiteral("3.1.9 (1971-01-01-00-00-00)").size());
}

}  // namespace
}  // namespace FirmwareUpdateWizard_test
