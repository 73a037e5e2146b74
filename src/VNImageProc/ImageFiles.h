#pragma once

// Frames to image files and back. The file name's extension selects the
// format (BMP, PNG, TIF, JPEG and the others OpenCV encodes); PNG is written
// without compression, JPEG at quality 100, TIFF without compression.

#include <cstdint>

#include "FGStatus.h"
#include "ImageProcExport.h"

struct VN_WriteImag_Params {
    const char* pszFileName = nullptr;
    // Rows packed without padding; R, G, B (and A) interleaved.
    const void* pData = nullptr;
    int32_t nHeight = 0;
    int32_t nWidth = 0;
    // 8: 8-bit samples; anything else: 16-bit samples.
    int32_t nBits = 8;
    int32_t nChannels = 1;
    // 0: as the setting "VNFGLib.ImageProc.Save10BitsTifAsMSB" says (default
    // 1); 1: samples of 9 to 15 bits aligned to the most significant bits;
    // any other value: samples as they are.
    uint32_t nTifAlignment = 0;
    // Work on a copy of the frame.
    bool bCopyData = false;
};

struct VN_LoadImag_Params {
    const char* pszFileName = nullptr;
    // Receives nPixels 16-bit samples.
    void* pDst = nullptr;
    int32_t nHeight = 0;
    int32_t nWidth = 0;
    uint64_t nPixels = 0;
};

// Writes the frame; the caller's buffer is never changed (the alignment
// shifts a copy). Four channels are written as RGBA, which only PNG and TIFF
// keep: other formats refuse them. FGSTATUS_OK, or FGSTATUS_IMAGE_WRITE_FAILED
// when the encoder fails (an extension without an encoder, a channel count
// the colour order cannot take, a file that cannot be written) or the format
// cannot keep the frame's alpha.
VN_IMAGEPROC_API FGSTATUS VN_WriteImage(VN_WriteImag_Params const& params);
// The same without the copy option.
VN_IMAGEPROC_API FGSTATUS VN_WriteImageImpl(VN_WriteImag_Params const& params);

// Reads the file as one channel of 16-bit samples, resized bilinearly to
// nWidth x nHeight when its size differs, and copies at most nPixels samples
// (never more than the image holds; the rest of pDst stays as it was).
// FGSTATUS_IMAGE_LOAD_FAILED for a file that cannot be read or does not
// decode to 16-bit unsigned samples.
VN_IMAGEPROC_API FGSTATUS VN_LoadImage(VN_LoadImag_Params const& params);
