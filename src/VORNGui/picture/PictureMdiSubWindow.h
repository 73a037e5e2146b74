// The MDI sub-window that holds one picture window. The GUI program sets
// maxAvailableSize to its MDI area's viewport size before showing it; the
// picture window sizes itself no larger.
#ifndef VORNGUI_PICTURE_PICTUREMDISUBWINDOW_H
#define VORNGUI_PICTURE_PICTUREMDISUBWINDOW_H

#include <QMdiSubWindow>
#include <QSize>

class PictureWindow;

class PictureMdiSubWindow : public QMdiSubWindow {
    Q_OBJECT

public:
    explicit PictureMdiSubWindow(QWidget* parent = nullptr) : QMdiSubWindow(parent) {}
    void SetPictureWindow(PictureWindow* window) { m_pPictureWindow = window; }
    PictureWindow* pictureWindow() const { return m_pPictureWindow; }

    PictureWindow* m_pPictureWindow = nullptr;
    QSize maxAvailableSize{-1, -1};

protected:
    void resizeEvent(QResizeEvent* event) override { QMdiSubWindow::resizeEvent(event); }
};

#endif
