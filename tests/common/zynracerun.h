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

// interruptAfter > 0: the shell sends the tool SIGTERM after that many seconds (a SIGINT
// would reach a job the shell starts in the background ignored), and the code
// is the tool's own (128 + the signal's number when the signal ended it).
inline ZynraceRun RunZynrace(const std::string& args, int interruptAfter = 0)
{
    std::string cmd = ZYN_BINARY_DIR;
    cmd += "/tools/zynrace ";
    cmd += args;
    if (interruptAfter > 0)
        // The clock starts once the tool catches SIGTERM (bit 15 of its caught-signal mask):
        // a loaded machine can take longer than the delay to reach main.
        cmd = "sh -c '" + cmd +
              " & p=$!; n=0; while [ $n -lt 600 ]; do"
              " c=$(sed -n \"s/^SigCgt:[[:space:]]*//p\" /proc/$p/status 2>/dev/null);"
              " [ -n \"$c\" ] && [ $((0x$c & 0x4000)) -ne 0 ] && break;"
              " n=$((n+1)); sleep 0.1; done; sleep " +
              std::to_string(interruptAfter) + "; kill -TERM $p; wait $p'";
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
