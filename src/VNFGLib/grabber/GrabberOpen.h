#pragma once

// A grabber opened with the text of its project file as a program read it.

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
