// Edits cursor properties with the combo box of an internal enumeration
// factory, one enumeration property per cursor property, named and iconed
// from the cursor table.
#ifndef VORNGUI_QTCURSOREDITORFACTORY_H
#define VORNGUI_QTCURSOREDITORFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtCursorPropertyManager.h"

class QtCursorEditorFactoryPrivate;

class QtCursorEditorFactory : public QtAbstractEditorFactory<QtCursorPropertyManager> {
    Q_OBJECT

public:
    explicit QtCursorEditorFactory(QObject* parent = nullptr);
    // The combo boxes go with the internal enumeration factory.
    ~QtCursorEditorFactory() override;
    using QtAbstractEditorFactory<QtCursorPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtCursorPropertyManager* manager) override;
    QWidget* createEditor(QtCursorPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtCursorPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, const QCursor& cursor);
    void slotEnumChanged(QtProperty* property, int value);
    void slotEditorDestroyed(QObject* object);

private:
    std::unique_ptr<QtCursorEditorFactoryPrivate> d_ptr;
    Q_DISABLE_COPY(QtCursorEditorFactory)
};

#endif
