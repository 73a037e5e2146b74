#include "streams/FrameCallback.h"

// Frames belong to the streams the library created on a camera; a frame of
// any other stream is not the library's to deliver.
void VNFG_CallbackFunc(const DmaCallbackPapams& /*params*/) {}
