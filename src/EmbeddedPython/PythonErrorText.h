#pragma once

// The text of the pending Python error: its type, ": ", its message, then
// ": " and the traceback's entries (file, line, function and source line of
// every frame, innermost last). Takes the error, so the interpreter has none
// pending afterwards. "Unfetchable Python error" when none is pending. A part
// that cannot be turned into text is named as such; composing the text never
// raises. Call with the interpreter's lock held.

#include <string>

std::string TakePythonErrorText();
