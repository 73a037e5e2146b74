// A colour swatch that opens its own colour dialog when clicked: in
// Continuous state it follows the dialog live, in Confirm state only when the
// dialog is accepted; a cancelled dialog restores the colour it had.
#ifndef VORNGUI_COLORVIEWERDIALOG_H
#define VORNGUI_COLORVIEWERDIALOG_H

#include "ColorViewerWidget.h"

class ColorViewerContainerDialog;

class ColorViewerDialog : public ColorViewerWidget {
    Q_OBJECT
    Q_PROPERTY(ColorDialogState dialogState READ colorDialogState WRITE setColorDialogState)
    Q_PROPERTY(Qt::WindowModality dialogModality READ getColorDialogModality WRITE setColorDialogModality)

public:
    enum ColorDialogState { Confirm = 0, Continuous = 1 };
    Q_ENUM(ColorDialogState)

    explicit ColorViewerDialog(QWidget* parent = nullptr);

    ColorDialogState colorDialogState() const { return m_state; }
    void setColorDialogState(ColorDialogState state) { m_state = state; }
    Qt::WindowModality getColorDialogModality() const;
    void setColorDialogModality(Qt::WindowModality modality);
    ColorViewerContainerDialog* colorDialog() const { return m_dialog; }

public slots:
    void displayColorDialog();

private slots:
    void acceptColorDialog();
    void rejectColorDialog();
    void updateCurrentColor(QColor c);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void connectColorDialog();
    void disconnectColorDialog();

    ColorDialogState m_state = Continuous;
    ColorViewerContainerDialog* m_dialog;
    QColor m_oldColor;
    QMetaObject::Connection m_follow;
};

#endif
