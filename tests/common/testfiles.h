// Temporary folders and whole-file helpers shared by the tests. Tests run as parallel
// processes, so every folder is made fresh with mkdtemp and removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the test's temporary folder, removed with its files afterwards.
class TempDir {
public:
    explicit TempDir(const char* tag = "zyn")
    {
        std::string pattern = ::testing::TempDir() + tag + "XXXXXX";
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
        dir_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return dir_; }
    std::string operator/(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// A TempDir that is the current folder for its lifetime: the settings, status and profile
// files are named relative to the program folder, which is the current folder of a run.
class ScopedWorkDir : public TempDir {
public:
    ScopedWorkDir() : TempDir("zynwd")
    {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            old_ = cwd;
        if (chdir(Path().c_str()) != 0)
            ADD_FAILURE() << "chdir failed for " << Path();
    }
    ~ScopedWorkDir()
    {
        if (!old_.empty() && chdir(old_.c_str()) != 0)
            ADD_FAILURE() << "chdir back failed";
    }

private:
    std::string old_;
};

// The whole file as bytes; empty for a missing file.
inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    std::fclose(f);
    return out;
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        ADD_FAILURE() << "could not write " << path;
        return;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        ADD_FAILURE() << "could not write " << path;
    std::fclose(f);
}

// The whole file as text; "" for a missing file.
inline std::string ReadWholeFile(const std::string& path)
{
    std::vector<uint8_t> b = ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

inline void WriteWholeFile(const std::string& path, const std::string& text)
{
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The golden file tests/<folder>/golden/<name> of the source tree.
inline std::string ReadGolden(const char* folder, const char* name)
{
    std::string path = std::string(ZYN_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name;
    if (!PathExists(path))
        ADD_FAILURE() << "missing golden file " << path;
    return ReadWholeFile(path);
}
