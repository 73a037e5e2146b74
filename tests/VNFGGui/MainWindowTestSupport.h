#pragma once
// Helpers of the main-window tests: the start dialog answered from a script.

#include <gtest/gtest.h>

#include <deque>

#include "MainWindow.h"

namespace GuiTest {

// Answers the start dialog from a script; an unexpected dialog fails and exits.
class StartDialogScript {
public:
    StartDialogScript() {
        MainWindow::startDialog = [this](const QStringList& recent, const QStringList& devices, int index,
                                         QWidget*) {
            lastRecent = recent;
            lastDevices = devices;
            lastIndex = index;
            ++shown;
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected start dialog";
                return MainWindow::StartChoice{4, 0, QString()};
            }
            MainWindow::StartChoice choice = answers.front();
            answers.pop_front();
            return choice;
        };
        MainWindow::informationBox = [](QWidget*, const QString& text) {
            ADD_FAILURE() << "unexpected message box: " << text.toStdString();
        };
    }
    ~StartDialogScript() {
        MainWindow::startDialog = [](const QStringList&, const QStringList&, int, QWidget*) {
            return MainWindow::StartChoice{4, 0, QString()};
        };
    }
    std::deque<MainWindow::StartChoice> answers;
    QStringList lastRecent;
    QStringList lastDevices;
    int lastIndex = -2;  // the row the last dialog preselected
    int shown = 0;
};

}  // namespace GuiTest
