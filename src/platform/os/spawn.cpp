/*
 * Splits command lines into words and starts programs from such word lists, optionally waiting for
 * the end. Children not waited for are remembered in a list, and each later SpawnProgram call
 * collects the ones that have ended.
 */
#include "platform/os/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

std::vector<std::string> SplitArguments(const char* line)
{
    std::vector<std::string> words;
    if (!line)
        return words;
    const char* p = line;
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
        // Trailing blanks leave p at start, so "a  b " gives two words and no empty third.
        if (p > start)
            words.emplace_back(start, size_t(p - start));
    }
    return words;
}

namespace {

// Programs started without waiting. A child that ends stays a zombie until waited for, so each
// start collects those of ours that have ended (never blocking, and never another module's
// children). Main thread only, as the command interpreter.
std::vector<pid_t> Unwaited;

void ReapEndedChildren()
{
    for (size_t i = 0; i < Unwaited.size();) {
        int status = 0;
        const pid_t r = waitpid(Unwaited[i], &status, WNOHANG);
        if (r == 0) {
            ++i;
            continue;
        }
        // Also reached when waitpid fails, as that pid can't be collected later. The last entry
        // moves into slot i, so i stays put to check it next.
        Unwaited[i] = Unwaited.back();
        Unwaited.pop_back();
    }
}

}  // namespace

bool SpawnProgram(const std::vector<std::string>& argv, bool wait, std::string* error)
{
    if (argv.empty() || argv[0].empty()) {
        if (error)
            *error = "no program named";
        return false;
    }
    ReapEndedChildren();
    std::vector<char*> list;
    list.reserve(argv.size() + 1);
    for (const std::string& word : argv)
        list.push_back(const_cast<char*>(word.c_str()));
    // The list must end with a null pointer.
    list.push_back(nullptr);
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, list[0], nullptr, nullptr, list.data(), environ);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (result != 0) {
        if (error)
            *error = std::string(argv[0]) + ": " + std::strerror(result);
        return false;
    }
    if (!wait) {
        Unwaited.push_back(pid);
        return true;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            if (error)
                *error = std::string("waiting for ") + argv[0] + ": " + std::strerror(errno);
            return false;
        }
    }
    // The exit status is not passed on: true means started and ended.
    return true;
}
