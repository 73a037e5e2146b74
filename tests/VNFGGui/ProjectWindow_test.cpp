// The project window and its description page on a project without a board:
// tabs by docking kind, the page passes, Save and Save as with the suffix
// rule, and closing with the unsaved-changes question answered each way.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "GuiTestSupport.h"
#include "ProjectDescriptionForm.h"
#include "ProjectModel.h"
#include "ProjectWindow.h"
#include "VNTestPlantedName.h"

namespace ProjectWindow_test {

// Replaces the two dialogs for the test's life; an unexpected call fails.
class DialogAnswers {
public:
    // Each hook captures this, so the object must outlive every window that may still ask
    // something. The answer lists work as queues: a test fills them in the order the dialogs are
    // due, and each call takes the first entry.
    DialogAnswers() {
        ProjectWindow::saveFileDialog = [this](QWidget*, bool) {
            ++fileDialogs;
            // With no answer queued the call records a failure and returns an empty path, which
            // stands for a cancelled dialog, so the test runs on to its end instead of waiting for
            // a user.
            if (fileAnswers.isEmpty()) ADD_FAILURE() << "unexpected save-file dialog";
            return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
        };
        // An unplanned question is answered with Cancel after the failure is recorded; that is the
        // answer that leaves the project open.
        ProjectWindow::saveQuestion = [this](QWidget*) {
            ++questions;
            if (questionAnswers.isEmpty()) ADD_FAILURE() << "unexpected save question";
            return questionAnswers.isEmpty() ? int(QMessageBox::Cancel) : questionAnswers.takeFirst();
        };
        // The reason is recorded even when the box is unexpected, so a test can check both how
        // many boxes came and what they said.
        ProjectWindow::saveFailedBox = [this](QWidget*, const QString& reason) {
            failures << reason;
            if (!failureExpected) ADD_FAILURE() << "unexpected failed-save box: " << reason.toStdString();
        };
    }
    // The hooks are static members of ProjectWindow and outlast this object. They are replaced by
    // silent ones that capture nothing, so a later call cannot reach the destroyed lists.
    ~DialogAnswers() {
        ProjectWindow::saveFileDialog = [](QWidget*, bool) { return QString(); };
        ProjectWindow::saveQuestion = [](QWidget*) { return int(QMessageBox::Cancel); };
        ProjectWindow::saveFailedBox = [](QWidget*, const QString&) {};
    }
    // Paths for the save-file dialog, first one first; an empty string is a deliberate cancel,
    // unlike an empty list, which is a failure.
    QStringList fileAnswers;
    QStringList failures;
    // Must be set before a save that is meant to fail, or the failed-save box itself fails the
    // test.
    bool failureExpected = false;
    QList<int> questionAnswers;
    int fileDialogs = 0;
    int questions = 0;
};

// A window made in a test body is destroyed before the fixture's members, so a question asked by
// its destructor is still answered from the queue here.
class ProjectWindowTest : public ::testing::Test {
protected:
    // Gives null when the page is missing or of another type, as for a docking kind without tabs.
    ProjectDescriptionForm* description(ProjectWindow& window) {
        return qobject_cast<ProjectDescriptionForm*>(window.descriptionPage);
    }
    // Windows receive the address of this value, not a copy; 0 is the kind that shows the tabs.
    int tabKind = 0;
    QTemporaryDir dir;
    DialogAnswers answers;
};

TEST_F(ProjectWindowTest, DescriptionTabAppliesAndRefreshesTheProject) {
    auto* project = new ProjectModel(QString());
    project->SetName(QStringLiteral("first"));
    // Clears the flag after the name is set, so that the later checks see only what ApplyPages
    // does to it.
    project->modified = false;
    ProjectWindow window(project, nullptr, &tabKind);
    // Without a grabber: the description and an empty cameras page.
    ASSERT_EQ(window.count(), 2);
    EXPECT_EQ(window.tabText(1).toStdString(), "Camera");
    EXPECT_EQ(window.widget(1)->objectName().toStdString(), "tabCamerasStack");
    EXPECT_EQ(window.tabText(0).toStdString(), "Description");
    EXPECT_EQ(window.widget(0)->objectName().toStdString(), "tabDescription");
    EXPECT_FALSE(window.tabIcon(0).isNull());
    ProjectDescriptionForm* page = description(window);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lineEditName()->text().toStdString(), "first");

    ASSERT_TRUE(window.ApplyPages());
    EXPECT_FALSE(project->modified) << "an apply without edits changes nothing";
    page->lineEditName()->setText(QStringLiteral("second"));
    // The tags are there to show that the text is kept literally: it must come back with the
    // markup characters and the line break intact.
    page->plainTextEditDescription()->setPlainText(QStringLiteral("line one\n<b>line two</b>"));
    ASSERT_TRUE(window.ApplyPages());
    EXPECT_TRUE(project->modified);
    EXPECT_EQ(project->name.toStdString(), "second");
    EXPECT_EQ(project->description.toStdString(), "line one\n<b>line two</b>");
    // The project still has unsaved changes here, so the window's destructor asks its question
    // after the last line of the body; without this entry that would count as unexpected.
    answers.questionAnswers << QMessageBox::Discard;
}

TEST_F(ProjectWindowTest, OtherDockingKindsShowNoTabsAndHide) {
    // Declared before the window because the window is given its address.
    int kind = 2;
    ProjectWindow window(new ProjectModel(QString()), nullptr, &kind);
    EXPECT_EQ(window.count(), 0);
    EXPECT_TRUE(window.isHidden());
    EXPECT_TRUE(window.RefreshPages());
}

TEST_F(ProjectWindowTest, SaveAsAppendsTheSuffixAndSaveOfANewProjectAsks) {
    auto* project = new ProjectModel(QString());
    ProjectWindow window(project, nullptr, &tabKind);
    const QString plain = dir.filePath("plain");
    const QString capitals = dir.filePath("CAPS.FGPRJ");
    // One answer for each of three dialogs: "plain" gets ".fgprj" appended, "CAPS.FGPRJ" already
    // ends in the suffix in capitals and stays as it is, and the empty string cancels.
    answers.fileAnswers << plain << capitals << QString();
    EXPECT_EQ(window.Save().toStdString(), (plain + ".fgprj").toStdString()) << "a new project saves as";
    EXPECT_TRUE(QFile::exists(plain + ".fgprj"));
    EXPECT_EQ(window.windowTitle().toStdString(), "plain.fgprj");
    EXPECT_EQ(window.Save_as().toStdString(), capitals.toStdString());
    EXPECT_TRUE(QFile::exists(capitals));
    EXPECT_EQ(window.Save_as().toStdString(), "") << "cancelled";
    EXPECT_EQ(answers.fileDialogs, 3);
    // The cancelled Save as must not have cleared the path: Save writes to the capitals file
    // again, and the dialog count stays at 3.
    EXPECT_EQ(window.Save().toStdString(), capitals.toStdString()) << "saved once: no dialog";
    EXPECT_EQ(answers.fileDialogs, 3);
}

TEST_F(ProjectWindowTest, CloseAsksOnlyWithUnsavedChanges) {
    struct Case {
        const char* what;
        bool modified;
        QList<int> answers;
        QStringList files;
        bool closed;
        int questions;
    };
    // A new project has no file, so answering Save leads on to the file dialog. Cancelling there
    // must keep the project open just as Cancel does in the question itself.
    const Case cases[] = {
        {"unchanged", false, {}, {}, true, 0},
        {"discard", true, {QMessageBox::Discard}, {}, true, 1},
        {"cancel", true, {QMessageBox::Cancel}, {}, false, 1},
        {"save, file dialog cancelled", true, {QMessageBox::Save}, {QString()}, false, 1},
        {"save", true, {QMessageBox::Save}, {dir.filePath("kept")}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* project = new ProjectModel(QString());
        auto window = std::make_unique<ProjectWindow>(project, nullptr, &tabKind);
        QSignalSpy destroying(window.get(), &ProjectWindow::project_destroing);
        // Set after the window is built, so the row's value is what closeProject finds.
        project->modified = c.modified;
        answers.questions = 0;
        // Assigned, not appended, so an answer left over from a failed row cannot shift the
        // answers of the next.
        answers.questionAnswers = c.answers;
        answers.fileAnswers = c.files;
        EXPECT_EQ(window->closeProject(), c.closed);
        EXPECT_EQ(answers.questions, c.questions);
        EXPECT_EQ(destroying.count(), c.closed ? 1 : 0);
        EXPECT_EQ(window->GetProjectModel() == nullptr, c.closed);
        // After a successful close the window no longer holds the project, so the pointer is used
        // only when the close was refused.
        if (!c.closed) {
            project->modified = false;  // lets the destructor close quietly
        }
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("kept.fgprj")));
}

// A save that cannot write keeps the project as it was (path, title, unsaved
// changes), says why once in the system messages and once in a box, and
// returns no path, so that nothing reaches the recent list; a close whose
// save failed leaves the project open.
TEST_F(ProjectWindowTest, AFailedSaveKeepsTheProjectOpenAndSaysWhyOnce) {
    answers.failureExpected = true;
    struct Case {
        const char* what;
        QString ownPath;  // the project's file before the save
        QString chosen;   // the save-file dialog's answer (Save as)
        bool viaClose;    // File > Close > Save
    };
    // The subfolder is never created, so opening the file for writing has to fail.
    const QString missingFolder = dir.filePath(QStringLiteral("no-such-folder/kept.fgprj"));
    // An empty ownPath leads through the dialog, which answers with chosen; a set ownPath is saved
    // to directly. The third row leaves the suffix out, so "/proc/lost" must be tried as
    // "/proc/lost.fgprj".
    const Case cases[] = {
        {"save as into /proc", QString(), QStringLiteral("/proc/lost.fgprj"), false},
        {"save to a folder that is gone", missingFolder, QString(), false},
        {"close, save as into /proc", QString(), QStringLiteral("/proc/lost"), true},
        {"close, save to a folder that is gone", missingFolder, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiTest::SystemMessages messages;
        answers.failures.clear();
        auto* project = new ProjectModel(QString());
        project->filePath = c.ownPath;
        auto window = std::make_unique<ProjectWindow>(project, nullptr, &tabKind);
        // A marker title: a save that failed must not replace it with a file name.
        window->setWindowTitle(QStringLiteral("before"));
        // The edit is made only in the page. The save has to apply it to the project before
        // writing, which is why the name is "work" and the project counts as modified even though
        // the write fails.
        description(*window)->lineEditName()->setText(QStringLiteral("work"));
        // Rows with a path of their own queue nothing, so a dialog shown for them fails the test.
        if (!c.chosen.isEmpty()) answers.fileAnswers << c.chosen;
        QSignalSpy destroying(window.get(), &ProjectWindow::project_destroing);
        if (c.viaClose) {
            answers.questionAnswers << QMessageBox::Save;
            EXPECT_FALSE(window->closeProject());
            EXPECT_EQ(destroying.count(), 0);
        } else {
            EXPECT_EQ((c.ownPath.isEmpty() ? window->Save_as() : window->Save()).toStdString(), "");
        }
        ASSERT_EQ(window->GetProjectModel(), project) << "the project stays open";
        EXPECT_TRUE(project->modified) << "and keeps its unsaved changes";
        EXPECT_EQ(project->name.toStdString(), "work");
        EXPECT_EQ(project->filePath.toStdString(), c.ownPath.toStdString());
        EXPECT_EQ(window->windowTitle().toStdString(), "before");
        EXPECT_EQ(messages.count(QStringLiteral("Couldn't open project file")), 1) << messages.text().toStdString();
        EXPECT_EQ(messages.count(QStringLiteral("saved")), 0) << messages.text().toStdString();
        ASSERT_EQ(answers.failures.size(), 1);
        EXPECT_TRUE(answers.failures[0].contains(QStringLiteral("Couldn't open project file"))) << answers.failures[0].toStdString();
        // The path the box must name, with the suffix already added for the dialog rows.
        const QString target = c.ownPath.isEmpty() ? QStringLiteral("/proc/lost.fgprj") : c.ownPath;
        EXPECT_TRUE(answers.failures[0].contains(target)) << answers.failures[0].toStdString();
        EXPECT_FALSE(QFile::exists(target));
        project->modified = false;  // lets the destructor close quietly
    }
}

// Save as over a FIFO, a symlink or a folder: refused with the reason, once in
// the system messages and once in a box, nothing hangs, the project stays
// open with its changes, and what was there stays as it was.
TEST_F(ProjectWindowTest, SaveAsRefusesANameThatIsNoRegularFile) {
    answers.failureExpected = true;
    // The name already carries the suffix, so the path tried is exactly the one where the object
    // is planted.
    const QString file = dir.filePath(QStringLiteral("planted.fgprj"));
    for (const VNTest::PlantedName::Kind kind : VNTest::PlantedName::kKinds) {
        SCOPED_TRACE(VNTest::PlantedName::name(kind));
        VNTest::PlantedName planted(kind, file.toStdString());
        // Without the planted object the save would simply succeed, and the checks below would say
        // nothing about the refusal.
        ASSERT_TRUE(planted.planted());
        GuiTest::SystemMessages messages;
        answers.failures.clear();
        auto* project = new ProjectModel(QString());
        auto window = std::make_unique<ProjectWindow>(project, nullptr, &tabKind);
        description(*window)->lineEditName()->setText(QStringLiteral("work"));
        answers.fileAnswers << file;
        EXPECT_EQ(window->Save_as().toStdString(), "");
        ASSERT_EQ(window->GetProjectModel(), project);
        EXPECT_TRUE(project->modified);
        // The whole message is compared, reason included, so a failure to open for some other
        // cause does not pass as this refusal.
        const QString why = "Couldn't open project file '" + file + "' for writing: not a regular file";
        EXPECT_EQ(messages.count(why), 1) << messages.text().toStdString();
        ASSERT_EQ(answers.failures.size(), 1);
        EXPECT_TRUE(answers.failures[0].contains(why)) << answers.failures[0].toStdString();
        EXPECT_TRUE(planted.unchanged());
        project->modified = false;  // lets the destructor close quietly
    }
}

}  // namespace ProjectWindow_test
