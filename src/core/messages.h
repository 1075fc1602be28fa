// The on-screen message list that every subsystem prints to: status lines, errors and chat.
//
// The 20 newest lines are the current list (line 0 the oldest, filled downward with no gaps);
// each leaves it 6 s after it came, when 20 newer lines push it out, or when the list is
// cleared, and joins the previous list, which keeps the 20 lines removed last (oldest first).
// Texts keep their in-text codes and carry the code page they are drawn in. Chat lines get the
// sender's name in front, lines may be relayed to connected ZoRud programs and copied to the
// log. Main thread only.
//
// The list sits in the ground layer so that every layer can print, but the steps of a line
// ask the layers above (connections, replay seek, language, ZoRud, sounds): they
// do it through MessageHooks, which the program fills at start-up. An empty hook answers as if
// that layer had nothing to say: no connections, no seek, code page 0, ZoRud closed.
#pragma once

#include <cstdint>

// Colours of message lines: indices into the text colour table (render/colour.h).
enum : int {
    MSG_COLOUR_CHAT = 2,     // (0, 255, 0)
    MSG_COLOUR_ACTION = 3,   // (255, 255, 0), "/me" lines
    MSG_COLOUR_COMMAND = 8,  // (148, 148, 148), typed commands
    MSG_COLOUR_ERROR = 9,    // (250, 140, 120)
    MSG_COLOUR_NOTICE = 16,  // (255, 210, 160)
    MSG_COLOUR_NORMAL = 18,  // (200, 200, 200)
    MSG_COLOUR_COUNT = 24,   // size of the colour table; other values draw as normal
};

constexpr int MESSAGE_LINES = 20;         // lines in each of the two lists
constexpr int MESSAGE_TEXT_SIZE = 128;    // bytes of a line's text, terminator included
constexpr int MESSAGE_LIFE_MS = 6000;     // a line older than this leaves the current list
constexpr int MESSAGE_FORMAT_SIZE = 256;  // the wrappers format into this many bytes first

// Bits of MessageLine::flags.
enum : uint8_t { MSGLINE_HIDDEN = 1 };  // kept, logged and recalled, not drawn in the window

// Index arguments of AddMessageTo below 0 (0 and above name a connection: a chat line).
enum : int {
    MSG_SYSTEM = -1,  // drawn in the current language's code page
    MSG_HIDDEN = -2,  // not drawn in the graphics window, not relayed
    MSG_LATIN = -3,   // drawn in code page 0, the text as stored
};

// One line of either list. 140 bytes.
struct MessageLine {
    uint8_t flags = 0;         // MSGLINE_ bits
    uint8_t sequence = 0;      // low byte of the running counter: names the line for recall
    uint8_t prefixLength = 0;  // characters of the sender's name prefix at the text's start
    uint8_t codePage = 0;      // font code page the text is drawn in (0..9)
    uint32_t time = 0;         // TimeMs() when the line was added
    char text[MESSAGE_TEXT_SIZE] = {};
    int32_t colour = MSG_COLOUR_NORMAL;  // MSG_COLOUR_ index
};

extern MessageLine CurrentMessages[MESSAGE_LINES];
extern MessageLine PreviousMessages[MESSAGE_LINES];
extern int CurrentMessageCount;  // lines 0..count-1 of the current list are in use
extern int MessageSequence;      // the running counter; its low byte marks the next line
// 0 all lines, 1 system lines only (chat lines are dropped), 2 no lines at all (nothing is
// relayed or logged either).
extern int MessageFilter;
// -1 no lines drawn, 0 the current list, 1 the previous list and then the current one (the
// H key toggles bit 0: ToggleMessageHistory).
extern int MessageDisplay;
// Set whenever a line is added or removed; the dedicated host's text page redraws and clears it.
extern int MessagesChanged;
// Debug lines are added only while this is on (the "ndebug" option, Shift+F8).
extern int NetworkDebug;
// Set while a message log is named (the log= option, the "log" command): every added line is
// also written to the log.
extern uint8_t MessageLogOn;

// What the list asks of the layers above it. Every entry may be empty.
struct MessageHookTable {
    // Connections of the session (net): how many records are in use, and of record conn its
    // nickname (32 bytes, need not end in a zero), its id byte and the player id of its player
    // in the race record (0 when it has none).
    int (*connectionCount)() = nullptr;
    const char* (*connectionNickname)(int conn) = nullptr;
    int (*connectionId)(int conn) = nullptr;
    int (*connectionPlayerId)(int conn) = nullptr;
    // Non-zero while a replay seek runs (no lines are added) and while the in-race interface
    // is hidden (display state 2).
    int (*replaySeeking)() = nullptr;
    int (*interfaceHidden)() = nullptr;
    // Code pages (ui): the current language's texts, and typing on the current keyboard.
    int (*languageCodePage)() = nullptr;
    int (*keyboardCodePage)() = nullptr;
    // The current language's "%s : %s" of labels that do not end in a colon.
    const char* (*labelFormat)() = nullptr;
    // ZoRud (extif): open, the message prefix character of a connected program, and the
    // relay of one line (connection id, player id, user type 0 system, 1 chat, 2 chat
    // addressed to a program; the text's start after the name prefix).
    int (*zoRudOpen)() = nullptr;
    int (*isZoRudPrefix)(int character) = nullptr;
    void (*sendZoRudMsgOut)(int connId, int playerId, int userType, int textStart,
                            const char* text) = nullptr;
    // Plays an interface sample (2 system message, 4 error).
    void (*playUiSample)(int sample) = nullptr;
};
extern MessageHookTable MessageHooks;

// Adds one line: index >= 0 a chat line of that connection, else MSG_SYSTEM, MSG_HIDDEN or
// MSG_LATIN (anything below -3 counts as MSG_LATIN). The text keeps at most 127 characters.
void AddMessageTo(const char* text, int colour, int index);
// Moves current line i to the end of the previous list; lines below move up. Nothing for a
// line not in use.
void RemoveMessage(int i);
// Moves every current line to the previous list.
void ClearMessages();
// Removes the current lines older than MESSAGE_LIFE_MS; once per interface pass.
void ExpireMessages();
// H: between the current list alone and both lists (no lines stay no lines).
void ToggleMessageHistory();

// The chat line's cursor keys. out receives the recalled text without its name prefix (at
// most size - 1 characters, zero-filled to size), codePage its code page. Older: from
// sequence -1 the newest line, else the line before the one with that sequence (the newest
// when none has it); returns the line's sequence, -1 when there are no lines, sequence itself
// (nothing copied) when there is no earlier line. Newer: the line after the one with that
// sequence; when there is none (or sequence is -1) returns -1, and for a sequence also zeros
// out and gives the keyboard's code page.
int RecallOlderMessage(char* out, int sequence, int size, int* codePage);
int RecallNewerMessage(char* out, int sequence, int size, int* codePage);

// The lines that the graphics window shows, in drawing order (with MessageDisplay 1 the
// previous list first): non-empty and not hidden. At most 2 x MESSAGE_LINES.
int ShownMessageLines(const MessageLine* out[2 * MESSAGE_LINES]);

// Wrappers. "Formatted" texts are built in MESSAGE_FORMAT_SIZE bytes, then cut to 127.
void AddMessage(const char* text, int colour);         // MSG_SYSTEM
void AddMessageNoRelay(const char* text, int colour);  // MSG_HIDDEN
void AddMessageLatin(const char* text, int colour);    // MSG_LATIN
// A chat text record (a 4-byte header, then the zero-terminated text) of size bytes from
// connection conn, in the chat colour.
void AddChatMessage(const uint8_t* record, int size, int conn);
// While NetworkDebug is on: MSG_LATIN, never relayed.
void AddDebugMessage(const char* text, int colour);
void AddDebugMessageInt(const char* format, int value, int colour);
void AddDebugMessagePair(const char* a, const char* b, int colour);  // "%s %s"
void AddMessagePair(const char* a, const char* b, int colour);       // "%s %s"
// "%s %s" when the label ends in ':', else the language's "%s : %s".
void AddMessageLabel(const char* label, const char* value, int colour);
void AddMessageName(const char* text, const char* name, int colour);  // "%s ^L%s"
// A printf-formatted line with one integer (a null format prints the integer alone).
void AddMessageInt(const char* format, int value, int colour);
void AddMessageFloat(const char* format, float value, int colour);
void MessageF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Normal colour, then the system-message sample.
void InfoMessage(const char* text);
// Error colour, then the error sample.
void ErrorMessage(const char* text);

// Read-back for callers that check what was printed: lines of the current list (0 oldest),
// and the text of line index; null out of range.
int MessageLineCount();
const char* MessageLineText(int index);
