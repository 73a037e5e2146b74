/*
 * Keeps one colour panel per camera model in a widget stack and brings the selected model's panel
 * to the front. Panels are created on first selection and reused afterwards, so switching cameras
 * rebuilds nothing. A panel leaves the map and the stack when it reports that its model was
 * destroyed.
 */
#include "ColorCorrectionsContainer.h"

#include <map>

#include "color_wheels_bars_widget.h"

class ColorCorrectionsContainerPimpl {
public:
    ColorCorrectionsContainer::Mode mode = ColorCorrectionsContainer::WheelsPage;
    // Keyed by address, so an entry must go when its model dies: a new model at the same address
    // would otherwise get the old panel.
    std::map<VORN_ParameterModel*, Color_Wheels_Bars_Widget*> panels;
};

ColorCorrectionsContainer::ColorCorrectionsContainer(QWidget* parent)
    : QStackedWidget(parent), d(new ColorCorrectionsContainerPimpl) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("ColorCorrectionsContainer"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("StackedWidget"));
}

ColorCorrectionsContainer::~ColorCorrectionsContainer() = default;

// Affects panels created from now on; existing ones keep their mode.
void ColorCorrectionsContainer::SetPMode(ColorCorrectionsContainer::Mode mode) { d->mode = mode; }

// Returns true just when a panel was created. A null model changes nothing, and the current panel
// stays in front.
bool ColorCorrectionsContainer::SelectCameraModel(VORN_ParameterModel* model) {
    if (!model) return false;
    bool created = false;
    auto found = d->panels.find(model);
    if (found == d->panels.end()) {
        auto* panel = new Color_Wheels_Bars_Widget(this);
        addWidget(panel);
        found = d->panels.emplace(model, panel).first;
        panel->SetModel(model);
        panel->SetMode(d->mode);
        connect(panel, &Color_Wheels_Bars_Widget::modelDestroyed, this, &ColorCorrectionsContainer::dropPanel);
        created = true;
    }
    setCurrentWidget(found->second);
    return created;
}

Color_Wheels_Bars_Widget* ColorCorrectionsContainer::panel(VORN_ParameterModel* model) const {
    auto found = d->panels.find(model);
    return found == d->panels.end() ? nullptr : found->second;
}

int ColorCorrectionsContainer::panelCount() const { return static_cast<int>(d->panels.size()); }

void ColorCorrectionsContainer::dropPanel(Color_Wheels_Bars_Widget* panel) {
    for (auto it = d->panels.begin(); it != d->panels.end(); ++it) {
        if (it->second != panel) continue;
        // Erasing invalidates the iterator, so the loop must end here; a panel stands under one
        // model at most.
        d->panels.erase(it);
        break;
    }
    // The model is still running its destructor: the panel goes later.
    removeWidget(panel);
    panel->deleteLater();
}
