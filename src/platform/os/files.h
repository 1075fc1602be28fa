// File access with the data folder's naming rules.
//
// The data names paths Windows-style: '\' separators and mixed-case names that may not match
// the case on disk. Every file the program opens goes through ResolvePath, which maps '\' to
// '/' and, for each component that does not exist under its exact name, takes the first entry
// of its folder that matches it without regard to case.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The path as it stands on this machine. Components that match nothing are kept as given, so
// the result also serves to create a new file.
std::string ResolvePath(const char* path);

// fopen over ResolvePath. Null when the file cannot be opened.
FILE* OpenFile(const char* path, const char* mode);

// What a path names, looked up through ResolvePath; links are followed.
enum PathKind {
    PATH_MISSING = 0,
    PATH_FILE = 1,  // a regular file
    PATH_FOLDER = 2,
    PATH_OTHER = 3,  // a device, pipe, socket...
};
PathKind PathKindOf(const char* path);

// Whether anything exists under the path.
inline bool PathExists(const char* path)
{
    return PathKindOf(path) != PATH_MISSING;
}
inline bool IsRegularFile(const char* path)
{
    return PathKindOf(path) == PATH_FILE;
}
inline bool IsFolder(const char* path)
{
    return PathKindOf(path) == PATH_FOLDER;
}

// The size in bytes of a regular file; false for anything else.
bool FileSize(const char* path, std::uint64_t* size);

// Reads a whole regular file of at most maxBytes. False, with a message naming the path and
// the reason, when it is missing, not a regular file (a pipe or device could block or never
// end), larger than maxBytes or unreadable; data is then empty.
bool ReadFileBounded(const char* path, std::uint64_t maxBytes, std::string* data,
                     std::string* error = nullptr);
