/*
 * Builds a Qt file dialog with an extra options panel, and runs outside programs to read what they
 * print. The dialog's constructor creates the panel, decides which rows show and hangs it into a
 * new row of the dialog's own grid. When the user picks another filter, the slot shows or hides
 * the MSB row and resizes, with sizeHint() adding the panel's height. The two functions at the end
 * share no state with the dialog.
 */
#include "VideoSaveDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QSpacerItem>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

extern char** environ;

// The widgets get the panel as their parent, so Qt deletes them with it and no destructor is
// needed.
VideoEncoderOptions::VideoEncoderOptions(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("VideoEncoderOptions"));
    resize(400, 82);
    setWindowTitle(QStringLiteral("Form"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        return c;
    };
    m_codecsLabel = label("labelCodecs", "Codec:");
    m_codecsLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_codecs = combo("comboBoxCodecs");
    m_pixelFormatsLabel = label("labelPixelFormats", "Pixel Format:");
    m_pixelFormatsLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_pixelFormats = combo("comboPixelFormats");
    m_msbLabel = label("labelTifMSB", "Save in MSB");
    m_msb = new QCheckBox(this);
    m_msb->setObjectName(QStringLiteral("checkMSB"));
    // Starts checked, so SaveInMsb() answers true until the user clears the box, also while the
    // row is hidden.
    m_msb->setChecked(true);
    grid->addWidget(m_codecsLabel, 0, 0);
    grid->addWidget(m_codecs, 0, 1);
    grid->addWidget(m_pixelFormatsLabel, 1, 0);
    grid->addWidget(m_pixelFormats, 1, 1);
    grid->addWidget(m_msbLabel, 2, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(m_msb);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addLayout(row, 2, 1);
}

void VideoEncoderOptions::setCodecsVisible(bool visible) {
    m_codecsLabel->setVisible(visible);
    m_codecs->setVisible(visible);
}

void VideoEncoderOptions::setPixelFormatsVisible(bool visible) {
    m_pixelFormatsLabel->setVisible(visible);
    m_pixelFormats->setVisible(visible);
}

void VideoEncoderOptions::setMSBVisible(bool visible) {
    m_msbLabel->setVisible(visible);
    m_msb->setVisible(visible);
}

bool VideoEncoderOptions::SaveInMsb() const {
    return m_msb->isChecked();
}

bool VideoEncoderOptions::isMSBRowVisible() const {
    // Asks for the explicit hidden flag, because isVisible() would be false for a shown row as
    // long as the dialog itself is not on screen.
    return !m_msb->isHidden();
}

VideoSaveDialog::VideoSaveDialog(const QString& directory, const QString& filter, const QString& caption,
                                 QWidget* parent)
    : QFileDialog(parent, caption, directory, filter) {
    // Comes first because the panel needs Qt's own widgets: a native dialog has no grid layout to
    // extend.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptSave);
    connect(this, &QFileDialog::filterSelected, this, &VideoSaveDialog::on_filterSelected);
    m_options = new VideoEncoderOptions(this);
    // The panel puts no entries into its codec box, so the count is 0 here and the codec and MSB
    // rows both start hidden.
    const bool codecs = m_options->GetComboBoxCodecs()->count() > 0;
    m_options->setCodecsVisible(codecs);
    m_options->setPixelFormatsVisible(false);
    m_options->setMSBVisible(codecs);
    AddBottomWidget(m_options, Qt::Alignment());
    resize(sizeHint());
}

bool VideoSaveDialog::SaveInMsb() const {
    return m_options->SaveInMsb();
}

void VideoSaveDialog::AddBottomWidget(QWidget* widget, Qt::Alignment alignment) {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid) return;
    const int row = grid->rowCount();
    // The first and the last column are left out: in a grid of three columns the widget gets
    // column 1 with a span of 1.
    grid->addWidget(widget, row, 1, 1, grid->columnCount() - 2, alignment);
    grid->setRowStretch(row, 0);
}

void VideoSaveDialog::on_filterSelected(QString newFilter) {
    m_options->setMSBVisible(newFilter.contains(QLatin1String("tif"), Qt::CaseInsensitive));
    resize(sizeHint());
}

QSize VideoSaveDialog::sizeHint() const {
    QSize size = QDialog::sizeHint() + QSize(200, 0);
    // The panel is still null during the constructor's first calls, and a size asked for then
    // leaves it out.
    if (m_options) size.rheight() += m_options->sizeHint().height();
    return size;
}

std::string exec(const std::string& command) {
    const QStringList words = QProcess::splitCommand(QString::fromLocal8Bit(command.c_str()));
    if (words.isEmpty()) return std::string();
    std::vector<QByteArray> encoded;
    for (const QString& word : words) encoded.push_back(word.toLocal8Bit());
    std::vector<char*> argv;
    // The pointers lead into the byte arrays of `encoded`, so that vector must be complete before
    // this loop and must not change until the program is started.
    for (QByteArray& word : encoded) argv.push_back(word.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    // Both ends close themselves in the started program; the copy made on its standard output does
    // not inherit the flag and stays open. A write end left open anywhere would keep the read loop
    // below from seeing the end.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("popen() failed!");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    if (spawned != 0) {
        ::close(pipeFds[0]);
        // A program that is not there prints nothing, as through a shell.
        if (spawned == ENOENT || spawned == EACCES || spawned == ENOTDIR) return output;
        throw std::runtime_error("popen() failed!");
    }
    // The output is drained before waitpid(): a program that fills the pipe blocks until someone
    // reads, so waiting first could hang both sides.
    char buffer[128];
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Collects the ended child so that no zombie stays; its exit status is not passed on.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

QStringList FindCodecs() {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-codecs")}, QIODevice::ReadOnly);
    if (!ffmpeg.waitForStarted(5000)) return QStringList();
    // Gives the program an end of input, so that it cannot wait for any.
    ffmpeg.closeWriteChannel();
    // After 30 seconds the lines received so far are used.
    ffmpeg.waitForFinished(30000);
    return QString::fromLatin1(ffmpeg.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
