// The icons and logos of the program's views live in the resource bundle of
// the static library zandrel_core, which has to be registered by hand before
// the first use; this does so once.
#ifndef VNFGGUI_VIEWS_VIEWRESOURCES_H
#define VNFGGUI_VIEWS_VIEWRESOURCES_H

void InitViewResources();

#endif
