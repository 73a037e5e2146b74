// Every way the user replaces or closes a project with unsaved work: File >
// Open Project... and the tool bar's Open button (with the start dialog's
// three choices: a new project, a recent one, a file), New Project, the
// recent-projects entries of the File menu, Close, Exit and the window's
// close. Each asks once; Cancel keeps the project as it was, its unsaved
// value still there; Save writes the file first; Discard replaces or closes
// it without writing. A file refused leaves the project open; with none open,
// the start dialog comes back and says why.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <memory>

#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MainWindowTestSupport.h"
#include "MainWindow_Pimpl.h"
#include "PoCXPDeactivationConfirmation.h"
#include "ProjectDescriptionForm.h"
#include "ProjectModel.h"
#include "ProjectWindow.h"

namespace MainWindowProjectRoutes_test {

using GuiTest::WaitFor;

enum Choice { ChoiceOpen = 1, ChoiceNew = 2, ChoiceRecent = 3, ChoiceExit = 4 };
enum class After { NewProject, SecondProject, Closed, Gone };

class MainWindowProjectRoutes : public ::testing::Test {
public:
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", "");
        GuiTest::SetConf("MonitorSystemState.(Default)", 0);
        first = WriteProject("first.fgprj", "first");
        second = WriteProject("second.fgprj", "second");
        SaveSetting<QStringList>(SettingUser, QStringLiteral("RecentProjects"), QStringList{second});
        previousQuestion = ProjectWindow::saveQuestion;
        ProjectWindow::saveQuestion = [this](QWidget*) {
            ++questions;
            return answer;
        };
    }
    void TearDown() override {
        if (window && window->isVisible()) {
            answer = QMessageBox::Discard;
            ui().actionQuit->trigger();
        }
        window.reset();
        GuiTest::ClearPendingQuit();
        ProjectWindow::saveQuestion = previousQuestion;
        MainWindow::openFileDialog = [](QWidget*, bool) { return QString(); };
        GuiTest::SetConf("MonitorSystemState.(Default)", 1);
    }
    QString WriteProject(const char* name, const char* projectName) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("{\"Schema version\": 2, \"Name\": \"") + projectName +
                   "\", \"Parameters\": {\"Grabber\": [], \"Cameras\": {\"CameraKeyType\": 0}}}");
        return path;
    }
    static QString NameIn(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<unreadable>");
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("Name")).toString();
    }
    // A run of the program on the first project, with its name edited and
    // not saved.
    void StartEdited() {
        script.answers.push_back({ChoiceRecent, 0, first});
        window = std::make_unique<MainWindow>(MainWindowModes{});
        ASSERT_TRUE(WaitFor([&] { return script.answers.empty(); }));
        Edit();
    }
    // The first project, as its file has it, open in the running program and
    // its name edited.
    void ReopenEdited() {
        WriteProject("first.fgprj", "first");
        GuiTest::ClearPendingQuit();
        if (!window->isVisible()) window->show();
        answer = QMessageBox::Discard;
        ASSERT_TRUE(window->OpenProject(0, first));
        Edit();
    }
    void Edit() {
        ASSERT_NE(window->GetProjectWindow(), nullptr);
        ASSERT_EQ(NameField()->text().toStdString(), "first");
        QTest::keyClicks(NameField(), QStringLiteral(" CHANGED"));
        project = window->GetProjectModel();
        title = window->windowTitle();
    }
    QLineEdit* NameField() const {
        auto* page = window->GetProjectWindow()
                         ? qobject_cast<ProjectDescriptionForm*>(window->GetProjectWindow()->descriptionPage)
                         : nullptr;
        return page ? page->lineEditName() : nullptr;
    }
    Ui_MainWindow& ui() { return window->pimpl()->form; }

    GuiTest::StartDialogScript script;
    QTemporaryDir dir;
    QString first;
    QString second;
    std::unique_ptr<MainWindow> window;
    ProjectModel* project = nullptr;
    QString title;
    int questions = 0;
    int answer = QMessageBox::Cancel;
    std::function<int(QWidget*)> previousQuestion;
};

// One route: what the user does, the start dialog's answers it takes (none
// when it closes the project without one), and where it leads.
struct Route {
    const char* what;
    std::function<void(MainWindowProjectRoutes&)> act;
    // The start dialog's answer, if it shows: before the question (it offers
    // what replaces the project) or only after the project closed.
    std::vector<MainWindow::StartChoice> dialog;
    bool dialogFirst;
    After after;
};

TEST_F(MainWindowProjectRoutes, EachRouteAsksOnceCancelKeepsSaveWritesFirstDiscardDoesNot) {
    const auto openProject = [](MainWindowProjectRoutes& t) { t.ui().actionOpen_Project->trigger(); };
    const auto toolBarOpen = [](MainWindowProjectRoutes& t) {
        QWidget* button = t.ui().defaultToolBar->widgetForAction(t.ui().actionOpen_Project);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    const std::vector<Route> routes = {
        {"Open Project..., Create new project", openProject, {{ChoiceNew, 0, QString()}}, true, After::NewProject},
        {"Open Project..., a recent project", openProject, {{ChoiceRecent, 0, QString()}}, true,
         After::SecondProject},
        {"tool bar Open, Open existing project...", toolBarOpen, {{ChoiceOpen, 0, QString()}}, true,
         After::SecondProject},
        {"tool bar Open, Create new project", toolBarOpen, {{ChoiceNew, 0, QString()}}, true, After::NewProject},
        {"New Project", [](MainWindowProjectRoutes& t) { t.ui().actionNew_Project->trigger(); },
         {{ChoiceNew, 0, QString()}}, false, After::NewProject},
        {"File menu's recent project",
         [](MainWindowProjectRoutes& t) {
             for (QAction* action : t.window->recentProjectActions())
                 if (action->isVisible() && action->data().toString() == t.second) return action->trigger();
             ADD_FAILURE() << "no recent entry for the second project";
         },
         {}, false, After::SecondProject},
        {"Close", [](MainWindowProjectRoutes& t) { t.ui().actionClose->trigger(); }, {{ChoiceExit, 0, QString()}},
         false, After::Closed},
        {"Exit", [](MainWindowProjectRoutes& t) { t.ui().actionQuit->trigger(); }, {}, false, After::Closed},
        {"the window's close", [](MainWindowProjectRoutes& t) { t.window->close(); }, {}, false, After::Gone},
    };
    // One run of the program: the routes that end it come last. Save and
    // Discard take turns (each opening of the grabber costs a second).
    StartEdited();
    int turn = 0;
    for (const Route& route : routes) {
        {
            const int finalAnswer = turn++ % 2 == 0 ? int(QMessageBox::Save) : int(QMessageBox::Discard);
            SCOPED_TRACE(std::string(route.what) + (finalAnswer == QMessageBox::Save ? ", Save" : ", Discard"));
            ReopenEdited();
            if (HasFatalFailure()) return;
            MainWindow::openFileDialog = [this](QWidget*, bool) { return second; };
            const auto queueDialog = [&] {
                for (MainWindow::StartChoice choice : route.dialog) {
                    if (choice.choice == ChoiceRecent) choice.path = second;
                    script.answers.push_back(choice);
                }
            };

            // Cancel: nothing replaced, nothing written, the edit still there.
            if (route.dialogFirst) queueDialog();
            questions = 0;
            answer = QMessageBox::Cancel;
            route.act(*this);
            EXPECT_EQ(questions, 1);
            EXPECT_TRUE(script.answers.empty()) << "the start dialog was shown";
            script.answers.clear();
            ASSERT_EQ(window->GetProjectModel(), project) << "Cancel keeps the project";
            EXPECT_EQ(NameField()->text().toStdString(), "first CHANGED");
            EXPECT_TRUE(project->modified);
            EXPECT_EQ(window->windowTitle(), title);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(NameIn(first).toStdString(), "first");
            EXPECT_TRUE(window->GetCurrentGrabberModel()->IsOpen()) << "the project's grabber stays open";

            // Save or Discard.
            queueDialog();
            questions = 0;
            answer = finalAnswer;
            route.act(*this);
            EXPECT_EQ(questions, 1);
            EXPECT_TRUE(WaitFor([&] { return script.answers.empty(); })) << "the start dialog was shown";
            EXPECT_EQ(NameIn(first).toStdString(), finalAnswer == QMessageBox::Save ? "first CHANGED" : "first");
            switch (route.after) {
                case After::NewProject:
                    ASSERT_NE(window->GetProjectModel(), nullptr);
                    EXPECT_TRUE(window->GetProjectModel()->filePath.isEmpty());
                    EXPECT_TRUE(NameField()->text().isEmpty());
                    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("<New unnamed>")));
                    break;
                case After::SecondProject:
                    ASSERT_NE(window->GetProjectModel(), nullptr);
                    EXPECT_EQ(window->GetProjectModel()->filePath, second);
                    EXPECT_EQ(NameField()->text().toStdString(), "second");
                    break;
                case After::Closed: EXPECT_EQ(window->GetProjectWindow(), nullptr); break;
                case After::Gone:
                    EXPECT_EQ(window->GetProjectWindow(), nullptr);
                    EXPECT_FALSE(window->isVisible());
                    break;
            }
            EXPECT_EQ(questions, 1) << "asked once";
        }
    }
}

// A failed save keeps the project open and modified on a replacing route too
// (the project's file has become a folder, which nothing may replace).
TEST_F(MainWindowProjectRoutes, AFailedSaveKeepsTheProjectWhenAnotherWouldReplaceIt) {
    StartEdited();
    QStringList boxes;
    const auto previousBox = ProjectWindow::saveFailedBox;
    ProjectWindow::saveFailedBox = [&](QWidget*, const QString& reason) { boxes << reason; };
    ASSERT_TRUE(QFile::remove(first));
    ASSERT_TRUE(QDir().mkdir(first));
    answer = QMessageBox::Save;
    script.answers.push_back({ChoiceNew, 0, QString()});
    ui().actionOpen_Project->trigger();
    ProjectWindow::saveFailedBox = previousBox;
    EXPECT_TRUE(script.answers.empty());
    EXPECT_EQ(questions, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(first)) << boxes[0].toStdString();
    EXPECT_EQ(window->GetProjectModel(), project) << "the project stays";
    EXPECT_TRUE(project->modified);
    EXPECT_EQ(NameField()->text().toStdString(), "first CHANGED");
    ASSERT_TRUE(QDir().rmdir(first));
}

// A recent project whose file is refused leaves the open project as it was,
// unsaved work and all, without asking; with no project open the start
// dialog comes back after the reason.
TEST_F(MainWindowProjectRoutes, ARefusedFileReplacesNothingAndTheStartDialogComesBack) {
    const QString broken = dir.filePath(QStringLiteral("broken.fgprj"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"Schema version\": 2, \"Name\": ");
    }
    SaveSetting<QStringList>(SettingUser, QStringLiteral("RecentProjects"), QStringList{broken});
    StartEdited();
    QStringList boxes;
    MainWindow::informationBox = [&](QWidget*, const QString& text) { boxes << text; };
    for (QAction* action : window->recentProjectActions())
        if (action->isVisible() && action->data().toString() == broken) action->trigger();
    EXPECT_EQ(questions, 0) << "nothing to ask about before the file is read";
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(broken + QStringLiteral(": line 1"))) << boxes[0].toStdString();
    EXPECT_EQ(window->GetProjectModel(), project);
    EXPECT_EQ(NameField()->text().toStdString(), "first CHANGED");

    // Closed, the start dialog's choice of the same file: refused with the
    // reason, and the dialog is back for another choice.
    answer = QMessageBox::Discard;
    script.answers.push_back({ChoiceRecent, 0, broken});
    script.answers.push_back({ChoiceNew, 0, QString()});
    const int shown = script.shown;
    ui().actionClose->trigger();
    ASSERT_TRUE(WaitFor([&] { return script.answers.empty(); }));
    EXPECT_EQ(script.shown - shown, 2);
    EXPECT_EQ(boxes.size(), 2);
    ASSERT_NE(window->GetProjectModel(), nullptr) << "the second choice opened";
    EXPECT_TRUE(window->GetProjectModel()->filePath.isEmpty());
}

// A new project's grabber gets the project file that the debug setting
// "VNProjectFile" names. One that switches PoCXP management off asks first,
// as every project file does; No opens the grabber with the file's other
// writes only.
TEST_F(MainWindowProjectRoutes, AProjectFileNamedBySettingsAsksBeforeItSwitchesPoCXPOff) {
    const QString overriding = dir.filePath(QStringLiteral("overriding.fgprj"));
    {
        QFile file(overriding);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"Schema version\": 2, \"Name\": \"o\", \"Parameters\": {\"Grabber\": ["
                   "{\"CameraSelector\": {\"type\": \"int\", \"value\": 1}},"
                   "{\"CameraDiscoveryDelay\": {\"value\": 400, \"Selector\": {\"name\": \"PoCXPAutoActive\", "
                   "\"value\": 0}}}], \"Cameras\": {\"CameraKeyType\": 0}}}");
    }
    const auto name = [](const QString& path) {
        VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNProjectFile",
                                        VORN::kcstring(path.toUtf8().constData()), nullptr);
    };
    name(overriding);
    const std::shared_ptr<void> unnamed(nullptr, [&](void*) { name(QString()); });
    int asked = 0;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        if (box->objectName() != QLatin1String(kPoCXPDeactivationQuestionName)) {
            ADD_FAILURE() << "unexpected dialog " << box->objectName().toStdString();
            box->close();
            return;
        }
        ++asked;
        box->button(QMessageBox::No)->click();
    });
    answerer.start(10);
    script.answers.push_back({ChoiceNew, 0, QString()});
    window = std::make_unique<MainWindow>(MainWindowModes{});
    ASSERT_TRUE(WaitFor([&] { return script.answers.empty() && window->GetProjectModel() != nullptr; }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window->GetProjectModel()->filePath.isEmpty()) << "the project is a new one";
    VORN::NodesHistory history;
    static_cast<VORN_ParameterModel*>(window->pimpl()->GetCurrentGrabberModel())->GetLoadedConfigurationParameters(history);
    QStringList written;
    for (auto it = history.begin(); it != history.end(); ++it)
        written << QString::fromUtf8(it->name.c_str()) + QString::fromUtf8(it->selectorName.c_str());
    EXPECT_EQ(written.join(',').toStdString(), "CameraSelector") << "the file without its PoCXP write";
}

}  // namespace MainWindowProjectRoutes_test
