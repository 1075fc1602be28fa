/*
 * Runs the built program as a child process in a temporary folder and lets a test follow it
 * through its files. A folder comes first, as a start uses its path for the working directory, the
 * output files and the environment; the folder object then owns the directory until its
 * destructor. The child's process id links the start, signal and wait steps, and is reset to -1
 * once the child has been collected. Text helpers poll a growing log and check the order of its
 * entries.
 */
#include "e2e/run_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

RunFolder::RunFolder(RunFolder&& other) noexcept
    : path(std::move(other.path)), instanceDir(std::move(other.instanceDir))
{
    // A moved-from string has no promised value, so it is cleared: the destructor takes an empty
    // path to mean that it owns nothing.
    other.path.clear();
}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept
{
    if (this != &other) {
        // The folder held so far moves into a local whose destructor removes it at the end of this
        // block. Without the self check, assigning an object to itself would delete its own
        // folder.
        RunFolder old(std::move(*this));
        path = std::move(other.path);
        instanceDir = std::move(other.instanceDir);
        other.path.clear();
    }
    return *this;
}

RunFolder::~RunFolder()
{
    if (path.empty() || ::testing::Test::HasFailure())
        return;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
}

RunFolder MakeRunFolder(bool withData)
{
    RunFolder f;
    std::string pattern = ::testing::TempDir() + "zyne2eXXXXXX";
    // mkdtemp replaces the six X's in place, so the pattern then holds the real name. On failure
    // the caller gets an empty path.
    if (!mkdtemp(pattern.data()))
        return f;
    f.path = pattern;
    f.instanceDir = f.path + "/instance";
    if (withData) {
        // Other test programs run beside this one with the build folder as their program
        // folder and write their recordings into its data folder (data/spr/temp_spr.spr among
        // them): a file that is replaced or removed while it is copied is left out rather than
        // failing the copy.
        const fs::path from = fs::path(ZYN_BINARY_DIR) / "data", to = fs::path(f.path) / "data";
        std::error_code ec;
        fs::create_directories(to, ec);
        for (auto it = fs::recursive_directory_iterator(from, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path target = to / fs::relative(it->path(), from, ec);
            std::error_code copyError;
            if (it->is_directory(copyError))
                fs::create_directories(target, copyError);
            else
                fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, copyError);
        }
    }
    return f;
}

ProgramRun StartRun(const RunFolder& folder, const std::vector<std::string>& args,
                    const std::vector<std::string>& env)
{
    ProgramRun r;
    r.out = folder.path + "/stdout.txt";
    r.err = folder.path + "/stderr.txt";
    std::string program = std::string(ZYN_BINARY_DIR) + "/zynorace";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.path.c_str()) != 0)
            _exit(126);
        int out = open(r.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(r.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(err, 2);
        dup2(in, 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // These defaults come before the caller's changes, so an entry such as
        // "SDL_AUDIODRIVER=disk" replaces the dummy driver.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ZYN_INSTANCE_DIR", folder.instanceDir.c_str(), 1);
        // The run's own folder stands in for the program folder beside the executable.
        setenv("ZYN_PROGRAM_DIR", folder.path.c_str(), 1);
        // In sanitizer builds: the GL drivers that SDL loads and unloads leave blocks that
        // cannot be traced to a library once unloaded, so leak checks stay with the runs
        // without graphics (and the unit tests).
        bool headless = false;
        for (const std::string& a : args)
            headless = headless || a.find("/dedicated=nogfx") != std::string::npos ||
                       a.find("/dedicated=invisible") != std::string::npos;
        if (!headless)
            setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
        for (const std::string& change : env) {
            const size_t eq = change.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string name = change.substr(0, eq);
            // For "SDL_VIDEODRIVER=" the sign is at 15 and the size is 16, so the variable is
            // removed, not set to an empty value.
            if (eq + 1 == change.size())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), change.c_str() + eq + 1, 1);
        }
        std::vector<char*> argv;
        argv.push_back(program.data());
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    r.pid = pid;
    return r;
}

int WaitRun(ProgramRun& run, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs, which leaves the loop free to check the
        // deadline.
        pid_t got = waitpid(run.pid, &status, WNOHANG);
        if (got == run.pid) {
            run.pid = -1;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            // An end by SIGTERM (15) gives 143, for example.
            return 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(run.pid, SIGKILL);
            // Collects the killed child so that no zombie stays behind.
            waitpid(run.pid, &status, 0);
            run.pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Signal(const ProgramRun& run, int sig)
{
    // kill with -1 would signal every process the user may signal, so a collected run is skipped.
    if (run.pid > 0)
        kill(run.pid, sig);
}

std::string ReadText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    // A file that does not exist yet gives an empty string, so polling can begin before the log is
    // created.
    s << in.rdbuf();
    return s.str();
}

bool WaitForText(const std::string& file, const std::string& text, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadText(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ExpectInOrder(const std::string& text, const char* const* steps, size_t count)
{
    size_t at = 0;
    for (size_t i = 0; i < count; i++) {
        const size_t found = text.find(steps[i], at);
        ASSERT_NE(found, std::string::npos)
            << "missing or out of order: \"" << steps[i] << "\"\nlog:\n"
            << text;
        // One past the match start, so a repeated step needs a second occurrence: "AB" twice in
        // "ABAB" matches at 0, then at 2.
        at = found + 1;
    }
}
