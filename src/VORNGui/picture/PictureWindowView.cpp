// The viewing tools of a picture window: zoom, the soft mouse with its
// cross-hair, the overlay patterns, the pixel probe, the status-bar texts
// and the histogram window. All on the GUI thread.
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

#include "GraphicsViewWindow.h"
#include "GridPatterns.h"
#include "GuiSettings.h"
#include "HistogramDialog.h"
#include "PictureWindow.h"
#include "PictureWindowUi.h"
#include "PictureWindow_Pimpl.h"
#include "PictureZoom.h"
#include "PixelProbe.h"

// ---- zoom --------------------------------------------------------------------

void PictureWindow::ZoomIn() {
    PictureZoom::zoomIn(*ui->graphicsView, m_pPimpl->zoomFactor);
    PostZoomActions();
}

void PictureWindow::ZoomOut() {
    PictureZoom::zoomOut(*ui->graphicsView, m_pPimpl->zoomFactor);
    PostZoomActions();
}

void PictureWindow::ZoomReset() {
    PictureZoom::reset(*ui->graphicsView);
    PostZoomActions();
}

void PictureWindow::ZoomFit() {
    if (PictureZoom::fit(*ui->graphicsView)) PostZoomActions();
}

void PictureWindow::PostZoomActions() { QTimer::singleShot(0, this, &PictureWindow::AdjustSoftMouseContainers); }

void PictureWindow::on_actionZoomIn_triggered() { ZoomIn(); }
void PictureWindow::on_actionZoomOut_triggered() { ZoomOut(); }
void PictureWindow::on_actionZoomReset_triggered() { ZoomReset(); }
void PictureWindow::on_actionZoomFit_triggered() { ZoomFit(); }
void PictureWindow::on_pushButtonZoom100Clicked(bool) { ZoomReset(); }

void PictureWindow::on_ZoomSliderValueChanged(int power) {
    PictureZoom::toPower(*ui->graphicsView, m_pPimpl->zoomFactor, power);
}

void PictureWindow::wheelEvent(QWheelEvent* event) {
    if (!m_pPimpl->wheelZoom) {
        event->ignore();
        return;
    }
    ui->graphicsView->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    if (event->angleDelta().y() > 0)
        ZoomIn();
    else
        ZoomOut();
    event->accept();
}

bool PictureWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &PictureWindow::AdjustSoftMouseContainers);
    return QWidget::eventFilter(watched, event);
}

// ---- soft mouse ----------------------------------------------------------------

void PictureWindow_Pimpl::InitSoftMouse() {
    const char* hideBars[] = {"QScrollBar {height:0px;}", "QScrollBar {width:0px;}"};
    softMouseX = new QSlider(Qt::Horizontal);
    softMouseX->setObjectName(QStringLiteral("horizontalSliderSoftMouseX"));
    softMouseX->setTickPosition(QSlider::TicksBothSides);
    softMouseX->setRange(0, std::max(0, params.width - 1));
    QObject::connect(softMouseX, &QSlider::valueChanged, q, &PictureWindow::on_horizontalSliderSoftMouseX_valueChanged);
    ui->horizontalSliderScroller->setWidget(softMouseX);
    ui->horizontalSliderScroller->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    ui->horizontalSliderScroller->horizontalScrollBar()->setStyleSheet(QLatin1String(hideBars[0]));
    ui->horizontalSliderScroller->verticalScrollBar()->setStyleSheet(QLatin1String(hideBars[1]));
    softMouseY = new QSlider(Qt::Vertical);
    softMouseY->setObjectName(QStringLiteral("verticalSliderSoftMouseY"));
    softMouseY->setTickPosition(QSlider::TicksBothSides);
    softMouseY->setInvertedAppearance(true);
    softMouseY->setRange(0, std::max(0, params.height - 1));
    QObject::connect(softMouseY, &QSlider::valueChanged, q, &PictureWindow::on_verticalSliderSoftMouseY_valueChanged);
    ui->verticalSliderScroller->setWidget(softMouseY);
    ui->verticalSliderScroller->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    ui->verticalSliderScroller->horizontalScrollBar()->setStyleSheet(QLatin1String(hideBars[0]));
    ui->verticalSliderScroller->verticalScrollBar()->setStyleSheet(QLatin1String(hideBars[1]));
    const auto segments = PixelProbe::crossHair(QPoint(0, 0), QSize(params.width, params.height));
    for (int i = 0; i < 4; ++i) {
        crossHair[i] = scene.addLine(segments[static_cast<size_t>(i)], overlayPen);
        crossHair[i]->setZValue(2.0);
    }
    softMouseAvailable = InitSetting<bool>(SettingAlpha, QStringLiteral("GUI.PictureWindow.SoftMouse.(Default)"), false);
    ui->actionSoft_Mouse->setVisible(softMouseAvailable);
    softMouseOn = softMouseAvailable &&
                  InitSetting<bool>(SettingConf, QStringLiteral("GUI.PictureWindow.SoftMouse.On"), true);
    {
        const QSignalBlocker block(ui->actionSoft_Mouse);
        ui->actionSoft_Mouse->setChecked(softMouseOn);
    }
    SaveSetting<bool>(SettingConf, QStringLiteral("GUI.PictureWindow.SoftMouse.On"), softMouseOn);
    for (QWidget* w : {ui->horizontalSliderContainer, static_cast<QWidget*>(softMouseX), ui->verticalSliderContainer,
                       static_cast<QWidget*>(softMouseY)})
        w->setVisible(softMouseOn);
    for (QGraphicsLineItem* segment : crossHair) segment->setVisible(softMouseOn);
    ui->graphicsView->SetNormalCursor(softMouseOn ? Qt::ArrowCursor : Qt::CrossCursor);
    if (softMouseOn) {
        const QPoint p(softMouseX->value(), softMouseY->value());
        q->UpdateCrossedPixelPos(&p);
    }
}

void PictureWindow::on_actionSoft_Mouse_toggled(bool on) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[4169]: Soft mouse toggled to: %s",
                                            on ? "yes" : "no");
    d.softMouseOn = on;
    SaveSetting<bool>(SettingConf, QStringLiteral("GUI.PictureWindow.SoftMouse.On"), on);
    for (QWidget* w : {ui->horizontalSliderContainer, static_cast<QWidget*>(d.softMouseX),
                       ui->verticalSliderContainer, static_cast<QWidget*>(d.softMouseY)})
        w->setVisible(on);
    for (QGraphicsLineItem* segment : d.crossHair) {
        segment->setVisible(on);
        if (on) segment->setZValue(2.0);
    }
    ui->graphicsView->SetNormalCursor(on ? Qt::ArrowCursor : Qt::CrossCursor);
    if (on) {
        const QPoint p(d.softMouseX->value(), d.softMouseY->value());
        UpdateCrossedPixelPos(&p);
    }
    QTimer::singleShot(0, this, &PictureWindow::AdjustSoftMouseContainers);
}

void PictureWindow::on_horizontalSliderSoftMouseX_valueChanged(int value) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__,
                                            "[4244]: Soft mouse X value changed: %d", value);
    if (!m_pPimpl->softMouseOn) return;
    const QPoint p(value, m_pPimpl->softMouseY->value());
    UpdateCrossedPixelPos(&p);
}

void PictureWindow::on_verticalSliderSoftMouseY_valueChanged(int value) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__,
                                            "[4251]: Soft mouse Y value changed: %d", value);
    if (!m_pPimpl->softMouseOn) return;
    const QPoint p(m_pPimpl->softMouseX->value(), value);
    UpdateCrossedPixelPos(&p);
}

void PictureWindow::on_graphicsViewMouseMoved(QPoint position) {
    if (m_pPimpl->softMouseOn) return;
    const QTransform t = ui->graphicsView->transform();
    if (t.m11() == 0 || t.m22() == 0) return;
    const QPoint p(std::max(0, static_cast<int>(position.x() / t.m11())),
                   std::max(0, static_cast<int>(position.y() / t.m22())));
    UpdateCrossedPixelPos(&p);
}

void PictureWindow::AdjustSoftMouseContainers() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!d.softMouseX) return;
    const QTransform t = ui->graphicsView->transform();
    d.softMouseX->setFixedSize(static_cast<int>(d.params.width * t.m11()), d.softMouseX->sizeHint().height());
    ui->horizontalSliderContainer->resize(d.softMouseX->size());
    if (ui->graphicsView->verticalScrollBar()->isVisible()) {
        ui->horizontalSliderRightSpace->setFixedSize(ui->graphicsView->verticalScrollBar()->width(),
                                                     d.softMouseX->height());
        ui->horizontalSliderRightSpace->show();
    } else {
        ui->horizontalSliderRightSpace->hide();
    }
    ui->horizontalLayout_2->activate();
    d.softMouseY->setFixedSize(d.softMouseY->sizeHint().width(), static_cast<int>(d.params.height * t.m22()));
    ui->verticalSliderContainer->resize(d.softMouseY->size());
    if (ui->graphicsView->horizontalScrollBar()->isVisible()) {
        ui->verticalSliderBottomSpace->setFixedSize(d.softMouseY->width(),
                                                    ui->graphicsView->horizontalScrollBar()->height());
        ui->verticalSliderBottomSpace->show();
    } else {
        ui->verticalSliderBottomSpace->hide();
    }
    ui->horizontalLayout_22->activate();
    QTimer::singleShot(0, this, &PictureWindow::SyncSoftMouseScrollShifts);
}

void PictureWindow::SyncSoftMouseScrollShifts() {
    ui->horizontalSliderScroller->horizontalScrollBar()->setValue(ui->graphicsView->horizontalScrollBar()->value());
    ui->verticalSliderScroller->verticalScrollBar()->setValue(ui->graphicsView->verticalScrollBar()->value());
}

// ---- probe -----------------------------------------------------------------------

void PictureWindow::UpdateCrossedPixelPos(const QPoint* point) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (point) d.crossedPixel = *point;
    const QPoint p = d.crossedPixel;
    const QSize image(d.params.width, d.params.height);
    const auto segments = PixelProbe::crossHair(p, image);
    for (int i = 0; i < 4; ++i) {
        if (!d.crossHair[i]) continue;
        d.crossHair[i]->setLine(segments[static_cast<size_t>(i)]);
        d.crossHair[i]->setZValue(2.0);
    }
    std::string text;
    const int index = d.displayedCacheIndex;
    if (index >= 0 && d.cache[index].raw) {
        const PictureWindow_Pimpl::CacheData& c = d.cache[index];
        const uint8_t* intermediate = d.sizes.intermediate ? c.intermediate : nullptr;
        // In the hex view the probe shows the bytes the view shows.
        const uint8_t* raw = c.raw;
        if (d.activeHexMode == 0 && uint64_t(d.hexShownBytes.size()) == d.sizes.raw)
            raw = reinterpret_cast<const uint8_t*>(d.hexShownBytes.constData());
        if (d.params.channelShift > 0)
            text = PixelProbe::text<uint16_t>(reinterpret_cast<const uint16_t*>(raw),
                                              reinterpret_cast<const uint16_t*>(intermediate), d.params.rawComponents,
                                              p.x(), p.y(), image);
        else
            text = PixelProbe::text<uint8_t>(raw, intermediate, d.params.rawComponents, p.x(), p.y(), image);
    }
    if (d.pixelInfoLabel) d.pixelInfoLabel->showText(QString::fromStdString(text));
}

// ---- grids ------------------------------------------------------------------------

void PictureWindow_Pimpl::AssembleGridActions() {
    gridButton = new QToolButton(q);
    gridButton->setObjectName(QStringLiteral("gridButton"));
    gridButton->setPopupMode(QToolButton::MenuButtonPopup);
    gridButton->setDefaultAction(ui->actionGrid);
    gridButton->setIcon(ui->actionGrid->icon());
    auto* menu = new QMenu(gridButton);
    gridButton->setMenu(menu);
    ui->actionGrid->setCheckable(true);
    ui->pictureToolBar->addWidget(gridButton);
    const char* texts[] = {"Center cross ( X )", "Center cross ( + )", "Grid lines", "Fine grid lines"};
    for (int i = 0; i < 4; ++i) {
        auto* a = new QAction(QLatin1String(texts[i]), q);
        a->setCheckable(true);
        a->setEnabled(true);
        a->setToolTip(a->text());
        menu->addAction(a);
        gridActions[i] = a;
    }
}

void PictureWindow_Pimpl::ConfigureGridPatterns(bool on, GridType type) {
    gridVisibilityDirty = true;
    gridHideAll = true;
    if (on) ui->actionGrid->setChecked(true);
    gridOn = on;
    gridType = type;
    for (QAction* a : gridActions) a->setChecked(false);
    if (on && type >= 0 && type <= 3) gridActions[type]->setChecked(true);
}

void PictureWindow_Pimpl::BuildPatterns() {
    const GridPatterns g = GridPatterns::build(params.width, params.height);
    for (int i = 0; i < 2; ++i) {
        plusLines[i] = scene.addLine(g.plus[i], overlayPen);
        crossLines[i] = scene.addLine(g.cross[i], overlayPen);
    }
    for (const QLineF& l : g.grid) gridLines.append(scene.addLine(l, overlayPen));
    for (const QLineF& l : g.fineGrid) fineGridLines.append(scene.addLine(l, overlayPen));
}

// The flags set by the grid actions, applied when a picture is shown.
void PictureWindow_Pimpl::ApplyPatterns() {
    auto setZ = [](const QList<QGraphicsLineItem*>& lines, double z) {
        for (QGraphicsLineItem* l : lines) l->setZValue(z);
    };
    const QList<QGraphicsLineItem*> plus = plusLines[0] ? QList<QGraphicsLineItem*>{plusLines[0], plusLines[1]}
                                                        : QList<QGraphicsLineItem*>();
    const QList<QGraphicsLineItem*> cross = crossLines[0] ? QList<QGraphicsLineItem*>{crossLines[0], crossLines[1]}
                                                          : QList<QGraphicsLineItem*>();
    if (gridHideAll) {
        setZ(plus, 0.0);
        setZ(cross, 0.0);
        setZ(gridLines, 0.0);
        setZ(fineGridLines, 0.0);
        gridHideAll = false;
    }
    if (!gridOn) return;
    if (gridGeometryDirty) {
        BuildPatterns();
        gridGeometryDirty = false;
        ApplyPatterns();  // the new lines' groups
        return;
    }
    if (gridVisibilityDirty) {
        if (gridActions[PlusGrid]->isChecked())
            setZ({plusLines[0], plusLines[1]}, 2.0);
        else if (gridActions[CrossGrid]->isChecked())
            setZ({crossLines[0], crossLines[1]}, 2.0);
        else if (gridActions[LinesGrid]->isChecked())
            setZ(gridLines, 2.0);
        else if (gridActions[FineGrid]->isChecked())
            setZ(fineGridLines, 2.0);
        gridVisibilityDirty = false;
    }
}

// The patterns show at the next picture; with the source stopped, at once.
static void pictureWindowPatternsNow(PictureWindow_Pimpl& d) {
    if (d.pixmapItem && d.model.state != 2) d.ApplyPatterns();
}

void PictureWindow::on_actionCrossGridTriggered(bool on) {
    m_pPimpl->gridActions[PictureWindow_Pimpl::CrossGrid]->setChecked(on);
    m_pPimpl->ConfigureGridPatterns(on, PictureWindow_Pimpl::CrossGrid);
    pictureWindowPatternsNow(*m_pPimpl);
}

void PictureWindow::on_actionPlusGridTriggered(bool on) {
    m_pPimpl->ConfigureGridPatterns(on, PictureWindow_Pimpl::PlusGrid);
    pictureWindowPatternsNow(*m_pPimpl);
}

void PictureWindow::on_actionGridTriggered(bool on) {
    m_pPimpl->ConfigureGridPatterns(on, PictureWindow_Pimpl::LinesGrid);
    pictureWindowPatternsNow(*m_pPimpl);
}

void PictureWindow::on_actionFineGridTriggered(bool on) {
    m_pPimpl->ConfigureGridPatterns(on, PictureWindow_Pimpl::FineGrid);
    pictureWindowPatternsNow(*m_pPimpl);
}

void PictureWindow::on_actionGridEnableTriggered(bool on) {
    m_pPimpl->ConfigureGridPatterns(on, m_pPimpl->gridType);
    pictureWindowPatternsNow(*m_pPimpl);
}

// ---- status bar ----------------------------------------------------------------------

void PictureWindow::UpdateStatusBar() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (m_disconnected || !m_pFrameCounterLabel) return;
    // Counters and rate come from a camera (0) or grabber (1) feature source,
    // whatever the camera's number.
    if (m_model.parameterSource == 0 || m_model.parameterSource == 1) {
        d.framesAcquired = static_cast<int64_t>(__atomic_load_n(&m_model.frameCounter, __ATOMIC_ACQUIRE));
        m_pFrameCounterLabel->showText((d.isVideoSource ? QStringLiteral("Frames sent: ")
                                                       : QStringLiteral("Frames acquired: ")) +
                                      QString::number(d.framesAcquired));
        d.actualFrameRate = m_model.GetActualFrameRate();
        const double rate =
            d.actualFrameRate == 0 ? 0 : (d.renderFpsOverride != 0 ? d.renderFpsOverride : d.actualFrameRate);
        if (std::fabs(rate - d.lastShownRate) >= d.fpsThreshold) {
            QString text = QStringLiteral("Frame rate: ") + PictureWindowFrameRateText(d.fpsFormat, rate);
            const bool hex = d.activeHexMode != -1;
            if ((hex ? d.hexPeriod : d.picturePeriod) > 0 && rate > 0) text += hex ? d.hexSuffix : d.pictureSuffix;
            m_pFrameRateLabel->showText(text);
            d.lastShownRate = rate;
        }
    }
    const uint32_t n = d.replayOn ? d.currentReplayFrameIndex : m_model.frameIndex;
    d.frameNumberLabel->showText(QStringLiteral("Frame: %1").arg(n));
}

void PictureWindow_Pimpl::UpdateScrollPosLablel(const QPoint* scroll) {
    if (!scrollPosLabel) return;
    const QPoint p = scroll ? *scroll
                            : QPoint(ui->graphicsView->horizontalScrollBar()->value(),
                                     ui->graphicsView->verticalScrollBar()->value());
    scrollPosLabel->setText(QStringLiteral("Scrl: %1:%2").arg(p.x()).arg(p.y()));
}

void PictureWindow::on_graphicsHorizontalScrollChanged(int) {
    m_pPimpl->UpdateScrollPosLablel(nullptr);
    QTimer::singleShot(0, this, &PictureWindow::SyncSoftMouseScrollShifts);
}

void PictureWindow::on_graphicsVerticalScrollChanged(int value) { on_graphicsHorizontalScrollChanged(value); }

// ---- histogram --------------------------------------------------------------------------

void PictureWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!initialized || !d.histogramAvailable || d.histogramDialog) return;
    d.histogramModel.pixelCount = static_cast<unsigned>(d.params.width) * static_cast<unsigned>(d.params.height);
    d.histogramModel.maximumValue = static_cast<unsigned>((int64_t(1) << d.params.bitsPerSample) - 1);
    d.histogramModel.mono = d.params.rawComponents == 1;
    d.histogramDialog = new HistogramDialog(&d.histogramModel, this);
    d.histogramDialog->setWindowFlags(d.histogramDialog->windowFlags() | Qt::Window);
    connect(d.histogramDialog, &HistogramDialog::dialogClosed, this, &PictureWindow::on_histogram_dialog_closed);
    d.histogramDialog->setVisible(d.histogramShown);
    d.histogramDialog->setWindowTitle(QStringLiteral("Color Histogram : Camera %1 %2")
                                          .arg(m_model.sourceIndex)
                                          .arg(m_model.GetSourceName()));
    {
        const QSignalBlocker block(ui->actionHistogram);
        ui->actionHistogram->setChecked(d.histogramShown);
    }
    d.histogramOn = d.histogramShown;
}

void PictureWindow::on_actionHistogram_triggered(bool on) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    d.histogramShown = on;
    d.histogramOn = on;
    if (d.histogramDialog) d.histogramDialog->setVisible(on);
    SaveSetting<int>(SettingConf, QStringLiteral("GUI.PictureWindow.Histogram.Show"), on ? 1 : 0);
}

void PictureWindow::on_histogram_dialog_closed() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    d.histogramShown = false;
    d.histogramOn = false;
    ui->actionHistogram->setChecked(false);
    if (d.histogramDialog) d.histogramDialog->hide();
    SaveSetting<int>(SettingConf, QStringLiteral("GUI.PictureWindow.Histogram.Show"), 0);
}
