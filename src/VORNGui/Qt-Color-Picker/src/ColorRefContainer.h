// A swatch bound to a colour variable owned elsewhere (which must outlive
// it): every colour the swatch takes is written into the variable.
#ifndef VORNGUI_COLORREFCONTAINER_H
#define VORNGUI_COLORREFCONTAINER_H

#include "ColorViewerDialog.h"

class ColorRefContainer : public ColorViewerDialog {
    Q_OBJECT

public:
    ColorRefContainer(QColor* ref, QWidget* parent = nullptr);

private slots:
    void on_updateColorRef(QColor c);

private:
    QColor* m_ref;
};

#endif
