// The state of the parameter form's tools around its tree: the search line's
// text, options and actions, the bookmarks menu and the bookmarked names, the
// visibility row and the collapsible code-sample section.
#ifndef VORNGUI_FORM_VORNPARAMETERSFORMTOOLS_H
#define VORNGUI_FORM_VORNPARAMETERSFORMTOOLS_H

#include <QLabel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

#include "VORNParametersBaseForm.h"

class CollapsibleSection;
class QAction;
class QSlider;
class QToolButton;

// A label of the visibility row.
class CustomLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
};

// Empties the search line on Escape and lets the key go on.
class MyLineEditSearchEventFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class VORNParametersFormTools {
public:
    enum SearchFlag { StartsWith = 1, CaseSensitive = 2, WholeWords = 4 };

    QString settingsPath;
    QString searchText;
    int searchFlags = 0;
    QAction* startsWith = nullptr;
    QAction* caseSensitive = nullptr;
    QAction* wholeWords = nullptr;
    QList<QAction*> bookmarkMenu;
    QStringList bookmarked;
    std::vector<VORNParametersBaseForm::Visibility> visibilities;
    QSlider* visibilitySlider = nullptr;
    QList<CustomLabel*> visibilityLabels;
    CollapsibleSection* codeSection = nullptr;
    QToolButton* copyButton = nullptr;
    QString emptyDocumentation;
};

#endif
