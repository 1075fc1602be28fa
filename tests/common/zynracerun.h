// Runs the headless race tool of the build with arguments and keeps its exit code and its
// output (standard output and error together), for the tests that drive it from outside.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ZynraceRun {
    int code = -1;
    std::string out;
};

inline ZynraceRun RunZynrace(const std::string& args)
{
    std::string cmd = ZYN_BINARY_DIR;
    cmd += "/tools/zynrace ";
    cmd += args;
    cmd += " 2>&1";
    ZynraceRun run;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.out += buffer;
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
