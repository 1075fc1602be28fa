// Folders: the program folder, wildcard folder search with write times, making folders,
// deleting and renaming files, and whole-file writes that never leave a half-written file.
//
// Paths may use '\' or '/' as the separator. Functions report failure by returning false and,
// when error is not null, a message naming the path and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One entry found by FindFiles.
struct FoundFile {
    std::string name;  // the entry's own name as stored on disk, without its folder
    bool isFolder = false;
    std::uint64_t size = 0;       // bytes; 0 for folders
    std::uint64_t writeTime = 0;  // last write, file time (100 ns units since 1601-01-01 UTC)
};

// Whether a name matches a wildcard pattern, without regard to ASCII case: '*' stands for any
// run of characters (also none), '?' for exactly one. A pattern ending in ".*" also matches
// the name without that ending, so "*.*" matches every name and "cfg.*" matches "cfg".
bool WildcardMatch(const char* pattern, const char* name);

// Lists the entries of one folder whose names match the last part of the pattern, for example
// "data\\spr\\*.spr" or "data/skins/*.jpg" (wildcards only in the last part; a pattern with
// no folder part searches the current folder). "." and ".." are never listed. The entries
// come sorted by name without regard to case, so "the first match" is the same on every run.
// Returns false only when the folder cannot be read; no match is success with an empty list.
bool FindFiles(const char* pattern, std::vector<FoundFile>* out, std::string* error = nullptr);

// The absolute folder of the running program, without a trailing separator; the current
// folder when the system cannot tell; empty only when both fail.
const std::string& ProgramFolder();

// The absolute current folder of the process; empty when the system cannot tell.
std::string CurrentFolder();

// Makes the folder the current folder of the process.
bool ChangeFolder(const char* path, std::string* error = nullptr);

// Makes one folder (its parent must exist); also true when the folder exists already.
bool MakeFolder(const char* path, std::string* error = nullptr);

// Deletes a file (not a folder).
bool DeleteFile(const char* path, std::string* error = nullptr);

// Renames a file, atomically replacing any file of the target name. Both must be on the same
// file system (normally the same folder).
bool RenameFile(const char* from, const char* to, std::string* error = nullptr);

// Writes a file through a temporary file in the same folder that replaces the target only
// once all of it is written and flushed to disk, so a failed or abandoned write never loses
// the old file. The temporary file takes the old file's permissions when there is one.
//
//   AtomicFileWriter w;
//   if (!w.Open(path, &err)) ...;
//   fwrite(..., w.File());          // any FILE writes; a write error is caught by Commit
//   if (!w.Commit(&err)) ...;       // old file intact, temporary file gone
//
// Destroying the writer without Commit discards the temporary file.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter() { Discard(); }
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Open(const char* path, std::string* error = nullptr);
    // The temporary file to write to; null while not open.
    FILE* File() const { return file_; }
    // Flushes, syncs and renames the temporary file over the target. Fails (and discards)
    // when any write to File() failed.
    bool Commit(std::string* error = nullptr);
    // Closes and deletes the temporary file; the target stays as it was.
    void Discard();
    // Name of the temporary file while open (for tests and messages).
    const std::string& TempPath() const { return tempPath_; }

private:
    FILE* file_ = nullptr;
    std::string path_;
    std::string tempPath_;
};

// Deletes the temporary files that AtomicFileWriter left in the folder when its process was
// killed mid-write: only names of its own pattern ("<name>.tmp<pid>_<n>"), only regular
// files, and only those last written more than minAgeSeconds ago (a write of another
// running copy is never touched). Returns how many were deleted.
int RemoveStaleTempFiles(const char* folder, int minAgeSeconds);

// Writes size bytes as the whole new content of the file, through AtomicFileWriter.
bool WriteFileAtomic(const char* path, const void* data, std::size_t size,
                     std::string* error = nullptr);
