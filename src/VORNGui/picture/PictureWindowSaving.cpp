// Saving what a picture window shows: the picture (BMP, PNG, TIF from the
// raw source data), the raw frame byte for byte, 16-bit values as a text
// table, live recordings and the replay buffer as a recording.
#include <QAction>
#include <QGraphicsPixmapItem>
#include <QLocale>
#include <QThread>

#include "FrameFiles.h"
#include "GuiSettings.h"
#include "PictureFileDialogs.h"
#include "PictureWindow.h"
#include "PictureWindowUi.h"
#include "PictureWindow_Pimpl.h"
#include "SystemMessage.h"
#include "UserFiles.h"
#include "VideoSaveDialog.h"

namespace {

// Read again for each dialog, so a changed setting applies to the next save without reopening the
// window.
QFileDialog::Options pictureSaveDialogOptions() {
    return InitSetting<bool>(SettingDebug, QStringLiteral("PictureWindow.DontUseNativeDialog"), false)
               ? QFileDialog::DontUseNativeDialog
               : QFileDialog::Options();
}

// An empty reason means that the picture was written, and then nothing is reported.
void reportPictureSave(const QString& name, const QString& reason) {
    if (reason.isEmpty()) return;
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(pictureWindowLogger(), "DoSavePicture", "[3692]: Could not save image");
    pictureWindowMessage("DoSavePicture", Poco::Message::PRIO_ERROR, UserFileWriteError(name, reason));
}

}  // namespace

// Decides how SaveRawFile works: true, the default, saves the current frame at once, false leaves
// a request for later.
bool PictureWindow::RequiresStopToSaveFrame() const {
    return InitSetting<bool>(SettingDebug, QStringLiteral("PictureWindow.StopToSaveFrame"), true);
}

// Asks for the name and type, then saves at once or leaves the request in savePicturePending. The
// name and alignment are kept in members because DoSavePicture takes no arguments and may run
// after this call has returned.
void PictureWindow::SavePicture() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    // Reset first, so that the alignment chosen for an earlier picture does not carry over to this
    // one.
    d.sampleAlignment = FrameFiles::LibraryDefault;
    QString name, filter;
    if (InitSetting<bool>(SettingDebug, QStringLiteral("ImageRecorder.AdvancedSave"), false)) {
        VideoSaveDialog dialog(QString(),
                               QStringLiteral("Windows Bitmap (*.bmp);;Portable Network Graphics (*.png);;Tagged "
                                              "Image File Format (*.tif)"),
                               QStringLiteral("Save Image"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        name = dialog.selectedFiles().first();
        filter = dialog.selectedNameFilter();
        // Only the advanced dialog offers this choice; the plain one keeps the library default set
        // above.
        d.sampleAlignment = dialog.SaveInMsb() ? FrameFiles::MostSignificant : FrameFiles::LeastSignificant;
    } else {
        name = PictureFileDialogs::saveFileName()(this, QStringLiteral("Save Image"),
                                                   QLatin1String(FrameFiles::pictureFilters()), &filter,
                                                   pictureSaveDialogOptions());
        // A null name stands for a cancelled dialog, which is logged but not reported as an error.
        if (name.isNull()) {
            SystemMessageInstance(pictureWindowLogger(), "SavePicture", Poco::Message::PRIO_DEBUG).stream
                << "Save As dialog cancelled";
            return;
        }
    }
    // Works out the final file name and alignment from the typed name and the chosen filter. If
    // they give no usable type, the members for the file name are left as they were.
    const FrameFiles::PictureTarget target = FrameFiles::pictureTarget(name, filter, d.sampleAlignment);
    if (!target.ok) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_ERROR, QStringLiteral("Wrong image type selected"));
        return;
    }
    d.pictureFileName = target.fileName;
    d.sampleAlignment = target.alignment;
    // Before the first picture there is nothing to save yet: the first one is.
    if (d.displayedCacheIndex < 0) {
        d.savePicturePending = true;
    } else if (!d.builderMode()) {
        DoSavePicture();
    } else if (d.builder.tryClaim()) {
        // The claim on the builder is held until the picture is written, because DoSavePicture
        // reads the cache entries directly.
        DoSavePicture();
        d.builder.release();
    } else {
        // The builder is taken at the moment. The request is kept in the flag instead of making
        // the caller wait.
        d.savePicturePending = true;
    }
}

// Picks one of three sources. A .tif name takes the raw data unless the setting turns this off, an
// 8-bit indexed picture is saved from its cache buffer with the colour table, and the rest comes
// from the pixmap on display. It uses the name and alignment stored by SavePicture.
void PictureWindow::DoSavePicture() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (d.pictureFileName.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive) &&
        InitSetting<bool>(SettingBeta, QStringLiteral("GUI.PictureWindow.SafeTifFromSourceBuffer"), true)) {
        // The raw source data, at its own bit depth.
        const int index = d.displayedCacheIndex;
        // The index is negative until a picture has been displayed, so it is tested before it is
        // used on the cache.
        if (index < 0 || !d.cache[index].raw) {
            pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_ERROR,
                                 QStringLiteral("No source buffer acquired to save TIF image"));
            return;
        }
        // The library writes the file; a name it would refuse is refused
        // here first, so that the user reads why.
        const QString refusal = UserFileRefusal(d.pictureFileName);
        if (!refusal.isEmpty()) {
            pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_ERROR,
                                 UserFileWriteError(d.pictureFileName, refusal));
            return;
        }
        // Kept in a variable of its own because pszFileName only points into it. A temporary would
        // be gone before VN_WriteImage reads the name.
        const QByteArray file = d.pictureFileName.toUtf8();
        VN_WriteImag_Params p;
        p.pszFileName = file.constData();
        // Points straight at the cached frame, so this entry must stay in place until the write
        // has returned.
        p.pData = d.cache[index].raw;
        p.nHeight = d.params.height;
        p.nWidth = d.params.width;
        p.nBits = d.params.bitsPerSample;
        p.nChannels = d.params.renderedComponents;
        p.nTifAlignment = static_cast<uint32_t>(d.sampleAlignment);
        p.bCopyData = false;
        if (VN_WriteImage(p) != FGSTATUS_OK)
            pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_ERROR,
                                 QStringLiteral("Could not write TIF image '%1'").arg(d.pictureFileName));
        return;
    }
    const bool saveQImage = InitSetting<bool>(SettingConf, QStringLiteral("PictureWindow.SaveQImage"), true);
    // For Qt's image writers -1 means the default quality of the format.
    const int quality = InitSetting<int>(SettingConf, QStringLiteral("PictureWindow.SaveImageQuality"), -1);
    // Saving from the buffer keeps the 8-bit indices and their table, whereas a pixmap may hold
    // the picture in another format.
    if (d.params.imageFormat == QImage::Format_Indexed8 && saveQImage) {
        const PictureWindow_Pimpl::CacheData& c = d.cache[d.currentCacheIndex];
        // Stays a null image if the chosen buffer is absent.
        QImage image;
        if (InitSetting<bool>(SettingAlpha, QStringLiteral("PictureWindow.SaveImageFromRawBufferData"), false)) {
            pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_WARNING,
                                 QStringLiteral("RGBA64 and RGBX64 formats are not supported in this Qt version, raw "
                                                "data will be saved with reduced depth"));
            if (c.raw)
                image = QImage(c.raw, d.params.width, d.params.height, d.params.rawBytesPerLine,
                               QImage::Format_Indexed8);
        } else if (c.rendering) {
            // The image wraps the buffer without copying it. The line length is passed because Qt
            // otherwise expects lines padded to 4 bytes: a line of 10 pixels would be read as 12
            // bytes.
            image = QImage(c.rendering, d.params.width, d.params.height, d.params.renderedBytesPerLine,
                           QImage::Format_Indexed8);
        }
        // The pixels are only indices, so the colours have to come from the table.
        image.setColorTable(d.colorTable);
        reportPictureSave(d.pictureFileName, FrameFiles::writePicture(d.pictureFileName, image, quality));
        return;
    }
    if (d.pixmapItem)
        reportPictureSave(d.pictureFileName,
                          FrameFiles::writePicture(d.pictureFileName, d.pixmapItem->pixmap().toImage(), quality));
}

// Saves the raw bytes of the current frame, or only notes the request in saveRawPending if the
// window need not be stopped for saving.
void PictureWindow::SaveRawFile() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!RequiresStopToSaveFrame()) {
        d.saveRawPending = true;
        return;
    }
    const int index = d.currentCacheIndex;
    if (index < 0 || !d.cache[index].raw) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_ERROR,
                             QStringLiteral("No data to save. Acquire at least one frame"));
        return;
    }
    DoSaveRawFile(d.cache[index].raw, static_cast<long long>(d.sizes.raw));
}

// Asks for a name and writes the bytes as they are. The memory behind bytes has to stay valid
// while the dialog is open, since the write comes after it.
void PictureWindow::DoSaveRawFile(const void* bytes, long long length) {
    const QString name = PictureFileDialogs::saveFileName()(this, QStringLiteral("Save Raw File"),
                                                             QStringLiteral("Raw (*.raw);"), nullptr,
                                                             pictureSaveDialogOptions());
    if (name.isNull()) {
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(pictureWindowLogger(), __FUNCTION__,
                                                  "[3828]: FileDialog has been canceled by user");
        return;
    }
    QString error;
    if (!FrameFiles::writeRaw(name, bytes, length, &error)) {
        PictureFileDialogs::warning()(QStringLiteral("Save Raw File"), error);
        return;
    }
    // Reached only when the whole write succeeded, so the length stands for both numbers.
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(pictureWindowLogger(), __FUNCTION__, "[3848]: Written %lld bytes of %lld",
                                                  length, length);
}

// Writes the data as a table of 16-bit values with one picture width per line. The length is in
// bytes: 16 bytes at a width of 4 give 8 values on two lines. An odd last byte is left out by the
// division.
void PictureWindow::DoSaveTXTNumbers(const void* bytes, long long length) {
    const QString name = PictureFileDialogs::saveFileName()(this, QStringLiteral("Save txt File"),
                                                             QStringLiteral("Txt (*.txt);"), nullptr,
                                                             pictureSaveDialogOptions());
    if (name.isNull()) {
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(pictureWindowLogger(), __FUNCTION__,
                                                  "[3876]: FileDialog has been canceled by user");
        return;
    }
    DataTextParams params;
    params.valuesPerLine = m_pPimpl->params.width;
    const std::string text =
        data2hextext(static_cast<unsigned long>(length / 2), static_cast<const unsigned short*>(bytes), &params);
    const QString reason = SaveUserFile(name, text.data(), text.size());
    if (!reason.isEmpty()) PictureFileDialogs::warning()(QStringLiteral("Save txt File"), UserFileWriteError(name, reason));
}

// ---- recording ------------------------------------------------------------------------

void PictureWindow::on_actionActionRecordStream_triggered(bool on) {
    if (on)
        StartVideoRecording();
    else
        StopVideoRecording();
}

// Asks for the options, starts the recorder and only then sets recording, so RecordVideoFrame
// passes no frame to a recorder that is not ready. False means that nothing was started and the
// Record button is released.
bool PictureWindow::StartVideoRecording() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!d.recorder.InitOptions(this)) {
        // setChecked does not emit triggered, so releasing the button here does not run the stop
        // branch of its handler.
        ui->actionActionRecordStream->setChecked(false);
        return false;
    }
    const double rate = d.actualFrameRate;
    const bool colour = d.params.dataType != 1;
    bool started;
    {
        // Covers the start only. Frames that arrive meanwhile fail to get the lock in
        // RecordVideoFrame and are dropped.
        std::lock_guard<std::mutex> lock(d.recorderMutex);
        // A recording of the rendered image is started without the format, colour table or size of
        // the source frames; the other kind needs them all.
        if (d.recorder.m_AviRecordRenderedImage)
            started = d.recorder.StartRecording(rate, colour, QImage::Format_Invalid, nullptr, -1, -1, 0, -1, -1);
        else
            started = d.recorder.StartRecording(rate, colour, static_cast<QImage::Format>(d.params.imageFormat),
                                                &d.colorTable, d.params.width, d.params.height,
                                                static_cast<int>(d.replay.count), d.params.bitsPerSample,
                                                d.params.renderedComponents);
    }
    if (!started) {
        ui->actionActionRecordStream->setChecked(false);
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_ERROR,
                             QString::fromUtf8(d.recorder.GetLastErrorMessage()));
        return false;
    }
    pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION, QStringLiteral("Video writer initialized "));
    d.recording = true;
    return true;
}

void PictureWindow::StopVideoRecording() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    {
        // Waits for a frame that is just being written, so the recorder is not closed in the
        // middle of it.
        std::lock_guard<std::mutex> lock(d.recorderMutex);
        // A recording that a failed write ended is stopped already.
        if (d.recording.exchange(false)) d.recorder.StopRecording();
    }
    pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION, QStringLiteral("Video recording stopped "));
}

// Returns true only if the recorder took the frame. The lock is tried, not waited for, so the
// thread that delivers frames is not held up by a start or stop.
bool PictureWindow::RecordVideoFrame(const void* frame) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!frame) return false;
    // A frame that meets a stop in progress is not recorded.
    std::unique_lock<std::mutex> lock(d.recorderMutex, std::try_to_lock);
    if (!lock.owns_lock() || !d.recording) return false;
    if (d.recorder.RecordFrame(frame)) return true;
    // A frame that was not taken does not end the recording by itself; only a recorder that
    // reports failure does.
    if (d.recorder.hasFailed()) EndFailedRecording();
    return false;
}

// Runs with recorderMutex already held by RecordVideoFrame. It must therefore not call
// StopVideoRecording, which would lock the same mutex a second time on the same thread.
void PictureWindow::EndFailedRecording() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    // No frame goes to the recorder any more, and what it wrote is closed
    // and put in place now; the recorder has shown why. The Record button
    // belongs to the GUI thread, where it is released, unless a new
    // recording has started meanwhile.
    d.recording = false;
    d.recorder.StopRecording();
    auto release = [this] {
        if (ui && !m_pPimpl->recording) ui->actionActionRecordStream->setChecked(false);
    };
    // The queued call is bound to this window, so Qt drops it if the window is destroyed first.
    if (QThread::currentThread() == thread())
        release();
    else
        QMetaObject::invokeMethod(this, release, Qt::QueuedConnection);
}

void PictureWindow::SaveVideoBuffer() { DoSaveVideoBuffer(); }

// Counts the frames really held: those acquired, but no more than the stream has buffers. A
// negative count is raised to 0 first, as it would become huge when made unsigned. For AVI, 1000
// frames of 5000000 bytes exceed the limit and 800 do not.
bool PictureWindow::checkBufferSizeExceeds4GB() const {
    const PictureWindow_Pimpl& d = *m_pPimpl;
    const uint64_t n =
        std::min<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(d.framesAcquired, 0)), m_model.GetFramesInStream());
    return n * d.sizes.raw > 4294967296ull && const_cast<VNVideoRecorder&>(d.recorder).isRecordingTypeAVI();
}

void PictureWindow::DoSaveVideoBuffer() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    // Comes first because StartVideoRecording passes the number of frames in the replay range to
    // the recorder.
    InitReplayData();
    if (!StartVideoRecording()) return;
    if (checkBufferSizeExceeds4GB()) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_ERROR,
                             QStringLiteral("Video buffer memory exceeds ") + QLocale().toString(4294967296ull) +
                                 QStringLiteral(" (4GB AVI format limitation) therefore it will not be saved."));
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(
            pictureWindowLogger(), __FUNCTION__,
            "[3917]: Video buffer memory exceeds %lu (4GB AVI format limitation) therefore it will not be saved.",
            4294967296ul);
        // The recorder is already running at this point, so it has to be stopped before leaving.
        StopVideoRecording();
        return;
    }
    // Replay mode drops live frames: it is left as it was found afterwards.
    const bool wasReplaying = d.replayOn.exchange(true);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[3922]: ReplayDiapason %u",
                                            d.replay.count);
    // A frame that could not be written ends the recording there.
    for (uint32_t i = 0; i < d.replay.count && d.recording; ++i) showReplayFrame(static_cast<int>(i));
    // After a failed write EndFailedRecording has already closed the recorder and cleared the
    // flag, so there is nothing left to stop.
    if (d.recording) StopVideoRecording();
    d.replayOn = wasReplaying;
}
