/*
 * Registers the Qt resource bundle "pages" once, however often it is asked.
 */
#include "PageResources.h"

#include <QtGlobal>

// The macro declares a function, so it must be expanded outside any namespace.
static void registerPageResources() {
    Q_INIT_RESOURCE(pages);
}

void InitPageResources() {
    static const bool registered = (registerPageResources(), true);
    (void)registered;
}
