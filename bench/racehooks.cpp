// Linked into every benchmark program: the cars they step run under the race's rules, as in
// the program, so the race's car hooks are installed before main.
#include "race/carhooks.h"

namespace {

struct InstallRaceHooks {
    InstallRaceHooks() { RaceInstallCarHooks(); }
};
InstallRaceHooks installRaceHooks;

}  // namespace
