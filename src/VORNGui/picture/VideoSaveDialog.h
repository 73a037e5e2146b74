// The save dialog of advanced recordings and frame saves: a non-native file
// dialog with an options panel below the file list, of which only the
// "Save in MSB" row shows, while a filter naming TIF is selected.
#ifndef VORNGUI_PICTURE_VIDEOSAVEDIALOG_H
#define VORNGUI_PICTURE_VIDEOSAVEDIALOG_H

#include <QFileDialog>
#include <QStringList>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;

class VideoEncoderOptions : public QWidget {
    Q_OBJECT

public:
    explicit VideoEncoderOptions(QWidget* parent = nullptr);
    void setCodecsVisible(bool visible);
    void setPixelFormatsVisible(bool visible);
    void setMSBVisible(bool visible);
    bool SaveInMsb() const;
    QComboBox* GetComboBoxCodecs() const { return m_codecs; }
    bool isMSBRowVisible() const;

private:
    QLabel* m_codecsLabel;
    QComboBox* m_codecs;
    QLabel* m_pixelFormatsLabel;
    QComboBox* m_pixelFormats;
    QLabel* m_msbLabel;
    QCheckBox* m_msb;
};

class VideoSaveDialog : public QFileDialog {
    Q_OBJECT

public:
    VideoSaveDialog(const QString& directory, const QString& filter, const QString& caption,
                    QWidget* parent = nullptr);
    bool SaveInMsb() const;
    void AddBottomWidget(QWidget* widget, Qt::Alignment alignment);
    QSize sizeHint() const override;
    VideoEncoderOptions* options() const { return m_options; }

public slots:
    void on_filterSelected(QString newFilter);

private:
    VideoEncoderOptions* m_options = nullptr;
};

// The standard output of the program that `command` names, run with the
// command's further words as its arguments (words in double quotes kept
// whole) and without a shell, so that no text of the command is ever read as
// shell syntax. Empty when the program cannot be found; std::runtime_error
// ("popen() failed!") when no process can be started at all.
std::string exec(const std::string& command);

// The non-empty lines that "ffmpeg -codecs" prints (run without a shell);
// empty when ffmpeg is missing.
QStringList FindCodecs();

#endif
