// Running the built program in a folder of its own for the end-to-end tests.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// A temporary folder holding a copy of the build's default data folder (unless withData is
// false), and its own instance-socket folder so that runs of different tests never meet.
// A run's own program folder under the test temporary folder (with a copy of the data folder,
// about 50 MB): removed when it goes, unless the test has failed, so that a failure's files can
// be looked at.
struct RunFolder {
    RunFolder() = default;
    RunFolder(RunFolder&& other) noexcept;
    RunFolder& operator=(RunFolder&& other) noexcept;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder();

    std::string path;
    std::string instanceDir;
};
RunFolder MakeRunFolder(bool withData = true);

struct ProgramRun {
    pid_t pid = -1;
    std::string out, err;  // files that collect standard output and error
};

// Starts the program in the folder with the arguments; SDL_VIDEODRIVER=offscreen and the
// folder's instance directory in its environment.
// env: further changes after those, "NAME=value" to set and "NAME=" to remove.
ProgramRun StartRun(const RunFolder& folder, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {});
// How long the tests wait for a run to start or end: a bound, not a timing. A loaded machine
// (a checked build, other test programs beside it) can take many seconds to start a run.
inline constexpr int kWaitMs = 60000;

// Waits up to timeoutMs for the run to end: its exit status (0..255), 128 + signal when a
// signal ended it, or -1 on timeout (the run is then killed).
int WaitRun(ProgramRun& run, int timeoutMs);
// Sends the signal to the run.
void Signal(const ProgramRun& run, int sig);
// Polls the file until it contains the text or the time is up.
bool WaitForText(const std::string& file, const std::string& text, int timeoutMs);
std::string ReadText(const std::string& file);
// Each step appears in the text after the start of the one before it (a fatal failure naming
// the first that does not, with the text).
void ExpectInOrder(const std::string& text, const char* const* steps, size_t count);
template <size_t N>
void ExpectInOrder(const std::string& text, const char* const (&steps)[N])
{
    ExpectInOrder(text, steps, N);
}
