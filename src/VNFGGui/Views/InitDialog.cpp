/*
 * Builds the modal start dialog and records the user's decision in choice, deviceIndex and
 * projectPath. The buttons and the list reach their slots by object name, and the slots meet in
 * Choose(), which stores the result and closes the dialog. Exit takes the same path, so the caller
 * has to read choice: the dialog's result code is Accepted for it too.
 */
#include "InitDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "GuiSettings.h"

InitDialog::InitDialog(const QStringList& recentProjects, const QStringList& devices, int preselected,
                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("InitDialog"));
    resize(527, 217);
    setModal(true);
    setWindowTitle(QStringLiteral("Zandrel"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* top = new QHBoxLayout();
    top->setObjectName(QStringLiteral("horizontalLayoutTextWithGrabber"));
    auto* text = new QLabel(QStringLiteral("You need to select device and open an existing project or create new one"),
                            this);
    text->setObjectName(QStringLiteral("labelText"));
    text->setAlignment(Qt::AlignCenter);
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_devices = new QComboBox(this);
    m_devices->setObjectName(QStringLiteral("comboBoxGrabbers"));
    top->addWidget(text);
    top->addWidget(m_devices);
    layout->addLayout(top);
    auto* none = new QLabel(QStringLiteral("No available devices"), this);
    none->setObjectName(QStringLiteral("noAvailableGrabbersLabel"));
    none->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(none);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayoutButtons"));
    auto* open = new QPushButton(QStringLiteral("Open existing project..."), this);
    open->setObjectName(QStringLiteral("pushButtonOpenProject"));
    auto* create = new QPushButton(QStringLiteral("Create new project"), this);
    create->setObjectName(QStringLiteral("pushButtonNewProject"));
    auto* exitButton = new QPushButton(QStringLiteral("Exit"), this);
    exitButton->setObjectName(QStringLiteral("pushButtonCloseProgram"));
    buttons->addWidget(open);
    buttons->addWidget(create);
    buttons->addWidget(exitButton);
    layout->addLayout(buttons);
    auto* recentLabel = new QLabel(QStringLiteral("Recent projects (double-click to open):"), this);
    recentLabel->setObjectName(QStringLiteral("labelText_2"));
    recentLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(recentLabel);
    m_recent = new QListWidget(this);
    m_recent->setObjectName(QStringLiteral("listWidget"));
    layout->addWidget(m_recent);
    // Connects slots such as on_pushButtonOpenProject_clicked to the child of that object name, so
    // it has to come after the widgets have their parent and name; renaming a widget without its
    // slot breaks the connection.
    QMetaObject::connectSlotsByName(this);

    none->hide();
    none->setStyleSheet(QStringLiteral("QLabel {color : red; }"));
    const int screenIndex = InitSetting<int>(SettingAlpha, QStringLiteral("UseScreen"), -1);
    const QList<QScreen*> screens = QGuiApplication::screens();
    // A negative setting takes the first screen, an index past the end the primary one. The
    // dialog's centre goes to the screen's: a rect of 527 by 217 has its centre at (263, 108), so
    // on a 1920 by 1080 screen at the origin it moves to (696, 431).
    QScreen* screen = screens.value(screenIndex < 0 ? 0 : screenIndex, QGuiApplication::primaryScreen());
    if (screen) move(screen->geometry().center() - rect().center());

    m_devices->addItems(devices);
    m_recent->addItems(recentProjects);
    // Adding items to an empty box selects the first; an index past the end clears that, so 2 with
    // two devices gives -1 and no selection.
    m_devices->setCurrentIndex(preselected < m_devices->count() ? preselected : -1);
    if (m_devices->count() == 0) {
        open->setEnabled(false);
        create->setEnabled(false);
        none->show();
    }
}

void InitDialog::Choose(int chosen) {
    // The fields are filled before accept(), which ends the dialog and lets the caller read them.
    choice = chosen;
    deviceIndex = m_devices->currentIndex();
    accept();
}

void InitDialog::on_pushButtonOpenProject_clicked() {
    Choose(ChoiceOpen);
}

void InitDialog::on_pushButtonNewProject_clicked() {
    Choose(ChoiceNew);
}

void InitDialog::on_listWidget_itemDoubleClicked(QListWidgetItem* item) {
    projectPath = item ? item->text() : QString();
    Choose(ChoiceRecent);
}

void InitDialog::on_pushButtonCloseProgram_clicked() {
    Choose(ChoiceExit);
}
