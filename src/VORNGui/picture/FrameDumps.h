// Debug dumps of the picture road. The first YUV frame converted in the
// process can be written as it leaves the YUV conversion (RGB samples, 8 or
// 16 bits each) to "intermediate_dump.raw" in the log folder, once, when the
// debug setting "PictureWindow.DumpIntermediateFrame" arms it (off by
// default). The file is always created afresh and never through a link: when
// the name is taken, "intermediate_dump_1.raw" and so on.
#ifndef VORNGUI_PICTURE_FRAMEDUMPS_H
#define VORNGUI_PICTURE_FRAMEDUMPS_H

#include <cstddef>
#include <string>

namespace PictureFrameDumps {

// Arms the dump unless it has been written already in this process.
void ArmIntermediateDump();
bool IntermediateDumpArmed();
// Writes the bytes when the dump is armed and disarms it for good. Returns
// the file written, empty when the dump was not armed or could not be made
// (logged as an error; the dump is not retried).
std::string DumpIntermediateOnce(const void* data, std::size_t size);
// Tests: back to the process's start (not armed, not written).
void ResetIntermediateDump();

}  // namespace PictureFrameDumps

#endif
