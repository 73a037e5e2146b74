#pragma once

// Marks what libVNFGLib exports. The library is built with hidden visibility:
// the calls and classes of its interface carry VNFG_API, everything else stays
// inside it.
#define VNFG_API __attribute__((visibility("default")))

// Plain calls are exported under their plain names.
#ifdef __cplusplus
#define VNFG_C_API extern "C" VNFG_API
#else
#define VNFG_C_API VNFG_API
#endif
