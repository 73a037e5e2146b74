#pragma once

// A grabber opened with the text of its project file as a program read it,
// and the project file it applies when it is opened without one.

#include <string>

#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// Opens the board at `index` as VNFG_OpenEx does with the project file
// `projectFile`, applying `text` as that file's content: a program that read
// the file and looked into it (and asked its user about what it found) has
// the library apply what it looked at, never a file changed since. The file's
// path still names it in reasons and logs, and its folder is the project's
// folder.
VNFG_API FGHANDLE OpenGrabberWithProjectText(int index, const std::string& projectFile, const std::string& text);

// The project file that a grabber opened without one applies: the one the
// debug setting "VNProjectFile" names, else the "VNFG_Open.projectFile" entry
// of "VNFGLib.json"; empty when neither names one. A program that asks its
// user about a project file before it is applied reads this one itself and
// opens the grabber with its text.
VNFG_API std::string OverridingProjectFile();
