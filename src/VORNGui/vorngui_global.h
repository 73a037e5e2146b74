// Small helpers shared by the widget library and the GUI program.
#ifndef VORNGUI_VORNGUI_GLOBAL_H
#define VORNGUI_VORNGUI_GLOBAL_H

#include <QIcon>
#include <QPixmap>

// An icon of the base picture with the mark drawn unscaled into its lower-left
// corner (a taller mark is clipped at the top), for mode Normal, state On.
QIcon ComposeMarkedIcon(const QPixmap& base, const QPixmap& mark);

#endif
