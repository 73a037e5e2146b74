#pragma once

// The script file of a scripted step. It must be a plain file name (no "/",
// no "..") whose path resolves inside the grabber library's folder: a
// symbolic link may point at another file of that folder, never out of it.

#include <string>

class SequenceStep_Script;

// The script's text, read whole (at most 16 MiB). Throws std::runtime_error
// saying why when the script is not in the folder, is no regular file, is too
// large or cannot be read; no descriptor stays open.
std::string ReadScriptSource(const SequenceStep_Script& step);
