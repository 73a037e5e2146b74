// The project window's page of the camera-simulator board's video source:
// a generated test pattern (its kind, and the colour of the fixed pattern),
// one image file, or the image files of a folder (their kind), the number of
// frames and the camera's pixel format. The page works on camera 0 of the
// project's grabber. It reads the source through the camera model and writes
// only the pixel format itself: every other change leaves the page as a
// signal, which each attached camera parameters page turns into a write of
// the like-named camera feature. It reads the camera again when the project
// window refreshes its pages and when a camera page reports that one of the
// source's features changed.
#ifndef VNFGGUI_VIEWS_VIDEOSOURCEFORM_H
#define VNFGGUI_VIEWS_VIDEOSOURCEFORM_H

#include <QColor>

#include <cstdint>
#include <functional>

#include "NodeDescriptor.h"
#include "ProjectBaseForm.h"
#include "VideoPixelIF.h"

class CameraModel;
class ColorViewerContainerDialog;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The fixed colour as the camera takes it: red, green, blue and alpha at the
// depth of the pixel format, and a last word that is always 0.
struct VideoSourcePatternValues {
    uint16_t words[5] = {0, 0, 0, 0, 0};
};

class VideoSourceForm : public ProjectBaseForm {
    Q_OBJECT

public:
    explicit VideoSourceForm(QWidget* parent = nullptr);
    ~VideoSourceForm() override;

    bool ApplyToProject() override;
    void RefreshFromModels() override;
    void setVisible(bool visible) override;

    // Offers an entry of the camera's "PixelFormat" (mono, Bayer, RGB and
    // RGBA formats only; a name already offered is not added again).
    void AddPixelFormat(const QString& name, qint64 value);
    // Reads the camera again when the feature belongs to the video source.
    void OnCameraParameterChanged(const NodeDescriptor* descriptor);
    // Shows the camera's video source (camera 0 of the project's grabber).
    void UpdateGuiFromCameraModel();

    // The shift that scales 8-bit colour components to the depth of a
    // pixel-format code: 0, 2, 4, 6, 8 for 8 to 16 bits; -1 for an unknown
    // depth (a code of 0 gives 0).
    static int ChannelShift(uint32_t pixelFormatCode);
    // Whether the camera's values equal the widget's, ignoring the camera's
    // bits below the widget's 8-bit resolution.
    static bool SamePatternValues(const VideoSourcePatternValues& widget, const VideoSourcePatternValues& camera,
                                  int shift);

    CameraModel* cameraModel() const { return m_camera; }
    int updatingCount() const { return m_updating; }

    // The file and folder choices; tests replace them. Empty for none.
    static std::function<QString(QWidget* parent, bool nonNative)> openImageDialog;
    static std::function<QString(QWidget* parent, bool nonNative)> selectFolderDialog;

signals:
    void videoSourceTypeChanged(int type);
    void videoSourceFilePathChanged(const QString& path);
    void videoSourceFolderPathChanged(const QString& path);
    void videoSourceFileTypeChanged(int type);
    void videoSourcePatternTypeChanged(int type);
    void videoSourceFileCountChanged(int count);
    void videoSourcePatternValueChanged(void* values);

private slots:
    void on_radioButtonPattern_toggled(bool checked);
    void on_radioButtonFile_toggled(bool checked);
    void on_radioButtonFolder_toggled(bool checked);
    void on_radioButtonRaw_toggled(bool checked);
    void on_radioButtonBmp_toggled(bool checked);
    void on_radioButtonTif_toggled(bool checked);
    void on_radioButtonPng_toggled(bool checked);
    void on_comboBoxPatternType_currentIndexChanged(const QString& selectedType);
    void on_comboBoxPatternType_currentIndexChanged(int index);
    void on_radioButtonHorizontalPattern_toggled(bool checked);
    void on_radioButtonVerticalPattern_toggled(bool checked);
    void on_radioButtonDiagonalPattern_toggled(bool checked);
    void on_radioButtonFixedPattern_toggled(bool checked);
    void on_checkBoxColorPattern_toggled(bool checked);
    void on_spinBoxFiles_valueChanged(int value);
    void on_widgetColorDialogColorChanged(QColor color);
    void on_comboBoxPixelFormat_currentIndexChanged(int index);
    void on_pushButtonFileBrowse_clicked();
    void on_pushButtonFolderSelect_clicked();

private:
    void SetupWidgets();
    bool Attached() const { return m_camera != nullptr; }
    void FileTypeToggled(bool checked, int kind);
    void PatternControlsChanged();
    void RequestPatternType(int kind);
    void SetColorPatternCheckboxVisibility();
    void ShowPatternSample();
    VideoSourcePatternValues WidgetPatternValues(int shift) const;

    CameraModel* m_camera = nullptr;
    int m_updating = 0;
    bool m_showPixelFormatList = true;
    _VIDEO_PIXELIF m_pixelif{};
    uint32_t m_pixelFormatCode = 0;

    QLabel* labelSelectSource;
    QButtonGroup* buttonGroupSourceTypes;
    QRadioButton* radioButtonPattern;
    QRadioButton* radioButtonFile;
    QRadioButton* radioButtonFolder;
    QComboBox* comboBoxPatternType;
    QWidget* patternTypeControls;
    QLabel* labelSelectPatterType;
    QComboBox* comboBoxPixelFormat;
    QRadioButton* radioButtonHorizontalPattern;
    QRadioButton* radioButtonVerticalPattern;
    QRadioButton* radioButtonDiagonalPattern;
    QRadioButton* radioButtonFixedPattern;
    QLabel* labelPattenSample;
    QCheckBox* checkBoxColorPattern;
    QLineEdit* lineEditFile;
    QPushButton* pushButtonFileBrowse;
    QLineEdit* lineEditFolder;
    QPushButton* pushButtonFolderSelect;
    QButtonGroup* buttonGroupFileTypes;
    QRadioButton* radioButtonRaw;
    QRadioButton* radioButtonBmp;
    QRadioButton* radioButtonTif;
    QRadioButton* radioButtonPng;
    QLabel* labelFiles;
    QSpinBox* spinBoxFiles;
    ColorViewerContainerDialog* widgetColorDialog;
    QListWidget* listWidgetFiles;
};

#endif
