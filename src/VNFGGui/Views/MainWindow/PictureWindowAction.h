// One camera's entry in a per-camera acquisition tool button (Start, Stop,
// Pause, Single frame). Its own triggered() is forwarded as triggered(this),
// so that the window's slot learns which entry fired; the tool button's
// triggered(QAction*) for the same entry is ignored by the slot.
#ifndef VNFGGUI_VIEWS_PICTUREWINDOWACTION_H
#define VNFGGUI_VIEWS_PICTUREWINDOWACTION_H

#include <QAction>
#include <QByteArray>

#include <map>
#include <memory>

class PictureWindowAction : public QAction {
    Q_OBJECT

public:
    PictureWindowAction(const QIcon& icon, const QString& text, QObject* parent);

signals:
    void triggered(QAction* action);

public slots:
    void triggered();
};

// A camera's entries, one per source action, keyed by the source action's
// text in UTF-8; kept on the camera model as the property
// "PPictureWindowActionsMap".
using PictureWindowActionsMap = std::map<QByteArray, PictureWindowAction*>;
using PictureWindowActionsMapPtr = std::shared_ptr<PictureWindowActionsMap>;
Q_DECLARE_METATYPE(PictureWindowActionsMapPtr)

#endif
