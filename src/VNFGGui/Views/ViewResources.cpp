/*
 * Registers two Qt resource collections on the first call; later calls do nothing.
 */
#include "ViewResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must not be used inside a namespace, hence a static function at file scope.
static void registerMainWindowResources() {
    Q_INIT_RESOURCE(mainwindow);
    Q_INIT_RESOURCE(camerapages);
}

void InitViewResources() {
    // The initializer of a local static runs once, even when threads call together.
    static const bool registered = (registerMainWindowResources(), true);
    (void)registered;
}
