/*
 * Loads the swatch from the variable before connecting, then copies reported colours back; a null
 * pointer leaves it unbound.
 */
#include "ColorRefContainer.h"

ColorRefContainer::ColorRefContainer(QColor* ref, QWidget* parent) : ColorViewerDialog(parent), m_ref(ref) {
    if (m_ref) setColor(*m_ref);
    connect(this, &ColorViewerWidget::colorChanged, this, &ColorRefContainer::on_updateColorRef);
}

void ColorRefContainer::on_updateColorRef(QColor c) {
    if (m_ref) *m_ref = c;
}
