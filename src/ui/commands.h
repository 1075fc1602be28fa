// The text-command interpreter and script files.
//
// Every typed chat line, function-key text, script line and text from an outside program goes
// through RunCommand. A line that does not start with "/" is chat; "/word argument" is a
// command: the local commands below are handled here, any other goes to the host commands
// (or, on a multiplayer guest, to the host as chat text). Scripts are data\script\<name>.zyn.
//
// Commands that start programs or touch files run only for the local user (typed lines,
// function keys, the user's scripts); a line from outside (a peer's relayed chat, an outside
// program's typed message) that names one is refused (CommandIsLocalOnly).
#pragma once

#include <cstddef>
#include <cstdint>

struct PlayerSlot;

inline constexpr int SCRIPT_DEPTH_MAX = 16;    // scripts running inside each other
inline constexpr int SCRIPT_BYTES_MAX = 2048;  // a longer script file is refused
inline constexpr int SCRIPT_LINE_MAX = 96;     // a line this long (with its slash) stops it
inline constexpr int SCRIPT_ERROR_SIZE = 128;
inline constexpr int COMMAND_WORD_SIZE = 16;  // command words: at most 15 characters
inline constexpr int SCRIPT_NAME_MAX = 31;    // script and log names: at most 31 characters
inline constexpr int CHAT_PACKET_MAX = 100;   // a chat text packet, header and zero included
inline constexpr int CHAT_TEXT_MAX = CHAT_PACKET_MAX - 5;

// Services the commands reach in the layers above the toolkit, filled by the program at
// start-up. An empty entry means its owner is not in this build: the command that needs it
// answers "... is not available" and changes nothing.
struct CommandServiceTable {
    // --- the program shell ---
    void (*quit)(int code) = nullptr;  // 0 quit, 1 back to the entry screen
    // Starts a program from its argument list (no shell); wait: until it ended. 1 started.
    int (*spawn)(const char* const* argv, int count, int wait) = nullptr;
    // Sends the debug log and the message lines to that file of the log folder: 0 done, 1 a
    // name the program may not use, 2 not writable.
    int (*startMessageLog)(const char* name) = nullptr;
    void (*injectKey)(int ctrl, int shift, int alt, int key) = nullptr;
    // A replay of kind 1 (single player) or 2 (multiplayer) to load: 1 taken, else refused
    // because none can be taken now.
    int (*loadReplay)(int kind, const char* name) = nullptr;
    void (*setFfStrength)(float strength) = nullptr;  // 0..200, "FF Strength "
    void (*setShowMouse)(int on) = nullptr;
    void (*setInterfaceShown)(int shown) = nullptr;  // the in-race display state 0 or 1
    int (*savePlayer)() = nullptr;                   // the current profile; 1 written
    int (*loadPlayer)() = nullptr;                   // the profile of LocalPlayer.name; 1 read
    // --- views ---
    void (*saveCockpitViews)() = nullptr;
    void (*loadCockpitViews)() = nullptr;
    void (*applyViewLayout)() = nullptr;
    void (*setViewMode)(int mode) = nullptr;  // 0 fol, 1 heli, 2 cam, 3 driver, 4 custom
    // Clamps to the current layout's limits, recomputes the layout, marks a custom view changed.
    void (*setFieldOfView)(float degrees) = nullptr;
    // The cockpit head values (VIEW_VALUE_), already clamped.
    void (*setViewValue)(int which, float value) = nullptr;
    // --- controls ---
    int (*keyNameCode)(const char* name) = nullptr;        // -1 for an unknown key name
    void (*assignAxis)(int function, int axis) = nullptr;  // axis -1 unbinds
    void (*setAxisInvert)(int function, int invert) = nullptr;
    void (*assignButton)(int function, int button) = nullptr;
    void (*assignKey)(int function, int key) = nullptr;
    void (*setShifter)(int kind) = nullptr;  // 0 auto, 1 sequential, 2 shifter
    void (*setAutoClutch)(int on) = nullptr;
    // The steering reduction of the current mouse or keyboard set (0 speedreduce, 1
    // reducehalf): sets it when value is not null (already clamped), returns it.
    float (*steerReduction)(int which, const float* value) = nullptr;
    int (*loadKeyboardSettings)(const char* name) = nullptr;  // 1 done
    int (*saveKeyboardSettings)(const char* name) = nullptr;
    void (*sendCarFlags)() = nullptr;  // recompute and send the local player's car flags
    // --- car, player and race ---
    int (*selectedCar)() = nullptr;       // car-table index, -1 none
    uint32_t (*allowedCars)() = nullptr;  // bit per car-table index
    // Selects the car, resets its skin, setup and colour choices, tells the race setup.
    void (*selectCar)(int index) = nullptr;
    void (*chooseSetup)(const char* name) = nullptr;  // for the next join
    void (*chooseColours)(const char* name) = nullptr;
    int (*garageLoadColours)(const char* name) = nullptr;  // 1 when the garage took them
    int (*guestConnecting)() = nullptr;
    int (*sendPlayerChanges)() = nullptr;                // 1 accepted
    void (*spectateSelf)() = nullptr;                    // the local player goes to spectate
    void (*spectatePlayer)(PlayerSlot* slot) = nullptr;  // that player goes to spectate
    int (*raceSetupJoin)() = nullptr;  // 1 when the race setup screen pressed "join race"
    void (*tryJoinRace)() = nullptr;
    void (*leaveHost)() = nullptr;
    int (*onRaceSetup)() = nullptr;  // the race setup screen is showing
    void (*raceSetupReady)() = nullptr;
    void (*raceSetupCancelReady)() = nullptr;
    void (*queueGamePacket)(const uint8_t* bytes, int length) = nullptr;
    int (*entryOpenRaceSetup)() = nullptr;  // 1 when done (only from the entry screen)
    int (*directJoin)(const char* address, int port) = nullptr;  // 1 when started
    const char* (*aiRefusal)() = nullptr;  // why no AI can be added here, null when it can
    void (*requestAddAi)(const char* name) = nullptr;
    // Any action that must wait now (a guest connecting...) says why and returns 1.
    int (*actionRefusal)(const char* action) = nullptr;
    // --- outside programs ---
    void (*zoRudStart)(int port) = nullptr;  // 0 stops
    const char* (*zoRudStatus)() = nullptr;
    // --- host commands and chat ---
    // The host commands: 0 not a command, 1 done, 2 reply holds an English text to show.
    int (*hostCommand)(const char* line, char* reply, int replySize) = nullptr;
    // Sends a chat packet: host to every connection (not when local), guest to the host.
    void (*sendChatPacket)(const uint8_t* packet, int size, int local) = nullptr;
    // Puts a chat packet into the replays being recorded.
    void (*recordChatPacket)(const uint8_t* packet, int size) = nullptr;
};
extern CommandServiceTable CommandServices;

// setViewValue's values and their ranges.
enum : int {
    VIEW_VALUE_HEAD_TILT = 0,       // 0..2
    VIEW_VALUE_LATERAL_SHIFT = 1,   // 0..0.1
    VIEW_VALUE_FORWARD_SHIFT = 2,   // 0..0.1
    VIEW_VALUE_VERTICAL_SHIFT = 3,  // 0..0.1
    VIEW_VALUE_WHEEL_TURN = 4,      // degrees, 90..900
};

// While a command runs from a script its errors land here (an empty text: none).
extern char ScriptErrorText[SCRIPT_ERROR_SIZE];
// Scripts running now, inside each other.
extern int ScriptDepth;

// One line. fromScript: a script line (or a "say" text): no echo of the command into the
// message list, errors to ScriptErrorText.
void RunCommand(const char* text, int fromScript = 0);
// A line from outside (a peer's relayed chat, an outside program's typed message): as a typed
// line, but the local-only commands are refused.
void RunOutsideCommand(const char* text);
// Runs data\script\<name>.zyn; nothing when the file does not open.
void RunScript(const char* name);
// Runs a script's bytes as RunScript does after reading the file.
void RunScriptText(const char* name, const char* data, size_t size);

// From a script: into ScriptErrorText; else a message line in the error colour.
void CommandError(const char* text, int fromScript);
// 1 when the argument is not empty; else "This command needs a parameter" and 0.
int NeedParameter(const char* argument, int fromScript);
// The argument's first word as a decimal number and the rest (after blanks) into the field
// (cut to size - 1, zero-filled). 41 ("needs 2 parameters") without a rest, else 0.
int ParseNumberArg(const char* argument, int* number, char* field, int fieldSize);
// As ParseNumberArg with a one-character first word, upper-cased; 47 when it is longer.
int ParseLetterArg(const char* argument, char* letter, char* field, int fieldSize);

// True for the command words (and "view save") that start programs or touch files, which
// run only for the local user.
bool CommandIsLocalOnly(const char* word, const char* argument);
// The chat text packet: byte 0 type 1, byte 1 size (text + 5 rounded up to 4), the text and
// its zero from byte 4, zero-padded. The text is cut to CHAT_TEXT_MAX. Returns the size.
int BuildChatPacket(uint8_t out[CHAT_PACKET_MAX], const char* text);
// 127.0.0.1, 10.x.x.x, 172.16-31.x.x, 192.168.x.x written as four decimal numbers.
bool IsLocalAddress(const char* address);
