#pragma once

// The library-internal half of the simulator's frame sources: the demo
// camera's pattern, the steps of the file loading and the colour-correction
// upload.

#include <cstdint>
#include <string>
#include <vector>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// Fills every buffer of the demo camera's stream with a ramp along each line
// that starts higher in every further buffer.
VNFG_API FGSTATUS LoadPatternDataDemo(STREAM_HANDLE stream);

// Fills buffers from the files of `folder` whose extension is `extension`,
// in name order and over again until every buffer is filled. `count` is not
// used.
VNFG_API FGSTATUS LoadDirectory(STREAM_HANDLE stream, const char* folder, const char* extension, uint32_t frameSize,
                                int32_t count, int* framesFilled);
// Loads one raw or image file into the buffers from position `firstFrame`
// of the stream's frame map on.
VNFG_API FGSTATUS LoadSingleFile(STREAM_HANDLE stream, const char* path, uint64_t frameSize, int32_t firstFrame,
                                 int32_t count, int* framesFilled);
// Cuts a raw file into frames of the stream's frame size, one per buffer
// from `firstFrame` on, until the buffers or the file end.
VNFG_API FGSTATUS LoadSingleRawFile(STREAM_HANDLE stream, const char* path, uint32_t frameSize, int32_t firstFrame,
                                    int32_t count, int* framesFilled);
// Appends folder + "/" + name of every entry of the folder that is not
// hidden and not a folder, in ascending byte order of the paths.
VNFG_API void GetFilesInDirectory(std::vector<std::string>& files, const std::string& folder);
// Whether the path names a folder; a path whose status cannot be read is
// logged and is no folder.
VNFG_API bool IsDirectory(const std::string& path);

// Uploads the colour-distortion correction coefficients of the file named by
// the grabber's "ColorDistortionCorrectionUrl" into the grabber.
VNFG_API FGSTATUS DebugZIDFromFile(FGHANDLE grabber);
