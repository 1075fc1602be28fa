/*
 * Gives a test a fresh temporary folder as its current folder, and whole-file helpers to fill and
 * inspect it. The constructor remembers the old folder and the destructor returns to it before
 * deleting the new one. The current folder belongs to the whole process, so nested objects must
 * end in reverse order.
 */
#include "app/workdir_helper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

ScopedWorkDir::ScopedWorkDir()
{
    std::string pattern = ::testing::TempDir() + "zynwdXXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs a writable, zero-terminated
    // copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
    dir_ = buf.data();
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd))
        old_ = cwd;
    if (chdir(dir_.c_str()) != 0)
        ADD_FAILURE() << "chdir failed for " << dir_;
}

ScopedWorkDir::~ScopedWorkDir()
{
    if (!old_.empty() && chdir(old_.c_str()) != 0)
        ADD_FAILURE() << "chdir back failed";
    // The error_code form reports failure without throwing a filesystem error out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        ADD_FAILURE() << "could not write " << path;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string ReadGolden(const char* name)
{
    std::string path = std::string(ZYN_SOURCE_DIR) + "/tests/app/golden/" + name;
    if (!PathExists(path))
        ADD_FAILURE() << "missing golden file " << path;
    return ReadWholeFile(path);
}
