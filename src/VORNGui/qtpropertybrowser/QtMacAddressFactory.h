// Edits MAC address properties in a line edit with a colon-separated validator.
#ifndef VORNGUI_QTMACADDRESSFACTORY_H
#define VORNGUI_QTMACADDRESSFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtMacAddressPropertyManager.h"

// Declares the factory that edits the 64-bit values of QtMacAddressPropertyManager in line edits.
// Attaching a manager connects its signals to the first three slots; the last two serve the
// editors that createEditor makes.
class QtMacAddressFactoryPrivate;

class QtMacAddressFactory : public QtAbstractEditorFactory<QtMacAddressPropertyManager> {
    Q_OBJECT

public:
    explicit QtMacAddressFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtMacAddressFactory() override;
    using QtAbstractEditorFactory<QtMacAddressPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtMacAddressPropertyManager* manager) override;
    // Hides the base's createEditor overloads by name, which is why the using declaration above
    // brings them back.
    QWidget* createEditor(QtMacAddressPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtMacAddressPropertyManager* manager) override;

private Q_SLOTS:
    // The parameter types of this slot and the next two must fit the manager's signals, as they
    // are connected by member pointer and checked at compile time.
    void slotPropertyChanged(QtProperty* property, quint64 value);
    void slotEchoModeChanged(QtProperty* property, int echoMode);
    void slotReadOnlyChanged(QtProperty* property, bool readOnly);
    void slotSetValue();
    void slotEditorDestroyed(QObject* object);

private:
    std::unique_ptr<QtMacAddressFactoryPrivate> d_ptr;
    friend class QtMacAddressFactoryPrivate;
    Q_DISABLE_COPY(QtMacAddressFactory)
};

#endif
