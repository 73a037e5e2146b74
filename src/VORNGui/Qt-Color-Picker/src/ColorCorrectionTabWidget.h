// The colour-correction dock: the grabber's RGB mixer and the selected
// camera's colour panels (bars shown; the wheels kept out of sight).
#ifndef VORNGUI_COLORCORRECTIONTABWIDGET_H
#define VORNGUI_COLORCORRECTIONTABWIDGET_H

#include <QWidget>

class ColorCorrectionsContainer;
class QTabWidget;
class RGB_Mixer;
class VORN_ParameterModel;

class ColorCorrectionTabWidget : public QWidget {
    Q_OBJECT

public:
    explicit ColorCorrectionTabWidget(QWidget* parent = nullptr);

    void SetMixerModel(VORN_ParameterModel* model);
    // Null means no camera is selected.
    void SetCameraModel(VORN_ParameterModel* model);
    void SetCameraTabsVisible(bool visible);
    void SetAllTabsVisible(bool visible);
    void SetCameraTabsEnabled(bool enable);
    void SetGrabberTabsEnabled(bool enable);
    void SetAllTabsEnabled(bool enable);
    // Counts the tabs that remain after construction: 0 is the mixer, 1 the bars.
    void SwitchTab(int index);

    // The widgets returned here and below stay owned by this widget and are set once it is
    // constructed.
    QTabWidget* tabWidget() const { return m_tabWidget; }
    RGB_Mixer* mixer() const { return RGBMixerTab; }
    ColorCorrectionsContainer* wheelsContainer() const { return stackedWheelsWidget; }
    ColorCorrectionsContainer* barsContainer() const { return stackedBarsWidget; }

private:
    QTabWidget* m_tabWidget;
    RGB_Mixer* RGBMixerTab;
    // A hidden child of this widget rather than a tab, so making the container inside it visible
    // shows nothing on screen.
    QWidget* ColorWheelsTab;
    QWidget* ColorBarTab;
    // Filled in, like the bars' container, by the helper that builds its page.
    ColorCorrectionsContainer* stackedWheelsWidget;
    ColorCorrectionsContainer* stackedBarsWidget;
};

#endif
