// Edits IPv4 address properties in a line edit with a dotted-address validator.
#ifndef VORNGUI_QTIPADDRESSFACTORY_H
#define VORNGUI_QTIPADDRESSFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtIpAddressPropertyManager.h"

class QtIpAddressFactoryPrivate;

class QtIpAddressFactory : public QtAbstractEditorFactory<QtIpAddressPropertyManager> {
    Q_OBJECT

public:
    // The parent owns the factory in the usual QObject way; managers are attached separately.
    explicit QtIpAddressFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtIpAddressFactory() override;
    using QtAbstractEditorFactory<QtIpAddressPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtIpAddressPropertyManager* manager) override;
    // Declaring this overload hides the base class's createEditor overloads; the using line in the
    // public part brings back those with other parameters.
    QWidget* createEditor(QtIpAddressPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtIpAddressPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, uint value);
    // The mode is an int because the manager's echoModeChanged signal carries it as one.
    void slotEchoModeChanged(QtProperty* property, int echoMode);
    void slotReadOnlyChanged(QtProperty* property, bool readOnly);
    void slotSetValue();
    void slotEditorDestroyed(QObject* object);

private:
    // The type is incomplete here, so the destructor must be defined in the .cpp, where unique_ptr
    // can delete it.
    std::unique_ptr<QtIpAddressFactoryPrivate> d_ptr;
    friend class QtIpAddressFactoryPrivate;
    Q_DISABLE_COPY(QtIpAddressFactory)
};

#endif
