#pragma once

// The small utilities of libVNLogger in one include.
#include "VNAlignedMalloc.h"
#include "VNHexString.h"
#include "VNIsNumeric.h"
#include "VNLoadFile.h"
#include "VNModulePath.h"
#include "VNTimeElapsed.h"
#include "kcstring.h"
