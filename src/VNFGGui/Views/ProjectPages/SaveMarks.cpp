/*
 * Carries the ticked marks of a parameter tree over to its rebuilt successor by feature name:
 * Remember collects the names and Restore looks them up.
 */
#include "SaveMarks.h"

#include "QtProperty.h"
#include "QtVariantPropertyManager.h"

bool SaveMarks::Counts(const QtProperty* property) const {
    return !m_boxedOnly || property->canPersist();
}

void SaveMarks::Remember(const QtVariantPropertyManager* manager) {
    if (!manager || manager->properties().isEmpty()) return;
    QSet<QString> names;
    for (QtProperty* property : manager->properties())
        if (Counts(property) && property->isPersistent()) names.insert(property->propertyName());
    m_names = names;
}

// Restore adds ticks and clears none, so marks the new tree already has stay.
void SaveMarks::Restore(QtVariantPropertyManager* manager) const {
    if (!manager) return;
    for (QtProperty* property : manager->properties())
        if (Counts(property) && m_names.contains(property->propertyName())) property->setPersistent(true);
}
