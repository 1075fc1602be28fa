// A fresh folder that a test works in: the current folder for the test's lifetime, removed
// afterwards. The settings, status and profile files are named relative to the program
// folder, which is the current folder of a run.
#pragma once

#include <string>

class ScopedWorkDir {
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
    const std::string& Path() const { return dir_; }

private:
    std::string dir_;
    std::string old_;
};

// Whole-file helpers; ReadWholeFile gives "" for a missing file.
void WriteWholeFile(const std::string& path, const std::string& bytes);
std::string ReadWholeFile(const std::string& path);
bool PathExists(const std::string& path);
// The golden file tests/app/golden/<name> of the source tree.
std::string ReadGolden(const char* name);
