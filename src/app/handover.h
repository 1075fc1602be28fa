// The file hand-over: a program started with a replay, setup or layout file as its only
// argument (as when the user opens such a file from the desktop) copies the file into the
// data folder and, for a replay, hands it to a copy that is already running, through the
// single-instance socket (platform/os/instance.h) and the message below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/cmdline.h"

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

// The largest file that is handed over, in bytes. Replays of long races are the largest
// files; anything far beyond them is not one of ours and is refused before it is read.
inline constexpr std::uint64_t HANDOVER_FILE_MAX_BYTES = 256u << 20;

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
    HANDOVER_REPLY_OK = 1,    // the running copy opens the replay
    HANDOVER_REPLY_BUSY = 2,  // not in the entry screen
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

// Runs first at start-up. 1 when start-up should go on (no file named, or a replay that this
// copy opens itself); 0 when the program should end at once because its work is done (the
// file was handed over or copied, or the user declined); -1 when it should end because the
// hand-over failed (the message was shown).
int HandOverFile(int runningCopy, const char* argument);

// The "kill" start: asks the running copy to quit as its close box would. 1 when it agreed,
// 0 when no copy runs, -1 when it did not answer.
int CloseRunningCopy();

// The running copy's side: answers the hand-over requests that wait (OnAppMessage gives the
// reply code). Polled once per frame.
void PollHandOver();
