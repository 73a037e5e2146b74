// The images of the grabber and video-source pages live in the resource
// bundle "pages" of the static library zandrel_core, which has to be
// registered by hand before the first use; this does so once.
#ifndef VNFGGUI_VIEWS_PAGERESOURCES_H
#define VNFGGUI_VIEWS_PAGERESOURCES_H

void InitPageResources();

#endif
