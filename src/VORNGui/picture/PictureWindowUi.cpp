/*
 * Builds the actions, tool bars and widgets of the picture window and lays them out. The actions
 * are made first from one table, then the bars and the viewing area, and at the end the actions
 * are put on the bars, which must both exist by then. The results are left in the members of
 * Ui_PictureWindow, through which the window's other code shows, hides and triggers them. The
 * objects belong to the window through Qt's parent relation, so none is deleted by hand. No
 * signals are connected here.
 */
#include "PictureWindowUi.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include "GraphicsViewWindow.h"
#include "QHexEditQuill.h"
#include "QHexRenderer.h"

namespace {

// Makes one action owned by the window. Without a tip Qt shows the action's text as the tool tip,
// and without an icon a tool button shows the text.
QAction* pictureUiAction(QWidget* window, const char* name, const char* text, const char* tip, const QString& icon,
                         bool checkable) {
    auto* a = new QAction(window);
    a->setObjectName(QLatin1String(name));
    a->setText(QLatin1String(text));
    if (tip) a->setToolTip(QLatin1String(tip));
    if (!icon.isEmpty()) a->setIcon(QIcon(icon));
    a->setCheckable(checkable);
    return a;
}

// Bars made here cannot be pulled out into a window of their own. The icon size matches the 16x16
// pictures that setupUi loads.
QToolBar* pictureUiToolBar(QWidget* window, const char* name) {
    auto* bar = new QToolBar(window);
    bar->setObjectName(QLatin1String(name));
    bar->setIconSize(QSize(16, 16));
    bar->setFloatable(false);
    return bar;
}

}  // namespace

// Fills the members from an existing window, which must not be null. It is meant to run once for a
// window: a second run would make a new set of objects, and Qt refuses a second layout on a widget
// that already has one.
void Ui_PictureWindow::setupUi(QWidget* window) {
    window->setObjectName(QStringLiteral("PictureWindow"));
    window->resize(797, 256);
    window->setWindowTitle(QStringLiteral("Image"));
    // One row for each action. The first field is a reference to the member pointer, so storing
    // into a row sets the member itself. A new action needs its member and a row here, and a place
    // on a bar if it is to be seen there.
    struct Made {
        QAction*& a;
        const char *name, *text, *tip;
        const char* icon;
        bool checkable;
    } actions[] = {
        {actionZoomIn, "actionZoomIn", "In", "Zoom in", "Vorn-Zoom-In.png", false},
        {actionZoomOut, "actionZoomOut", "Out", "Zoom out", "Vorn-Zoom-Out.png", false},
        {actionZoomReset, "actionZoomReset", "100%", "Zoom 1:1", "Vorn-Zoom-1-1.png", false},
        {actionZoomFit, "actionZoomFit", "Fit to window", "Fit to window", "Vorn-Fit-To-Window-v2.png", false},
        {actionPrevFrame, "actionPrevFrame", "Prev", "Show previous frame", "Vorn-Previous-Frame.png", false},
        {actionNextFrame, "actionNextFrame", "Next", "Show next frame", "Vorn-Next-Frame.png", false},
        {actionReplayMode, "actionReplayMode", "Replay Mode", "Switch to buffer replay mode",
         "Vorn-Acquisition-Replay-mode-switch.png", true},
        {actionPlay, "actionPlay", "Play", "Play recorded stream", "Vorn-Play-Recorded-Stream.png", false},
        {actionStop, "actionStop", "Stop", "Stop replaying", "Vorn-Stop-Recorded-Stream.png", false},
        {actionActionLooping, "actionActionLooping", "Looping", "Loop over", nullptr, true},
        {actionJump_to_first, "actionJump_to_first", "Jump to first", "Jump to first frame", "Vorn-Jump-to-End.png",
         false},
        {actionJump_to_last, "actionJump_to_last", "Jump to last", "Jump to last frame", "Vorn-Jump-to-Start.png",
         false},
        {actionActionRecordStream, "actionActionRecordStream", "Record", "Record video stream to a file",
         "Vorn-record-on.png", true},
        {actionHex, "actionHex", "Hex", "Show hexadecimal values", "hex_view.png", true},
        {actionHistogram, "actionHistogram", "Histogram", "Show color histogram", "window_image.png", true},
        {actionSoft_Mouse, "actionSoft_Mouse", "Soft Mouse", "Manual cross positioning (disconnect from mouse)",
         nullptr, true},
        {actionPRNU, "actionPRNU", "PRNU", "Apply flat field correction", "PRNU.png", true},
        {actionDSNU, "actionDSNU", "DSNU", "Apply dark field correction", "DSNU.png", true},
        {actionCalibrate_DSNU, "actionCalibrate_DSNU", "Calibrate DSNU", nullptr, nullptr, false},
        {actionCalibrate_PRNU, "actionCalibrate_PRNU", "Calibrate PRNU", "CalibratePRNU", nullptr, false},
        {actionEnable_DSNU, "actionEnable_DSNU", "Enable dark field correction", nullptr, nullptr, false},
        {actionEnable_PRNU, "actionEnable_PRNU", "Enable flat field correction", "Enable flat field correction",
         nullptr, false},
        {actionGrid, "actionGrid", "Grid", "Apply grid on image", "grid.png", false},
    };
    for (Made& m : actions) {
        // The table holds only the file name: grid.png becomes :/toolbar/buttons/16x16/grid.png.
        // Rows without an icon give an empty path, for which no icon is set.
        const QString path = m.icon ? QStringLiteral(":/toolbar/buttons/16x16/") + QLatin1String(m.icon) : QString();
        m.a = pictureUiAction(window, m.name, m.text, m.tip, path, m.checkable);
    }
    // This action needs a picture for each check state, which one name in the table cannot give.
    // The picture for looping belongs to the unchecked state, because
    // on_actionActionLooping_toggled loops when unchecked and plays once when checked.
    QIcon looping;
    looping.addFile(QStringLiteral(":/toolbar/buttons/16x16/Vorn-Looping-On.png"), QSize(), QIcon::Normal, QIcon::Off);
    looping.addFile(QStringLiteral(":/toolbar/buttons/16x16/Vorn-Looping-Off.png"), QSize(), QIcon::Normal, QIcon::On);
    actionActionLooping->setIcon(looping);
    // Also one picture for each state: the bold cross shows that the action is checked.
    QIcon cross;
    cross.addFile(QStringLiteral(":/qt-project.org/qtpropertybrowser/images/cursor-cross.png"), QSize(), QIcon::Normal,
                  QIcon::Off);
    cross.addFile(QStringLiteral(":/qt-project.org/qtpropertybrowser/images/cursor-cross-bold.png"), QSize(),
                  QIcon::Normal, QIcon::On);
    actionSoft_Mouse->setIcon(cross);

    // Passing the window makes this its main layout, with the bars on top and the viewing area
    // below.
    verticalLayout = new QVBoxLayout(window);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent, since it is nested: addLayout below hands it to the main layout.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    pictureToolBar = pictureUiToolBar(window, "pictureToolBar");
    // Placed between the other two bars but given no actions here.
    pictureToolBar2 = pictureUiToolBar(window, "pictureToolBar2");
    replayToolBar = pictureUiToolBar(window, "replayToolBar");
    horizontalLayout->addWidget(pictureToolBar);
    horizontalLayout->addWidget(pictureToolBar2);
    horizontalLayout->addWidget(replayToolBar);
    verticalLayout->addLayout(horizontalLayout);

    gridLayoutViewfinder = new QGridLayout();
    gridLayoutViewfinder->setObjectName(QStringLiteral("gridLayoutViewfinder"));
    // Keeps the side margins of the current style and drops those above and below, so the viewing
    // area meets the bars and the lower edge.
    const QMargins m = gridLayoutViewfinder->contentsMargins();
    gridLayoutViewfinder->setContentsMargins(m.left(), 0, m.right(), 0);

    // The strip above the picture: a scroll area followed by a space at its right end. It takes
    // row 0 of column 1, so it lines up with the picture and not with the vertical strip.
    horizontalSliderContainer = new QWidget(window);
    horizontalSliderContainer->setObjectName(QStringLiteral("horizontalSliderContainer"));
    horizontalLayout_2 = new QHBoxLayout(horizontalSliderContainer);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    horizontalSliderScroller = new QScrollArea(horizontalSliderContainer);
    horizontalSliderScroller->setObjectName(QStringLiteral("horizontalSliderScroller"));
    horizontalSliderScroller->setFrameShape(QFrame::NoFrame);
    horizontalSliderRightSpace = new QWidget(horizontalSliderContainer);
    horizontalSliderRightSpace->setObjectName(QStringLiteral("horizontalSliderRightSpace"));
    horizontalLayout_2->addWidget(horizontalSliderScroller);
    horizontalLayout_2->addWidget(horizontalSliderRightSpace);
    gridLayoutViewfinder->addWidget(horizontalSliderContainer, 0, 1);

    // The counterpart at the left side. Its layout is horizontal too, so the space widget sits
    // beside the scroll area in spite of its name.
    verticalSliderContainer = new QWidget(window);
    verticalSliderContainer->setObjectName(QStringLiteral("verticalSliderContainer"));
    horizontalLayout_22 = new QHBoxLayout(verticalSliderContainer);
    horizontalLayout_22->setObjectName(QStringLiteral("horizontalLayout_22"));
    horizontalLayout_22->setSpacing(0);
    horizontalLayout_22->setContentsMargins(0, 0, 0, 0);
    verticalSliderScroller = new QScrollArea(verticalSliderContainer);
    verticalSliderScroller->setObjectName(QStringLiteral("verticalSliderScroller"));
    verticalSliderScroller->setFrameShape(QFrame::NoFrame);
    verticalSliderBottomSpace = new QWidget(verticalSliderContainer);
    verticalSliderBottomSpace->setObjectName(QStringLiteral("verticalSliderBottomSpace"));
    horizontalLayout_22->addWidget(verticalSliderScroller);
    horizontalLayout_22->addWidget(verticalSliderBottomSpace);
    // Starts at row 1 and spans three rows, next to the picture, the hex view and the panel below
    // it. The corner at row 0, column 0 stays empty.
    gridLayoutViewfinder->addWidget(verticalSliderContainer, 1, 0, 3, 1);

    graphicsView = new GraphicsViewWindow(window);
    graphicsView->setObjectName(QStringLiteral("graphicsView"));
    graphicsView->setLineWidth(0);
    // The size hint follows the scene, so the layout can react to the size of the picture.
    graphicsView->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Dragging with the mouse scrolls a picture that is larger than the view.
    graphicsView->setDragMode(QGraphicsView::ScrollHandDrag);
    gridLayoutViewfinder->addWidget(graphicsView, 1, 1);
    // The hex view has a row of its own under the picture, so either can be hidden without moving
    // the other to another cell. Qt gives hidden widgets no space.
    hexEdit = new QHexRenderer(window);
    hexEdit->setObjectName(QStringLiteral("hexEdit"));
    // Mouse moves are reported even with no button pressed.
    hexEdit->setMouseTracking(true);
    gridLayoutViewfinder->addWidget(hexEdit, 2, 1);
    frameQuill = new QHexEditQuill(window);
    frameQuill->setObjectName(QStringLiteral("frameQuill"));
    frameQuill->setFrameShape(QFrame::StyledPanel);
    frameQuill->setFrameShadow(QFrame::Raised);
    gridLayoutViewfinder->addWidget(frameQuill, 3, 1);
    verticalLayout->addLayout(gridLayoutViewfinder);

    // The order of these calls is the order on the bar. The field correction, calibration and grid
    // actions are made above but put on no bar here.
    pictureToolBar->addAction(actionActionRecordStream);
    pictureToolBar->addSeparator();
    pictureToolBar->addAction(actionZoomIn);
    pictureToolBar->addAction(actionZoomOut);
    pictureToolBar->addAction(actionZoomReset);
    pictureToolBar->addAction(actionZoomFit);
    pictureToolBar->addAction(actionSoft_Mouse);
    pictureToolBar->addSeparator();
    pictureToolBar->addAction(actionHex);
    pictureToolBar->addSeparator();
    pictureToolBar->addAction(actionReplayMode);
    pictureToolBar->addSeparator();
    pictureToolBar->addAction(actionHistogram);
    // Play and Stop are both added, side by side. The handlers of the two actions show one and
    // hide the other, so they look like a single button that changes.
    replayToolBar->addAction(actionPlay);
    replayToolBar->addAction(actionStop);
    replayToolBar->addAction(actionPrevFrame);
    replayToolBar->addAction(actionNextFrame);
    replayToolBar->addAction(actionJump_to_first);
    replayToolBar->addAction(actionJump_to_last);
    replayToolBar->addAction(actionActionLooping);
}
