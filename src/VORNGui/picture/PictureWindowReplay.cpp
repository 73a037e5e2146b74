// Replay of the frames still held in the stream's buffers: stepping,
// jumping, playing at a chosen rate once or endlessly, and the automatic
// replay cycle. Each replayed frame goes through the window's frame path.
// An empty range (nothing received, or no buffers) shows nothing.
#include <QAction>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolBar>

#include "GuiSettings.h"
#include "PictureWindow.h"
#include "PictureWindowUi.h"
#include "PictureWindow_Pimpl.h"

bool PictureWindow::IsReplayMode() const { return m_pPimpl->replayOn; }

// Takes one snapshot of the stream and sets up everything replay needs from it: the range, then
// the slider, then the time line and last the rate. The order matters because each step reads what
// the one before it has set. Both entering replay mode and saving the buffer start here.
void PictureWindow::InitReplayData() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    // Read once into a local, so that the range and the messages below agree on one number even if
    // frames still arrive.
    const uint64_t received = __atomic_load_n(&m_model.frameCounter, __ATOMIC_ACQUIRE);
    d.streamBufferCount = m_model.GetFramesInStream();
    d.lastAcquiredFrameIndex = m_model.GetFrameIndex();
    d.replay = ReplayRange::prepare(received, d.streamBufferCount, d.lastAcquiredFrameIndex);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__,
                                            "[1805]: Replaying last %u frames, total received - %d", d.replay.count,
                                            static_cast<int>(received));
    {
        // The slider shows its maximum; with an empty range it stays at 0.
        const QSignalBlocker block(d.replaySlider);
        // Positions count from 0, so 8 frames give 0 to 7. Signals are blocked because a new range
        // can clamp the current value, which would otherwise be announced as a move of the slider.
        d.replaySlider->setRange(0, d.replay.empty() ? 0 : static_cast<int>(d.replay.count) - 1);
    }
    // The blocker is gone by now, so the slider reports this move to the last position if its
    // value changes.
    d.replaySlider->setValue(d.replaySlider->maximum());
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__,
                                            "[1810]: ReplaySlider minimum: %d, maximum: %d", d.replaySlider->minimum(),
                                            d.replaySlider->maximum());
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(pictureWindowLogger(), __FUNCTION__,
                                                  "[1814]: LastAcquiredFrameIndex==%u", d.lastAcquiredFrameIndex);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[1824]: ReplayIndexShift==%u",
                                            d.replay.shift);
    d.printSteps = InitSetting<bool>(SettingDebug, QStringLiteral("PictureWindow.PrintManualReplayStepsInfo"), false);
    pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION,
                         QStringLiteral("Replaying last %1 frames, total received %2, last frame index in stream %3 "
                                        "(ReplayIndexShift %4)")
                             .arg(d.replay.count)
                             .arg(received)
                             .arg(d.lastAcquiredFrameIndex)
                             .arg(d.replay.shift));
    // Time line frames and slider positions are the same numbers, so a frame number can be put on
    // the slider as it is.
    d.timeLine.setFrameRange(d.replaySlider->minimum(), d.replaySlider->maximum());
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__,
                                            "[1834]: TimeLine startFrame: %d, endFrame: %d", d.timeLine.startFrame(),
                                            d.timeLine.endFrame());
    // A forced rate other than 0 replaces actualFrameRate itself, not just the replay rate. It
    // therefore also limits the rate box, serves as the fallback in on_changeReplayFPS and is the
    // rate handed to the recorder.
    const double forced =
        InitSetting<double>(SettingDebug, QStringLiteral("GUI.PictureWindow.ForcedReplayFrameRate"), 0.0);
    if (forced != 0) {
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(pictureWindowLogger(), __FUNCTION__,
                                                  "[1840]: Replay frame rate is forced to %f by 'ForcedReplayFrameRate'",
                                                  forced);
        d.actualFrameRate = forced;
    }
    if (d.actualFrameRate > 0) {
        // Lowering the maximum can clamp the value in the box, and without the blocker that would
        // be reported as a rate chosen by the user. At 30 frames per second the box accepts up to
        // 300.
        const QSignalBlocker block(d.replayRateBox);
        d.replayRateBox->setMaximum(10 * d.actualFrameRate);
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(
            pictureWindowLogger(), __FUNCTION__, "[1847]: ActualFrameRate %f, setting maximum replay frame rate to %f",
            d.actualFrameRate, 10 * d.actualFrameRate);
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(pictureWindowLogger(), __FUNCTION__,
                                                      "[1849]: Effective maximum replay frame rate - %f",
                                                      d.replayRateBox->maximum());
    }
    // The forced rate wins over the parameter. Zero or less from either source ends in the default
    // of 25 below.
    double rate = forced != 0 ? forced : m_model.GetParameter(QStringLiteral("ReplayFrameRate")).toDouble();
    if (rate > 0) {
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__,
                                                "[1855]: setting current replay frame rate to %f", rate);
    } else {
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(
            pictureWindowLogger(), __FUNCTION__,
            "[1860]: \"ReplayFrameRate\" parameter was 0, forcing current replay frame rate to %f", 25.0);
        rate = 25;
    }
    // Has to come after setFrameRange, because the duration is worked out from the time line's end
    // frame.
    on_changeReplayFPS(rate);
}

// Turns a rate into the time line's interval and duration and shows it in the rate box. A rate of
// 0 asks for the actual frame rate. The replay position is not touched, so this can be called
// before playing starts.
void PictureWindow::on_changeReplayFPS(double fps) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[1944]: sender %p",
                                            static_cast<void*>(sender()));
    if (fps != 0) {
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__,
                                                "[1283]: using passed frame rate %f", fps);
    } else {
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__,
                                                "[1271]: passed fps is 0, using actual frame rate");
        fps = d.actualFrameRate;
        // Written as a negated comparison so that a rate which is not a number is refused as well.
        if (!(fps > 0)) {
            VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(
                pictureWindowLogger(), __FUNCTION__,
                "[1277]: Both passed and actual frame rate are zeroes, ignoring 'SetReplaySpeed' call");
            return;
        }
    }
    // A negative rate leaves the time line, the stored rate and the box as they were.
    if (fps < 0) return;
    d.replayRate = fps;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[1287]: frame rate initialized with %f",
                                            fps);
    // Rates above 1000 frames per second step every millisecond.
    const int interval = std::max(1, static_cast<int>(1000 / fps));
    // The interval is in whole milliseconds, cut off and not rounded: 25 frames per second give 40
    // ms, 30 give 33 ms.
    d.timeLine.setUpdateInterval(interval);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[1293]: interval initialized with %d",
                                            interval);
    // A range of one frame still gets a duration the time line accepts.
    const int duration = std::max(1, interval * d.timeLine.endFrame());
    // The end frame is the last position, not the number of frames. With 8 frames at 40 ms the
    // duration is 7 * 40 = 280 ms.
    d.timeLine.setDuration(duration);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[1298]: duration initialized with %d",
                                            duration);
    // Writing the rate back must not come in again as a change made in the box. The box may clamp
    // the value to its maximum, while replayRate keeps the rate as passed.
    const QSignalBlocker block(d.replayRateBox);
    d.replayRateBox->setValue(fps);
}

// Runs when the action is triggered, not when only its check state is set, and on is the state
// after the click. The acquisition actions and the replay tool bar swap places.
void PictureWindow::on_actionReplayMode_triggered(bool on) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    for (QAction* a : d.acquisitionActions) a->setVisible(!on);
    pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION,
                         QStringLiteral("Window of camera %1 (%2)").arg(m_model.sourceIndex).arg(d.displayName) +
                             (on ? QStringLiteral(" switched to \"Replay mode\" - transmission is now not possible ")
                                 : QStringLiteral(" existed \"Replay mode\" - transmission is now possible ")));
    ui->replayToolBar->setVisible(on);
    d.replaySliderAction->setVisible(on);
    // The range is ready before replayOn is set, so showReplayFrame does not work with the flag on
    // and the range of an earlier replay.
    if (on) InitReplayData();
    if (!on) d.timeLine.stop();
    d.replayOn = on;
    // In the automatic cycle, having entered replay mode leads on to playing. When the cycle
    // leaves the mode the state is already 0, so this is skipped then.
    if (d.autoReplayState != 0) {
        d.autoReplayState = 2;
        emit autoReplayStep();
    }
}

// Empty because the work is done on triggered. The automatic cycle can thus set the check state
// beforehand without switching the mode.
void PictureWindow::on_actionReplayMode_toggled(bool) {}

// Maps a slider position to a buffer index and hands that buffer to the window. Outside replay
// mode it does nothing, so a slider moved while the range is being prepared has no effect. A
// negative position must be stopped here, since the cast to unsigned would turn -1 into
// 4294967295.
void PictureWindow::showReplayFrame(int position) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!d.replayOn || d.replay.empty() || position < 0) return;
    d.currentReplayFrameIndex = d.replay.bufferIndex(static_cast<uint32_t>(position));
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[1983]: frame %d, frameIndex %u",
                                            position, d.currentReplayFrameIndex);
    newPictureFrame(m_model.GetFramePointer(static_cast<int>(d.currentReplayFrameIndex)));
}

// Swaps Play for Stop, hides single stepping and locks the mode switch, so the user cannot leave
// replay mode while the time line runs. on_actionStop_triggered undoes all of this.
void PictureWindow::on_actionPlay_triggered() {
    ui->actionPlay->setVisible(false);
    ui->actionStop->setVisible(true);
    ui->actionPrevFrame->setVisible(false);
    ui->actionNextFrame->setVisible(false);
    ui->actionReplayMode->setEnabled(false);
    // From the first frame, shown at once (a late timer may step past it).
    m_pPimpl->timeLine.stop();
    m_pPimpl->timeLine.setCurrentTime(0);
    m_pPimpl->replaySlider->setValue(m_pPimpl->timeLine.startFrame());
    m_pPimpl->timeLine.start();
}

void PictureWindow::on_actionStop_triggered() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    d.timeLine.stop();
    ui->actionPrevFrame->setVisible(true);
    ui->actionNextFrame->setVisible(true);
    ui->actionReplayMode->setEnabled(true);
    ui->actionStop->setVisible(false);
    ui->actionPlay->setVisible(true);
    // The buttons are restored before this signal, because state 3 goes on to use the replay mode
    // action that Play has disabled.
    if (d.autoReplayState != 0) {
        d.autoReplayState = 3;
        emit autoReplayStep();
    }
}

// Checked means play once and unchecked means loop: a QTimeLine with loop count 0 runs for ever.
void PictureWindow::on_actionActionLooping_toggled(bool on) { m_pPimpl->timeLine.setLoopCount(on ? 1 : 0); }

// Shared by the two step actions. The message is built after the slider has moved, and printSteps
// is read in InitReplayData, so a changed setting counts from the next preparation on.
static void pictureWindowReplayStep(PictureWindow_Pimpl& d, int value) {
    d.replaySlider->setValue(value);
    if (d.printSteps)
        pictureWindowMessage("showReplayFrame", Poco::Message::PRIO_INFORMATION,
                             QStringLiteral("showReplayFrame: %1, index %2")
                                 .arg(d.replaySlider->value())
                                 .arg(d.currentReplayFrameIndex));
}

// Steps round the end: from position 0 of 0 to 7 it goes to 7. With a single frame, minimum and
// maximum are equal and the slider stays.
void PictureWindow::on_actionPrevFrame_triggered() {
    QSlider* s = m_pPimpl->replaySlider;
    pictureWindowReplayStep(*m_pPimpl, s->value() == s->minimum() ? s->maximum() : s->value() - 1);
}

void PictureWindow::on_actionNextFrame_triggered() {
    QSlider* s = m_pPimpl->replaySlider;
    pictureWindowReplayStep(*m_pPimpl, s->value() == s->maximum() ? s->minimum() : s->value() + 1);
}

void PictureWindow::on_actionJump_to_first_triggered() { m_pPimpl->replaySlider->setValue(m_pPimpl->replaySlider->minimum()); }

void PictureWindow::on_actionJump_to_last_triggered() { m_pPimpl->replaySlider->setValue(m_pPimpl->replaySlider->maximum()); }

// Starts a cycle driven by autoReplayState. State 1 enters replay mode, whose handler sets 2 to
// play; the stop handler sets 3 to leave the mode again; 0 means no cycle is running.
void PictureWindow::AutoReplayBuffer() {
    pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION, QStringLiteral("starting auto replaying cycle..."));
    m_pPimpl->autoReplayState = 1;
    emit autoReplayStep();
}

void PictureWindow::on_autoReplayStep() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    switch (d.autoReplayState) {
    case 1:
        // Play once, as an endless time line would not end by itself and the cycle would not get
        // to state 3.
        ui->actionActionLooping->setChecked(true);
        // trigger() flips the check state, so it is cleared first to make sure that the trigger
        // enters replay mode.
        ui->actionReplayMode->setChecked(false);
        ui->actionReplayMode->trigger();
        break;
    case 2: ui->actionPlay->trigger(); break;
    case 3:
        // Cleared before the trigger below, whose handler would otherwise set state 2 and start
        // playing again.
        d.autoReplayState = 0;
        ui->actionReplayMode->setChecked(true);
        ui->actionReplayMode->trigger();
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION,
                             QStringLiteral("auto replaying cycle finished"));
        emit autoReplayFinished();
        break;
    default: break;
    }
}
