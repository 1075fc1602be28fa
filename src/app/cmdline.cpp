/*
 * Turns a command line, or an option file in the same form, into start-up settings. Options led by
 * a slash are split off from left to right, looked up by name and written straight to globals such
 * as StartMode, Cfg and the RaceTest values, so a start option has to come before the options that
 * detail it. A failure leaves its text in CommandLineError and sets StartMode to START_ERROR,
 * while settings applied before it stay applied. What depends on the whole text, such as the race
 * test's track check and the packet limit, waits until parsing has succeeded.
 */
#include "app/cmdline.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/config.h"
#include "app/profile.h"
#include "app/quit.h"
#include "app/venueview.h"
#include "core/cartable.h"
#include "core/datafile.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/strings.h"
#include "core/tracktable.h"
#include "extif/zorud.h"
#include "net/hostsetup.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "track/layout.h"

// Zero means no race test. Both "race" and "hotlap" store their laps here, and RaceTestHotLap
// tells the two apart.
int RaceTestLaps = 0;
int RaceTestSpeed = 1;
int RaceTestHotLap = 0;
int RaceTestCars = 1;
// -1 stands for "not given"; the option itself takes 0 to 4.
int RaceTestView = -1;
int RaceTestAi = 0;
char CommandLineError[COMMAND_ERROR_SIZE];
int ExitCode = 0;
// The file patterns are format strings whose one %s takes the name, so a folder name put into them
// must not contain a '%'. ApplyDataFolder rewrites all four patterns in this form.
char MprFilePattern[PATH_PATTERN_SIZE] = "data\\mpr\\%s.mpr";
char MprListPattern[PATH_PATTERN_SIZE] = "data\\mpr\\*.mpr";
char LayoutFilePattern[PATH_PATTERN_SIZE] = "data\\layout\\%s.lyt";
char LayoutListPattern[PATH_PATTERN_SIZE] = "data\\layout\\%s_*.lyt";

// The index of a word is its Option value, because ParseText uses the result of FindWord directly
// as the option. Table and enum must therefore keep the same order; a word added to one of them
// alone would make the names after it run the wrong case.
const char* const CommandOptionTable[COMMAND_OPTION_COUNT] = {
    "cfg",       "host",       "join",     "hlvc",      "kill",      "gamepass",  "usemaster",
    "pass",      "admin",      "ip",       "port",      "track",     "weather",   "cars",
    "maxguests", "adminslots", "carsmax",  "carshost",  "carsguest", "pps",       "qual",
    "laps",      "hours",      "wind",     "dedicated", "vote",      "select",    "midrace",
    "mustpit",   "canreset",   "fcv",      "cruise",    "rstmin",    "rstend",    "autokick",
    "start",     "zorud",      "player",   "windowed",  "welcome",   "tracks",    "log",
    "ndebug",    "autosave",   "mprdir",   "lytdir",    "race",      "racespeed", "view",
    "hotlap",    "racecars",   "raceview", "raceai",
};

namespace {

// The start options stand first, up to OPT_KILL, since IsStartOption is a plain comparison with
// that value. A new ordinary option belongs after it.
enum Option {
    OPT_CFG,
    OPT_HOST,
    OPT_JOIN,
    OPT_HLVC,
    OPT_KILL,
    OPT_GAMEPASS,
    OPT_USEMASTER,
    OPT_PASS,
    OPT_ADMIN,
    OPT_IP,
    OPT_PORT,
    OPT_TRACK,
    OPT_WEATHER,
    OPT_CARS,
    OPT_MAXGUESTS,
    OPT_ADMINSLOTS,
    OPT_CARSMAX,
    OPT_CARSHOST,
    OPT_CARSGUEST,
    OPT_PPS,
    OPT_QUAL,
    OPT_LAPS,
    OPT_HOURS,
    OPT_WIND,
    OPT_DEDICATED,
    OPT_VOTE,
    OPT_SELECT,
    OPT_MIDRACE,
    OPT_MUSTPIT,
    OPT_CANRESET,
    OPT_FCV,
    OPT_CRUISE,
    OPT_RSTMIN,
    OPT_RSTEND,
    OPT_AUTOKICK,
    OPT_START,
    OPT_ZORUD,
    OPT_PLAYER,
    OPT_WINDOWED,
    OPT_WELCOME,
    OPT_TRACKS,
    OPT_LOG,
    OPT_NDEBUG,
    OPT_AUTOSAVE,
    OPT_MPRDIR,
    OPT_LYTDIR,
    OPT_RACE,
    OPT_RACESPEED,
    OPT_VIEW,
    OPT_HOTLAP,
    OPT_RACECARS,
    OPT_RACEVIEW,
    OPT_RACEAI,
};

// In these lists the position of a word is the value that gets stored: "nogfx" gives
// DedicatedLevel 2, "spec" gives autoKick 3. Reordering a list changes the meaning of the
// settings.
const char* const YesNoWords[] = {"no", "yes"};
const char* const DedicatedWords[] = {"no", "yes", "nogfx", "invisible"};
const char* const UseMasterWords[] = {"no", "yes", "hidden"};
const char* const AutoKickWords[] = {"no", "kick", "ban", "spec"};
const char* const StartWords[] = {"fixed", "finish", "reverse", "random"};

// Option names and values are shorter than this.
constexpr size_t kMaxOptionText = 96;
// Option files that name further option files: deeper than this is taken for a loop.
constexpr int kMaxOptionFileDepth = 8;

// Port asked for by "zorud", held back until the whole text has parsed; 0 means there is nothing
// to start.
int pendingZoRudPort = 0;

// Records the failure and switches StartMode to START_ERROR. A second call replaces the first
// text, and a text longer than the buffer is cut. The format attribute lets the compiler check the
// arguments against the format.
void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(CommandLineError, sizeof CommandLineError, format, args);
    va_end(args);
    StartMode = START_ERROR;
}

// Copies with a cut at the field's size and a closing zero, so callers that want a refusal instead
// of a cut check the length first.
void SetText(char* field, size_t size, const char* text)
{
    std::snprintf(field, size, "%s", text);
}

bool IsStartOption(int option)
{
    return option <= OPT_KILL;
}

// A whole decimal number, an optional sign and digits only: "4x" or "1e3" is no number.
bool ParseWholeNumber(const std::string& text, int* out)
{
    // Leading spaces are skipped. For a text of spaces alone find_first_not_of gives npos, which
    // min turns into the text's size, so substr yields an empty string instead of throwing.
    const std::string value = text.substr(std::min(text.find_first_not_of(' '), text.size()));
    size_t i = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    // At least one digit has to follow the sign, and nine at most: 999999999 still fits an int, so
    // the conversion cannot overflow.
    if (i >= value.size() || value.size() - i > 9)
        return false;
    for (size_t k = i; k < value.size(); k++)
        if (value[k] < '0' || value[k] > '9')
            return false;
    *out = ParseInt(value.c_str());
    return true;
}

// A number option: true with the value when it is a whole number in lo..hi.
bool NumberIn(const std::string& value, const char* name, int lo, int hi, int* out)
{
    // Reads into a local first, so the setting behind out keeps its old value when the text is
    // refused.
    int v = 0;
    if (!ParseWholeNumber(value, &v) || v < lo || v > hi) {
        Fail("Out of bounds : %s", name);
        return false;
    }
    *out = v;
    return true;
}

// Stores the position of the word in the list, ignoring case. On an unknown word out is left alone
// and the failure names the option.
bool WordIn(const std::string& value, const char* name, const char* const* list, int n, int* out)
{
    int v = FindWord(value.c_str(), list, n);
    if (v < 0) {
        Fail("Unknown %s option", name);
        return false;
    }
    *out = v;
    return true;
}

bool AllDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool FileIsThere(const char* path)
{
    return IsRegularFile(path);
}

// "track" asked for a reverse drive that its configuration does not allow.
bool trackReverseRefused = false;

// Takes two letters of the venue code, one digit for the configuration and an optional "r" for
// reverse. With a code beginning "AB", "ab2r" would ask for configuration 2 reversed. Letters are
// compared without regard to case. The track globals change only once the whole text has been
// accepted.
bool ApplyTrack(const std::string& v)
{
    if (v.size() != 3 && v.size() != 4) {
        Fail("Unknown track");
        return false;
    }
    int venue = -1;
    for (int i = 0; i < TRACK_VENUE_COUNT; i++) {
        const char* code = TrackTable[i].code;
        if (std::toupper((unsigned char)v[0]) == std::toupper((unsigned char)code[0]) &&
            std::toupper((unsigned char)v[1]) == std::toupper((unsigned char)code[1])) {
            venue = i;
            break;
        }
    }
    if (venue < 0) {
        Fail("Unknown track");
        return false;
    }
    const TrackVenue& t = TrackTable[venue];
    int config = v[2] - '0';
    bool reverse = v.size() == 4 && (v[3] == 'r' || v[3] == 'R');
    if (config < 1 || config > t.configCount || (v.size() == 4 && !reverse)) {
        Fail("Unknown track config");
        return false;
    }
    SetText(TrackMapName, sizeof TrackMapName, t.name);
    TrackConfig = config;
    // The configuration counts from 1 and the table from 0. The check above has already kept
    // config - 1 within the venue's configurations.
    TrackReversed = reverse && t.reversible[config - 1] ? 1 : 0;
    // The configuration is driven forward; said, so that nobody takes it for the reverse.
    trackReverseRefused = reverse && !TrackReversed;
    // With a race test already asked for, the message is left out, because CheckRaceTestTrack
    // turns the same case into a failure. That check runs after parsing, so "track" may stand
    // before or after "race".
    if (trackReverseRefused && !RaceTestLaps)
        ErrorMessage("Track config cannot be driven reversed : driven forward");
    return true;
}

// The race test entries ("race", "hotlap") drive the chosen track until their laps are done:
// a configuration without a route never counts a lap, and a reverse drive that was asked for
// and cannot be had would time another course. Both are refused.
bool CheckRaceTestTrack()
{
    const int venue = TrackIndex(TrackMapName);
    if (venue < 0 || TrackConfig < 1 || TrackConfig > TrackTable[venue].configCount)
        return true;  // the world load names an unknown track
    if (!TrackTable[venue].hasMap[TrackConfig - 1]) {
        Fail("Track config has no route : race and hotlap need one");
        return false;
    }
    if (trackReverseRefused) {
        Fail("Track config cannot be driven reversed");
        return false;
    }
    return true;
}

// "data\<name>\%%s.<ext>" and the list pattern of a moved replay or layout folder.
bool ApplyDataFolder(const std::string& v, bool layouts)
{
    const char* tooLong = layouts ? "LYT folder name is too long" : "MPR folder name is too long";
    const char* failed =
        layouts ? "Could not create the LYT folder" : "Could not create the MPR folder";
    // The length is tested before anything is created, so a name that is too long leaves no folder
    // behind.
    if (v.size() > 15) {
        Fail("%s", tooLong);
        return false;
    }
    // The name goes into a path and into a format pattern: a plain name without '%' only.
    if (!IsPlainFileName(v.c_str(), FILE_NAME_NO_PERCENT) || MakeDataFolder(v.c_str()) != 0) {
        Fail("%s", failed);
        return false;
    }
    // The doubled %% comes out as a single %, left for the later call that fills in the file name:
    // folder "mine" gives "data\mine\%s.mpr".
    if (layouts) {
        std::snprintf(LayoutFilePattern, sizeof LayoutFilePattern, "data\\%s\\%%s.lyt", v.c_str());
        std::snprintf(LayoutListPattern, sizeof LayoutListPattern, "data\\%s\\%%s_*.lyt",
                      v.c_str());
        // The layout code loads and saves in this folder.
        SetText(LayoutFolder, sizeof LayoutFolder, v.c_str());
    } else {
        std::snprintf(MprFilePattern, sizeof MprFilePattern, "data\\%s\\%%s.mpr", v.c_str());
        std::snprintf(MprListPattern, sizeof MprListPattern, "data\\%s\\*.mpr", v.c_str());
    }
    return true;
}

// Files of the program's own folder that the program writes or needs: settings, the secret
// file, status files, profiles, the atomic writer's temporaries and the program itself.
bool IsProgramFileName(const char* name)
{
    static const char* const own[] = {
        "cfg.txt",        "cfg_secret.txt", "card_cfg.txt", "interface_cfg.txt",
        "update_cfg.txt", "guest.txt",      "zynorace",     "host*.txt",
        "*.ply",          "*.tmp*",         "*.spr",        "*.mpr",
        "*.set",          "*.lyt",          "data",
    };
    for (const char* pattern : own)
        if (WildcardMatch(pattern, name))
            return true;
    return false;
}

// Maps the result codes of StartMessageLog to one failure text, so a refused name and a file that
// cannot be written read the same to the user.
bool ApplyLog(const std::string& v)
{
    if (v.size() > 31) {
        Fail("Log filename is too long");
        return false;
    }
    if (StartMessageLog(v.c_str()) != MESSAGE_LOG_STARTED) {
        Fail("Log file error");
        return false;
    }
    return true;
}

// Applies one option whose name and value ParseText has already split off. True means the value
// was taken; on false Fail has been called and parsing stops. "cfg" and "kill" are dealt with in
// ParseText and do not get here.
bool ApplyOption(int option, const char* name, const std::string& v)
{
    int n = 0;
    switch (option) {
    case OPT_HOST:
        StartMode = START_HOST;
        SetText(Cfg.gameName, sizeof Cfg.gameName, v.c_str());
        if (v.size() > 31)
            ErrorMessage("Host name truncated to 31 chars");
        // A new host starts without a game password and with the full set of 20 car bits; "pass"
        // and "cars", which have to come later in the text, then change that.
        Cfg.gamePass[0] = 0;
        Cfg.mpRules = 0xFFFFF;
        HostCarsAllowed = 0xFFFFF;
        return true;
    case OPT_JOIN:
        if (v.size() > 31) {
            Fail("Host name is too long");
            return false;
        }
        StartMode = START_JOIN;
        SetText(Cfg.serverName, sizeof Cfg.serverName, v.c_str());
        Cfg.serverPass[0] = 0;
        Cfg.addressName = 1;
        return true;
    case OPT_HLVC:
        if (v.size() > 47) {
            Fail("Replay name is too long");
            return false;
        }
        StartMode = START_REPLAY_CHECK;
        SetText(ReplayLoadName, sizeof ReplayLoadName, v.c_str());
        // The replay check runs without graphics.
        GraphicsWanted = 0;
        return true;
    case OPT_GAMEPASS:
        if (v.size() > 23) {
            Fail("Game password is too long");
            return false;
        }
        SetText(OnlinePassword, sizeof OnlinePassword, v.c_str());
        return true;
    case OPT_USEMASTER: return WordIn(v, name, UseMasterWords, 3, &Cfg.connToMaster);
    case OPT_PASS:
        if (v.size() > 15) {
            Fail("Password is too long");
            return false;
        }
        // The target depends on the StartMode set by an earlier option: when joining, both "pass"
        // and "admin" fill the one password sent to the server, otherwise they set the host's own
        // two.
        if (StartMode == START_JOIN)
            SetText(Cfg.serverPass, sizeof Cfg.serverPass, v.c_str());
        else
            SetText(Cfg.gamePass, sizeof Cfg.gamePass, v.c_str());
        return true;
    case OPT_ADMIN:
        if (v.size() > 15) {
            Fail("Admin password is too long");
            return false;
        }
        if (StartMode == START_JOIN)
            SetText(Cfg.serverPass, sizeof Cfg.serverPass, v.c_str());
        else
            SetText(Cfg.gameAdmin, sizeof Cfg.gameAdmin, v.c_str());
        return true;
    case OPT_IP:
        if (v.size() > 15) {
            Fail("IP address is too long");
            return false;
        }
        SetText(Cfg.gameIp, sizeof Cfg.gameIp, v.c_str());
        return true;
    case OPT_PORT:
        if (v.size() > 5) {
            Fail("Port is too long");
            return false;
        }
        // The port names the host's status file: digits only, and a port is 1..65535.
        if (!AllDigits(v) || !NumberIn(v, name, 1, 65535, &n)) {
            Fail("Out of bounds : %s", name);
            return false;
        }
        SetText(Cfg.gamePort, sizeof Cfg.gamePort, v.c_str());
        return true;
    case OPT_TRACK: return ApplyTrack(v);
    case OPT_WEATHER:
        if (!NumberIn(v, name, 1, 4, &n))
            return false;
        // Typed as 1 to 4, stored as 0 to 3.
        Cfg.lighting = n - 1;
        return true;
    case OPT_CARS: {
        uint32_t mask = 0;
        if (!ParseCarsOption(v.c_str(), &mask)) {
            Fail("Invalid cars option");
            return false;
        }
        Cfg.mpRules = int(mask);
        HostCarsAllowed = mask;
        return true;
    }
    case OPT_MAXGUESTS:
        if (!NumberIn(v, name, 1, 47, &n))
            return false;
        // One connection is kept beyond the guests, and the admin slots stay at least one below
        // the guests: 5 guests give maxConns 6 and at most 4 admin slots. This is the same bound,
        // maxConns - 2, that "adminslots" applies.
        Cfg.maxConns = n + 1;
        if (Cfg.adminSlots > n - 1)
            Cfg.adminSlots = n - 1;
        return true;
    case OPT_ADMINSLOTS:
        if (!NumberIn(v, name, 0, 8, &n))
            return false;
        Cfg.adminSlots = n < Cfg.maxConns - 2 ? n : Cfg.maxConns - 2;
        return true;
    case OPT_CARSMAX: return NumberIn(v, name, 1, 32, &Cfg.carsInRace);
    case OPT_CARSHOST: return NumberIn(v, name, 0, 3, &Cfg.carsPerHost);
    case OPT_CARSGUEST: return NumberIn(v, name, 0, 3, &Cfg.carsPerGuest);
    case OPT_PPS: return NumberIn(v, name, 3, 12, &Cfg.packsPerSec);
    case OPT_QUAL: return NumberIn(v, name, 0, 60, &HostQualMinutes);
    case OPT_LAPS:
        if (!NumberIn(v, name, 0, 1000, &n))
            return false;
        // Up to 100 the code is the lap count; above that it moves in steps of ten laps, rounding
        // down. 250 laps give 115, 1000 give 190, and 105 falls back to 100.
        HostLapsCode = n <= 100 ? n : (n - 100) / 10 + 100;
        return true;
    case OPT_HOURS:
        if (!NumberIn(v, name, 1, 48, &n))
            return false;
        // Hours follow on directly after the highest lap code, 190: 1 hour is 191 and 48 hours are
        // 238, so one number holds either kind of race length.
        HostLapsCode = n + 190;
        return true;
    case OPT_WIND: return NumberIn(v, name, 0, 2, &HostWind);
    case OPT_DEDICATED:
        if (!WordIn(v, name, DedicatedWords, 4, &DedicatedLevel))
            return false;
        // Levels 2 and 3 are "nogfx" and "invisible", both without graphics.
        if (DedicatedLevel >= 2)
            GraphicsWanted = 0;
        return true;
    case OPT_VOTE: return SetRuleFlag(v.c_str(), name, 0x1);
    case OPT_SELECT: return SetRuleFlag(v.c_str(), name, 0x2);
    case OPT_MIDRACE: return SetRuleFlag(v.c_str(), name, 0x20);
    case OPT_MUSTPIT: return SetRuleFlag(v.c_str(), name, 0x40);
    case OPT_CANRESET: return SetRuleFlag(v.c_str(), name, 0x80);
    case OPT_FCV: return SetRuleFlag(v.c_str(), name, 0x100);
    case OPT_CRUISE: return SetRuleFlag(v.c_str(), name, 0x200);
    case OPT_RSTMIN: return NumberIn(v, name, 0, 300, &HostRestartMin);
    case OPT_RSTEND: return NumberIn(v, name, 0, 300, &HostRestartEnd);
    case OPT_AUTOKICK: return WordIn(v, name, AutoKickWords, 4, &Cfg.autoKick);
    case OPT_START: return WordIn(v, name, StartWords, 4, &Cfg.raceStart);
    case OPT_ZORUD: {
        int port = 0;
        if (!ParseWholeNumber(v, &port) || port < 0 || port > 65535) {
            Fail("ZoRud port out of bounds");
            return false;
        }
        // Just remembered here; ParseCommandLine starts it, so a later bad option keeps it from
        // starting.
        pendingZoRudPort = port;
        return true;
    }
    case OPT_PLAYER:
        // The name names the profile file and is read back from cfg.txt: the one rule of
        // player names, on the name as it is kept.
        if (!IsPlayerName(v.substr(0, PLAYER_NAME_MAX).c_str())) {
            Fail("Unknown %s option", name);
            return false;
        }
        SetText(LocalPlayer.name, sizeof LocalPlayer.name, v.substr(0, PLAYER_NAME_MAX).c_str());
        if (v.size() > size_t(PLAYER_NAME_MAX))
            ErrorMessage("Player name truncated to 23 chars");
        return true;
    case OPT_WINDOWED: return WordIn(v, name, YesNoWords, 2, &Cfg.windowed);
    case OPT_WELCOME:
        if (v.size() > 31) {
            Fail("Welcome filename is too long");
            return false;
        }
        if (!FileIsThere(v.c_str())) {
            Fail("Welcome file not found");
            return false;
        }
        WelcomeTextLoad(v.c_str());
        return true;
    case OPT_TRACKS:
        if (v.size() > 31) {
            Fail("Tracks filename is too long");
            return false;
        }
        if (!FileIsThere(v.c_str())) {
            Fail("Tracks file not found");
            return false;
        }
        SetText(HostTracksFile, sizeof HostTracksFile, v.c_str());
        return true;
    case OPT_LOG: return ApplyLog(v);
    case OPT_NDEBUG: return WordIn(v, name, YesNoWords, 2, &NetworkDebug);
    case OPT_AUTOSAVE: return NumberIn(v, name, 0, 2, &Cfg.mprAutoSave);
    case OPT_MPRDIR: return ApplyDataFolder(v, false);
    case OPT_LYTDIR: return ApplyDataFolder(v, true);
    case OPT_RACE: return NumberIn(v, name, 1, 100, &RaceTestLaps);
    case OPT_VIEW:
        if (!ParseVenueView(v.c_str(), VenueViewWanted)) {
            Fail("Unknown %s option", name);
            return false;
        }
        return true;
    case OPT_RACESPEED: return NumberIn(v, name, 1, 16, &RaceTestSpeed);
    case OPT_RACECARS: return NumberIn(v, name, 1, CAR_MODEL_COUNT, &RaceTestCars);
    case OPT_RACEVIEW: return NumberIn(v, name, 0, 4, &RaceTestView);
    case OPT_RACEAI: return NumberIn(v, name, 0, 1, &RaceTestAi);
    case OPT_HOTLAP:
        if (!NumberIn(v, name, 1, 100, &RaceTestLaps))
            return false;
        // Shares the lap count with "race"; this flag makes the session a hot lap, which runs
        // without graphics.
        RaceTestHotLap = 1;
        GraphicsWanted = 0;
        return true;
    default: return true;
    }
}

// Declared ahead because ReadOptionFile and ParseText call each other.
bool ParseText(const char* text, int depth);

// "cfg": the rest of the options come from the file, which starts afresh.
bool ReadOptionFile(const std::string& v, int depth)
{
    if (v.size() > 31) {
        Fail("Config file name is too long");
        return false;
    }
    FILE* f = OpenFile(v.c_str(), "rb");
    if (!f) {
        Fail("Config file not found : %s", v.c_str());
        return false;
    }
    // One byte more than allowed, so that a full read shows the file is too long without asking
    // for its size.
    std::string text(OPTION_FILE_MAX_BYTES + 1, '\0');
    size_t n = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    if (n > size_t(OPTION_FILE_MAX_BYTES)) {
        Fail("Config file is too long");
        return false;
    }
    text.resize(n);
    if (n == 0) {
        Fail("Config file is empty");
        return false;
    }
    // A zero byte inside the file would end the text early, which the strlen comparison catches.
    // The depth starts at 0 for the command line, so a chain of eight option files is read and a
    // ninth is refused.
    if (text[0] != '/' || std::strlen(text.c_str()) != n || depth >= kMaxOptionFileDepth) {
        Fail("Config file is not valid");
        return false;
    }
    return ParseText(text.c_str(), depth + 1);
}

// Parses one command line or option file. False after a failure (StartMode 0).
bool ParseText(const char* text, int depth)
{
    if (text[0] != '/') {
        Fail("Invalid command line");
        return false;
    }
    // number counts the options for the failure texts, comments not included. started and raceTest
    // belong to this one text, so an option file begins with both cleared.
    size_t p = 0;
    int number = 0;
    bool started = false;
    bool raceTest = false;
    while (text[p]) {
        // text[p] is '/'. A second '/' starts a comment to the end of the line, and then
        // to the next option.
        if (text[p + 1] == '/') {
            p += 2;
            while (text[p] && text[p] != '\n' && text[p] != '\r')
                p++;
            while (text[p] && text[p] != '/')
                p++;
            continue;
        }
        p++;
        number++;

        std::string name;
        // The name runs to '=' or the next '/'. Control characters are dropped, so line breaks in
        // an option file do no harm. Spaces are kept, and a name followed by one is not found in
        // the table.
        while (text[p] && text[p] != '=' && text[p] != '/') {
            if ((unsigned char)text[p] >= ' ')
                name += text[p];
            p++;
        }
        int option = FindWord(name.c_str(), CommandOptionTable, COMMAND_OPTION_COUNT);
        // A name has to be followed by '=' or '/'; one that runs to the end of the text is
        // refused.
        if (!text[p] || name.size() >= kMaxOptionText || option < 0) {
            Fail("Parameter %d is invalid", number);
            return false;
        }

        if (IsStartOption(option)) {
            if (started) {
                Fail("Too many start parameters");
                return false;
            }
            // From here on ordinary options are accepted, and a further start option is refused.
            started = true;
        } else if (option == OPT_RACE || option == OPT_HOTLAP) {
            // The race test is one session: a race or a hot lap, not both.
            if (raceTest) {
                Fail("Too many start parameters");
                return false;
            }
            raceTest = true;
            // The race test also opens the way for ordinary options. It may follow "host", but
            // "host" after it is one start too many.
            started = true;
        } else if (option == OPT_ZORUD || option == OPT_PLAYER || option == OPT_VIEW ||
                   option == OPT_RACEAI) {
            // "/raceai" may also stand alone: the races started from the menus take it.
            started = true;
        } else if (!started) {
            Fail("Info parameter before start parameter");
            return false;
        }

        // Ends the parse on the spot: whatever follows "kill" is not even read.
        if (option == OPT_KILL) {
            StartMode = START_KILL;
            return true;
        }

        if (text[p] == '=')
            p++;
        std::string value;
        // A value ends at the next '/', so it cannot contain one. That also lets a comment follow
        // a value directly, as the loop then finds two slashes.
        while (text[p] && text[p] != '/') {
            if ((unsigned char)text[p] >= ' ')
                value += text[p];
            p++;
        }
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        if (value.size() >= kMaxOptionText) {
            Fail("Parameter %d is too long", number);
            return false;
        }
        // An empty password is allowed, which is how "pass" and "admin" clear one.
        if (value.empty() && option != OPT_PASS && option != OPT_ADMIN) {
            Fail("Parameter %d contains no info", number);
            return false;
        }

        // The file takes over from here, and options standing after "cfg" in this text are not
        // applied.
        if (option == OPT_CFG)
            return ReadOptionFile(value, depth);
        if (!ApplyOption(option, CommandOptionTable[option], value))
            return false;
    }
    return true;
}

}  // namespace

// Puts back what the command line itself controls, including the folder patterns and LayoutFolder,
// which have to match. Settings in Cfg and the ExitCode are left as they are.
void ResetCommandLineState()
{
    StartMode = START_NORMAL;
    RaceTestLaps = 0;
    VenueViewWanted = VenueViewChoice();
    RaceTestSpeed = 1;
    RaceTestHotLap = 0;
    RaceTestCars = 1;
    RaceTestView = -1;
    RaceTestAi = 0;
    trackReverseRefused = false;
    CommandLineError[0] = 0;
    DedicatedLevel = 0;
    GraphicsWanted = 1;
    ReplayLoadName[0] = 0;
    ReplayLoadKind = 0;
    pendingZoRudPort = 0;
    SetText(MprFilePattern, sizeof MprFilePattern, "data\\mpr\\%s.mpr");
    SetText(MprListPattern, sizeof MprListPattern, "data\\mpr\\*.mpr");
    SetText(LayoutFilePattern, sizeof LayoutFilePattern, "data\\layout\\%s.lyt");
    SetText(LayoutListPattern, sizeof LayoutListPattern, "data\\layout\\%s_*.lyt");
    SetText(LayoutFolder, sizeof LayoutFolder, "layout");
}

// Null or empty text changes nothing. After a failure or a "kill" the closing steps are skipped,
// so no ZoRud start happens then.
void ParseCommandLine(const char* text)
{
    if (!text || !*text)
        return;
    pendingZoRudPort = 0;
    if (!ParseText(text, 0) || StartMode == START_KILL)
        return;
    if (RaceTestLaps && !CheckRaceTestTrack())
        return;
    // A host listed on the master server sends fewer packets per second.
    int limit = Cfg.connToMaster != 0 ? 6 : 12;
    // Applied after the parse, so "pps" and "usemaster" may come in either order: 12 packets with
    // the master server on become 6.
    if (Cfg.packsPerSec > limit)
        Cfg.packsPerSec = limit;
    if (pendingZoRudPort != 0) {
        ZoRudPort = pendingZoRudPort;
        ZoRudStart();
    }
}

// Returns the position of the first match, ignoring case, or -1 for a null word or no match.
// ParseText relies on that position being the Option value.
int FindWord(const char* word, const char* const* list, int n)
{
    if (!word)
        return -1;
    for (int i = 0; i < n; i++)
        if (EqualNoCase(word, list[i]))
            return i;
    return -1;
}

// Sets or clears the given bit of Cfg.mpFlags for "yes" or "no" and leaves the other bits alone.
// Another word is a failure and changes nothing.
bool SetRuleFlag(const char* word, const char* option, int bit)
{
    int v = FindWord(word, YesNoWords, 2);
    if (v < 0) {
        Fail("Unknown %s option", option);
        return false;
    }
    if (v)
        Cfg.mpFlags |= bit;
    else
        Cfg.mpFlags &= ~bit;
    return true;
}

// Works from left to right, adding or removing the cars of each token: "ROAD-QTA" is 0x77F without
// 0x1C, which leaves 0x763. False for an unknown or short token, a trailing sign or an empty
// result, and maskOut is then not written.
bool ParseCarsOption(const char* text, uint32_t* maskOut)
{
    struct Group {
        const char* name;
        uint32_t mask;
    };
    static const Group groups[] = {
        {"ALL", 0xFFFFF}, {"ROAD", 0x77F}, {"RACE", 0xFF800},
        {"QTA", 0x1C},    {"QTB", 0x640},  {"QTC", 0x38000},
    };
    uint32_t mask = 0;
    bool add = true;
    const char* p = text ? text : "";
    for (;;) {
        // Zero-filled and one larger than the seven characters read, so the token stays
        // terminated.
        char token[8] = {};
        int n = 0;
        while (*p && *p != '+' && *p != '-' && *p != ' ' && n < 7)
            token[n++] = *p++;
        if (n < 3)
            return false;
        uint32_t bits = 0;
        int car = CarIndexByCode(token);
        // A car's own code goes first; a three-letter group such as "QTA" is tried when no car has
        // that code.
        if (n == 3 && car >= 0) {
            bits = 1u << car;
        } else {
            for (const Group& g : groups)
                if (EqualNoCase(token, g.name))
                    bits = g.mask;
            if (bits == 0)
                return false;
        }
        mask = add ? mask | bits : mask & ~bits;
        if (*p == '+' || *p == '-') {
            add = *p == '+';
            p++;
        } else if (*p == ' ' || *p == 0) {
            // A space ends the list, and whatever follows it is ignored.
            break;
        }
        // A token of more than 7 characters goes on as the next token.
    }
    if (mask == 0)
        return false;
    *maskOut = mask;
    return true;
}

// Returns 0 on success and 1 on failure. Writing and deleting a small file tests that the folder
// is there and can be written to; if that fails, the folder is created instead.
int MakeDataFolder(const char* name)
{
    char path[256];
    std::snprintf(path, sizeof path, "data\\%s\\file.fl", name);
    if (FILE* f = OpenFile(path, "wb")) {
        bool written = std::fclose(f) == 0;
        if (written && std::remove(ResolvePath(path).c_str()) == 0)
            return 0;
    }
    std::snprintf(path, sizeof path, "data\\%s", name);
    return MakeFolder(path) ? 0 : 1;
}

void QuitWithCode(int code)
{
    // The first code other than zero wins, so a later quit does not hide the cause of an earlier
    // one.
    if (ExitCode == 0)
        ExitCode = code;
    RequestQuit(0);
}

int StartMessageLog(const char* name)
{
    // The file is deleted: only a plain name, in the log's own folder, and never the name of
    // a file the program keeps there.
    if (!name || !IsPlainFileName(name) || IsProgramFileName(name))
        return MESSAGE_LOG_NAME_REFUSED;
    // The folder of "deb.log", whatever file the lines go to now: a run whose log goes
    // nowhere (the replay check) must not name a file beside that nowhere.
    const std::string path = std::string(LogFolder()) + name;
    // The old file is deleted only after the new path has been accepted, and before LogVersion
    // runs, so a refused name costs no file.
    if (!FileWritable(path.c_str()) || !SetLogPath(path.c_str()))
        return MESSAGE_LOG_NOT_WRITABLE;
    std::remove(ResolvePath(path.c_str()).c_str());
    LogVersion();
    // A named log also takes every message line.
    MessageLogOn = 1;
    return MESSAGE_LOG_STARTED;
}
