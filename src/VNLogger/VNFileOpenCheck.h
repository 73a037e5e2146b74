#pragma once

#include <cstdint>
#include <string>

// Process id of a process that has the file open, or 0.
uint32_t IsFileOpen(const std::string& path);

// True when the process `pid` (decimal text) has the file open.
bool IsFileOpenByProcess(const char* pid, const std::string& path);
