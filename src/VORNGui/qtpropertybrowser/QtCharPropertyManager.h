// Holds single characters; the null character shows as the empty text.
#ifndef VORNGUI_QTCHARPROPERTYMANAGER_H
#define VORNGUI_QTCHARPROPERTYMANAGER_H

#include <QChar>

#include "QtAbstractPropertyManager.h"

class QtCharPropertyManagerPrivate;

// Q_DISABLE_COPY and the unique_ptr both rule out copies, so one manager is the sole owner of its
// private record.
class QtCharPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtCharPropertyManager(QObject* parent = nullptr);
    // Must be defined where QtCharPropertyManagerPrivate is complete: unique_ptr needs the full
    // type to delete it, and this header only forward-declares it.
    ~QtCharPropertyManager() override;

    QChar value(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, const QChar& val);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QChar& val);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtCharPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtCharPropertyManager)
};

#endif
