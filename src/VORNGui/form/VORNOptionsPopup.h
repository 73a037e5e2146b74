// Popups that show one check box per action: the search options just above
// the search line, and a bookmarks list.
#ifndef VORNGUI_FORM_VORNOPTIONSPOPUP_H
#define VORNGUI_FORM_VORNOPTIONSPOPUP_H

#include <QVector>
#include <QWidget>

class QAction;
class QCheckBox;

class VORNOptionsPopup : public QWidget {
    Q_OBJECT

public:
    VORNOptionsPopup(QWidget* parent, const QVector<QAction*>& actions);
    QCheckBox* createCheckboxForAction(const QAction* action);
};

class VORNBookmarksPopup : public QWidget {
    Q_OBJECT

public:
    VORNBookmarksPopup(QWidget* parent, const QVector<QAction*>& actions);
    QCheckBox* createCheckboxForAction(const QAction* action);
};

#endif
