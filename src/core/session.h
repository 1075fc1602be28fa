// The run's mode and the multiplayer session's state, read by every layer and set by the
// subsystems that own them: the command line sets the run's mode, the multiplayer session
// its flags, the replay player its playback flag. Kept here so that the simulation reads them
// without reaching up into the shell, the network or the replays.
#pragma once

// 0 no, 1 yes, 2 nogfx, 3 invisible: whether this run is a dedicated host and how.
extern int DedicatedLevel;
// 0 when this run draws nothing (replay check, dedicated host without graphics).
extern int GraphicsWanted;

// 0 running, 1 quitting, 2 quitting as a host closing connections; set by a quit request.
extern int QuitRequested;
// What the quit asked for besides ending: 1 back to the entry screen (the program runs on).
extern int QuitCode;

extern int MpModeOn;  // multiplayer mode is on
extern int IsHost;    // this machine hosts the session
// A multiplayer replay plays: packets come from the file and nothing is sent.
extern int MprPlaybackOn;

// The player's name and number plate, laid out as the 32-byte name record of the player's
// car description.
struct PlayerNameRecord {
    char name[24];  // "Ply Name "
    char plate[8];  // number plate, from the profile; not zero-terminated when 8 long
};
// The local player's name ("Ply Name " of cfg.txt) and plate (from the profile).
extern PlayerNameRecord LocalPlayer;

// How this run started; the command line sets it.
enum StartModeValue {
    START_ERROR = 0,  // command-line error; CommandLineError holds the text
    START_NORMAL = 1,
    START_HOST = 2,
    START_JOIN = 3,
    START_REPLAY_CHECK = 4,  // check a replay without graphics, result as the exit code
    START_KILL = 6,          // close the running copy
};
extern int StartMode;

// What the entry screen is to open: a replay name (without its extension) and its kind (1 a
// single-player replay, 2 a multiplayer one; 0 none). The command line, a file handed over by
// another copy, a text command or an outside program sets it.
inline constexpr int REPLAY_NAME_SIZE = 64;
extern char ReplayLoadName[REPLAY_NAME_SIZE];
extern int ReplayLoadKind;
