// The command line: how a run starts (normal, host, join, replay check, close a running
// copy) and the settings it overrides for the run; the option file; data sub-folders; the
// exit code. The file hand-over and its message are in app/handover.h.
//
// Options are "/name=value", also read from a text file with "/cfg=file". A value runs to
// the next "/"; "//" after a value starts a comment to the end of its line.
#pragma once

#include <cstdint>

#include "core/session.h"  // DedicatedLevel, GraphicsWanted, StartMode, ReplayLoadName

inline constexpr int COMMAND_ERROR_SIZE = 97;  // 96 characters and a 0
inline constexpr int COMMAND_OPTION_COUNT = 53;
inline constexpr int OPTION_FILE_MAX_BYTES = 4096;
inline constexpr int PATH_PATTERN_SIZE = 64;

// "/race=laps": a test entry until the menus exist. The program enters the race screen at
// once on the chosen track (see "/track") with the default car, races the laps and quits.
// The session's replay is kept under its auto-save name in "data\spr". 0 for a normal start.
extern int RaceTestLaps;
// "/hotlap=laps": the race test entry as a hot-lap session of that many timed laps, run
// without graphics and as fast as the machine runs it (a second of game time per frame, as
// the replay check); its replay is kept for the replay check ("/hlvc=").
extern int RaceTestHotLap;
// "/racespeed=n" (1..16): the race test entry runs its game time n times faster than real time
// (the cars' steps are the same; only fewer frames are drawn per simulated second).
extern int RaceTestSpeed;
// "/racecars=n" (1..20): the race test entry fills its grid with n cars: n - 1 AI drivers in
// the car models of the table, in turn from the second, start ahead of the default car, whose
// view follows it from the back of the grid. 1 (the default car alone) when not given; a hot
// lap is always driven alone.
extern int RaceTestCars;
// "/raceview=m" (0..4): the race test entry keeps the race screen in view mode m (2: the
// track's trackside cameras) once the race has started; -1 (the race start's choice) when not
// given.
extern int RaceTestView;
// "/raceai=1": the AI drives the player's car in the race test entry and in the races started
// from the race setup screen (the player drives it with the keyboard, mouse or controllers
// otherwise); a hot lap is always driven by the AI.
extern int RaceTestAi;
extern char CommandLineError[COMMAND_ERROR_SIZE];
extern int ExitCode;

extern const char* const CommandOptionTable[COMMAND_OPTION_COUNT];

// File-name patterns of multiplayer replays and layouts; "mprdir" and "lytdir" move them.
extern char MprFilePattern[PATH_PATTERN_SIZE];     // "data\mpr\%s.mpr"
extern char MprListPattern[PATH_PATTERN_SIZE];     // "data\mpr\*.mpr"
extern char LayoutFilePattern[PATH_PATTERN_SIZE];  // "data\layout\%s.lyt"
extern char LayoutListPattern[PATH_PATTERN_SIZE];  // "data\layout\%s_*.lyt"

// Parses and applies the options; sets StartMode (START_ERROR with CommandLineError on the
// first failing option; values applied before it stay). An empty line changes nothing.
void ParseCommandLine(const char* text);
// The run's start state: StartMode 1, no error, graphics wanted, not dedicated, no replay
// named, default path patterns.
void ResetCommandLineState();

// Index of the word in the list, compared without regard to case; -1 when absent.
int FindWord(const char* word, const char* const* list, int n);

// "yes" sets and "no" clears the bit in "MP Flags "; another word fails with
// "Unknown %s option" (option). True on success.
bool SetRuleFlag(const char* word, const char* option, int bit);

// A car list such as "ROAD-VEB+VLA": car codes and groups (ALL, ROAD, RACE, QTA, QTB, QTC)
// joined by "+" and "-". True with the mask (bit = car-table index) when valid and not empty.
bool ParseCarsOption(const char* text, uint32_t* mask);

// 0 when "data\<name>" can hold files (a test file can be created and deleted there);
// otherwise the result of creating the folder: 0 on success, non-zero on failure.
int MakeDataFolder(const char* name);

// Sends the debug log and every message line to the file of that name in the log's folder
// (deleted first), as the "log" option and the "log" command do. Refused: a name that is not a
// plain file name or that names one of the program's own files.
enum : int { MESSAGE_LOG_STARTED = 0, MESSAGE_LOG_NAME_REFUSED = 1, MESSAGE_LOG_NOT_WRITABLE = 2 };
int StartMessageLog(const char* name);

// Keeps the code as ExitCode unless one is set already, then asks the program to quit.
void QuitWithCode(int code);
