// The register tool's named presets, kept in "DeviceRegistersPresets.json"
// in the current working folder: one JSON object whose members are the
// presets by name, each {"space", "port", "start", "bytes"}. The grabber page
// loads them when it is built and writes them back when it goes.
#ifndef VNFGGUI_VIEWS_DEVICEREGISTERSPRESETS_H
#define VNFGGUI_VIEWS_DEVICEREGISTERSPRESETS_H

#include <QJsonObject>

inline constexpr const char* kDeviceRegistersPresetsFile = "DeviceRegistersPresets.json";

// The presets of the file; empty when it is missing, empty, not JSON or not
// an object.
QJsonObject LoadDeviceRegistersPresets();
// Replaces the file's content with the indented JSON of `presets` (UTF-8)
// through a save file, so that a failed write leaves the old content. A file
// name that is a symbolic link is refused: the presets never go through it.
bool SaveDeviceRegistersPresets(const QJsonObject& presets);

#endif
