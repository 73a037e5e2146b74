// The second journey on the simulated demo board, in process and with the
// program's own code: a camera feature edited on its camera page is ticked
// "Save", the project is saved, the program restarts (a new main window) and
// reopens the project from the start dialog's recent list: the feature is
// ticked again and its value is the camera's. Six projects then leave the
// last five in the recent list; the window's geometry and dock layout come
// back after a restart.
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "CameraModel.h"
#include "CameraParametersForm.h"
#include "GrabberModel.h"
#include "GrabberParametersForm.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MainWindowTestSupport.h"
#include "MainWindow_Pimpl.h"
#include "ProjectDescriptionForm.h"
#include "ProjectModel.h"
#include "ProjectWindow.h"
#include "QtProperty.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantPropertyManager.h"
#include "SystemMessagesWindow.h"
#include "VORNParametersBaseForm.h"

namespace MainWindowProjectJourney_test {

using GuiTest::WaitFor;

const QString kFeature = QStringLiteral("AcquisitionFrameRate");

class MainWindowProjectJourney : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", "");
        GuiTest::SetConf("MonitorSystemState.(Default)", 0);
        SaveSetting<QStringList>(SettingUser, QStringLiteral("RecentProjects"), QStringList());
    }
    void TearDown() override {
        Exit();
        GuiTest::SetConf("MonitorSystemState.(Default)", 1);
        ProjectWindow::saveFileDialog = [](QWidget*, bool) { return QString(); };
    }
    // A program start whose start dialog gets `choice` (and `path`).
    void Start(int choice, const QString& path = QString()) {
        script.answers.push_back({choice, 0, path});
        window = std::make_unique<MainWindow>(MainWindowModes{});
        ASSERT_TRUE(WaitFor([&] { return script.answers.empty(); }));
    }
    // A program start whose start dialog gets a recent project that does not
    // open: the dialog comes back (and gets Exit).
    void StartRefused(const QString& path) {
        script.answers.push_back({3, 0, path});
        script.answers.push_back({4, 0, QString()});
        const int shown = script.shown;
        window = std::make_unique<MainWindow>(MainWindowModes{});
        ASSERT_TRUE(WaitFor([&] { return script.answers.empty(); })) << "the start dialog comes back";
        EXPECT_EQ(script.shown - shown, 2);
    }
    // Quit as the user does, then the window goes as the program's end takes it.
    void Exit() {
        if (!window) return;
        ui().actionQuit->trigger();
        window.reset();
    }
    void DetectCameras() {
        ui().actionDetect_cameras->trigger();
        GrabberModel* grabber = window->GetCurrentGrabberModel();
        ASSERT_EQ(grabber->GetDetectedCameras(), 2);
        ASSERT_TRUE(WaitFor([&] { return grabber->OpenCamerasCount() == 2; }));
    }
    // The feature's row on the parameter form of camera 0's page.
    QtVariantProperty* FeatureRow() {
        for (CameraParametersForm* page : window->GetProjectWindow()->findChildren<CameraParametersForm*>()) {
            if (page->cameraIndex() != 0 || !page->parameterForm()) continue;
            return static_cast<QtVariantProperty*>(page->parameterForm()->propertyManager()->getProperty(kFeature));
        }
        return nullptr;
    }
    void SaveAs(const QString& path) {
        ProjectWindow::saveFileDialog = [path](QWidget*, bool) { return path; };
        ui().actionSave_as->trigger();
        ProjectWindow::saveFileDialog = [](QWidget*, bool) { return QString(); };
    }
    Ui_MainWindow& ui() { return window->pimpl()->form; }

    GuiTest::StartDialogScript script;
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowProjectJourney, ASavedFeatureSurvivesSaveRestartAndReopeningFromTheRecentList) {
    Start(2);  // Create new project
    ASSERT_NE(window->GetProjectWindow(), nullptr);
    DetectCameras();
    QtVariantProperty* row = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (row = FeatureRow()) != nullptr; })) << "the camera page shows the feature";
    EXPECT_FALSE(row->isPersistent());
    row->setValue(12.5);  // the user's edit
    EXPECT_TRUE(row->isPersistent()) << "an accepted edit ticks Save";
    CameraModel* camera = window->GetCurrentGrabberModel()->GetCamera(0);
    EXPECT_DOUBLE_EQ(camera->GetParameter(0, kFeature).toDouble(), 12.5);

    const QString saved = dir.filePath("journey2");
    SaveAs(saved);
    QFile file(saved + ".fgprj");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root.value("Schema version").toInt(), 2);
    const QJsonArray features = root.value("Parameters").toObject().value("Cameras").toObject().value("0").toArray();
    bool kept = false;
    for (const QJsonValue& feature : features)
        if (feature.toObject().contains(kFeature)) {
            kept = true;
            EXPECT_DOUBLE_EQ(feature.toObject().value(kFeature).toObject().value("value").toDouble(), 12.5);
        }
    EXPECT_TRUE(kept) << QJsonDocument(root).toJson().toStdString();

    Exit();  // restart
    Start(3, (saved + ".fgprj"));
    EXPECT_EQ(script.lastRecent.value(0).toStdString(), (saved + ".fgprj").toStdString())
        << "the start dialog lists the project first";
    ASSERT_NE(window->GetProjectWindow(), nullptr);
    EXPECT_TRUE(window->windowTitle().endsWith("Project: journey2.fgprj")) << window->windowTitle().toStdString();
    DetectCameras();
    ASSERT_TRUE(WaitFor([&] { return (row = FeatureRow()) != nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return row->isPersistent(); })) << "Save is ticked again";
    EXPECT_DOUBLE_EQ(window->GetCurrentGrabberModel()->GetCamera(0)->GetParameter(0, kFeature).toDouble(), 12.5)
        << "the project's value reached the camera";
    EXPECT_DOUBLE_EQ(row->value().toDouble(), 12.5);
}

TEST_F(MainWindowProjectJourney, SixSavedProjectsLeaveTheLastFiveInTheRecentList) {
    Start(2);
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        paths.prepend(dir.filePath(QStringLiteral("six%1").arg(i)) + ".fgprj");
        SaveAs(dir.filePath(QStringLiteral("six%1").arg(i)));
        ASSERT_TRUE(QFile::exists(paths.first()));
    }
    paths.removeLast();
    EXPECT_EQ(InitSetting<QStringList>(SettingUser, QStringLiteral("RecentProjects"), QStringList()), paths);
    // The File menu lists them, most recent first, and reopens one from there.
    const QList<QAction*> recent = window->recentProjectActions();
    ASSERT_EQ(recent.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(recent[i]->isVisible());
        EXPECT_EQ(recent[i]->data().toString(), paths[i]);
    }
    Exit();
    Start(4);  // after a restart the start dialog offers the same five
    EXPECT_EQ(script.lastRecent, paths);
    const QList<QAction*> again = window->recentProjectActions();
    again[2]->trigger();  // the third, from the File menu
    ASSERT_NE(window->GetProjectWindow(), nullptr);
    EXPECT_EQ(window->currentProjectPath(), paths[2]);
    QStringList moved = paths;
    moved.move(2, 0);
    EXPECT_EQ(InitSetting<QStringList>(SettingUser, QStringLiteral("RecentProjects"), QStringList()), moved)
        << "reopened, it moves to the front once";
}

TEST_F(MainWindowProjectJourney, GeometryAndDockLayoutComeBackAfterARestart) {
    Start(2);
    window->show();
    ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
    window->showNormal();
    window->setGeometry(40, 30, 1000, 640);
    // The system messages float, the project pane closes.
    ui().dockWidgetSystemMessages->setFloating(true);
    ui().dockWidgetProject->close();
    ASSERT_TRUE(WaitFor([&] { return !ui().dockWidgetProject->isVisible(); }));
    const QSize size = window->size();
    Exit();  // File, Exit

    Start(4);
    EXPECT_EQ(window->size(), size);
    EXPECT_TRUE(ui().dockWidgetSystemMessages->isFloating());
    EXPECT_FALSE(ui().dockWidgetProject->toggleViewAction()->isChecked());
    EXPECT_TRUE(ui().dockWidgetSystemMessages->toggleViewAction()->isChecked());
}

// The first start (no saved geometry) on screens of several sizes: the
// window keeps its designed 1153x660 where the screen has room, else it is
// shrunk to the screen's available area and lies inside it; that is also the
// geometry it comes back to from maximized.
TEST_F(MainWindowProjectJourney, TheFirstStartFitsTheWindowIntoTheScreen) {
    struct Case {
        QRect available;
        QSize size;
    };
    const Case cases[] = {
        {QRect(0, 0, 1920, 1080), QSize(1153, 660)},
        {QRect(0, 0, 1024, 768), QSize(1024, 660)},
        {QRect(0, 24, 1024, 744), QSize(1024, 660)},  // a panel along the top
        {QRect(1920, 0, 800, 600), QSize(800, 600)},  // a small second screen
    };
    const auto previous = MainWindow::availableScreenGeometry;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.available.width()) + "x" + std::to_string(c.available.height()));
        SaveSetting<QByteArray>(SettingUser, QStringLiteral("Geometry"), QByteArray());
        SaveSetting<QRect>(SettingUser, QStringLiteral("DocksVisibilities.DocksGeometry"), QRect());
        MainWindow::availableScreenGeometry = [&c](const QWidget*) { return c.available; };
        Start(4);
        const QRect normal = window->normalGeometry();
        EXPECT_EQ(normal.width(), c.size.width());
        EXPECT_EQ(normal.height(), c.size.height());
        EXPECT_TRUE(c.available.contains(normal))
            << normal.x() << "," << normal.y() << " " << normal.width() << "x" << normal.height();
        window.reset();  // not through Exit: that would save this geometry for the next case
    }
    MainWindow::availableScreenGeometry = previous;
}

// A first start on a 768-high screen places the 660-high window in the
// middle; contents that then need 733 (a project's pages on the real
// desktop) grow it downwards: it moves up, whole on the screen, frame
// included.
TEST_F(MainWindowProjectJourney, AWindowItsContentsGrowStaysInsideTheScreen) {
    const QRect available(0, 0, 1280, 768);
    const auto previous = MainWindow::availableScreenGeometry;
    MainWindow::availableScreenGeometry = [&available](const QWidget*) { return available; };
    SaveSetting<QByteArray>(SettingUser, QStringLiteral("Geometry"), QByteArray());
    SaveSetting<QRect>(SettingUser, QStringLiteral("DocksVisibilities.DocksGeometry"), QRect());
    Start(4);
    window->showNormal();
    ASSERT_TRUE(WaitFor([&] { return window->geometry().height() == 660; }));
    window->setMinimumHeight(733);
    ASSERT_TRUE(WaitFor([&] { return window->geometry().height() == 733; }));
    const QRect placed = window->frameGeometry();
    EXPECT_TRUE(available.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    window.reset();
    MainWindow::availableScreenGeometry = previous;
}

// File > Close on a changed project, Save, to a file that cannot be written:
// the project stays open with its title, the failure is told once (system
// message and box) and nothing enters the recent list; Save as to such a file
// the same. A writable choice then saves and closes, and the file enters the
// recent list of the File menu and of the start dialog that follows.
TEST_F(MainWindowProjectJourney, AFailedSaveKeepsTheProjectOpenAndOutOfTheRecentList) {
    Start(2);
    ProjectWindow* projectWindow = window->GetProjectWindow();
    ASSERT_NE(projectWindow, nullptr);
    const QString title = window->windowTitle();
    ProjectModel* project = projectWindow->GetProjectModel();
    auto* description = qobject_cast<ProjectDescriptionForm*>(projectWindow->descriptionPage);
    ASSERT_NE(description, nullptr);
    QTest::keyClicks(description->lineEditName(), QStringLiteral("unsaved work"));
    QStringList boxes;
    int questions = 0;
    ProjectWindow::saveFailedBox = [&](QWidget*, const QString& reason) { boxes << reason; };
    ProjectWindow::saveQuestion = [&](QWidget*) {
        ++questions;
        return int(QMessageBox::Save);
    };
    GuiTest::SystemMessages messages;
    ProjectWindow::saveFileDialog = [](QWidget*, bool) { return QStringLiteral("/proc/lost.fgprj"); };
    ui().actionClose->trigger();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(window->GetProjectWindow(), projectWindow) << "the project stays open";
    EXPECT_EQ(projectWindow->GetProjectModel(), project);
    EXPECT_TRUE(project->modified);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(messages.count(QStringLiteral("Couldn't open project file '/proc/lost.fgprj' for writing")), 1)
        << messages.text().toStdString();
    EXPECT_EQ(messages.count(QStringLiteral("saved")), 0) << messages.text().toStdString();
    EXPECT_EQ(messages.count(QStringLiteral("closed")), 0) << messages.text().toStdString();
    EXPECT_EQ(boxes.size(), 1);

    ui().actionSave_as->trigger();
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(InitSetting<QStringList>(SettingUser, QStringLiteral("RecentProjects"), QStringList()).isEmpty());
    EXPECT_FALSE(window->recentProjectActions().value(0)->isVisible());

    const QString kept = dir.filePath(QStringLiteral("kept.fgprj"));
    ProjectWindow::saveFileDialog = [kept](QWidget*, bool) { return kept; };
    ui().actionClose->trigger();
    ProjectWindow::saveFileDialog = [](QWidget*, bool) { return QString(); };
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(window->GetProjectWindow(), nullptr) << "saved, the project closes";
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("Name").toString().toStdString(), "unsaved work");
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(InitSetting<QStringList>(SettingUser, QStringLiteral("RecentProjects"), QStringList()).join(',').toStdString(),
              kept.toStdString());
    EXPECT_EQ(window->recentProjectActions().value(0)->data().toString().toStdString(), kept.toStdString());
    ProjectWindow::saveQuestion = [](QWidget*) { return int(QMessageBox::Cancel); };
    ProjectWindow::saveFailedBox = [](QWidget*, const QString&) {};
    script.answers.push_back({4, 0, QString()});  // the start dialog comes back: Exit
    ASSERT_TRUE(WaitFor([&] { return script.answers.empty(); }));
    EXPECT_EQ(script.lastRecent.join(',').toStdString(), kept.toStdString()) << "the start dialog lists it";
    EXPECT_EQ(messages.count(QStringLiteral("Project saved as \"") + kept + QStringLiteral("\"")), 1)
        << "the unnamed project is saved into its first file: " << messages.text().toStdString();
    EXPECT_EQ(messages.count(QStringLiteral("Project \"") + kept), 0) << messages.text().toStdString();
}

// A camera feature edited on its page is kept by the project: Close asks,
// Cancel keeps the project and the value, Save writes the file with it and
// closes; the saved project reopens with the value.
TEST_F(MainWindowProjectJourney, AnEditedFeatureMakesCloseAskAndCancelKeepsEverything) {
    Start(2);
    DetectCameras();
    QtVariantProperty* row = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (row = FeatureRow()) != nullptr; }));
    row->setValue(21.5);  // the user's edit, ticked "Save" when the camera took it
    ProjectWindow* projectWindow = window->GetProjectWindow();
    QList<int> answers{QMessageBox::Cancel, QMessageBox::Save};
    int questions = 0;
    ProjectWindow::saveQuestion = [&](QWidget*) {
        ++questions;
        return answers.isEmpty() ? int(QMessageBox::Cancel) : answers.takeFirst();
    };
    ui().actionClose->trigger();
    EXPECT_EQ(questions, 1) << "an edited feature is unsaved work";
    ASSERT_EQ(window->GetProjectWindow(), projectWindow) << "Cancel keeps the project";
    ASSERT_NE(projectWindow->GetProjectModel(), nullptr);
    EXPECT_TRUE(projectWindow->GetProjectModel()->modified);
    EXPECT_DOUBLE_EQ(window->GetCurrentGrabberModel()->GetCamera(0)->GetParameter(0, kFeature).toDouble(), 21.5);

    const QString saved = dir.filePath(QStringLiteral("edited.fgprj"));
    ProjectWindow::saveFileDialog = [saved](QWidget*, bool) { return saved; };
    script.answers.push_back({4, 0, QString()});  // the start dialog that follows the close: Exit
    ui().actionClose->trigger();
    ProjectWindow::saveFileDialog = [](QWidget*, bool) { return QString(); };
    ProjectWindow::saveQuestion = [](QWidget*) { return int(QMessageBox::Cancel); };
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(window->GetProjectWindow(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return script.answers.empty(); }));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray features = QJsonDocument::fromJson(file.readAll())
                                    .object()
                                    .value("Parameters")
                                    .toObject()
                                    .value("Cameras")
                                    .toObject()
                                    .value("0")
                                    .toArray();
    bool kept = false;
    for (const QJsonValue& feature : features)
        if (feature.toObject().contains(kFeature)) {
            kept = true;
            EXPECT_DOUBLE_EQ(feature.toObject().value(kFeature).toObject().value("value").toDouble(), 21.5);
        }
    EXPECT_TRUE(kept);
}

// The row of the browser that shows the feature with a "Save" box (the
// first such feature when no name is given), scrolled to; null until it is
// shown.
QTreeWidgetItem* SaveBoxRow(QtTreePropertyBrowser* browser, const QString& name) {
    auto* tree = browser->findChild<QTreeWidget*>();
    if (!tree) return nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem* row = *it;
        // A group's row spans its columns: it shows no box.
        if (!row->data(2, Qt::CheckStateRole).isValid() || !(row->flags() & Qt::ItemIsEnabled) ||
            row->childCount() > 0 || row->isFirstColumnSpanned())
            continue;
        if (!name.isEmpty() && row->text(0) != name) continue;
        for (QTreeWidgetItem* up = row->parent(); up; up = up->parent()) up->setExpanded(true);
        tree->scrollToItem(row);
        return browser->isVisible() && !tree->visualItemRect(row).isEmpty() ? row : nullptr;
    }
    return nullptr;
}

// Clicks the row's "Save" box where the view draws it.
void ClickSaveBox(QTreeWidgetItem* row) {
    QTreeWidget* tree = row->treeWidget();
    const QRect line = tree->visualItemRect(row);
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.rect = QRect(tree->header()->sectionViewportPosition(2), line.top(), tree->header()->sectionSize(2),
                        line.height());
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = row->checkState(2);
    const QPoint box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box);
}

// A "Save" box ticked, or unticked, by the user changes what the project file
// keeps, on the grabber page, on a camera page and in the camera page's
// legacy browser: Close asks, Cancel keeps the project, its mark and the box.
TEST_F(MainWindowProjectJourney, TickingOrUntickingSaveAloneMakesCloseAsk) {
    const struct {
        const char* page;
        bool legacy;
    } cases[] = {{"grabber", false}, {"camera", false}, {"camera legacy", true}};
    const auto unexpectedQuestion = ProjectWindow::saveQuestion;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseLegacyBrowser"), c.legacy);
        SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseParameterBase"), !c.legacy);
        Start(2);
        DetectCameras();
        window->resize(1200, 1000);
        window->show();
        ui().dockWidgetProject->show();  // whatever layout an earlier test left
        ProjectWindow* projectWindow = window->GetProjectWindow();
        ProjectModel* project = projectWindow->GetProjectModel();
        QtTreePropertyBrowser* browser = nullptr;
        QString name;
        if (c.page == std::string("grabber")) {
            auto* page = qobject_cast<GrabberParametersForm*>(projectWindow->grabberPage);
            ASSERT_NE(page, nullptr);
            projectWindow->setCurrentWidget(page);
            browser = page->parametersForm()->propertyBrowser();
        } else {
            projectWindow->ShowCamerasPage();
            for (CameraParametersForm* page : projectWindow->findChildren<CameraParametersForm*>())
                if (page->cameraIndex() == 0)
                    browser = c.legacy ? page->legacyBrowser() : page->parameterForm()->propertyBrowser();
            name = kFeature;
        }
        ASSERT_NE(browser, nullptr);
        // Found again after the events that may rebuild the tree.
        QTreeWidgetItem* row = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (row = SaveBoxRow(browser, name)) != nullptr; }));
        ASSERT_EQ(row->checkState(2), Qt::Unchecked);
        ASSERT_FALSE(project->modified);

        ClickSaveBox(row);
        ASSERT_EQ(row->checkState(2), Qt::Checked) << "the click reached the box";
        EXPECT_TRUE(project->modified) << "a ticked feature is unsaved work";
        int questions = 0;
        ProjectWindow::saveQuestion = [&](QWidget*) {
            ++questions;
            return int(QMessageBox::Cancel);
        };
        ui().actionClose->trigger();
        EXPECT_EQ(questions, 1);
        ASSERT_EQ(window->GetProjectWindow(), projectWindow) << "Cancel keeps the project";
        EXPECT_TRUE(project->modified);
        EXPECT_EQ(row->checkState(2), Qt::Checked);

        SaveAs(dir.filePath(QStringLiteral("ticked")));
        ASSERT_FALSE(project->modified);
        ASSERT_TRUE(WaitFor([&] { return (row = SaveBoxRow(browser, name)) != nullptr; }));
        ClickSaveBox(row);
        ASSERT_EQ(row->checkState(2), Qt::Unchecked);
        EXPECT_TRUE(project->modified) << "an unticked feature is unsaved work";
        ProjectWindow::saveQuestion = [&](QWidget*) {
            ++questions;
            return int(QMessageBox::Discard);
        };
        script.answers.push_back({4, 0, QString()});  // the start dialog after the close: Exit
        ui().actionClose->trigger();
        EXPECT_EQ(questions, 2);
        EXPECT_EQ(window->GetProjectWindow(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return script.answers.empty(); }));
        ProjectWindow::saveQuestion = unexpectedQuestion;
        Exit();
    }
    SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseLegacyBrowser"), false);
    SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseParameterBase"), true);
}

// A project file that lacks what the library needs to open the grabber with
// it is refused before the grabber is touched: the message and the box name
// the file and the library's reason.
TEST_F(MainWindowProjectJourney, AProjectFileTheLibraryRefusesIsNamedWithTheReason) {
    const struct {
        const char* lacking;
        const char* text;
        const char* reason;
    } cases[] = {
        {"Parameters", R"({"Schema version": 2, "Name": "no parameters"})",
         R"(No required "Parameters" value in values file)"},
        {"Schema version", R"({"Name": "no schema", "Parameters": {"Grabber": []}})",
         R"(Wrong or mised required "Schema version" value in values file)"},
    };
    const auto unexpectedBox = MainWindow::informationBox;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lacking);
        const QString path = dir.filePath(QStringLiteral("refused.fgprj"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        QStringList boxes;
        MainWindow::informationBox = [&](QWidget*, const QString& text) { boxes << text; };
        StartRefused(path);
        MainWindow::informationBox = unexpectedBox;
        EXPECT_EQ(window->GetProjectWindow(), nullptr);
        ASSERT_EQ(boxes.size(), 1);
        const QString reason = path + QStringLiteral(": ") + QString::fromUtf8(c.reason);
        EXPECT_TRUE(boxes[0].contains(reason)) << boxes[0].toStdString();
        const QString messages =
            window->findChild<SystemMessagesWindow*>()->contentWidget()->toPlainText();  // the messages pane
        EXPECT_TRUE(messages.contains(QStringLiteral("Project file refused: ") + reason)) << messages.toStdString();
        EXPECT_FALSE(window->GetCurrentGrabberModel()->IsOpen()) << "the grabber was not opened with it";
        Exit();
    }
}

// A project file that reads well but that the library refuses once the
// grabber is open (a record of a type its feature cannot take): the box and
// the system messages name the file and the library's reason, and no project
// opens.
TEST_F(MainWindowProjectJourney, AProjectFileRefusedWhenTheGrabberOpensIsNamedWithTheReason) {
    const QString path = dir.filePath(QStringLiteral("wrong-type.fgprj"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"Schema version": 2, "Parameters": {"Grabber": [{"CameraDiscoveryDelay": "250"}]}})");
    file.close();
    const auto unexpectedBox = MainWindow::informationBox;
    QStringList boxes;
    MainWindow::informationBox = [&](QWidget*, const QString& text) { boxes << text; };
    StartRefused(path);
    MainWindow::informationBox = unexpectedBox;
    EXPECT_EQ(window->GetProjectWindow(), nullptr);
    const QString reason = QStringLiteral("Failed to load project file ") + path +
                           QStringLiteral(": line 1, column 75: the value of \"CameraDiscoveryDelay\" is of a JSON "
                                          "type it cannot take");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].toStdString(), (QStringLiteral("Cannot connect to selected device:\n") + reason).toStdString());
    const QString messages = window->findChild<SystemMessagesWindow*>()->contentWidget()->toPlainText();
    EXPECT_TRUE(messages.contains(QStringLiteral("Cannot connect to selected device: ") + reason))
        << messages.toStdString();
    EXPECT_FALSE(window->GetCurrentGrabberModel()->IsOpen());
}

// A floating project dock goes from the screen with its project (an empty
// grey window otherwise), comes back with the next project, and counts as
// shown for the layout saved meanwhile.
TEST_F(MainWindowProjectJourney, AFloatingProjectDockLeavesWithItsProjectAndComesBackWithTheNext) {
    Start(2);
    window->show();
    QDockWidget* dock = ui().dockWidgetProject;
    dock->show();
    dock->setFloating(true);
    ASSERT_TRUE(WaitFor([&] { return dock->isVisible() && dock->isFloating(); }));
    bool shownWithoutProject = true;
    auto previousDialog = MainWindow::startDialog;
    MainWindow::startDialog = [&](const QStringList& recent, const QStringList& devices, int index, QWidget* parent) {
        shownWithoutProject = dock->isVisible();
        MainWindow::StartChoice choice = previousDialog(recent, devices, index, parent);
        // The layout as it would be kept at an exit from here.
        window->SaveGeometryAndState();
        return choice;
    };
    script.answers.push_back({2, 0, QString()});  // after the close: a new project
    ui().actionClose->trigger();
    ASSERT_TRUE(WaitFor([&] { return script.answers.empty(); }));  // the start dialog follows the close
    MainWindow::startDialog = previousDialog;
    EXPECT_FALSE(shownWithoutProject) << "no empty floating window while the start dialog asks";
    EXPECT_TRUE(InitSetting<bool>(SettingUser, QStringLiteral("DocksVisibilities.dockWidgetProject"), false))
        << "the dock the user floated stays in the saved layout";
    ASSERT_NE(window->GetProjectWindow(), nullptr);
    EXPECT_TRUE(dock->isVisible()) << "the next project brings it back";
    EXPECT_TRUE(dock->isFloating());
    EXPECT_EQ(dock->widget(), window->GetProjectWindow());
}

// A project dock floated, the program ended and started again: the next
// project shows it where it was, floating, and View > Project is ticked.
// One left where no screen is any more comes back inside the window's
// screen.
TEST_F(MainWindowProjectJourney, AFloatedProjectDockComesBackVisibleOnAScreenAfterARestart) {
    for (const bool offScreen : {false, true}) {
        SCOPED_TRACE(offScreen ? "off every screen" : "on the screen");
        Start(2);
        window->show();
        QDockWidget* dock = ui().dockWidgetProject;
        dock->show();
        dock->setFloating(true);
        ASSERT_TRUE(WaitFor([&] { return dock->isVisible() && dock->isFloating(); }));
        const QPoint place = offScreen ? QPoint(20000, 15000) : QPoint(100, 100);
        dock->move(place);
        ASSERT_TRUE(WaitFor([&] { return dock->pos() == place; }));
        Exit();

        Start(2);
        dock = ui().dockWidgetProject;
        ASSERT_NE(window->GetProjectWindow(), nullptr);
        EXPECT_TRUE(WaitFor([&] { return dock->isVisible(); })) << "the new project shows the dock";
        EXPECT_TRUE(dock->isFloating());
        EXPECT_TRUE(dock->toggleViewAction()->isChecked()) << "View > Project is ticked";
        EXPECT_EQ(dock->widget(), window->GetProjectWindow());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = dock->frameGeometry();
        EXPECT_TRUE(screen.contains(QPoint(frame.center().x(), frame.top() + 8)) &&
                    screen.intersected(frame).width() > frame.width() / 2)
            << "its title bar on the screen: " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " on " << screen.width() << "x" << screen.height();
        dock->setFloating(false);
        Exit();
    }
}

}  // namespace MainWindowProjectJourney_test
