// The whole life of the process: start-up of every subsystem in a fixed order (each step
// named in the debug log), the frame loop, and shutdown in a fixed order.
#pragma once

#include <cstdint>
#include <string>

// The program entry: joins the arguments into one command line, enters the program folder
// and runs StartProgram.
int ZynMain(int argc, char** argv);

// Makes the program folder the current folder, whatever folder the program was started in:
// the folder of the executable (data/ and cfg.txt live beside it), or the folder that the
// ZYN_PROGRAM_DIR environment variable names. A hand-over file named relative to the starting
// folder in the command line is made absolute first. False, with the reason on standard
// error, when the folder cannot be entered.
bool EnterProgramFolder(std::string* line);

// Starts up, runs the frame loop and shuts down. Returns ExitCode after a run, 0 when the
// program only handed a file over, and 1 when start-up failed (so a failed start is never
// reported as success).
int StartProgram(const char* commandLine);
// StartProgram's two halves around the frame loop. StartUp runs every start-up step up to the
// first screen and answers -1 when the frame loop may run, else the exit code (0 after a
// hand-over or a close request, 1 when start-up failed; nothing is left to free then).
// FinishProgram shuts down what a completed StartUp made and answers ExitCode.
int StartUp(const char* commandLine);
int FinishProgram();

// The time of start-up in whole minutes of the file-time scale, from the data-folder test
// file; downloaded helmet skins older than it count as stale.
extern uint32_t StartTimeMinutes;

// Writes cfg.txt, the graphics card file, the interface settings file and the player profile.
void SaveConfig();
// Does nothing: an empty callback.
void NoOp();
// Connects the race setup screen to the session, the race screen and the program's settings
// (both ways: the stream's start, garage and settings packets reach the screen).
void InstallSetupHooks();

// Starts the controllers: on the first call loads the controls file, later ones start force
// feedback. Only with graphics.
void ControllersInit();
void FreeControllers();
// Starts the head tracker when it is off.
void TrackIrInit();

// Display-mode choice: ScreenInfo, the preset indices and FullScreenModeIndex from the
// adapter's modes; ScreenWidth and ScreenHeight from the choice (in a window from the
// "Window " rectangle, limited to the desktop less 128 by 96 pixels).
void ChooseDisplayMode();

// The start-up check of the default files: for "HEL" and each car code the default skin
// (DDS or else JPEG) and for each car its default engine. Null when all are there, else the
// last path tried for the first missing one.
const char* MissingDefaultFile();
