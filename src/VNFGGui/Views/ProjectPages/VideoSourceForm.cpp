/*
 * Lets the user choose where the camera's images come from: a test pattern, a file or a folder.
 * UpdateGuiFromCameraModel copies the state of the grabber's camera 0 into the widgets; in the
 * other direction the slots compare a widget with the camera and emit a request signal when they
 * differ. The pixel format is the exception, as its slot writes to the camera directly. While a
 * refresh runs, m_updating is above zero and mutes the slots that test it. Pattern colours are
 * 8-bit in the widgets and are shifted to the depth of the pixel format on the way to and from the
 * camera.
 */
#include "VideoSourceForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "CameraModel.h"
#include "ColorViewerContainerDialog.h"
#include "GrabberModel.h"
#include "GuiSettings.h"
#include "PageResources.h"
#include "ProjectModel.h"
#include "SystemMessage.h"
#include "VNFGPixelFormat.h"
#include "VNLogger.h"

static VNPocoLogger* videoSourceFormLogger = InitLogger(nullptr, "VideoSourceForm", VNLOG_LEVEL_INHERIT);

namespace {

// Pattern kinds 0 to 5 are ramps in pairs: kind / 2 gives the direction and an odd kind is the
// colour variant, so 3 is the vertical colour ramp. The names below must keep this order, because
// a combo box index is used as the kind.
constexpr int kFixedPattern = 6;
const char* const kPatternNames[] = {"Horizontal ramp", "Horizontal ramp (color)", "Vertical ramp",
                                     "Vertical ramp (color)", "Diagonal ramp", "Diagonal ramp (color)", "Fixed"};
// Indexed by pattern kind. There is no picture for the fixed pattern, so an index must be below
// kFixedPattern.
const char* const kPatternSamples[] = {
    ":/backgrounds/images/PATTERN_XRAMP.bmp",  ":/backgrounds/images/PATTERN_XRAMP_COLOR.bmp",
    ":/backgrounds/images/PATTERN_YRAMP.bmp",  ":/backgrounds/images/PATTERN_YRAMP_COLOR.bmp",
    ":/backgrounds/images/PATTERN_XYRAMP.bmp", ":/backgrounds/images/PATTERN_XYRAMP_COLOR.bmp"};
// The camera features the page shows.
const char* const kVideoSourceFeatures[] = {"VideoSourceType",          "SourceFilePath",
                                            "SourceFolderPath",         "VideoSourceFileType",
                                            "VideoSourceFileCount",     "VideoSourcePatternType",
                                            "VideoSourcePatternValue1", "VideoSourcePatternValue2",
                                            "VideoSourcePatternValue3", "VideoSourcePatternValue4",
                                            "PixelFormat"};

QString videoSourceTr(const char* text) {
    return QCoreApplication::translate("VideoSourceForm", text);
}

// Returns an empty text when the user cancels, which the browse slot takes as no choice.
QString videoSourceOpenImage(QWidget* parent, bool nonNative) {
    QFileDialog::Options options = QFileDialog::DontConfirmOverwrite;
    if (nonNative) options |= QFileDialog::DontUseNativeDialog;
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open Image"), QString(),
                                        QStringLiteral("Raw images (*.raw);;Bitmap images (*.bmp);;Tagged images "
                                                       "(*.tif);;Portable Network Graphics (*.png)"),
                                        nullptr, options);
}

QString videoSourceSelectFolder(QWidget* parent, bool nonNative) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Select folder"), QString(),
                                             nonNative ? QFileDialog::DontUseNativeDialog : QFileDialog::Options());
}

// Sets every button of a group, exclusive or not, as `checked` says.
template <class Checked>
void videoSourceSetButtons(std::initializer_list<QAbstractButton*> buttons, Checked checked) {
    // An exclusive set refuses to uncheck its checked button, so a state with no button checked
    // could not be shown. Both kinds of exclusivity are therefore noted and switched off first,
    // and put back once the states are set.
    std::vector<bool> exclusive;
    for (QAbstractButton* button : buttons) {
        exclusive.push_back(button->autoExclusive());
        button->setAutoExclusive(false);
    }
    // The group is taken from the first button, so the list must not be empty and its buttons must
    // share one group or have none.
    QButtonGroup* group = (*buttons.begin())->group();
    const bool groupExclusive = group && group->exclusive();
    if (group) group->setExclusive(false);
    int i = 0;
    // Changed buttons still emit toggled here, so callers rely on m_updating to keep the slots
    // quiet.
    for (QAbstractButton* button : buttons) button->setChecked(checked(i++));
    if (group) group->setExclusive(groupExclusive);
    i = 0;
    for (QAbstractButton* button : buttons) button->setAutoExclusive(exclusive[static_cast<size_t>(i++)]);
}

}  // namespace

// The dialogs are called through these function objects, so another function can stand in for
// them.
std::function<QString(QWidget*, bool)> VideoSourceForm::openImageDialog = videoSourceOpenImage;
std::function<QString(QWidget*, bool)> VideoSourceForm::selectFolderDialog = videoSourceSelectFolder;

// The order matters: the widgets must exist with their names before connectSlotsByName, and the
// slots are bound before the pattern names are added. The first name added makes index 0 current,
// which runs the text slot and hides the colour widget.
VideoSourceForm::VideoSourceForm(QWidget* parent) : ProjectBaseForm(parent) {
    m_showPixelFormatList =
        InitSetting<bool>(SettingBeta, QStringLiteral("GUI.VideoSourceForm.ComboPixelFormat"), true);
    InitPageResources();
    SetupWidgets();
    QMetaObject::connectSlotsByName(this);
    for (const char* name : kPatternNames) comboBoxPatternType->addItem(videoSourceTr(name));
    labelPattenSample->hide();
    ShowPatternSample();
    comboBoxPixelFormat->setVisible(m_showPixelFormatList);
    // No pixel format code equals -1, since codes are compared as unsigned 32-bit values. As entry
    // 0 this is what a refresh falls back to when the camera's format is not in the list.
    if (m_showPixelFormatList) comboBoxPixelFormat->addItem(QStringLiteral("<Select>"), QVariant(qint64(-1)));
    // Without window flags the dialog becomes an ordinary child widget that sits in the grid
    // instead of a window of its own.
    widgetColorDialog->setWindowFlags(Qt::WindowFlags());
    // Connected by hand because the slot's name lacks the underscore between object and signal
    // that connectSlotsByName needs.
    connect(widgetColorDialog, &ColorViewerContainerDialog::colorChanged, this,
            &VideoSourceForm::on_widgetColorDialogColorChanged);
}

VideoSourceForm::~VideoSourceForm() = default;

void VideoSourceForm::SetupWidgets() {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("VideoSourceForm"));
    setWindowTitle(videoSourceTr("Form"));
    resize(418, 399);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setAlignment(Qt::AlignTop);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    outer->addLayout(grid);
    // The names are the keys by which connectSlotsByName finds the widgets, so they must match the
    // slot names.
    const auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };

    labelSelectSource = new QLabel(videoSourceTr("Select video source:"), this);
    named(labelSelectSource, "labelSelectSource");
    grid->addWidget(labelSelectSource, 0, 0, 1, 3);
    // The source buttons and the file type buttons have the same parent. Without a group for each
    // set, Qt would treat them as one exclusive set, and choosing BMP would uncheck Folder.
    buttonGroupSourceTypes = new QButtonGroup(this);
    buttonGroupSourceTypes->setObjectName(QStringLiteral("buttonGroupSourceTypes"));
    radioButtonPattern = new QRadioButton(videoSourceTr("Pattern:"), this);
    radioButtonFile = new QRadioButton(videoSourceTr("File:"), this);
    radioButtonFolder = new QRadioButton(videoSourceTr("Folder:"), this);
    named(radioButtonPattern, "radioButtonPattern");
    named(radioButtonFile, "radioButtonFile");
    named(radioButtonFolder, "radioButtonFolder");
    int column = 0;
    for (QRadioButton* button : {radioButtonPattern, radioButtonFile, radioButtonFolder}) {
        buttonGroupSourceTypes->addButton(button);
        grid->addWidget(button, 1, column++);
    }

    comboBoxPatternType = new QComboBox(this);
    named(comboBoxPatternType, "comboBoxPatternType");
    grid->addWidget(comboBoxPatternType, 2, 0, 1, 3);

    // The container lets the pattern controls be shown or hidden together. It also keeps its four
    // radio buttons exclusive among themselves without a button group, as they are the radio
    // buttons with this parent.
    patternTypeControls = new QWidget(this);
    named(patternTypeControls, "patternTypeControls");
    auto* pattern = new QVBoxLayout(patternTypeControls);
    pattern->setContentsMargins(0, 0, 0, 0);
    auto* formatRow = new QHBoxLayout;
    labelSelectPatterType = new QLabel(videoSourceTr("Select pattern type:"), patternTypeControls);
    named(labelSelectPatterType, "labelSelectPatterType");
    comboBoxPixelFormat = new QComboBox(patternTypeControls);
    named(comboBoxPixelFormat, "comboBoxPixelFormat");
    formatRow->addWidget(labelSelectPatterType);
    formatRow->addWidget(comboBoxPixelFormat, 1);
    pattern->addLayout(formatRow);
    auto* kindRow = new QHBoxLayout;
    radioButtonHorizontalPattern = new QRadioButton(videoSourceTr("Horizontal"), patternTypeControls);
    radioButtonVerticalPattern = new QRadioButton(videoSourceTr("Vertical"), patternTypeControls);
    radioButtonDiagonalPattern = new QRadioButton(videoSourceTr("Diagonal"), patternTypeControls);
    radioButtonFixedPattern = new QRadioButton(videoSourceTr("Fixed"), patternTypeControls);
    named(radioButtonHorizontalPattern, "radioButtonHorizontalPattern");
    named(radioButtonVerticalPattern, "radioButtonVerticalPattern");
    named(radioButtonDiagonalPattern, "radioButtonDiagonalPattern");
    named(radioButtonFixedPattern, "radioButtonFixedPattern");
    for (QRadioButton* button : {radioButtonHorizontalPattern, radioButtonVerticalPattern, radioButtonDiagonalPattern,
                                 radioButtonFixedPattern})
        kindRow->addWidget(button);
    pattern->addLayout(kindRow);
    labelPattenSample = new QLabel(patternTypeControls);
    named(labelPattenSample, "labelPattenSample");
    pattern->addWidget(labelPattenSample);
    checkBoxColorPattern = new QCheckBox(videoSourceTr("Color"), patternTypeControls);
    named(checkBoxColorPattern, "checkBoxColorPattern");
    pattern->addWidget(checkBoxColorPattern);
    grid->addWidget(patternTypeControls, 3, 0, 1, 3);

    lineEditFile = new QLineEdit(this);
    pushButtonFileBrowse = new QPushButton(videoSourceTr("Browse..."), this);
    named(lineEditFile, "lineEditFile");
    named(pushButtonFileBrowse, "pushButtonFileBrowse");
    grid->addWidget(lineEditFile, 9, 0, 1, 2);
    grid->addWidget(pushButtonFileBrowse, 9, 2);
    lineEditFolder = new QLineEdit(this);
    pushButtonFolderSelect = new QPushButton(videoSourceTr("Select..."), this);
    named(lineEditFolder, "lineEditFolder");
    named(pushButtonFolderSelect, "pushButtonFolderSelect");
    grid->addWidget(lineEditFolder, 11, 0, 1, 2);
    grid->addWidget(pushButtonFolderSelect, 11, 2);

    // The order RAW, BMP, TIFF, PNG gives the file type numbers 0 to 3 used by the refresh and by
    // the toggled slots.
    buttonGroupFileTypes = new QButtonGroup(this);
    buttonGroupFileTypes->setObjectName(QStringLiteral("buttonGroupFileTypes"));
    auto* fileKinds = new QHBoxLayout;
    radioButtonRaw = new QRadioButton(QStringLiteral("RAW"), this);
    radioButtonBmp = new QRadioButton(QStringLiteral("BMP"), this);
    radioButtonTif = new QRadioButton(QStringLiteral("TIFF"), this);
    radioButtonPng = new QRadioButton(QStringLiteral("PNG"), this);
    named(radioButtonRaw, "radioButtonRaw");
    named(radioButtonBmp, "radioButtonBmp");
    named(radioButtonTif, "radioButtonTif");
    named(radioButtonPng, "radioButtonPng");
    for (QRadioButton* button : {radioButtonRaw, radioButtonBmp, radioButtonTif, radioButtonPng}) {
        buttonGroupFileTypes->addButton(button);
        fileKinds->addWidget(button);
    }
    grid->addLayout(fileKinds, 15, 0, 1, 3);

    labelFiles = new QLabel(videoSourceTr("Number of frames"), this);
    named(labelFiles, "labelFiles");
    spinBoxFiles = new QSpinBox(this);
    named(spinBoxFiles, "spinBoxFiles");
    // A larger count from the camera is cut to the upper limit: 20000000 would show as 16777215.
    spinBoxFiles->setRange(0, 16777215);
    // A typed count reaches the camera once, at Return or focus out.
    spinBoxFiles->setKeyboardTracking(false);
    grid->addWidget(labelFiles, 16, 0);
    grid->addWidget(spinBoxFiles, 16, 1, 1, 2);

    widgetColorDialog = new ColorViewerContainerDialog(this);
    named(widgetColorDialog, "widgetColorDialog");
    grid->addWidget(widgetColorDialog, 19, 0, 1, 3);
    listWidgetFiles = new QListWidget(this);
    named(listWidgetFiles, "listWidgetFiles");
    grid->addWidget(listWidgetFiles, 20, 0, 1, 3);
}

// There is nothing left to apply, because changes go out from the slots as the user makes them.
bool VideoSourceForm::ApplyToProject() {
    return true;
}

void VideoSourceForm::RefreshFromModels() {
    UpdateGuiFromCameraModel();
}

// The spin boxes are set up before the base class shows the page, and again on each later show;
// hiding skips this.
void VideoSourceForm::setVisible(bool visible) {
    if (visible) widgetColorDialog->initScaledSpinBoxes(8);
    ProjectBaseForm::setVisible(visible);
}

// Gives the number of bits between an 8-bit colour component and a channel of the format. The low
// four bits of the code hold the depth, and each step above DATA_WIDTH_8BIT adds two bits, so two
// steps give 4. Code 0 counts as 8-bit. A depth out of range gives -1, which callers must catch
// before shifting by it.
int VideoSourceForm::ChannelShift(uint32_t pixelFormatCode) {
    if (pixelFormatCode == 0) return 0;
    const uint32_t depth = pixelFormatCode & 0xFu;
    if (depth < DATA_WIDTH_8BIT || depth > DATA_WIDTH_16BIT) return -1;
    return static_cast<int>(depth - DATA_WIDTH_8BIT) * 2;
}

// Compares at the precision of the widgets. With shift 4 the mask is 0xFFF0, so a camera word of
// 0x0ABC equals the widget's 0x0AB0, although the camera holds low bits the widget cannot show.
// The widget words must already have those bits clear. The fifth word is compared whole.
bool VideoSourceForm::SamePatternValues(const VideoSourcePatternValues& widget, const VideoSourcePatternValues& camera,
                                        int shift) {
    const uint16_t mask = static_cast<uint16_t>(0xFFFFu << shift);
    for (int i = 0; i < 4; ++i)
        if ((camera.words[i] & mask) != widget.words[i]) return false;
    return camera.words[4] == widget.words[4];
}

// Adds a format to the list if it decodes to mono, Bayer, RGB or RGBA; others are dropped without
// a message. A name already listed keeps its first value.
void VideoSourceForm::AddPixelFormat(const QString& name, qint64 value) {
    _VIDEO_PIXELIF pif{};
    VNLIB_PixelFormatNumeric_2_PixelIf(static_cast<int>(static_cast<uint32_t>(value)), &pif);
    if (pif.data_type != DATA_TYPE_MONO && pif.data_type != DATA_TYPE_BAYER && pif.data_type != DATA_TYPE_RGB &&
        pif.data_type != DATA_TYPE_RGBA)
        return;
    if (comboBoxPixelFormat->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) return;
    // The value is stored as qint64, the type in which a refresh looks up the camera's code.
    comboBoxPixelFormat->addItem(name, QVariant(value));
}

// A change to one of the listed features refreshes the whole page, as one feature can affect
// several controls: the pixel format decides the colour box and the colour shift as well.
void VideoSourceForm::OnCameraParameterChanged(const NodeDescriptor* descriptor) {
    if (!Attached() || !descriptor || !descriptor->name) return;
    const QLatin1String name(descriptor->name);
    for (const char* feature : kVideoSourceFeatures)
        if (name == QLatin1String(feature)) {
            UpdateGuiFromCameraModel();
            return;
        }
}

void VideoSourceForm::UpdateGuiFromCameraModel() {
    GrabberModel* grabber = projectModel ? projectModel->GetGrabberModel() : nullptr;
    // The pointer is fetched anew on each refresh. Without a project, grabber or camera it becomes
    // null and the widgets keep their last contents.
    m_camera = grabber ? grabber->GetCamera(0) : nullptr;
    if (!m_camera) return;
    // A counter rather than a flag, so that a refresh started inside another one takes it from 1
    // to 2 and back to 1, and the outer one stays muted. Restore lowers it on the early returns
    // too.
    ++m_updating;
    struct Restore {
        int& counter;
        ~Restore() { --counter; }
    } restore{m_updating};

    // The toggled handlers are called directly because setChecked emits nothing when the state is
    // unchanged, and the visibility must be right even then. They do not test m_updating; they
    // stay silent because the camera already has this type. For a type outside 0 to 2 the three
    // calls hide the controls of all sources.
    const int type = m_camera->GetVideoSourceType();
    if (type == 0) radioButtonPattern->setChecked(true);
    on_radioButtonPattern_toggled(type == 0);
    if (type == 1) radioButtonFile->setChecked(true);
    on_radioButtonFile_toggled(type == 1);
    if (type == 2) radioButtonFolder->setChecked(true);
    on_radioButtonFolder_toggled(type == 2);
    // Filled before the pixel format is read, so the path of the current source is up to date even
    // if that read fails and ends the refresh.
    if (type == 1) lineEditFile->setText(m_camera->GetSourceFilePath());
    if (type == 2) {
        lineEditFolder->setText(m_camera->GetSourceFolderPath());
        const int fileType = m_camera->GetVideoSourceFileType();
        if (fileType >= 0 && fileType <= 3)
            videoSourceSetButtons({radioButtonRaw, radioButtonBmp, radioButtonTif, radioButtonPng},
                                  [fileType](int i) { return i == fileType; });
    }

    int code = 0;
    // On failure the pattern, colour and frame count controls keep what they showed before.
    if (!m_camera->GetPixelFormat(0, &m_pixelif, &code)) return;
    m_pixelFormatCode = static_cast<uint32_t>(code);
    {
        // The slot of this box writes to the camera without testing m_updating, so without the
        // blocker showing a format would also set it.
        const QSignalBlocker blocker(comboBoxPixelFormat);
        int entry = 0;
        for (int i = 0; i < comboBoxPixelFormat->count(); ++i)
            if (comboBoxPixelFormat->itemData(i).toLongLong() == static_cast<qint64>(m_pixelFormatCode)) {
                entry = i;
                break;
            }
        comboBoxPixelFormat->setCurrentIndex(entry);
    }

    // For formats up to DATA_TYPE_BAYER an odd ramp is shown as the even one before it: a camera
    // kind of 3 appears as 2. The fixed pattern is not a ramp and stays 6.
    int64_t kind = m_camera->GetVideoSourcePatternType();
    // A mono format shows the mono variant of a colour ramp; the camera keeps its kind.
    if (m_pixelif.data_type <= DATA_TYPE_BAYER && kind >= 0 && kind < kFixedPattern && (kind & 1)) --kind;
    // The index slot is muted now, but the text slot still runs and shows or hides the colour
    // widget for the new kind.
    if (comboBoxPatternType->currentIndex() != kind) comboBoxPatternType->setCurrentIndex(static_cast<int>(kind));
    // Kind 5 gives 5 / 2 = 2, the diagonal button. Fixed is tested by its exact value, so a kind
    // of 7 checks nothing. The test for negative kinds is needed because -1 / 2 is 0 and would
    // check Horizontal.
    videoSourceSetButtons({radioButtonHorizontalPattern, radioButtonVerticalPattern, radioButtonDiagonalPattern,
                           radioButtonFixedPattern},
                          [kind](int i) { return kind >= 0 && (i == 3 ? kind == kFixedPattern : kind / 2 == i); });
    checkBoxColorPattern->setChecked(kind == 1 || kind == 3 || kind == 5);
    // Both calls read what was set just above, the Fixed button and the combo box index, so they
    // must follow it.
    SetColorPatternCheckboxVisibility();
    ShowPatternSample();

    const int shift = ChannelShift(m_pixelFormatCode);
    if (shift < 0) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(videoSourceFormLogger, "UpdateGuiFromCameraModel",
                                                "[360]: Bad channelShift calculated from PixelFormat 0x%X",
                                                m_pixelFormatCode);
        return;
    }
    VideoSourcePatternValues camera;
    m_camera->GetVideoSourcePatternValues(camera.words[0], camera.words[1], camera.words[2], camera.words[3]);
    // The colour is replaced only when it differs at widget precision. With shift 4 a word of
    // 0x0AB0 becomes 0xAB, while 0x1FFF gives 511 and is capped at 255, the largest component
    // QColor accepts.
    if (!SamePatternValues(WidgetPatternValues(shift), camera, shift)) {
        const auto component = [&](int i) { return std::min(camera.words[i] >> shift, 255); };
        widgetColorDialog->setColor(QColor(component(0), component(1), component(2), component(3)));
    }
    const int count = m_camera->GetVideoSourceFileCount();
    if (count != spinBoxFiles->value()) spinBoxFiles->setValue(count);
    // Unlike the folder step above, this runs for every source, and a file type outside 0 to 3
    // leaves all four buttons unchecked.
    const int fileType = m_camera->GetVideoSourceFileType();
    videoSourceSetButtons({radioButtonRaw, radioButtonBmp, radioButtonTif, radioButtonPng},
                          [fileType](int i) { return i == fileType; });
    lineEditFile->setText(m_camera->GetSourceFilePath());
    lineEditFolder->setText(m_camera->GetSourceFolderPath());
}

// The colour box is offered for ramps in formats from DATA_TYPE_RGB up. A refresh with a mono or
// Bayer format has already unticked it, so while hidden it adds nothing to the kind in
// PatternControlsChanged.
void VideoSourceForm::SetColorPatternCheckboxVisibility() {
    const bool notFixed = !radioButtonFixedPattern->isChecked();
    const bool colour = m_pixelif.data_type >= DATA_TYPE_RGB;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(videoSourceFormLogger, "SetColorPatternCheckboxVisibility",
                                            "[261]: !radioButtonFixedPattern->isChecked(): %d", notFixed ? 1 : 0);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(videoSourceFormLogger, "SetColorPatternCheckboxVisibility",
                                            "[264]: m_pixelif.data_type >= DATA_TYPE_RGB: %d", colour ? 1 : 0);
    checkBoxColorPattern->setVisible(notFixed && colour);
}

// The fixed pattern hides the picture. With no current entry the index is -1, and the label keeps
// its last picture.
void VideoSourceForm::ShowPatternSample() {
    const int index = comboBoxPatternType->currentIndex();
    labelPattenSample->setVisible(index != kFixedPattern);
    if (index >= 0 && index < kFixedPattern)
        labelPattenSample->setPixmap(QPixmap(QLatin1String(kPatternSamples[index])));
}

// Reads the components in the order red, green, blue, alpha, the order in which a refresh unpacks
// the camera's words. With shift 4 a red of 0xAB becomes 0x0AB0. The shift must not be negative.
VideoSourcePatternValues VideoSourceForm::WidgetPatternValues(int shift) const {
    VideoSourcePatternValues values;
    const int components[4] = {widgetColorDialog->getValueSpinBoxRedH(), widgetColorDialog->getValueSpinBoxGreenH(),
                               widgetColorDialog->getValueSpinBoxBlueH(), widgetColorDialog->getValueSpinBoxAlphaH()};
    for (int i = 0; i < 4; ++i) values.words[i] = static_cast<uint16_t>(components[i] << shift);
    return values;
}

// A setting, read on each call, picks either the combo box or the panel of radio buttons. The
// combo box holds the shown kind even while hidden, so the colour widget is decided by its text in
// both cases.
void VideoSourceForm::on_radioButtonPattern_toggled(bool checked) {
    const bool radios = InitSetting<bool>(SettingAlpha, QStringLiteral("GUI.VideoSourceForm.PatternRadios"), true);
    comboBoxPatternType->setVisible(checked && !radios);
    patternTypeControls->setVisible(checked && radios);
    if (!checked) {
        widgetColorDialog->hide();
        return;
    }
    widgetColorDialog->setVisible(comboBoxPatternType->currentText() == QLatin1String("Fixed"));
    // Comparing with the camera lets a refresh call this handler without sending the type back.
    if (Attached() && m_camera->GetVideoSourceType() != 0) emit videoSourceTypeChanged(0);
}

void VideoSourceForm::on_radioButtonFile_toggled(bool checked) {
    lineEditFile->setVisible(checked);
    pushButtonFileBrowse->setVisible(checked);
    if (checked && Attached() && m_camera->GetVideoSourceType() != 1) emit videoSourceTypeChanged(1);
}

// The file type buttons and the file list belong to the folder source and are shown with it alone.
void VideoSourceForm::on_radioButtonFolder_toggled(bool checked) {
    for (QWidget* widget : {static_cast<QWidget*>(lineEditFolder), static_cast<QWidget*>(pushButtonFolderSelect),
                            static_cast<QWidget*>(radioButtonRaw), static_cast<QWidget*>(radioButtonBmp),
                            static_cast<QWidget*>(radioButtonTif), static_cast<QWidget*>(radioButtonPng),
                            static_cast<QWidget*>(listWidgetFiles)})
        widget->setVisible(checked);
    if (checked && Attached() && m_camera->GetVideoSourceType() != 2) emit videoSourceTypeChanged(2);
}

// Choosing another type toggles two buttons; the one released arrives with checked false and is
// dropped, so a click sends at most one request.
void VideoSourceForm::FileTypeToggled(bool checked, int kind) {
    if (Attached() && checked && m_camera->GetVideoSourceFileType() != kind && m_updating == 0)
        emit videoSourceFileTypeChanged(kind);
}

void VideoSourceForm::on_radioButtonRaw_toggled(bool checked) {
    FileTypeToggled(checked, 0);
}

void VideoSourceForm::on_radioButtonBmp_toggled(bool checked) {
    FileTypeToggled(checked, 1);
}

void VideoSourceForm::on_radioButtonTif_toggled(bool checked) {
    FileTypeToggled(checked, 2);
}

void VideoSourceForm::on_radioButtonPng_toggled(bool checked) {
    FileTypeToggled(checked, 3);
}

// Handles the visibility and is left unmuted on purpose of the refresh, which relies on it when it
// changes the index.
void VideoSourceForm::on_comboBoxPatternType_currentIndexChanged(const QString& selectedType) {
    widgetColorDialog->setVisible(selectedType == QLatin1String("Fixed"));
}

// The overload that sends the choice to the camera, and so stays quiet during a refresh.
void VideoSourceForm::on_comboBoxPatternType_currentIndexChanged(int index) {
    if (Attached() && m_updating == 0) RequestPatternType(index);
}

// Shared by the combo box and the radio buttons; a kind the camera already has is not sent again.
void VideoSourceForm::RequestPatternType(int kind) {
    if (Attached() && m_camera->GetVideoSourcePatternType() != kind && m_updating == 0)
        emit videoSourcePatternTypeChanged(kind);
}

// Builds the kind from direction and colour: Vertical with Color is 2 + 1 = 3, Diagonal with Color
// is 4 + 1 = 5. Fixed is tested last so that it overrides a ticked colour box and stays 6.
// Switching direction calls this twice, for the button released and the one pressed; once the
// camera has the new kind, RequestPatternType drops the second call.
void VideoSourceForm::PatternControlsChanged() {
    if (!Attached() || m_updating != 0) return;
    int kind = radioButtonVerticalPattern->isChecked() ? 2 : radioButtonHorizontalPattern->isChecked() ? 0 : -1;
    if (radioButtonDiagonalPattern->isChecked()) kind = 4;
    if (checkBoxColorPattern->isChecked()) kind += 1;
    if (radioButtonFixedPattern->isChecked()) kind = kFixedPattern;
    RequestPatternType(kind);
}

void VideoSourceForm::on_radioButtonHorizontalPattern_toggled(bool) {
    PatternControlsChanged();
}

void VideoSourceForm::on_radioButtonVerticalPattern_toggled(bool) {
    PatternControlsChanged();
}

void VideoSourceForm::on_radioButtonDiagonalPattern_toggled(bool) {
    PatternControlsChanged();
}

void VideoSourceForm::on_radioButtonFixedPattern_toggled(bool) {
    PatternControlsChanged();
}

void VideoSourceForm::on_checkBoxColorPattern_toggled(bool) {
    PatternControlsChanged();
}

// The comparison keeps a count the camera already has from being sent back.
void VideoSourceForm::on_spinBoxFiles_valueChanged(int value) {
    if (Attached() && m_camera->GetVideoSourceFileCount() != value && m_updating == 0)
        emit videoSourceFileCountChanged(value);
}

// The colour passed in is not used; the components are read from the spin boxes. The pixel format
// is asked from the camera again, so the shift fits its current depth and not that of the last
// refresh.
void VideoSourceForm::on_widgetColorDialogColorChanged(QColor) {
    if (!Attached() || m_updating != 0) return;
    int code = 0;
    if (!m_camera->GetPixelFormat(0, nullptr, &code)) return;
    const int shift = ChannelShift(static_cast<uint32_t>(code));
    if (shift < 0) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(videoSourceFormLogger, "on_widgetColorDialogColorChanged",
                                                "[613]: Bad channelShift calculated from PixelFormat 0x%X",
                                                static_cast<unsigned>(code));
        return;
    }
    VideoSourcePatternValues widget = WidgetPatternValues(shift);
    VideoSourcePatternValues camera;
    m_camera->GetVideoSourcePatternValues(camera.words[0], camera.words[1], camera.words[2], camera.words[3]);
    // A difference in the low bits alone sends nothing, so the camera keeps its finer value until
    // the user picks another colour.
    if (SamePatternValues(widget, camera, shift)) return;
    // The signal carries the address of a local variable, valid only during the emit. A receiver
    // must be connected directly and copy what it wants to keep.
    emit videoSourcePatternValueChanged(&widget);
}

// Does not test m_updating, so code that changes the index without meaning to set the format must
// block the signals. An index of -1 means the box has no current entry.
void VideoSourceForm::on_comboBoxPixelFormat_currentIndexChanged(int index) {
    if (!Attached() || index < 0) return;
    m_camera->SetParameter(QStringLiteral("PixelFormat"), comboBoxPixelFormat->itemData(index));
}

void VideoSourceForm::on_pushButtonFileBrowse_clicked() {
    const bool nonNative = InitSetting<bool>(SettingDebug, QStringLiteral("DontUseNativeDialog"), false);
    const QString path = openImageDialog(this, nonNative);
    // A cancelled dialog leaves both the field and the camera as they were.
    if (path.isEmpty()) {
        SystemMessageInstance(videoSourceFormLogger, "on_pushButtonFileBrowse_clicked", Poco::Message::PRIO_DEBUG)
                .stream
            << "Nothing selected";
        return;
    }
    lineEditFile->setText(path);
    emit videoSourceFilePathChanged(path);
}

void VideoSourceForm::on_pushButtonFolderSelect_clicked() {
    // This dialog has its own setting and defaults to the non-native one, while the file dialog
    // defaults to the native one.
    const bool nonNative =
        InitSetting<bool>(SettingDebug, QStringLiteral("VideoSourceForm.DontUseNativeDialog"), true);
    const QString path = selectFolderDialog(this, nonNative);
    if (path.isEmpty()) {
        SystemMessageInstance(videoSourceFormLogger, "on_pushButtonFolderSelect_clicked", Poco::Message::PRIO_DEBUG)
                .stream
            << "Nothing selected";
        return;
    }
    // The field shows the choice at once; a later refresh overwrites it with the path the camera
    // reports.
    lineEditFolder->setText(path);
    emit videoSourceFolderPathChanged(path);
}
