// Edits int properties with a horizontal slider.
#ifndef VORNGUI_QTSLIDERFACTORY_H
#define VORNGUI_QTSLIDERFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtIntPropertyManager.h"

class QtSliderFactoryPrivate;

// One factory can serve several managers, so the slots look up the manager from the property
// instead of storing one.
class QtSliderFactory : public QtAbstractEditorFactory<QtIntPropertyManager> {
    Q_OBJECT

public:
    explicit QtSliderFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtSliderFactory() override;
    using QtAbstractEditorFactory<QtIntPropertyManager>::createEditor;

protected:
    // Each connection made here must have this factory as its receiver, since
    // disconnectPropertyManager drops them by that pair.
    void connectPropertyManager(QtIntPropertyManager* manager) override;
    QWidget* createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtIntPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, int value);
    void slotRangeChanged(QtProperty* property, int min, int max);
    void slotSingleStepChanged(QtProperty* property, int step);
    // Has no property parameter because the slider's signal carries just the value.
    void slotSetValue(int value);
    // Takes a QObject because the slider part is already destroyed when destroyed() is emitted;
    // the pointer serves for identity and must not be cast back for use.
    void slotEditorDestroyed(QObject* object);

private:
    std::unique_ptr<QtSliderFactoryPrivate> d_ptr;
    friend class QtSliderFactoryPrivate;
    Q_DISABLE_COPY(QtSliderFactory)
};

#endif
