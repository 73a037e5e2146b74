/*
 * Assembles the colour tabs and passes models, visibility and enabling on to them. Mixer and
 * camera panels take separate models, set through separate calls. Two containers of the same class
 * serve the camera, one fixed to wheels and one to bars, and both receive each camera model. The
 * wheels page is built as a tab and then taken out, which shifts the index of the bars.
 */
#include "ColorCorrectionTabWidget.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "ColorCorrectionsContainer.h"
#include "RGB_Mixer.h"

namespace {

// Returns the page and hands the container inside it back through the reference. The page has no
// parent yet; addTab() gives it one.
QWidget* colorTabPage(const char* name, ColorCorrectionsContainer*& container, const char* containerName) {
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    container = new ColorCorrectionsContainer(page);
    container->setObjectName(QLatin1String(containerName));
    layout->addWidget(container);
    return page;
}

}  // namespace

ColorCorrectionTabWidget::ColorCorrectionTabWidget(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(this);
    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(m_tabWidget);
    RGBMixerTab = new RGB_Mixer;
    RGBMixerTab->setObjectName(QStringLiteral("RGBMixerTab"));
    ColorWheelsTab = colorTabPage("ColorWheelsTab", stackedWheelsWidget, "stackedWheelsWidget");
    ColorBarTab = colorTabPage("ColorBarTab", stackedBarsWidget, "stackedBarsWidget");
    m_tabWidget->addTab(RGBMixerTab, QStringLiteral("RGB Mixer"));
    m_tabWidget->addTab(ColorWheelsTab, QStringLiteral("Color Wheels"));
    m_tabWidget->addTab(ColorBarTab, QStringLiteral("Color Bars"));
    m_tabWidget->setCurrentIndex(0);

    // The modes are set before any camera model arrives, because a container applies its mode when
    // it creates a panel.
    stackedWheelsWidget->SetPMode(ColorCorrectionsContainer::WheelsPage);
    stackedBarsWidget->SetPMode(ColorCorrectionsContainer::BarsPage);
    stackedWheelsWidget->hide();
    // The wheels stay built and follow the camera models, out of sight; the
    // page is parented to this widget so that it goes with it.
    m_tabWidget->removeTab(1);
    ColorWheelsTab->setParent(this);
    ColorWheelsTab->hide();
}

void ColorCorrectionTabWidget::SetMixerModel(VORN_ParameterModel* model) { RGBMixerTab->SetModel(model); }

// With a null model the containers keep their current panels and are merely hidden; the next real
// model shows them again.
void ColorCorrectionTabWidget::SetCameraModel(VORN_ParameterModel* model) {
    stackedWheelsWidget->SelectCameraModel(model);
    stackedBarsWidget->SelectCameraModel(model);
    SetCameraTabsVisible(model != nullptr);
}

// This acts on the containers inside the pages, so the bars' tab itself stays in the tab bar.
void ColorCorrectionTabWidget::SetCameraTabsVisible(bool visible) {
    stackedWheelsWidget->setVisible(visible);
    stackedBarsWidget->setVisible(visible);
}

void ColorCorrectionTabWidget::SetAllTabsVisible(bool visible) {
    SetCameraTabsVisible(visible);
    RGBMixerTab->setVisible(visible);
}

void ColorCorrectionTabWidget::SetCameraTabsEnabled(bool enable) {
    stackedWheelsWidget->setEnabled(enable);
    stackedBarsWidget->setEnabled(enable);
}

void ColorCorrectionTabWidget::SetGrabberTabsEnabled(bool enable) { RGBMixerTab->setEnabled(enable); }

void ColorCorrectionTabWidget::SetAllTabsEnabled(bool enable) {
    SetCameraTabsEnabled(enable);
    SetGrabberTabsEnabled(enable);
}

void ColorCorrectionTabWidget::SwitchTab(int index) {
    // Selecting the current tab again does nothing in Qt, so passing through 0 makes a repeated
    // request for tab 1 a real change. An index out of range leaves tab 0 selected.
    m_tabWidget->setCurrentIndex(0);
    m_tabWidget->setCurrentIndex(index);
}
