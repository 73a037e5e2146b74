// Edits text properties in a QLineEdit with the pattern of the property as validator.
#ifndef VORNGUI_QTLINEEDITFACTORY_H
#define VORNGUI_QTLINEEDITFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtStringPropertyManager.h"

// Declares the factory that joins string property managers to line edits. The protected overrides
// attach a manager, make an editor for one of its properties and detach the manager again, while
// the slots take property changes, finished edits and destroyed editors.
class QtLineEditFactoryPrivate;

class QtLineEditFactory : public QtAbstractEditorFactory<QtStringPropertyManager> {
    Q_OBJECT

public:
    explicit QtLineEditFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtLineEditFactory() override;
    using QtAbstractEditorFactory<QtStringPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtStringPropertyManager* manager) override;
    // An override of this name hides the base's other createEditor overloads; the using
    // declaration above keeps them visible.
    QWidget* createEditor(QtStringPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtStringPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, const QString& value);
    void slotRegExpChanged(QtProperty* property, const QRegExp& regExp);
    void slotEchoModeChanged(QtProperty* property, int echoMode);
    void slotReadOnlyChanged(QtProperty* property, bool readOnly);
    void slotSetValue();
    void slotEditorDestroyed(QObject* object);

private:
    // The type is incomplete here, so the destructor must be defined where the full class is
    // known.
    std::unique_ptr<QtLineEditFactoryPrivate> d_ptr;
    friend class QtLineEditFactoryPrivate;
    Q_DISABLE_COPY(QtLineEditFactory)
};

#endif
