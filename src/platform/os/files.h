// File access with the data folder's naming rules.
//
// The data names paths Windows-style: '\' separators and mixed-case names that may not match
// the case on disk. Every file the program opens goes through ResolvePath, which maps '\' to
// '/' and, for each component that does not exist under its exact name, takes the first entry
// of its folder that matches it without regard to case.
#pragma once

#include <cstdio>
#include <string>

// The path as it stands on this machine. Components that match nothing are kept as given, so
// the result also serves to create a new file.
std::string ResolvePath(const char* path);

// fopen over ResolvePath. Null when the file cannot be opened.
FILE* OpenFile(const char* path, const char* mode);
