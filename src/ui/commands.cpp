// The text-command interpreter and script files.
#include "ui/commands.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cartable.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "platform/os/files.h"
#include "race/ainames.h"
#include "race/joinrecord.h"
#include "race/lesson.h"
#include "race/packettypes.h"
#include "race/racerecord.h"
#include "ui/chat.h"
#include "ui/language.h"
#include "ui/messagetexts.h"

// Turns a line of text, typed, read from a script or sent from outside, into an action. Interpret
// splits off the command word, looks it up in kCommands and runs the handler with a CommandLine; a
// word that matches nothing goes to PassOn, which sends it to the host as chat or tries the host
// commands. Handlers act through the entries of CommandServices, which may be null, and report
// failures through CommandError. RunScriptText feeds a script's lines to the same interpreter and
// reads ScriptErrorText after each one, so a failing command must have left its text there by the
// time it returns.
CommandServiceTable CommandServices;
// Holds the error of the script line being run; an empty string means no error so far. There is
// room for one text, so a second error in the same line replaces the first.
char ScriptErrorText[SCRIPT_ERROR_SIZE];
// How many scripts are running inside one another. RunScriptText raises and lowers it; RunScript
// also tests it, so that a script nested too deeply is refused before its file is read.
int ScriptDepth = 0;

namespace {

// Set while a line from outside runs, including the lines it runs in turn ("say").
int OutsideOrigin = 0;

// Numbered messages used as command errors.
enum : int {
    // The values are passed to MessageByCode. ParseNumberArg and ParseLetterArg also return them,
    // with 0 for success, so an error code must not be 0.
    ERR_UNKNOWN = 13,
    ERR_RACE_FULL = 35,
    ERR_UNKNOWN_COMMAND = 38,
    ERR_NEEDS_PARAMETER = 40,
    ERR_NEEDS_2_PARAMETERS = 41,
    ERR_NOT_ENOUGH_PARAMETERS = 42,
    ERR_UNKNOWN_CAR = 44,
    ERR_NOT_VALID = 47,
    ERR_TOO_LONG = 48,
    ERR_LOAD_FAILED = 53,
    ERR_SAVE_FAILED = 54,
};

constexpr int kArgumentWordMax = 15;  // the first word of a two-part argument
// Spawn sizes both its copy of the argument and its list of words from this number, so the two
// stay in step when it changes.
constexpr int kProgramLineMax = 80;   // "exec" and "wait": the whole argument is shorter
constexpr int kSetupNameMax = 15;     // setup and colour names
constexpr int kPlayerNameMax = 23;

// One command line being interpreted.
struct CommandLine {
    // This pointer and the argument point into the caller's text and are not copies, so a handler
    // must not keep them after it returns.
    const char* line;      // the whole line, slash included
    const char* argument;  // the rest after the command word and its blanks
    // Decides where errors go: 1 stores them in ScriptErrorText, 0 shows them in the message list.
    // Handlers must hand it on to each helper that can report an error.
    int fromScript;
};

void Error(int code, int fromScript)
{
    CommandError(MessageByCode(code), fromScript);
}

// An error text with one string in it ("Not allowed : %s").
void ErrorWith(const char* format, const char* value, int fromScript)
{
    // The format must hold exactly one %s and no other conversion, translated texts included. A
    // result longer than the buffer is cut.
    char text[SCRIPT_ERROR_SIZE];
    std::snprintf(text, sizeof text, format, value);
    CommandError(text, fromScript);
}

// A service whose owner is not in this build: the command says so and changes nothing.
bool Available(const void* entry, const char* what, int fromScript)
{
    if (entry)
        return true;
    ErrorWith("%s is not available", what, fromScript);
    return false;
}
// The cast lets one function test entries of different signatures. The result is a bool and the
// error has been reported when it is false, so a caller just stops. Put it after the checks of the
// argument, so that a wrong argument is reported first.
#define SERVICE(entry, what, fs)                                                                   \
    Available(reinterpret_cast<const void*>(CommandServices.entry), what, fs)

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The first word of the argument (at most kArgumentWordMax characters) and the rest after its
// blanks. An argument that is empty gives an empty word.
const char* SplitArgument(const char* argument, char word[kArgumentWordMax + 1])
{
    // A word of more than 15 characters is cut, but the scan still runs to its end, so the rest
    // begins at the next word and not inside this one. "12 brake" gives the word "12" and the rest
    // "brake"; "12" alone gives an empty rest.
    int n = 0;
    const char* p = argument;
    while (*p && *p != ' ') {
        if (n < kArgumentWordMax)
            word[n++] = *p;
        ++p;
    }
    word[n] = 0;
    while (*p == ' ')
        ++p;
    return p;
}

// Callers hand the index straight to a service as a mode or function number, so the order of the
// lists has a meaning: moving an entry changes what its word does.
int FindWordIn(const char* word, const char* const* list, int count)
{
    for (int i = 0; i < count; i++)
        if (EqualNoCase(word, list[i]))
            return i;
    return -1;
}

bool IsDedicated()
{
    return DedicatedLevel != 0;
}

bool LessonRunning()
{
    return LessonState != 0 || LessonCar != nullptr;
}

// A local human drives in the race (the machine's AI drivers are of its connection too).
bool LocalDriving()
{
    // The car, setup, colour and join commands refuse to work while this is true; "spec" without a
    // name needs it to be true.
    return CurrentRace && AnyLocalPlayer(*CurrentRace);
}

// ---------------------------------------------------------------- chat

void SendChat(const char* text, int local)
{
    // The packet is built once, then sent, recorded and shown, so the three cannot differ. A local
    // line is not recorded. Sending and recording are optional services: without them the line
    // still appears on this machine.
    uint8_t packet[CHAT_PACKET_MAX];
    const int size = BuildChatPacket(packet, text);
    if (CommandServices.sendChatPacket)
        CommandServices.sendChatPacket(packet, size, local);
    if (!local && CommandServices.recordChatPacket)
        CommandServices.recordChatPacket(packet, size);
    AddChatMessage(packet, size, LocalConnIndex);
}

// The message filter goes back to all lines whenever the user talks, so that the answers show.
void SendChatLine(const char* text)
{
    // The cast keeps a first byte of 128 or more from turning negative where char is signed.
    // Without the hook no line counts as local.
    int local = MessageHooks.isZoRudPrefix && MessageHooks.isZoRudPrefix(uint8_t(text[0]));
    if (!local)
        MessageFilter = 0;
    SendChat(text, local);
}

// ---------------------------------------------------------------- general commands

std::string ScriptPath(const char* name)
{
    // The name goes into the path as it stands, so it must have passed IsPlainFileName before;
    // otherwise it could lead out of the script folder. CmdRun and RunScript both check it.
    return std::string("data\\script\\") + name + ".zyn";
}

void CmdRun(const CommandLine& c)
{
    if (!NeedParameter(c.argument, c.fromScript))
        return;
    if (std::strlen(c.argument) > SCRIPT_NAME_MAX) {
        CommandError(Msg(M_3a_namelong), c.fromScript);
        return;
    }
    if (!IsPlainFileName(c.argument)) {
        Error(ERR_NOT_VALID, c.fromScript);
        return;
    }
    const std::string path = ScriptPath(c.argument);
    // RunScript returns without a message when the file cannot be sized or read, so a missing file
    // has to be reported here. A script gets the text in its error buffer, the user gets the load
    // failure message.
    if (IsRegularFile(path.c_str()))
        RunScript(c.argument);
    else if (c.fromScript)
        ErrorWith(Msg(M_3g_cantopen), path.c_str(), 1);
    else
        LoadFailMessage(path.c_str());
}

void CmdLog(const CommandLine& c)
{
    // An empty argument is no error here: it switches the log off.
    if (!c.argument[0]) {
        MessageLogOn = 0;
        return;
    }
    if (std::strlen(c.argument) > SCRIPT_NAME_MAX) {
        Error(ERR_TOO_LONG, c.fromScript);
        return;
    }
    if (!IsPlainFileName(c.argument)) {
        Error(ERR_NOT_VALID, c.fromScript);
        return;
    }
    if (!SERVICE(startMessageLog, "The message log", c.fromScript))
        return;
    // The service returns 0 for success and 1 for a name it does not accept; other results are
    // shown as an unknown error.
    const int result = CommandServices.startMessageLog(c.argument);
    if (result == 1)
        Error(ERR_NOT_VALID, c.fromScript);
    else if (result != 0)
        Error(ERR_UNKNOWN, c.fromScript);
}

void Spawn(const CommandLine& c, int wait)
{
    if (!NeedParameter(c.argument, c.fromScript))
        return;
    // 79 characters at most, so that the copy below holds the whole argument and its terminator
    // and no word is cut.
    if (std::strlen(c.argument) >= kProgramLineMax) {
        Error(ERR_TOO_LONG, c.fromScript);
        return;
    }
    if (!SERVICE(spawn, "Starting programs", c.fromScript))
        return;
    // No shell: the words are the program and its arguments as they stand.
    char words[kProgramLineMax];
    std::snprintf(words, sizeof words, "%s", c.argument);
    // A word takes at least one character and a separator, so 79 characters hold at most 40 words;
    // the array has 80 / 2 + 1 = 41 places, the last one for the closing null.
    const char* argv[kProgramLineMax / 2 + 1];
    int count = 0;
    for (char* p = words; *p;) {
        // Blanks are overwritten with terminators, which cuts the copy into strings in place. The
        // argv entries point into that local buffer, so they are valid only until Spawn returns.
        while (*p == ' ' || *p == '\t')
            *p++ = 0;
        if (!*p)
            break;
        argv[count++] = p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    argv[count] = nullptr;
    if (!CommandServices.spawn(argv, count, wait))
        Error(ERR_NOT_VALID, c.fromScript);
}

void CmdExec(const CommandLine& c)
{
    Spawn(c, 0);
}

void CmdWait(const CommandLine& c)
{
    Spawn(c, 1);
}

// "say" runs its text as a line of its own, which may say again: the nesting is bounded so
// that a long line of "/say /say ..." cannot exhaust the stack.
int SayDepth = 0;

// The text after "say" goes through the whole interpreter: "/say hello" sends chat, "/say /car X"
// runs a command. OutsideOrigin is left as it is, so "/say /run x" from outside is refused just
// like "/run x".
void CmdSay(const CommandLine& c)
{
    if (SayDepth >= SCRIPT_DEPTH_MAX) {
        Error(ERR_NOT_VALID, c.fromScript);
        return;
    }
    ++SayDepth;
    if (c.fromScript) {
        RunCommand(c.argument, 1);
    } else {
        // Typed: the error of the line said goes to the message list, not to a script.
        ScriptErrorText[0] = 0;
        // The line runs as a script line although it was typed, so it is not echoed, and an error
        // from any depth of nested "say" ends up in ScriptErrorText, where it is picked up once,
        // below.
        RunCommand(c.argument, 1);
        if (ScriptErrorText[0]) {
            CommandError(ScriptErrorText, 0);
            ScriptErrorText[0] = 0;
        }
    }
    // The depth must come down again on the way out, so no return may be added between the
    // increment and this line.
    --SayDepth;
}

void CmdEcho(const CommandLine& c)
{
    AddMessage(c.argument, MSG_COLOUR_NORMAL);
}

void Quit(const CommandLine& c, int code)
{
    if (SERVICE(quit, "Quitting", c.fromScript))
        CommandServices.quit(code);
}

void CmdExit(const CommandLine& c)
{
    Quit(c, 0);
}

void CmdEntry(const CommandLine& c)
{
    Quit(c, 1);
}

void CmdView(const CommandLine& c)
{
    // The position is the mode number given to setViewMode: "fol" 0, "heli" 1, "cam" 2, "driver"
    // 3, "custom" 4.
    static const char* const kModes[] = {"fol", "heli", "cam", "driver", "custom"};
    const int fs = c.fromScript;
    if (EqualNoCase(c.argument, "save")) {
        if (SERVICE(saveCockpitViews, "Saving views", fs))
            CommandServices.saveCockpitViews();
    } else if (EqualNoCase(c.argument, "reload")) {
        // Both services are tested before either is called, so that views are not loaded without
        // the layout being applied to them afterwards.
        if (SERVICE(loadCockpitViews, "Loading views", fs) &&
            SERVICE(applyViewLayout, "The view layout", fs)) {
            CommandServices.loadCockpitViews();
            CommandServices.applyViewLayout();
        }
    } else {
        const int mode = FindWordIn(c.argument, kModes, 5);
        if (mode < 0)
            Error(ERR_NOT_VALID, fs);
        else if (SERVICE(setViewMode, "The view", fs))
            CommandServices.setViewMode(mode);
    }
}

void CmdFf(const CommandLine& c)
{
    if (NeedParameter(c.argument, c.fromScript) &&
        SERVICE(setFfStrength, "Force feedback", c.fromScript))
        CommandServices.setFfStrength(Clamp(ParseFloat(c.argument), 0.0f, 200.0f));
}

void CmdFov(const CommandLine& c)
{
    if (NeedParameter(c.argument, c.fromScript) &&
        SERVICE(setFieldOfView, "The field of view", c.fromScript))
        CommandServices.setFieldOfView(ParseFloat(c.argument));
}

// A value out of range is pulled to the nearest limit and not refused: "/wheel_turn 1000" sets
// 900.
void ViewValue(const CommandLine& c, int which, float lo, float hi)
{
    if (NeedParameter(c.argument, c.fromScript) &&
        SERVICE(setViewValue, "The cockpit view", c.fromScript))
        CommandServices.setViewValue(which, Clamp(ParseFloat(c.argument), lo, hi));
}

void CmdHeadTilt(const CommandLine& c)
{
    ViewValue(c, VIEW_VALUE_HEAD_TILT, 0.0f, 2.0f);
}
void CmdLateralShift(const CommandLine& c)
{
    ViewValue(c, VIEW_VALUE_LATERAL_SHIFT, 0.0f, 0.1f);
}
void CmdForwardShift(const CommandLine& c)
{
    ViewValue(c, VIEW_VALUE_FORWARD_SHIFT, 0.0f, 0.1f);
}
void CmdVerticalShift(const CommandLine& c)
{
    ViewValue(c, VIEW_VALUE_VERTICAL_SHIFT, 0.0f, 0.1f);
}
void CmdWheelTurn(const CommandLine& c)
{
    ViewValue(c, VIEW_VALUE_WHEEL_TURN, 90.0f, 900.0f);
}

// ---------------------------------------------------------------- control commands

const char* const kAxisFunctions[] = {"steer", "combined", "throttle",  "brake",  "lookh", "lookp",
                                      "lookr", "clutch",   "handbrake", "shiftx", "shifty"};
constexpr int kAxisFunctionCount = 11;

// The position is the function number passed to assignButton and assignKey. Functions that a key
// may have must come first, because CmdKey searches just the first kKeyFunctionCount entries; a
// new entry in the middle moves the numbers of those after it.
const char* const kButtonFunctions[] = {
    "steer_left", "steer_right", "steer_fast", "steer_slow", "throttle",   "brake",     "shift_up",
    "shift_down", "clutch",      "handbrake",  "left_view",  "right_view", "rear_view", "horn",
    "flash",      "reset",       "pit_speed",  "tc_disable", "ignition",   "zoom_in",   "zoom_out",
    "reverse",    "gear_1",      "gear_2",     "gear_3",     "gear_4",     "gear_5",    "gear_6",
    "gear_7",     "ctrl_f1",     "ctrl_f2",    "ctrl_f3",    "ctrl_f4",    "ctrl_f5",   "ctrl_f6",
    "ctrl_f7",    "ctrl_f8",     "ctrl_f9",    "ctrl_f10",   "ctrl_f11",   "ctrl_f12",  "alt_f1",
    "alt_f2",     "alt_f3",      "alt_f4",     "alt_f5",     "alt_f6",     "alt_f7",    "alt_f8",
    "alt_f9",     "alt_f10",     "alt_f11",    "alt_f12"};
constexpr int kButtonFunctionCount = 53;
constexpr int kKeyFunctionCount = 29;  // the functions up to "gear_7" take a key
// FindWordIn trusts the count it is given, so a count larger than the list would make it read past
// the end. This stops the build when the two differ.
static_assert(sizeof kButtonFunctions / sizeof kButtonFunctions[0] == kButtonFunctionCount);

void PressKey(const CommandLine& c, int ctrl, int shift, int alt)
{
    if (!NeedParameter(c.argument, c.fromScript))
        return;
    int key = -1;
    // A single character is the key itself, as a capital: "a" gives 'A', 65. Longer arguments are
    // looked up as key names. Reading argument[1] needs the check above, which makes sure that
    // argument[0] is not the terminator.
    if (!c.argument[1]) {
        key = std::toupper(uint8_t(c.argument[0]));
    } else {
        if (!SERVICE(keyNameCode, "Key names", c.fromScript))
            return;
        key = CommandServices.keyNameCode(c.argument);
    }
    if (key < 0) {
        Error(ERR_NOT_VALID, c.fromScript);
        return;
    }
    if (SERVICE(injectKey, "Key presses", c.fromScript))
        CommandServices.injectKey(ctrl, shift, alt, key);
}

void CmdPress(const CommandLine& c)
{
    PressKey(c, 0, 0, 0);
}
void CmdCtrl(const CommandLine& c)
{
    PressKey(c, 1, 0, 0);
}
void CmdShift(const CommandLine& c)
{
    PressKey(c, 0, 1, 0);
}
void CmdAlt(const CommandLine& c)
{
    PressKey(c, 0, 0, 1);
}

// "number function": the function's index in the list, or -1 after the error is shown.
int NumberAndFunction(const CommandLine& c, const char* const* functions, int count,
                      MessageId unknown, int* number)
{
    // "2 brake" with the axis list sets the number to 2 and returns 3, the place of "brake". The
    // number is written even when the function is unknown, so callers must test the result before
    // they use it.
    char function[COMMAND_WORD_SIZE];
    if (const int e = ParseNumberArg(c.argument, number, function, sizeof function)) {
        Error(e, c.fromScript);
        return -1;
    }
    const int f = FindWordIn(function, functions, count);
    if (f < 0)
        CommandError(Msg(unknown), c.fromScript);
    return f;
}

void CmdAxis(const CommandLine& c)
{
    int number = 0;
    const int f = NumberAndFunction(c, kAxisFunctions, kAxisFunctionCount, M_3g_un_axs_f, &number);
    // The number is clamped and not refused: 100 becomes 63, and -5 becomes -1.
    if (f >= 0 && SERVICE(assignAxis, "Axis bindings", c.fromScript))
        CommandServices.assignAxis(f, ClampInt(number, -1, 63));
}

void CmdInvert(const CommandLine& c)
{
    int number = 0;
    const int f = NumberAndFunction(c, kAxisFunctions, kAxisFunctionCount, M_3g_un_axs_f, &number);
    // Numbers from 1 up all mean inverted; 0 and negative numbers mean not inverted.
    if (f >= 0 && SERVICE(setAxisInvert, "Axis bindings", c.fromScript))
        CommandServices.setAxisInvert(f, number >= 1 ? 1 : 0);
}

void CmdButton(const CommandLine& c)
{
    int number = 0;
    const int f =
        NumberAndFunction(c, kButtonFunctions, kButtonFunctionCount, M_3g_un_btn_f, &number);
    if (f >= 0 && SERVICE(assignButton, "Button bindings", c.fromScript))
        CommandServices.assignButton(f, ClampInt(number, -1, 383));
}

// The keys the race screen keeps for itself, with the text that says what each does.
struct ReservedKey {
    // Compared with the letter from ParseLetterArg, which is a capital, so letters must be stored
    // here as capitals or they will not match. 9 and 27 are the character codes of Tab and Escape.
    int key;
    MessageId use;
};
const ReservedKey kReservedKeys[] = {
    {'1', M_3a_rswtch_r}, {'2', M_3a_rssave_r}, {'4', M_3h_showline}, {',', M_3a_rsless_f},
    {'.', M_3a_rsmore_f}, {'T', M_3a_rstalk_t}, {'P', M_3a_rspausep}, {'H', M_3a_rshistor},
    {'V', M_3a_rsview_v}, {'F', M_3a_rsforces}, {'N', M_3a_rsnamesn}, {9, M_3a_rstab_ne},
    {27, M_3a_rshome_o},
};

void CmdKey(const CommandLine& c)
{
    char letter = 0;
    char function[COMMAND_WORD_SIZE];
    if (const int e = ParseLetterArg(c.argument, &letter, function, sizeof function)) {
        Error(e, c.fromScript);
        return;
    }
    // Tested before the function name, so a reserved key is explained to the user even when the
    // function is misspelt: "/key t horn" says what T does.
    for (const ReservedKey& r : kReservedKeys) {
        if (r.key == uint8_t(letter)) {
            CommandError(Msg(r.use), c.fromScript);
            return;
        }
    }
    // The shorter count leaves out "ctrl_f1" and what follows it; those functions can be bound to
    // buttons but not to keys.
    const int f = FindWordIn(function, kButtonFunctions, kKeyFunctionCount);
    if (f < 0)
        CommandError(Msg(M_3g_un_key_f), c.fromScript);
    else if (SERVICE(assignKey, "Key bindings", c.fromScript))
        CommandServices.assignKey(f, uint8_t(letter));
}

// "no" 0, "yes" 1, else -1.
int YesNo(const char* argument)
{
    if (EqualNoCase(argument, "no"))
        return 0;
    if (EqualNoCase(argument, "yes"))
        return 1;
    return -1;
}

void CmdHideText(const CommandLine& c)
{
    const int hide = YesNo(c.argument);
    if (hide < 0) {
        Error(ERR_NOT_VALID, c.fromScript);
        return;
    }
    if (!SERVICE(setInterfaceShown, "The in-race display", c.fromScript))
        return;
    // The command asks about hiding and the service about showing, so the value is turned round:
    // "yes" passes 0, "no" passes 1.
    CommandServices.setInterfaceShown(hide ? 0 : 1);
    if (hide)
        MessageDisplay = 0;
}

void CmdShowMouse(const CommandLine& c)
{
    const int show = YesNo(c.argument);
    if (show < 0)
        Error(ERR_NOT_VALID, c.fromScript);
    else if (SERVICE(setShowMouse, "The mouse option", c.fromScript))
        CommandServices.setShowMouse(show);
}

// It carries no values itself, so call it after the new setting has been stored, as the shifter
// and clutch commands do. A missing service is not an error, as the setting itself has been
// changed.
void SendCarFlags()
{
    if (CommandServices.sendCarFlags)
        CommandServices.sendCarFlags();
}

void CmdShifter(const CommandLine& c)
{
    // The position is the value given to setShifter: "auto" 0, "sequential" 1, "shifter" 2.
    static const char* const kKinds[] = {"auto", "sequential", "shifter"};
    const int kind = FindWordIn(c.argument, kKinds, 3);
    if (kind < 0) {
        Error(ERR_NOT_VALID, c.fromScript);
        return;
    }
    if (!SERVICE(setShifter, "The gear shift setting", c.fromScript))
        return;
    CommandServices.setShifter(kind);
    SendCarFlags();
}

void CmdAutoClutch(const CommandLine& c)
{
    if (!NeedParameter(c.argument, c.fromScript) ||
        !SERVICE(setAutoClutch, "The clutch setting", c.fromScript))
        return;
    CommandServices.setAutoClutch(ParseInt(c.argument) != 0);
    SendCarFlags();
}

void FunctionKeyText(const CommandLine& c, int firstSlot)
{
    int number = 0;
    char text[FKEY_BYTES];
    if (const int e = ParseNumberArg(c.argument, &number, text, sizeof text)) {
        Error(e, c.fromScript);
        return;
    }
    // Keeps the slot inside the range of the calling command. Ctrl+F5 gives 8 + 5 - 1 = 12 and
    // Alt+F12 gives 20 + 12 - 1 = 31; a 13 with Ctrl would land on the slot of Alt+F1.
    if (number < 1 || number > 12) {
        Error(ERR_NOT_VALID, c.fromScript);
        return;
    }
    CopyTextField(FkeyMessages[firstSlot + number - 1], text, FKEY_BYTES);
}

void CmdCtrlF(const CommandLine& c)
{
    FunctionKeyText(c, 8);  // slots 8..19: Ctrl+F1..F12
}
void CmdAltF(const CommandLine& c)
{
    FunctionKeyText(c, 20);  // slots 20..31: Alt+F1..F12
}

void SteerReduction(const CommandLine& c, int which, const char* format, float lo, float hi)
{
    if (!SERVICE(steerReduction, "The steering settings", c.fromScript))
        return;
    float value = 0;
    // A null pointer asks the service for the present value without changing it; this is the case
    // of a command with no argument.
    const float* set = nullptr;
    if (c.argument[0]) {
        value = Clamp(ParseFloat(c.argument), lo, hi);
        set = &value;
    }
    // Shows what the service returns and not what was typed, so the user sees the value in force.
    // The format must hold one float conversion.
    AddMessageFloat(format, CommandServices.steerReduction(which, set), MSG_COLOUR_NORMAL);
}

void CmdSpeedReduce(const CommandLine& c)
{
    SteerReduction(c, 0, "speedreduce=%.2f", 0.0f, 1.0f);
}
void CmdReduceHalf(const CommandLine& c)
{
    SteerReduction(c, 1, "reducehalf=%.2f", 10.0f, 200.0f);
}

// Names of files the commands read or write in their own folders.
bool PlainNameOk(const CommandLine& c, int maxLength)
{
    // Each failed check reports its own error, so callers must not add another one when this
    // returns false.
    if (!NeedParameter(c.argument, c.fromScript))
        return false;
    if (int(std::strlen(c.argument)) > maxLength) {
        Error(ERR_TOO_LONG, c.fromScript);
        return false;
    }
    if (!IsPlainFileName(c.argument, FILE_NAME_NO_RESERVED)) {
        Error(ERR_NOT_VALID, c.fromScript);
        return false;
    }
    return true;
}

void CmdLoadKb(const CommandLine& c)
{
    // The order of the conditions gives one error per failure: the name check and the service test
    // report their own and end the condition, so the load error is shown only when the service ran
    // and returned 0.
    if (PlainNameOk(c, SCRIPT_NAME_MAX) &&
        SERVICE(loadKeyboardSettings, "Keyboard settings", c.fromScript) &&
        !CommandServices.loadKeyboardSettings(c.argument))
        Error(ERR_LOAD_FAILED, c.fromScript);
}

void CmdSaveKb(const CommandLine& c)
{
    if (PlainNameOk(c, SCRIPT_NAME_MAX) &&
        SERVICE(saveKeyboardSettings, "Keyboard settings", c.fromScript) &&
        !CommandServices.saveKeyboardSettings(c.argument))
        Error(ERR_SAVE_FAILED, c.fromScript);
}

// ---------------------------------------------------------------- car, player and race

void CmdCar(const CommandLine& c)
{
    const int fs = c.fromScript;
    // The car cannot change under a driver in the race, so this comes before any look at the
    // argument.
    if (LocalDriving()) {
        CommandError(Msg(M_3g_drv_alrd), fs);
        return;
    }
    const int index = CarIndexByCode(c.argument);
    if (index < 0) {
        Error(ERR_UNKNOWN_CAR, fs);
        return;
    }
    if (!SERVICE(selectedCar, "Car selection", fs) || !SERVICE(selectCar, "Car selection", fs))
        return;
    // Choosing the car already selected succeeds silently, even when the host no longer allows it.
    if (CommandServices.selectedCar() == index)
        return;
    // One bit for each car index: index 3 is tested with the value 8. Without the service every
    // bit is set, so no car is refused here.
    const uint32_t allowed =
        CommandServices.allowedCars ? CommandServices.allowedCars() : 0xffffffffu;
    if (allowed & (1u << index))
        CommandServices.selectCar(index);
    else if (fs)
        ErrorWith(Msg(M_3g_notallow), CarModelTable[index].name, fs);
    else
        ErrorWith(Msg(M_3g_host_dis), CarModelTable[index].name, fs);
}

// "setup" and "colour": a file data\<folder>\<car code>_<name>.<extension> of the selected car.
bool CarFileExists(const CommandLine& c, const char* folder, const char* extension,
                   MessageId notFound)
{
    const int fs = c.fromScript;
    if (LocalDriving()) {
        CommandError(Msg(M_3g_drv_alrd), fs);
        return false;
    }
    if (!NeedParameter(c.argument, fs))
        return false;
    if (std::strlen(c.argument) > size_t(kSetupNameMax)) {
        CommandError(Msg(M_3a_namelong), fs);
        return false;
    }
    if (!IsPlainFileName(c.argument, FILE_NAME_NO_RESERVED)) {
        Error(ERR_NOT_VALID, fs);
        return false;
    }
    // A missing service gives -1 and is reported as an unknown car. The upper limit protects the
    // table lookup below.
    const int car = CommandServices.selectedCar ? CommandServices.selectedCar() : -1;
    if (car < 0 || car >= CAR_MODEL_COUNT) {
        Error(ERR_UNKNOWN_CAR, fs);
        return false;
    }
    char path[96];
    std::snprintf(path, sizeof path, "data\\%s\\%s_%s.%s", folder, CarModelTable[car].code,
                  c.argument, extension);
    if (!IsRegularFile(path)) {
        CommandError(Msg(notFound), fs);
        return false;
    }
    return true;
}

void CmdSetup(const CommandLine& c)
{
    // The service gets the bare name and not the path that was tested.
    if (CarFileExists(c, "setups", "set", M_3g_setup_nf) &&
        SERVICE(chooseSetup, "Setup selection", c.fromScript))
        CommandServices.chooseSetup(c.argument);
}

void CmdColour(const CommandLine& c)
{
    if (!CarFileExists(c, "colours", "col", M_3g_colournf))
        return;
    // The garage is offered the colours first, and a nonzero answer ends the command. Otherwise,
    // or without that service, the normal colour selection takes the name.
    if (CommandServices.garageLoadColours && CommandServices.garageLoadColours(c.argument))
        return;
    if (SERVICE(chooseColours, "Colour selection", c.fromScript))
        CommandServices.chooseColours(c.argument);
}

void CmdPlayer(const CommandLine& c)
{
    const int fs = c.fromScript;
    char path[96];
    if (!NeedParameter(c.argument, fs))
        return;
    std::snprintf(path, sizeof path, "data\\misc\\%s.ply", c.argument);
    // The length is tested before the path is used, so a path that was cut in the buffer is not
    // looked up. A name that is too long, not plain or without a file gives the same message.
    if (std::strlen(c.argument) > size_t(kPlayerNameMax) || !IsPlainFileName(c.argument) ||
        !IsRegularFile(path)) {
        CommandError(Msg(M_3a_plynotfd), fs);
        return;
    }
    if (CommandServices.guestConnecting && CommandServices.guestConnecting()) {
        CommandError(Msg(M_3g_waitplyc), fs);
        return;
    }
    if (!SERVICE(savePlayer, "Player profiles", fs) || !SERVICE(loadPlayer, "Player profiles", fs))
        return;
    // savePlayer takes no name, so it has to run while LocalPlayer still holds the old one; after
    // the change below it would be called under the new name.
    CommandServices.savePlayer();
    char oldName[sizeof LocalPlayer.name];
    // The whole field is kept and not just the text, so that putting it back restores the exact
    // bytes.
    std::memcpy(oldName, LocalPlayer.name, sizeof oldName);
    CopyTextField(LocalPlayer.name, c.argument, sizeof LocalPlayer.name);
    // On failure the old name comes back, so that a later save does not go out under a profile
    // that was not loaded.
    if (!CommandServices.loadPlayer()) {
        std::memcpy(LocalPlayer.name, oldName, sizeof oldName);
        if (fs)
            ErrorWith(Msg(M_3g_cantopen), path, fs);
        else
            Error(ERR_LOAD_FAILED, fs);
        return;
    }
    // Without the service the change counts as accepted. Otherwise this must follow the load, so
    // that what is sent is the new profile.
    if (CommandServices.sendPlayerChanges && !CommandServices.sendPlayerChanges()) {
        // Not accepted: the old name and its profile come back.
        std::memcpy(LocalPlayer.name, oldName, sizeof oldName);
        CommandServices.loadPlayer();
    }
}

// "spec" with a name that matches no player goes on to the host commands; returns false then.
bool CmdSpec(const CommandLine& c)
{
    const int fs = c.fromScript;
    // Returning true means that the line has been dealt with, here by ignoring it; it does not go
    // on to the host commands.
    if (!CurrentRace || LessonRunning())
        return true;
    if (IsDedicated()) {
        CommandError(Msg(M_3g_comnoded), fs);
        return true;
    }
    if (!c.argument[0]) {
        if (!LocalDriving())
            CommandError(Msg(M_3g_drv_noin), fs);
        else if (SERVICE(spectateSelf, "Spectating", fs))
            CommandServices.spectateSelf();
        return true;
    }
    PlayerSlot* slot = FindPlayerByName(*CurrentRace, c.argument, true);
    // The one case that is passed on: the host commands then get the whole line. A missing service
    // below returns true instead, so that its error is not followed by a second answer.
    if (!slot)
        return false;
    if (SERVICE(spectatePlayer, "Spectating", fs))
        CommandServices.spectatePlayer(slot);
    return true;
}

bool RaceFull()
{
    // False without a race, so callers that need one must test for it themselves, as CmdJoin does.
    return CurrentRace && CurrentRace->PlayerCount >= MaxPlayers;
}

bool CarSelected()
{
    return CommandServices.selectedCar && CommandServices.selectedCar() >= 0;
}

void CmdJoin(const CommandLine& c)
{
    const int fs = c.fromScript;
    if (!CurrentRace || LessonRunning())
        return;
    // One reason is reported, that of the first test that fails. At the end the race setup is
    // asked to take the join, and tryJoinRace is called only when it declines or its service is
    // missing.
    if (IsDedicated())
        CommandError(Msg(M_3g_comnoded), fs);
    else if (RaceFull())
        Error(ERR_RACE_FULL, fs);
    else if (!CarSelected())
        CommandError(Msg(M_3a_nocarsel), fs);
    else if (LocalDriving())
        CommandError(Msg(M_3g_drv_alrd), fs);
    else if (CommandServices.raceSetupJoin && CommandServices.raceSetupJoin())
        return;
    else if (SERVICE(tryJoinRace, "Joining", fs))
        CommandServices.tryJoinRace();
}

void CmdLeave(const CommandLine& c)
{
    const int fs = c.fromScript;
    if (!CurrentRace)
        return;
    // Leaving is for a guest in multiplayer; the host and a single-player race both get the
    // message for guests.
    if (IsDedicated())
        CommandError(Msg(M_3g_comnoded), fs);
    else if (IsHost || !MpModeOn)
        CommandError(Msg(M_3g_comguest), fs);
    else if (SERVICE(leaveHost, "Leaving", fs))
        CommandServices.leaveHost();
}

void CmdZoRud(const CommandLine& c)
{
    if (!SERVICE(zoRudStart, "The outside-program interface", c.fromScript))
        return;
    // Without an argument the command just shows the status. A port outside 1..65535 is passed on
    // as 0, so 70000 becomes 0. The status is read after the start, so it tells the outcome.
    if (c.argument[0]) {
        const int port = ParseInt(c.argument);
        CommandServices.zoRudStart(port >= 1 && port <= 65535 ? port : 0);
    }
    if (CommandServices.zoRudStatus)
        AddMessage(CommandServices.zoRudStatus(), MSG_COLOUR_NORMAL);
}

void CmdO(const CommandLine& c)
{
    if (!MessageHooks.zoRudOpen || !MessageHooks.zoRudOpen() || !MessageHooks.sendZoRudMsgOut) {
        CommandError(Msg(M_3g_insimnop), c.fromScript);
        return;
    }
    // A missing id hook gives 0 and does not stop the message; the open and send hooks tested
    // above are the ones it cannot do without.
    const int connId = MessageHooks.connectionId ? MessageHooks.connectionId(LocalConnIndex) : 0;
    const int playerId =
        MessageHooks.connectionPlayerId ? MessageHooks.connectionPlayerId(LocalConnIndex) : 0;
    MessageHooks.sendZoRudMsgOut(connId, playerId, 3, 0, c.argument);
}

void CmdSp(const CommandLine& c)
{
    if (!CommandServices.entryOpenRaceSetup || !CommandServices.entryOpenRaceSetup())
        CommandError(Msg(M_3g_comentry), c.fromScript);
}

void CmdMp(const CommandLine& c)
{
    const int fs = c.fromScript;
    char address[kArgumentWordMax + 1];
    const char* port = SplitArgument(c.argument, address);
    if (!port[0]) {
        Error(ERR_NOT_ENOUGH_PARAMETERS, fs);
        return;
    }
    const size_t length = std::strlen(address);
    bool digits = true;
    // The characters are checked separately, so that "+80" or "80a" is refused whatever number
    // ParseInt makes of it.
    for (const char* p = port; *p; ++p)
        digits = digits && *p >= '0' && *p <= '9';
    const int portNumber = ParseInt(port);
    if (length < 7 || length > 15 || !IsLocalAddress(address) || std::strlen(port) > 5 || !digits ||
        portNumber < 1 || portNumber > 65535) {
        Error(ERR_NOT_VALID, fs);
        return;
    }
    if (!CommandServices.directJoin || !CommandServices.directJoin(address, portNumber))
        CommandError(Msg(M_3g_comentry), fs);
}

void LoadReplay(const CommandLine& c, int kind)
{
    if (!PlainNameOk(c, SCRIPT_NAME_MAX))
        return;
    // Only a result of 1 is success. A missing service gives the same message as a refusal.
    if (!CommandServices.loadReplay || CommandServices.loadReplay(kind, c.argument) != 1)
        CommandError(Msg(M_3g_comentry), c.fromScript);
}

void CmdSpr(const CommandLine& c)
{
    LoadReplay(c, 1);
}
void CmdMpr(const CommandLine& c)
{
    LoadReplay(c, 2);
}

// The AI name of index i as a text.
void AiName(int i, char out[24])
{
    // The terminator is forced because a name may fill all 24 bytes of the table's field. The
    // index must be within 0..AI_NAME_COUNT - 1; it is not checked here.
    std::memcpy(out, AiNames[i].Name, 24);
    out[23] = 0;
}

bool NameInRace(const char* name)
{
    if (!CurrentRace)
        return false;
    // Both limits are needed: the count says which slots are in use, MAX_PLAYERS keeps the loop
    // inside the array if the count is larger.
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; i++)
        if (EqualNoCase(CurrentRace->Slots[i].Join.Name, name))
            return true;
    return false;
}

void CmdAi(const CommandLine& c)
{
    const int fs = c.fromScript;
    if (LessonRunning())
        return;
    if (IsDedicated()) {
        CommandError(Msg(M_3g_comnoded), fs);
        return;
    }
    if (RaceFull()) {
        Error(ERR_RACE_FULL, fs);
        return;
    }
    if (!CarSelected()) {
        CommandError(Msg(M_3a_nocarsel), fs);
        return;
    }
    // A nonzero answer ends the command with no message from here. The check that follows works
    // differently: it returns the reason as text, or null to allow the driver.
    if (CommandServices.actionRefusal && CommandServices.actionRefusal("add AI driver"))
        return;
    if (CommandServices.aiRefusal) {
        if (const char* reason = CommandServices.aiRefusal()) {
            CommandError(reason, fs);
            return;
        }
    }
    char name[24] = {};
    if (!c.argument[0]) {
        // The name doubles as the found mark: it is emptied again when it is taken, which keeps
        // the loop going. With entries 0 and 1 in the race it stops holding entry 2. An empty
        // table entry is passed over in the same way.
        for (int i = 0; i < AI_NAME_COUNT && !name[0]; i++) {
            AiName(i, name);
            if (NameInRace(name))
                name[0] = 0;
        }
        // When each AI name is already driving there is nobody left to add, which is reported as a
        // full race.
        if (!name[0]) {
            Error(ERR_RACE_FULL, fs);
            return;
        }
    } else {
        int found = -1;
        // The loop ends on the match, so the name holds the table's spelling and not the user's;
        // that spelling is what the request sends.
        for (int i = 0; i < AI_NAME_COUNT && found < 0; i++) {
            AiName(i, name);
            if (EqualNoCase(name, c.argument))
                found = i;
        }
        if (found < 0) {
            CommandError(Msg(M_3g_unknwnai), fs);
            return;
        }
        if (NameInRace(name)) {
            CommandError(Msg(M_3g_drv_alrd), fs);
            return;
        }
    }
    if (SERVICE(requestAddAi, "AI drivers", fs))
        CommandServices.requestAddAi(name);
}

bool OnRaceSetup(const CommandLine& c)
{
    // Reports the error itself, so callers just stop when it is false. A missing service counts as
    // not being on the race setup.
    if (CommandServices.onRaceSetup && CommandServices.onRaceSetup())
        return true;
    CommandError(Msg(M_3g_comsetup), c.fromScript);
    return false;
}

void CmdReady(const CommandLine& c)
{
    if (IsDedicated())
        CommandError(Msg(M_3g_comnoded), c.fromScript);
    else if (OnRaceSetup(c) && SERVICE(raceSetupReady, "The race setup", c.fromScript))
        CommandServices.raceSetupReady();
}

void CmdCancel(const CommandLine& c)
{
    if (IsDedicated())
        CommandError(Msg(M_3g_comnoded), c.fromScript);
    else if (OnRaceSetup(c) && SERVICE(raceSetupCancelReady, "The race setup", c.fromScript))
        CommandServices.raceSetupCancelReady();
}

void CmdClear(const CommandLine& c)
{
    if (!OnRaceSetup(c) || !SERVICE(queueGamePacket, "Game packets", c.fromScript))
        return;
    const uint8_t packet[4] = {PKT_GRID, 2, 0, 0};  // code 2: clear the grid
    CommandServices.queueGamePacket(packet, 4);
}

// Does nothing, but its entry in the table is needed: it stops "/out" from being passed on as an
// unknown command.
void CmdOut(const CommandLine&) {}

// The commands in the order they are tried. A handler that returns false passes the line on to
// the host commands.
struct CommandEntry {
    const char* word;
    // Exactly one of the two handlers must be set: Interpret tries this one first and calls the
    // other without a null test.
    void (*run)(const CommandLine&);
    bool (*runOrPass)(const CommandLine&);
};

// The first entry whose word matches, ignoring case, is used. A new command that starts programs
// or touches files also needs an entry in kLocalOnly, or lines from outside can run it.
const CommandEntry kCommands[] = {
    {"run", CmdRun, nullptr},
    {"log", CmdLog, nullptr},
    {"exec", CmdExec, nullptr},
    {"wait", CmdWait, nullptr},
    {"say", CmdSay, nullptr},
    {"echo", CmdEcho, nullptr},
    {"exit", CmdExit, nullptr},
    {"entry", CmdEntry, nullptr},
    {"view", CmdView, nullptr},
    {"ff", CmdFf, nullptr},
    {"fov", CmdFov, nullptr},
    {"head_tilt", CmdHeadTilt, nullptr},
    {"lateral_shift", CmdLateralShift, nullptr},
    {"forward_shift", CmdForwardShift, nullptr},
    {"vertical_shift", CmdVerticalShift, nullptr},
    {"wheel_turn", CmdWheelTurn, nullptr},
    {"press", CmdPress, nullptr},
    {"ctrl", CmdCtrl, nullptr},
    {"shift", CmdShift, nullptr},
    {"alt", CmdAlt, nullptr},
    {"axis", CmdAxis, nullptr},
    {"invert", CmdInvert, nullptr},
    {"button", CmdButton, nullptr},
    {"key", CmdKey, nullptr},
    {"hidetext", CmdHideText, nullptr},
    {"showmouse", CmdShowMouse, nullptr},
    {"shifter", CmdShifter, nullptr},
    {"autoclutch", CmdAutoClutch, nullptr},
    {"ctrlf", CmdCtrlF, nullptr},
    {"altf", CmdAltF, nullptr},
    {"speedreduce", CmdSpeedReduce, nullptr},
    {"reducehalf", CmdReduceHalf, nullptr},
    {"loadkb", CmdLoadKb, nullptr},
    {"savekb", CmdSaveKb, nullptr},
    {"car", CmdCar, nullptr},
    {"setup", CmdSetup, nullptr},
    {"colour", CmdColour, nullptr},
    {"player", CmdPlayer, nullptr},
    {"spec", nullptr, CmdSpec},
    {"join", CmdJoin, nullptr},
    {"leave", CmdLeave, nullptr},
    {"zorud", CmdZoRud, nullptr},
    {"o", CmdO, nullptr},
    {"sp", CmdSp, nullptr},
    {"mp", CmdMp, nullptr},
    {"spr", CmdSpr, nullptr},
    {"mpr", CmdMpr, nullptr},
    {"ai", CmdAi, nullptr},
    {"ready", CmdReady, nullptr},
    {"cancel", CmdCancel, nullptr},
    {"clear", CmdClear, nullptr},
    {"out", CmdOut, nullptr},
};

// Commands that start programs or touch files: the local user's alone. "view" writes the
// cockpit views with "save"; "player" saves the current profile before it changes; the
// function-key texts are saved with the program's files and run as the user's own lines when
// the key is pressed, so a line from outside must not plant one.
struct LocalOnlyCommand {
    const char* word;
    const char* argument;  // null: with any argument
};
// "view" is listed with "save" alone, so outside lines can still change the view. "say" need not
// be here, because the line it runs is checked in its turn, and "//name" is checked as "run".
const LocalOnlyCommand kLocalOnly[] = {
    {"run", nullptr},    {"log", nullptr},    {"exec", nullptr}, {"wait", nullptr},
    {"loadkb", nullptr}, {"savekb", nullptr}, {"view", "save"},  {"player", nullptr},
    {"ctrlf", nullptr},  {"altf", nullptr},
};

// Unmatched words: a guest's line goes to the host as chat; otherwise the host commands.
void PassOn(const char* line, int fromScript)
{
    // During playback a guest's line is not sent as chat but goes to the host commands on this
    // machine.
    if (MpModeOn && !IsHost && !MprPlaybackOn) {
        SendChatLine(line);
        return;
    }
    if (!CommandServices.hostCommand) {
        Error(ERR_UNKNOWN_COMMAND, fromScript);
        return;
    }
    char reply[SCRIPT_ERROR_SIZE] = {};
    // 0 means that the line is no host command, and it is sent as chat; 2 means that the reply
    // holds an error to show. Other results need nothing more here.
    const int result = CommandServices.hostCommand(line, reply, sizeof reply);
    if (result == 0) {
        SendChatLine(line);
    } else if (result == 2) {
        reply[sizeof reply - 1] = 0;
        int found = 0;
        // The reply is replaced by its translation if there is one. The flag chooses how a typed
        // line's message is encoded: MSG_SYSTEM for a translated text, MSG_LATIN for the reply as
        // it came.
        const char* text = FindTranslation(reply, &found);
        if (fromScript)
            CommandError(text, 1);
        else
            AddMessageTo(text, MSG_COLOUR_ERROR, found ? MSG_SYSTEM : MSG_LATIN);
    }
}

void Interpret(const char* text, int fromScript)
{
    if (!text || !text[0])
        return;
    // Plain text is chat, but it counts against the limit of commands, which does not apply on the
    // host. A refused line is dropped without an error text.
    if (text[0] != '/') {
        if (CommandRateOk())
            SendChatLine(text);
        return;
    }
    if (!text[1])
        return;
    char word[COMMAND_WORD_SIZE];
    const char* argument;
    if (text[1] == '/') {
        // "//name" runs the script of that name.
        std::snprintf(word, sizeof word, "run");
        // "//warmup" becomes the word "run" with the argument "warmup". This comes before the
        // check for outside lines, so the short form is held to the same rule as "/run".
        argument = text + 2;
        while (*argument == ' ')
            ++argument;
    } else {
        // The word also ends at '=', so "/speedreduce=0.5" and "/speedreduce 0.5" both give the
        // word "speedreduce" and the argument "0.5".
        argument = CopyWord(sizeof word, word, text);
    }
    // An action line is sent whole, with its "/me", and leaves before the echo, since the user
    // sees it as chat anyway.
    if (EqualNoCase(word, "me")) {
        if (!CommandRateOk())
            return;
        MessageFilter = 0;
        SendChat(text, 0);
        return;
    }
    if (!fromScript)
        AddMessageNoRelay(text, MSG_COLOUR_COMMAND);
    // Depends on OutsideOrigin and not on fromScript, because a line run by "say" has fromScript
    // set wherever it came from. It must stay ahead of the table search, which runs the handler as
    // soon as it finds one.
    if (OutsideOrigin && CommandIsLocalOnly(word, argument)) {
        ErrorWith("Command refused : /%s is for the local user only", word, fromScript);
        return;
    }
    const CommandLine line{text, argument, fromScript};
    for (const CommandEntry& e : kCommands) {
        if (!EqualNoCase(word, e.word))
            continue;
        if (e.run) {
            e.run(line);
            return;
        }
        if (e.runOrPass(line))
            return;
        // Leaves the search and reaches PassOn, the same way as a word that is not in the table.
        break;
    }
    PassOn(text, fromScript);
}

}  // namespace

bool CommandIsLocalOnly(const char* word, const char* argument)
{
    // The argument is compared as a whole, ignoring case: "view save" matches, "view save x" does
    // not.
    for (const LocalOnlyCommand& l : kLocalOnly)
        if (EqualNoCase(word, l.word) && (!l.argument || EqualNoCase(argument, l.argument)))
            return true;
    return false;
}

void RunCommand(const char* text, int fromScript)
{
    Interpret(text, fromScript);
}

void RunOutsideCommand(const char* text)
{
    // The old value is put back instead of 0, so that an outside line run within another does not
    // lift the mark from the rest of the outer one.
    const int before = OutsideOrigin;
    OutsideOrigin = 1;
    Interpret(text, 0);
    OutsideOrigin = before;
}

void CommandError(const char* text, int fromScript)
{
    // The text goes through "%s" so that a percent sign in it is not read as a conversion. Null
    // becomes an empty text, which a script takes as no error.
    if (fromScript)
        std::snprintf(ScriptErrorText, sizeof ScriptErrorText, "%s", text ? text : "");
    else
        AddMessage(text ? text : "", MSG_COLOUR_ERROR);
}

int NeedParameter(const char* argument, int fromScript)
{
    if (argument && argument[0])
        return 1;
    Error(ERR_NEEDS_PARAMETER, fromScript);
    return 0;
}

int ParseNumberArg(const char* argument, int* number, char* field, int fieldSize)
{
    char word[kArgumentWordMax + 1];
    // "12 hello there" gives the number 12 and the field "hello there"; the field keeps the whole
    // rest, blanks included. With "12" alone the number is still written, the field is empty and
    // the result is ERR_NEEDS_2_PARAMETERS.
    const char* rest = SplitArgument(argument ? argument : "", word);
    *number = ParseInt(word);  // clamped to the int range; 0 when it is no number
    if (fieldSize > 0)
        CopyTextField(field, rest, fieldSize);
    return rest[0] ? 0 : ERR_NEEDS_2_PARAMETERS;
}

int ParseLetterArg(const char* argument, char* letter, char* field, int fieldSize)
{
    char word[kArgumentWordMax + 1];
    const char* rest = SplitArgument(argument ? argument : "", word);
    *letter = char(std::toupper(uint8_t(word[0])));
    if (fieldSize > 0)
        CopyTextField(field, rest, fieldSize);
    if (!rest[0])
        return ERR_NEEDS_2_PARAMETERS;
    // The first part must be a single character: "f horn" gives 'F' and "horn", "ff horn" is not
    // valid. A missing second part is reported before this, so "ff" alone gives the other error.
    return word[0] && word[1] ? ERR_NOT_VALID : 0;
}

int BuildChatPacket(uint8_t out[CHAT_PACKET_MAX], const char* text)
{
    // Clearing the whole buffer supplies the terminator and the padding after the text, so no old
    // bytes of the caller's buffer are sent.
    std::memset(out, 0, CHAT_PACKET_MAX);
    size_t length = text ? std::strlen(text) : 0;
    if (length > size_t(CHAT_TEXT_MAX))
        length = CHAT_TEXT_MAX;
    if (length)
        std::memcpy(out + 4, text, length);
    // 4 header bytes, the text and at least one zero, rounded up to a multiple of 4. "hello" gives
    // (5 + 8) & ~3 = 12, and a text of 3 characters gives 8.
    const int size = int((length + 5 + 3) & ~size_t(3));
    out[0] = 1;
    // The size must fit in one byte, so CHAT_TEXT_MAX must not go above 247: that gives 252, while
    // 248 would give 256 and be stored as 0.
    out[1] = uint8_t(size);
    return size;
}

bool IsLocalAddress(const char* address)
{
    int part[4];
    int used = 0;
    // %n stores how many characters were read, and the test of address[used] refuses anything
    // after the fourth number. It is evaluated only when all four numbers were read, so the count
    // has been set by then.
    if (!address ||
        std::sscanf(address, "%3d.%3d.%3d.%3d%n", &part[0], &part[1], &part[2], &part[3], &used) !=
            4 ||
        address[used] != 0)
        return false;
    for (int p : part)
        if (p < 0 || p > 255)
            return false;
    for (const char* c = address; *c; ++c)
        if (*c != '.' && (*c < '0' || *c > '9'))
            return false;
    if (part[0] == 127 && part[1] == 0 && part[2] == 0 && part[3] == 1)
        return true;
    return part[0] == 10 || (part[0] == 172 && part[1] >= 16 && part[1] <= 31) ||
           (part[0] == 192 && part[1] == 168);
}

// ---------------------------------------------------------------- scripts

void RunScript(const char* name)
{
    if (ScriptDepth >= SCRIPT_DEPTH_MAX) {
        AddMessage(Msg(M_3g_scrtooma), MSG_COLOUR_ERROR);
        return;
    }
    if (!name || !IsPlainFileName(name))
        return;
    const std::string path = ScriptPath(name);
    std::uint64_t size = 0;
    if (!FileSize(path.c_str(), &size))
        return;
    // Tested before reading so that a file that is too long gets its message. The bounded read
    // below keeps the limit even if the file has grown since.
    if (size > uint64_t(SCRIPT_BYTES_MAX)) {
        AddMessage(Msg(M_3g_scrtoolo), MSG_COLOUR_ERROR);
        return;
    }
    std::string data;
    if (!ReadFileBounded(path.c_str(), SCRIPT_BYTES_MAX, &data))
        return;
    RunScriptText(name, data.data(), data.size());
}

// The data is used with its size and needs no terminator. The name appears only in messages, so it
// need not be that of a file.
void RunScriptText(const char* name, const char* data, size_t size)
{
    if (!name)
        name = "";
    if (ScriptDepth >= SCRIPT_DEPTH_MAX) {
        AddMessage(Msg(M_3g_scrtooma), MSG_COLOUR_ERROR);
        return;
    }
    if (size == 0) {
        AddMessage(Msg(M_3g_scrempty), MSG_COLOUR_ERROR);
        return;
    }
    if (size > size_t(SCRIPT_BYTES_MAX)) {
        AddMessage(Msg(M_3g_scrtoolo), MSG_COLOUR_ERROR);
        return;
    }
    // From here on the function must reach the decrement at its end, which is why the loop leaves
    // with break and not return.
    ++ScriptDepth;
    int lineNumber = 1;
    size_t i = 0;
    while (i < size) {
        while (i < size && (data[i] == ' ' || data[i] == '\t'))
            ++i;
        char line[SCRIPT_LINE_MAX];
        int n = 0;
        // The slash may be left out in a script: "car X" runs as "/car X". An empty line becomes a
        // lone slash, which is skipped below.
        if (i >= size || data[i] != '/')
            line[n++] = '/';
        bool tooLong = false;
        for (; i < size && data[i] != '\r' && data[i] != '\n'; ++i) {
            const uint8_t c = uint8_t(data[i]);
            // Control characters, tabs inside the line among them, are dropped and not replaced by
            // blanks.
            if (c < 32)
                continue;
            if (n >= SCRIPT_LINE_MAX - 1) {
                tooLong = true;
                break;
            }
            line[n++] = char(c);
        }
        // A line that does not fit, with its terminator, in SCRIPT_LINE_MAX ends the whole script:
        // neither the cut line nor those after it are run.
        if (tooLong) {
            char text[SCRIPT_ERROR_SIZE];
            std::snprintf(text, sizeof text, Msg(M_3g_xlnxtool), name, lineNumber);
            AddMessage(text, MSG_COLOUR_ERROR);
            break;
        }
        // Trailing blanks would otherwise become part of the argument, and words and file names
        // are compared as a whole.
        while (n > 0 && line[n - 1] == ' ')
            --n;
        line[n] = 0;
        // Lines that begin with "//" are comments in a script; the short form of "run" works only
        // for lines that come from elsewhere. A longer line than the lone slash is needed to run
        // anything.
        if (n > 1 && line[1] != '/') {
            // Emptied before the command so that what is found afterwards belongs to this line. An
            // error is shown with the script's name and line number, and the script goes on with
            // the next line.
            ScriptErrorText[0] = 0;
            RunCommand(line, 1);
            if (ScriptErrorText[0]) {
                char text[SCRIPT_ERROR_SIZE];
                std::snprintf(text, sizeof text, Msg(M_3g_x_ln_x_x), name, lineNumber,
                              ScriptErrorText);
                AddMessage(text, MSG_COLOUR_ERROR);
            }
        }
        // A carriage return followed by a line feed is one line end. The line number rises with
        // the line feed, so such a pair counts once.
        if (i < size && data[i] == '\r')
            ++i;
        if (i < size && data[i] == '\n') {
            ++i;
            ++lineNumber;
        }
    }
    // An error of the last line was shown here; the line that ran this script must not show
    // it again as its own.
    ScriptErrorText[0] = 0;
    --ScriptDepth;
}
