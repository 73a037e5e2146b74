#pragma once

// Marks what the image-processing unit exports from the grabber library. The
// unit is built with hidden visibility: only what carries VN_IMAGEPROC_API is
// part of the library's interface.
#define VN_IMAGEPROC_API __attribute__((visibility("default")))
