// The program's window on an X server of its own (Xvfb, 1280 x 720), with no window manager
// and, where one is installed, under openbox or twm: full screen fills the screen, a window gets
// the client size asked for and keeps its place over two starts, and every start has a window. The
// window is looked at from outside with xwininfo. Without Xvfb or xwininfo the tests are skipped
// (scripts/deps.sh installs both).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_helper.h"

namespace {

constexpr int kScreenW = 1280, kScreenH = 720;

bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string file = dirs.substr(at, end - at) + "/" + program;
        if (access(file.c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// A child process started with execvp; ended with SIGTERM when dropped.
struct Child {
    pid_t pid = -1;
    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        pid = -1;
    }
};

pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1, const std::string& display = "")
{
    pid_t pid = fork();
    if (pid == 0) {
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        for (int fd = 3; fd < 256; fd++)
            if (fd != keepFd)
                close(fd);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// What xwininfo tells of the program's window (found by its title).
struct WindowInfo {
    bool found = false;
    bool viewable = false;
    int x = 0, y = 0, w = 0, h = 0;
};

int FieldAfter(const std::string& text, const char* label)
{
    size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + std::strlen(label));
}

WindowInfo QueryWindow(const std::string& display)
{
    WindowInfo info;
    std::string command = "xwininfo -display " + display + " -name Zynorace 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return info;
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        text.append(buffer, n);
    pclose(p);
    if (text.find("Window id:") == std::string::npos)
        return info;
    info.found = true;
    info.viewable = text.find("Map State: IsViewable") != std::string::npos;
    info.x = FieldAfter(text, "Absolute upper-left X:");
    info.y = FieldAfter(text, "Absolute upper-left Y:");
    info.w = FieldAfter(text, "Width:");
    info.h = FieldAfter(text, "Height:");
    return info;
}

class ProgramWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!OnPath("Xvfb") || !OnPath("xwininfo"))
            return;
        // Xvfb picks a free display number and writes it to the pipe.
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string screen =
            std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24";
        server_.pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                             "-nolisten", "tcp"},
                            fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            server_.Stop();
            return;
        }
        display_ = ":" + number;
    }
    static void TearDownTestSuite() { server_.Stop(); }

    void SetUp() override
    {
        if (display_.empty())
            GTEST_SKIP() << "Xvfb or xwininfo is not installed (scripts/deps.sh installs them)";
    }
    void TearDown() override { manager_.Stop(); }

    // Starts a window manager on the display: "openbox" acts on full-screen requests and
    // tells clients its frame's size, "twm" does neither. False when it is not installed.
    bool StartWindowManager(const std::string& name)
    {
        if (!OnPath(name.c_str()))
            return false;
        manager_.pid = Spawn({name}, -1, display_);
        // Neither gives a sign of being ready; a window mapped before the manager took the
        // screen over would go unframed, which the test would not notice, so it gets a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return true;
    }

    ProgramRun Start(const RunFolder& folder)
    {
        // The log of a run before must not be taken for this one's.
        std::remove((folder.path + "/deb.log").c_str());
        return StartRun(folder, {},
                        {"SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=", "DISPLAY=" + display_});
    }

    // Waits for the end of start-up, then for the window to be shown; its geometry.
    WindowInfo WaitForWindow(const RunFolder& folder)
    {
        EXPECT_TRUE(WaitForText(folder.path + "/deb.log", "end of initialisation", kWaitMs))
            << ReadText(folder.path + "/stderr.txt");
        WindowInfo info;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            info = QueryWindow(display_);
            if (info.viewable)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return info;
    }

    // Asks the run to close (its settings are then written) and waits for it to end.
    void Close(ProgramRun& run)
    {
        Signal(run, SIGTERM);
        EXPECT_EQ(WaitRun(run, kWaitMs), 0);
    }

    static void WriteCfg(const RunFolder& folder, const std::string& text)
    {
        std::ofstream(folder.path + "/cfg.txt") << text;
    }

    static std::string WindowLine(const RunFolder& folder)
    {
        std::string cfg = ReadText(folder.path + "/cfg.txt");
        size_t at = cfg.find("Window ");
        while (at != std::string::npos && at > 0 && cfg[at - 1] != '\n')
            at = cfg.find("Window ", at + 1);
        if (at == std::string::npos)
            return "";
        return cfg.substr(at, cfg.find('\n', at) - at);
    }

    void FullScreenFillsTheScreen()
    {
        RunFolder folder = MakeRunFolder();
        ProgramRun run = Start(folder);
        WindowInfo w = WaitForWindow(folder);
        EXPECT_TRUE(w.viewable);
        EXPECT_EQ(w.w, kScreenW);
        EXPECT_EQ(w.h, kScreenH);
        EXPECT_EQ(w.x, 0);
        EXPECT_EQ(w.y, 0);
        Close(run);
        EXPECT_NE(ReadText(folder.path + "/deb.log")
                      .find("window client 1280 x 720 at 0, 0, full screen, video driver x11"),
                  std::string::npos)
            << ReadText(folder.path + "/deb.log");
        EXPECT_NE(ReadText(run.err).find("video driver x11 (from DISPLAY)"), std::string::npos)
            << ReadText(run.err);
    }

    // The window of the "Window " setting over two starts: its client size is the one asked
    // for, it stands where it was, and the setting written back is the one read.
    void WindowKeepsSizeAndPlace(int left, int top, int right, int bottom)
    {
        RunFolder folder = MakeRunFolder();
        char line[64];
        std::snprintf(line, sizeof line, "Window %d %d %d %d", left, top, right, bottom);
        WriteCfg(folder, std::string("Start Windowed 1\n") + line + "\n");
        for (int start = 1; start <= 2; start++) {
            SCOPED_TRACE("start " + std::to_string(start));
            ProgramRun run = Start(folder);
            WindowInfo w = WaitForWindow(folder);
            EXPECT_TRUE(w.viewable);
            EXPECT_EQ(w.w, right - left);
            EXPECT_EQ(w.h, bottom - top);
            EXPECT_EQ(w.x, left);
            EXPECT_EQ(w.y, top);
            Close(run);
            EXPECT_EQ(WindowLine(folder), line);
        }
    }

    static inline Child server_;
    static inline std::string display_;
    Child manager_;
};

TEST_F(ProgramWindow, FreshFolder_FullScreenFillsTheScreen)
{
    FullScreenFillsTheScreen();
}

TEST_F(ProgramWindow, FreshFolder_FullScreenFillsTheScreen_UnderAWindowManager)
{
    if (!StartWindowManager("openbox"))
        GTEST_SKIP() << "no window manager that acts on full-screen requests (openbox)";
    FullScreenFillsTheScreen();
}

TEST_F(ProgramWindow, Windowed_GetsItsClientSizeAndKeepsItsPlace)
{
    WindowKeepsSizeAndPlace(0, 0, kScreenW, kScreenH);
    WindowKeepsSizeAndPlace(100, 80, 740, 560);
}

TEST_F(ProgramWindow, Windowed_GetsItsClientSizeAndKeepsItsPlace_UnderAWindowManager)
{
    int managers = 0;
    for (const char* name : {"twm", "openbox"}) {
        SCOPED_TRACE(name);
        if (!StartWindowManager(name))
            continue;
        managers++;
        WindowKeepsSizeAndPlace(100, 80, 740, 560);
        manager_.Stop();
    }
    if (managers == 0)
        GTEST_SKIP() << "no window manager installed (twm or openbox)";
}

TEST_F(ProgramWindow, CommandLineOrderError_BoxCarriesTheProgramTitle)
{
    // An information option before the start option: the run stops with a message box,
    // which is found by the program's title and is no full-size window.
    RunFolder folder = MakeRunFolder();
    ProgramRun run = StartRun(folder, {"/track=TB1", "/view=S1"},
                              {"SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=", "DISPLAY=" + display_});
    EXPECT_TRUE(WaitForText(run.err, "Info parameter before start parameter", kWaitMs));
    WindowInfo box;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && !box.viewable) {
        box = QueryWindow(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(box.viewable) << ReadText(run.err);
    EXPECT_LT(box.w, kScreenW);
    EXPECT_LT(box.h, kScreenH);
    // The box waits for its button; nobody presses it here.
    Signal(run, SIGKILL);
    WaitRun(run, kWaitMs);
}

TEST_F(ProgramWindow, TwentyStartsInARow_EachHasAWindow)
{
    RunFolder folder = MakeRunFolder();
    for (int start = 1; start <= 20; start++) {
        SCOPED_TRACE("start " + std::to_string(start));
        ProgramRun run = Start(folder);
        WindowInfo w = WaitForWindow(folder);
        EXPECT_TRUE(w.viewable) << ReadText(run.err);
        Close(run);
        if (::testing::Test::HasFailure())
            break;
    }
}

}  // namespace
