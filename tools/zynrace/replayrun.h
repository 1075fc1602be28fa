// zynrace's replays: --record FILE keeps the race's replay as FILE; --play FILE plays a replay
// back headless and tells whether every consistency record matched.
#pragma once

#include <string>

struct RaceRecord;

// Takes --record or --play with its file name (relative to the folder zynrace started in).
// --record refuses a file that exists (a replay is never replaced), and the two do not go
// together; false with ReplayRunOptionError().
bool ReplayRunOption(const std::string& option, const char* file);
const char* ReplayRunOptionError();
// After the data folder is entered: without --record nothing is recorded; with --play the
// replay runs here and the result is zynrace's exit code (0 when it played to its end with
// every consistency record equal), else -1.
int ReplayRunSetUp(int frameMs, bool checksums);
// After a recorded race: ends the recording at the current step, copies it to the --record
// file and prints the cars' results. True when there was nothing to keep or it was kept.
bool ReplayRunRecordEnd(RaceRecord& race);
