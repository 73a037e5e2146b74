// A stack of colour panels, one per camera model, showing the panel of the
// selected camera. A panel lives as long as its model: when the model goes,
// its panel is dropped, so a later model at the same address gets a new one.
#ifndef VORNGUI_COLORCORRECTIONSCONTAINER_H
#define VORNGUI_COLORCORRECTIONSCONTAINER_H

#include <QStackedWidget>

#include <memory>

class VORN_ParameterModel;
class Color_Wheels_Bars_Widget;
class ColorCorrectionsContainerPimpl;

class ColorCorrectionsContainer : public QStackedWidget {
    Q_OBJECT

public:
    enum Mode { WheelsPage = 0, BarsPage = 1 };

    explicit ColorCorrectionsContainer(QWidget* parent = nullptr);
    ~ColorCorrectionsContainer() override;

    void SetPMode(ColorCorrectionsContainer::Mode mode);
    // Shows the model's panel, creating it first when there is none; true
    // when it was created. Null changes nothing and gives false.
    bool SelectCameraModel(VORN_ParameterModel* model);
    // The model's panel, or null.
    Color_Wheels_Bars_Widget* panel(VORN_ParameterModel* model) const;
    int panelCount() const;

private slots:
    void dropPanel(Color_Wheels_Bars_Widget* panel);

private:
    std::unique_ptr<ColorCorrectionsContainerPimpl> d;
};

#endif
