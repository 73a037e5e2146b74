/*
 * Asks for a device and for the way to start: open a project, create one, take a recent one or
 * exit. The constructor builds the widgets and fills both lists; showEvent then places the dialog
 * and fits the device names to the real width of the combo. Every slot ends in Choose, which
 * stores the result in members and accepts the dialog, so the caller reads them after it closes.
 * The full device name stays in each combo item's tool tip, and the shown text is always derived
 * from there.
 */
#include "InitDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include "GuiSettings.h"

namespace {
// Characters of a device name the combo shows before it elides the name.
constexpr int kDeviceNameChars = 36;

// A device's name as the list shows it, at most `width` pixels wide: the
// board's kind first, its PCI place ("{PCI bus:slot:function}", which boards
// of one machine share but for the last digits) after it, so that what is cut
// off is the place; a kind too long itself keeps its start and its end
// ("(virtual)").
QString deviceShownName(const QString& device, const QFontMetrics& metrics, int width) {
    // Captures the braced place and the kind after it: "{PCI 3:0:0} Board" gives "{PCI 3:0:0}" and
    // "Board". A name with nothing after the braces does not match and is treated as a kind as a
    // whole.
    static const QRegularExpression place(QStringLiteral("^(\\{[^}]*\\})\\s*(.+)$"));
    const QRegularExpressionMatch match = place.match(device);
    const QString kind = match.hasMatch() ? match.captured(2) : device;
    if (match.hasMatch()) {
        const QString withPlace =
            metrics.elidedText(kind + QLatin1Char(' ') + match.captured(1), Qt::ElideRight, width);
        // Accepts the joined text only if the cut fell behind the kind; otherwise the place is
        // dropped and the kind alone is shortened in its middle.
        if (withPlace.startsWith(kind)) return withPlace;
    }
    return metrics.elidedText(kind, Qt::ElideMiddle, width);
}
}  // namespace

InitDialog::InitDialog(const QStringList& recentProjects, const QStringList& devices, int preselected,
                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("InitDialog"));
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
    text->setWordWrap(true);
    // Two thirds of the combo's 36 characters, so 24 average widths. The multiplication comes
    // first because 2 / 3 alone would be 0 in integers.
    text->setMinimumWidth(text->fontMetrics().averageCharWidth() * kDeviceNameChars * 2 / 3);
    m_devices = new QComboBox(this);
    m_devices->setObjectName(QStringLiteral("comboBoxGrabbers"));
    // The combo keeps a bounded width: a long device name is elided in it and
    // in its list, the full name is its tool tip.
    m_devices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_devices->setMinimumContentsLength(kDeviceNameChars);
    m_devices->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    top->addWidget(text, 1);
    top->addWidget(m_devices, 1);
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
    // Connects the on_..._clicked and on_listWidget_itemDoubleClicked slots by object name, so it
    // has to run after the children are created and named.
    QMetaObject::connectSlotsByName(this);

    none->hide();
    none->setStyleSheet(QStringLiteral("QLabel {color : red; }"));
    for (const QString& device : devices) {
        // The item starts without text; the full name goes into the tool tip role, from which
        // ElideDeviceNames makes the text.
        m_devices->addItem(QString());
        m_devices->setItemData(m_devices->count() - 1, device, Qt::ToolTipRole);
    }
    // A first estimate, since the layout has not yet given the combo its width; showEvent repeats
    // this with the real one.
    ElideDeviceNames(m_devices->fontMetrics().averageCharWidth() * kDeviceNameChars);
    // An index of -1 has no item data, so the tool tip becomes empty.
    connect(m_devices, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { m_devices->setToolTip(m_devices->itemData(index, Qt::ToolTipRole).toString()); });
    // Shortens only what is painted: the item's text stays the full path, which the double-click
    // slot later reads back.
    m_recent->setTextElideMode(Qt::ElideMiddle);
    m_recent->addItems(recentProjects);
    // Row and list position agree because the list was empty before addItems and is not sorted.
    for (int row = 0; row < m_recent->count(); ++row) m_recent->item(row)->setToolTip(recentProjects.at(row));
    // An index past the end selects nothing: with two devices, a preselected 2 becomes -1.
    m_devices->setCurrentIndex(preselected < m_devices->count() ? preselected : -1);
    if (m_devices->count() == 0) {
        open->setEnabled(false);
        create->setEnabled(false);
        none->show();
    }
}

// Placed once its layout has given it its size: centred on the main window
// (on the configured screen without one) and kept inside that screen.
void InitDialog::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns; skipping them keeps the place the user gave the dialog.
    if (!event->spontaneous()) {
        QScreen* screen = nullptr;
        QRect around;
        QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (owner && owner->isVisible()) {
            around = owner->frameGeometry();
            screen = owner->screen();
        } else {
            const int screenIndex = InitSetting<int>(SettingAlpha, QStringLiteral("UseScreen"), -1);
            // A negative setting, the default included, means the first screen. An index past the
            // list falls back to the primary screen, so 5 with two screens gives the primary one.
            screen = QGuiApplication::screens().value(screenIndex < 0 ? 0 : screenIndex,
                                                      QGuiApplication::primaryScreen());
            if (screen) around = screen->availableGeometry();
        }
        if (screen) {
            const QRect available = screen->availableGeometry();
            QSize size = this->size().boundedTo(available.size());
            resize(size);
            // Uses the frame's size, since move() positions the frame's corner; bounding it to the
            // screen lets the corrections below succeed on both sides.
            QRect placed(QPoint(0, 0), frameGeometry().size().boundedTo(available.size()));
            placed.moveCenter(around.center());
            // On a screen from x 0 to 1919, a frame 600 wide centred on 1800 would stick out to
            // the right; it moves until its right edge is 1919 and its left edge 1320. Left and
            // top are corrected last, so they win.
            if (placed.right() > available.right()) placed.moveRight(available.right());
            if (placed.bottom() > available.bottom()) placed.moveBottom(available.bottom());
            if (placed.left() < available.left()) placed.moveLeft(available.left());
            if (placed.top() < available.top()) placed.moveTop(available.top());
            move(placed.topLeft());
        }
    }
    // Comes after move(), because Qt's own placement of a dialog applies only to one that has not
    // been moved. If no screen was found, that placement takes effect.
    QDialog::showEvent(event);
    // The names as wide as the combo the layout gave the dialog.
    QStyleOptionComboBox option;
    // Takes over the combo's size, font and state, from which the style works out the text field
    // without the arrow.
    option.initFrom(m_devices);
    option.editable = false;
    const QRect field =
        m_devices->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, m_devices);
    // A style that yields no width leaves the texts from the constructor's estimate in place.
    if (field.width() > 0) ElideDeviceNames(field.width());
}

// Starts from the full name in the tool tip role, not from the shown text, so repeated calls with
// different widths never shorten a name that is already cut.
void InitDialog::ElideDeviceNames(int width) {
    const QFontMetrics metrics = m_devices->fontMetrics();
    for (int i = 0; i < m_devices->count(); ++i)
        m_devices->setItemText(i, deviceShownName(m_devices->itemData(i, Qt::ToolTipRole).toString(), metrics, width));
}

// Stores the results before accept() closes the dialog. deviceIndex is -1 when no device is
// selected. Exit is accepted like the other choices, so the caller must look at choice and not at
// the dialog's result code to tell them apart.
void InitDialog::Choose(int chosen) {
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
    // Set before Choose, which closes the dialog. The other slots leave projectPath alone, so it
    // goes with ChoiceRecent only.
    projectPath = item ? item->text() : QString();
    Choose(ChoiceRecent);
}

void InitDialog::on_pushButtonCloseProgram_clicked() {
    Choose(ChoiceExit);
}
