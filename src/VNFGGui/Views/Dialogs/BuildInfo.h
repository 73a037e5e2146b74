// The build's texts: release, version, source branch and build host.
#ifndef VNFGGUI_VIEWS_BUILDINFO_H
#define VNFGGUI_VIEWS_BUILDINFO_H

constexpr const char* kZandrelRelease = "Zandrel 2023.1 SP 6";
// Starts with a line break and leaves its bracket open; AboutText relies on both when it appends
// the rest.
constexpr const char* kZandrelVersionLine = "\nVersion 6.3.6 (Rev. 9400";
constexpr const char* kZandrelBranch = "branches-sw_6_3_x_2023_1";
constexpr const char* kZandrelOfficialBuildHost = "zl-build";
constexpr const char* kZandrelClosingLine = "VORN Instruments";
constexpr const char* kZandrelWebAddress = "https://vorn-instruments.example";
#ifdef ZANDREL_BUILD_HOST
// The macro must expand to a quoted string. If it differs from kZandrelOfficialBuildHost, the
// about text gains a "Built on" line.
constexpr const char* kZandrelBuildHost = ZANDREL_BUILD_HOST;
#else
constexpr const char* kZandrelBuildHost = "zl-build";
#endif

#endif
