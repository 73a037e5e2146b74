// Edits font properties in a QtFontEditWidget (sample, text and a font
// dialog).
#ifndef VORNGUI_QTFONTEDITORFACTORY_H
#define VORNGUI_QTFONTEDITORFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtFontPropertyManager.h"

// Declares the editing side of font properties: protected hooks attach to a manager and create
// editors, and private slots take in changed values and destroyed objects.
class QtFontEditorFactoryPrivate;

class QtFontEditorFactory : public QtAbstractEditorFactory<QtFontPropertyManager> {
    Q_OBJECT

public:
    explicit QtFontEditorFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtFontEditorFactory() override;
    using QtAbstractEditorFactory<QtFontPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtFontPropertyManager* manager) override;
    // Declaring this name would hide the base class overloads of createEditor; the using line
    // above keeps them callable.
    QWidget* createEditor(QtFontPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtFontPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, const QFont& value);
    void slotSetValue(const QFont& value);
    void slotEditorDestroyed(QObject* object);

private:
    // The type is incomplete here, so the destructor has to be defined where it is complete.
    std::unique_ptr<QtFontEditorFactoryPrivate> d_ptr;
    friend class QtFontEditorFactoryPrivate;
    Q_DISABLE_COPY(QtFontEditorFactory)
};

#endif
