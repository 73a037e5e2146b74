// The widget tree of a picture window: its actions, the three tool bars
// (pictureToolBar, pictureToolBar2 for the value span, replayToolBar), the
// soft-mouse slider containers around the view, the view and the two hex
// views. Object names are fixed: the GUI program and the tests find the
// widgets and actions by them.
#ifndef VORNGUI_PICTURE_PICTUREWINDOWUI_H
#define VORNGUI_PICTURE_PICTUREWINDOWUI_H

class QAction;
class QGridLayout;
class QHBoxLayout;
class QHexEditQuill;
class QHexRenderer;
class QScrollArea;
class QToolBar;
class QVBoxLayout;
class QWidget;
class GraphicsViewWindow;

struct Ui_PictureWindow {
    QAction* actionZoomIn;
    QAction* actionZoomOut;
    QAction* actionZoomReset;
    QAction* actionZoomFit;
    QAction* actionPrevFrame;
    QAction* actionNextFrame;
    QAction* actionReplayMode;
    QAction* actionPlay;
    QAction* actionStop;
    QAction* actionActionLooping;
    QAction* actionJump_to_first;
    QAction* actionJump_to_last;
    QAction* actionActionRecordStream;
    QAction* actionHex;
    QAction* actionHistogram;
    QAction* actionSoft_Mouse;
    QAction* actionPRNU;
    QAction* actionDSNU;
    QAction* actionCalibrate_DSNU;
    QAction* actionCalibrate_PRNU;
    QAction* actionEnable_DSNU;
    QAction* actionEnable_PRNU;
    QAction* actionGrid;

    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout;
    QToolBar* pictureToolBar;
    QToolBar* pictureToolBar2;
    QToolBar* replayToolBar;
    QGridLayout* gridLayoutViewfinder;
    QWidget* horizontalSliderContainer;
    QHBoxLayout* horizontalLayout_2;
    QScrollArea* horizontalSliderScroller;
    QWidget* horizontalSliderRightSpace;
    QWidget* verticalSliderContainer;
    QHBoxLayout* horizontalLayout_22;
    QScrollArea* verticalSliderScroller;
    QWidget* verticalSliderBottomSpace;
    GraphicsViewWindow* graphicsView;
    QHexRenderer* hexEdit;
    QHexEditQuill* frameQuill;

    void setupUi(QWidget* window);
};

#endif
