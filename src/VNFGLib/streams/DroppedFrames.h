#pragma once

// Frames the board dropped on a stream's DMA channels because no buffer was
// queued, counted from the start of the stream's latest acquisition. Each
// channel's dispatcher keeps a 32-bit count that runs from the board's
// power-up; a start notes where each channel's count stands, and the answer
// is the sum of the differences. An acquisition of a number of frames ends
// with its last frame: the count is held there, so that frames the channels
// drop while the library stops are not counted against it. A stopped stream
// keeps answering for its last acquisition (the channels drop nothing while
// stopped) until the next start.

#include <cstdint>

#include "VNHWHandle.h"

struct FGSTREAM;

// Notes the channels' counts; called before the channels start.
void DroppedFramesMarkStart(VNHWHANDLE board, FGSTREAM& stream);
// Holds the count where it stands; called when the last frame asked for
// arrives. Later calls until the next start change nothing.
void DroppedFramesMarkEnd(VNHWHANDLE board, FGSTREAM& stream);
// The frames dropped since the noted start (up to the end, when marked); 0 before any start and for a
// stream without hardware behind it.
uint64_t DroppedFramesSinceStart(VNHWHANDLE board, const FGSTREAM& stream);
