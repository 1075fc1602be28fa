// The command line: how a run starts (normal, host, join, replay check, close a running
// copy) and the settings it overrides for the run; the option file; data sub-folders; the
// exit code; and the message two running copies exchange when a file is handed over.
//
// Options are "/name=value", also read from a text file with "/cfg=file". A value runs to
// the next "/"; "//" after a value starts a comment to the end of its line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/session.h"  // DedicatedLevel, GraphicsWanted

enum StartModeValue {
    START_ERROR = 0,    // command-line error; CommandLineError holds the text
    START_NORMAL = 1,
    START_HOST = 2,
    START_JOIN = 3,
    START_REPLAY_CHECK = 4,  // check a replay without graphics, result as the exit code
    START_KILL = 6,          // close the running copy
};

inline constexpr int COMMAND_ERROR_SIZE = 97;  // 96 characters and a 0
inline constexpr int COMMAND_OPTION_COUNT = 46;
inline constexpr int OPTION_FILE_MAX_BYTES = 4096;
inline constexpr int REPLAY_NAME_SIZE = 64;
inline constexpr int PATH_PATTERN_SIZE = 64;

extern int StartMode;
extern char CommandLineError[COMMAND_ERROR_SIZE];
extern int ExitCode;

extern const char* const CommandOptionTable[COMMAND_OPTION_COUNT];

// What the entry and replay screens are to open: a replay name (without its extension) and
// its kind (HANDOVER_SPR or HANDOVER_MPR; 0 none).
extern char ReplayLoadName[REPLAY_NAME_SIZE];
extern int ReplayLoadKind;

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

// Keeps the code as ExitCode unless one is set already, then asks the program to quit.
void QuitWithCode(int code);

// A name that becomes part of a path: not empty, no separator, no "..", no control
// character; with noPercent also no '%' (for names that go into a format pattern).
bool IsPlainFileName(const char* name, bool noPercent);

// File hand-over kinds.
enum HandOverKind {
    HANDOVER_NONE = 0,
    HANDOVER_SPR = 1,  // single-player replay: "SPR", magic "ZYNSPR", folder "spr"
    HANDOVER_MPR = 2,  // multiplayer replay: "MPR", "ZYNMPR", "mpr"
    HANDOVER_SET = 3,  // car setup: "SET", "KDSETT", "setups"
    HANDOVER_LYT = 4,  // layout: "LYT", "ZYNLYT", "layout"
};

struct HandOverKindInfo {
    const char* extension;
    const char* magic;
    const char* folder;
};

// By kind 1..4 (entry 0 is empty).
extern const HandOverKindInfo HandOverKinds[5];

// The hand-over kind of a program argument: the kind of its last three letters (non-letters
// skipped, without regard to case) when it does not start with "/", or when it does but
// names an existing file (an absolute path on this system); otherwise HANDOVER_NONE, and the
// text is a command line. Double quotes are ignored.
int HandOverKindOf(const char* argument);

// The message one running copy sends another when a replay is opened from the desktop:
//   bytes 0..3  "ZYHO"
//   byte  4     format version, 1
//   byte  5     kind, HANDOVER_SPR or HANDOVER_MPR
//   byte  6     name length n, 1..63
//   bytes 7..   the replay name without its extension, n bytes, a plain file name
// The reply is one byte, a HANDOVER_REPLY_ code.
inline constexpr int HANDOVER_HEADER_SIZE = 7;
inline constexpr int HANDOVER_MESSAGE_MAX = HANDOVER_HEADER_SIZE + REPLAY_NAME_SIZE - 1;

enum HandOverReply {
    HANDOVER_REPLY_OK = 1,          // the running copy opens the replay
    HANDOVER_REPLY_BUSY = 2,        // not in the entry screen
    HANDOVER_REPLY_BUSY_LOADING = 3,
    HANDOVER_REPLY_BAD_MESSAGE = 4,
};

struct HandOverMessage {
    int kind;
    char name[REPLAY_NAME_SIZE];
};

// Writes the message into out (HANDOVER_MESSAGE_MAX bytes); returns its length, 0 when the
// kind or the name cannot be sent.
size_t EncodeHandOver(const HandOverMessage& message, uint8_t* out);
// Reads a received message; false for anything but a whole, valid one.
bool DecodeHandOver(const uint8_t* data, size_t length, HandOverMessage* message);
// The text shown for a reply other than HANDOVER_REPLY_OK.
const char* HandOverReplyText(int reply);
