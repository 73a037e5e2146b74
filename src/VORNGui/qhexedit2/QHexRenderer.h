// The hex view of a picture window's frames: setData for the first frame
// (full reset), updateData for the later ones (the view stays where it is).
// The bytes given may wrap the frame buffer without copying; it must stay
// valid until the next call.
#ifndef VORNGUI_QHEXEDIT2_QHEXRENDERER_H
#define VORNGUI_QHEXEDIT2_QHEXRENDERER_H

#include "QHexEdit.h"

class QHexRenderer : public QHexEdit {
public:
    explicit QHexRenderer(QWidget* parent = nullptr) : QHexEdit(parent) {}
    ~QHexRenderer() override = default;
};

#endif
