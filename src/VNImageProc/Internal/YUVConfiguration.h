#pragma once

// The YUV-to-RGB configuration of the unit: a matrix and a table of offsets
// for each colour system, read from VN_ImageProc.JSON:
//
//   { "YUV2RGB": {
//       "YUV":      { "YUV_Shift": [0, -128, -128],
//                     "CoefficientsSelector": "Name",
//                     "Name": [[1.0, 0.0, 1.402], [...], [...]] },
//       "YCBCR601": { ... },
//       "YCBCR709": { ... } } }
//
// The offsets of "YUV_Shift" are JSON integers for 8-bit samples; those of
// 10, 12, 14 and 16 bits are them shifted left by 2, 4, 6 and 8. Matrix
// entries are JSON real numbers (1.0, not 1).

#include <string>

#include "YUV2RGB.h"

struct YUVColorSystem {
    VN_YUV_Matrix matrix{};
    // Offsets of Y, U (Cb) and V (Cr) for bitness 8, 10, 12, 14 and 16.
    int offsets[5][3]{};
};

struct YUVConfiguration {
    YUVColorSystem yuv;
    YUVColorSystem ycbcr601;
    YUVColorSystem ycbcr709;
};

// Reads the file into `config`, section by section. Each section keeps what
// was read before its first fault (logged). Returns FGSTATUS_OK,
// VN_RESULT_IMAGEPROC_FILE_READ_ERROR for a file that cannot be read or
// VN_RESULT_IMAGEPROC_INVALID_CONFIG for one that is no JSON.
uint32_t ReadYUVConfiguration(const std::string& path, YUVConfiguration& config);

// The unit's configuration, used by the data-type form of VN_YUV2RGB.
const YUVConfiguration& ActiveYUVConfiguration();

// VN_ImageProc_Initialize with the configuration file at `path`.
unsigned int InitializeImageProc(VN_ImageProc_InitParameters* params, const std::string& path);

// The path VN_ImageProc_Initialize reads: VN_ImageProc.JSON in the folder of
// the library file that holds this unit.
std::string YUVConfigurationPath();

// True once the unit was initialised.
bool ImageProcInitialized();
