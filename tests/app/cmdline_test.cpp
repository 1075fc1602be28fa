/*
 * Feeds whole command lines to the option parser and checks the start mode, the error text and the
 * settings they leave behind. The parser reports through global variables, so Parse resets them
 * before it runs a line, and RunCases walks a table of lines, comparing mode and error first and
 * then calling the row's own check. Tests whose options read or create files work inside a
 * ScopedWorkDir, and those that redirect the log put its path back at the end. The parser's
 * helpers for car lists, words, data folders and exit codes are also called directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/cmdline.h"
#include "app/config.h"
#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/tracktable.h"
#include "extif/zorud.h"
#include "net/hostsetup.h"
#include "track/layout.h"

namespace {

// Results of one line would otherwise leak into the next, because the parser writes to globals.
// The log path, MessageLogOn and the message list are not set here, so a test that depends on them
// prepares them itself.
void ResetRun()
{
    ConfigDefaults();
    ResetCommandLineState();
    // QuitWithCode keeps the first code it is given, so a code left from an earlier line would
    // hide a later one.
    ExitCode = 0;
    ZoRudPort = 0;
    NetworkDebug = 0;
    HostQualMinutes = 0;
    // The nonzero values here and below are starting values, so a row that expects something else
    // proves that its option was stored.
    HostLapsCode = 5;
    HostWind = 0;
    HostRestartMin = 60;
    HostRestartEnd = 30;
    HostCarsAllowed = 0;
    HostTracksFile[0] = 0;
    OnlinePassword[0] = 0;
}

// The bit of one car in an allowed-cars mask. The code must name a car of the table, because its
// index is used directly as the shift count.
uint32_t Bit(const char* code)
{
    return 1u << CarIndexByCode(code);
}

// Runs one command line from a fresh start state.
void Parse(const std::string& line)
{
    // The reset must come first. A test that needs a setting in place before parsing calls
    // ResetRun and ParseCommandLine itself and sets the value between them.
    ResetRun();
    ParseCommandLine(line.c_str());
}

// One row of a table: a command line and what it must leave behind. A row that expects a start
// still gets its error text checked, against the empty string.
struct LineCase {
    std::string line;
    int startMode;
    const char* error;            // expected CommandLineError when startMode is 0
    std::function<void()> check;  // further expectations, may be empty
};

// Runs the rows in order, each from a fresh state, so no row may rely on what an earlier one set.
void RunCases(const LineCase* cases, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const LineCase& c = cases[i];
        // Names the line in failures raised inside the check function too, which otherwise would
        // not show the row they belong to.
        SCOPED_TRACE("command line: " + c.line);
        Parse(c.line);
        EXPECT_EQ(StartMode, c.startMode);
        // The row's error text counts for START_ERROR alone; any other mode must leave
        // CommandLineError empty, so a start with a stray message fails.
        EXPECT_STREQ(CommandLineError, c.startMode == START_ERROR ? c.error : "");
        // Rows without further expectations pass {} or nullptr, which make an empty function;
        // calling one would throw.
        if (c.check)
            c.check();
    }
}

}  // namespace

// Covers which options start something, which need a start before them, and how names, blanks and
// comments are read. A second start is refused, and so is an info option that comes before any
// start. After "/kill=" the rest is not examined, so "/kill=/anything=at all" still starts the
// kill, while "/kill" without its equals sign is invalid.
TEST(ParseCommandLine, StartModesAndOrder)
{
    ScopedWorkDir dir;  // the truncation messages go to the log in the current folder
    const LineCase cases[] = {
        {"/host=My Race/maxguests=12", START_HOST, "",
         [] {
             EXPECT_STREQ(Cfg.gameName, "My Race");
             // maxConns is the guest limit plus one: 12 gives 13. Admin slots may take at most
             // maxConns - 2, here 11.
             EXPECT_EQ(Cfg.maxConns, 13);
             EXPECT_LE(Cfg.adminSlots, 11);
             // One bit for each of 20 cars. ResetRun leaves the mask at 0, so a full mask can only
             // have come from parsing the host start.
             EXPECT_EQ(HostCarsAllowed, 0xFFFFFu) << "a host allows every car";
         }},
        {"/zorud=29999/host=x", START_ERROR, "Too many start parameters",
         [] { EXPECT_EQ(ZoRudPort, 0) << "nothing started after a failure"; }},
        {"/zorud=29999/player=Bob", START_NORMAL, "",
         [] {
             // The same port that stayed 0 in the failed row above is kept here, because the line
             // as a whole was accepted.
             EXPECT_EQ(ZoRudPort, 29999);
             EXPECT_STREQ(LocalPlayer.name, "Bob");
         }},
        {"/zorud=0/player=Bob", START_NORMAL, "", [] { EXPECT_EQ(ZoRudPort, 0); }},
        {"/maxguests=12", START_ERROR, "Info parameter before start parameter", {}},
        {"/ip=1.2.3.4", START_ERROR, "Info parameter before start parameter", {}},
        {"/host=a/join=b", START_ERROR, "Too many start parameters", {}},
        {"/join=Far Away/pass=abc", START_JOIN, "",
         [] {
             EXPECT_STREQ(Cfg.serverName, "Far Away");
             // For a join, "pass" and "admin" both fill serverPass; for a host they go to separate
             // fields, gamePass and gameAdmin.
             EXPECT_STREQ(Cfg.serverPass, "abc");
             EXPECT_EQ(Cfg.addressName, 1);
         }},
        {"/join=s/admin=q", START_JOIN, "", [] { EXPECT_STREQ(Cfg.serverPass, "q"); }},
        {"/hlvc=lap_check", START_REPLAY_CHECK, "",
         [] {
             EXPECT_STREQ(ReplayLoadName, "lap_check");
             // A replay check turns graphics off without a "dedicated" option.
             EXPECT_EQ(GraphicsWanted, 0);
         }},
        {"/kill=1", START_KILL, "", {}},
        {"/kill=/anything=at all", START_KILL, "", {}},
        {"/player=Ann/kill=1", START_ERROR, "Too many start parameters", {}},
        {"", START_NORMAL, "", {}},
        {"host=x", START_ERROR, "Invalid command line", {}},
        {"/kill", START_ERROR, "Parameter 1 is invalid", {}},
        {"/host=x/bogus=1", START_ERROR, "Parameter 2 is invalid", {}},
        {"/" + std::string(96, 'h') + "=1", START_ERROR, "Parameter 1 is invalid", {}},
        {"/HoSt=upper", START_HOST, "", [] { EXPECT_STREQ(Cfg.gameName, "upper"); }},
        // Characters below the blank are skipped in names and values, trailing blanks go.
        {"/ho\tst=My Race \t  /max\nguests=2", START_HOST, "",
         [] {
             // The blank inside the name is kept while the blanks and the tab after it are
             // dropped. The tab in "ho\tst" and the line break in "max\nguests" vanish, so both
             // option names are still recognised.
             EXPECT_STREQ(Cfg.gameName, "My Race");
             EXPECT_EQ(Cfg.maxConns, 3);
         }},
        // "//" after a value runs to the end of its line, then to the next option.
        {"/host=x//a comment\nstill ignored /maxguests=5", START_HOST, "",
         [] { EXPECT_EQ(Cfg.maxConns, 6); }},
    };
    RunCases(cases, std::size(cases));
}

// Checks ranges, lengths and the stored form of values.
TEST(ParseCommandLine, ValuesAndTheirErrors)
{
    ScopedWorkDir dir;  // the truncation messages go to the log in the current folder
    // Several values are stored recoded. 100 laps stay 100, 250 laps become 115, which is 100 +
    // (250 - 100) / 10, and 2 hours become 192, which is 190 + 2. Weather counts from one on the
    // command line and from zero in Cfg.lighting, so 2 is stored as 1. Numbers must be numeric to
    // their end: "4x" and "1e1" fail, "+3" passes. An overlong host or player name is cut (to 31
    // and 23 characters), but a password, address, port or join name that is too long is refused.
    const LineCase cases[] = {
        {"/host=x/laps=250", START_HOST, "", [] { EXPECT_EQ(HostLapsCode, 115); }},
        {"/host=x/laps=100", START_HOST, "", [] { EXPECT_EQ(HostLapsCode, 100); }},
        {"/host=x/hours=2", START_HOST, "", [] { EXPECT_EQ(HostLapsCode, 192); }},
        {"/host=x/laps=1001", START_ERROR, "Out of bounds : laps", {}},
        {"/host=x/qual=61", START_ERROR, "Out of bounds : qual", {}},
        {"/host=x/weather=2", START_HOST, "", [] { EXPECT_EQ(Cfg.lighting, 1); }},
        {"/host=x/weather=5", START_ERROR, "Out of bounds : weather", {}},
        {"/host=x/pass=", START_HOST, "", [] { EXPECT_STREQ(Cfg.gamePass, ""); }},
        {"/host=x/admin=adm", START_HOST, "", [] { EXPECT_STREQ(Cfg.gameAdmin, "adm"); }},
        {"/host=x/pass=" + std::string(16, 'p'), START_ERROR, "Password is too long", {}},
        {"/host=x/ip=", START_ERROR, "Parameter 2 contains no info", {}},
        {"/host=x/ip=10.0.0.1", START_HOST, "", [] { EXPECT_STREQ(Cfg.gameIp, "10.0.0.1"); }},
        {"/host=x/ip=1234567890123456", START_ERROR, "IP address is too long", {}},
        {"/host=" + std::string(95, 'n'), START_HOST, "",
         [] { EXPECT_EQ(std::string(Cfg.gameName), std::string(31, 'n')); }},
        {"/host=" + std::string(96, 'n'), START_ERROR, "Parameter 1 is too long", {}},
        {"/join=" + std::string(32, 'n'), START_ERROR, "Host name is too long", {}},
        {"/hlvc=" + std::string(48, 'r'), START_ERROR, "Replay name is too long", {}},
        {"/host=x/gamepass=" + std::string(24, 'g'), START_ERROR, "Game password is too long", {}},
        {"/host=x/gamepass=acct", START_HOST, "", [] { EXPECT_STREQ(OnlinePassword, "acct"); }},
        {"/host=x/port=63393", START_HOST, "", [] { EXPECT_STREQ(Cfg.gamePort, "63393"); }},
        {"/host=x/port=123456", START_ERROR, "Port is too long", {}},
        {"/host=x/port=12a", START_ERROR, "Out of bounds : port", {}},
        {"/host=x/port=..", START_ERROR, "Out of bounds : port", {}},
        {"/host=x/port=0", START_ERROR, "Out of bounds : port", {}},
        {"/host=x/port=65536", START_ERROR, "Out of bounds : port", {}},
        {"/host=x/port=65535", START_HOST, "", [] { EXPECT_STREQ(Cfg.gamePort, "65535"); }},
        {"/host=x/laps=4x", START_ERROR, "Out of bounds : laps", {}},
        {"/host=x/carsmax=1e1", START_ERROR, "Out of bounds : carsmax", {}},
        {"/host=x/weather=-", START_ERROR, "Out of bounds : weather", {}},
        {"/host=x/weather=+3", START_HOST, "", [] { EXPECT_EQ(Cfg.lighting, 2); }},
        {"/zorud=29999x/host=x", START_ERROR, "ZoRud port out of bounds", {}},
        {"/player=a:b/host=x", START_ERROR, "Unknown player option", {}},
        {"/player=Ann?/host=x", START_ERROR, "Unknown player option", {}},
        {"/host=x/maxguests=3/adminslots=8", START_HOST, "",
         [] { EXPECT_EQ(Cfg.adminSlots, 2) << "at most Max Conns - 2"; }},
        {"/host=x/carsmax=32/carshost=0/carsguest=3/wind=2/rstmin=300/rstend=0", START_HOST, "",
         [] {
             // All six numbers differ from what ResetRun sets where it sets them, and the two
             // zeros show that 0 is an accepted value for "carshost" and "rstend", not a missing
             // one.
             EXPECT_EQ(Cfg.carsInRace, 32);
             EXPECT_EQ(Cfg.carsPerHost, 0);
             EXPECT_EQ(Cfg.carsPerGuest, 3);
             EXPECT_EQ(HostWind, 2);
             EXPECT_EQ(HostRestartMin, 300);
             EXPECT_EQ(HostRestartEnd, 0);
         }},
        {"/host=x/dedicated=nogfx", START_HOST, "",
         [] {
             // "nogfx" is the level that also switches graphics off; "yes" gives level 1 and
             // leaves them on. The upper case in the next row shows that option words ignore case.
             EXPECT_EQ(DedicatedLevel, 2);
             EXPECT_EQ(GraphicsWanted, 0);
         }},
        {"/host=x/dedicated=YES", START_HOST, "",
         [] {
             EXPECT_EQ(DedicatedLevel, 1);
             EXPECT_EQ(GraphicsWanted, 1);
         }},
        {"/host=x/dedicated=maybe", START_ERROR, "Unknown dedicated option", {}},
        {"/host=x/vote=no/select=no/midrace=yes/mustpit=yes/canreset=yes/fcv=yes/cruise=yes",
         START_HOST, "", [] { EXPECT_EQ(Cfg.mpFlags, 0x3E0); }},
        {"/host=x/vote=perhaps", START_ERROR, "Unknown vote option", {}},
        {"/host=x/autokick=ban/start=random/windowed=yes/ndebug=yes/autosave=2", START_HOST, "",
         [] {
             // The flags row above sets five options to yes and two to no, and 0x3E0 has exactly
             // five bits set, 5 to 9. In this row the words are stored as numbers: "ban" as 2 and
             // "random" as 3.
             EXPECT_EQ(Cfg.autoKick, 2);
             EXPECT_EQ(Cfg.raceStart, 3);
             EXPECT_EQ(Windowed, 1);
             EXPECT_EQ(NetworkDebug, 1);
             EXPECT_EQ(Cfg.mprAutoSave, 2);
         }},
        {"/host=x/start=grid", START_ERROR, "Unknown start option", {}},
        // Packets per second: at most 6 when listed on the master server, else 12.
        {"/host=x/pps=12", START_HOST, "", [] { EXPECT_EQ(Cfg.packsPerSec, 6); }},
        {"/host=x/usemaster=no/pps=12", START_HOST, "",
         [] {
             EXPECT_EQ(Cfg.connToMaster, 0);
             EXPECT_EQ(Cfg.packsPerSec, 12);
         }},
        {"/host=x/usemaster=hidden", START_HOST, "", [] { EXPECT_EQ(Cfg.connToMaster, 2); }},
        {"/host=x/pps=2", START_ERROR, "Out of bounds : pps", {}},
        {"/zorud=70000/host=x", START_ERROR, "ZoRud port out of bounds", {}},
        {"/host=x/cars=ROAD-VEB+VLA", START_HOST, "",
         [] {
             // 0x77F is the mask of the ROAD group. The list is applied from left to right: VEB's
             // bit is cleared from the group, then VLA's bit is added.
             uint32_t expected = (0x77Fu & ~Bit("VEB")) | Bit("VLA");
             EXPECT_EQ(HostCarsAllowed, expected);
             // The mask is kept in two places, and both must hold the same cars.
             EXPECT_EQ(uint32_t(Cfg.mpRules), expected);
         }},
        {"/host=x/cars=AB", START_ERROR, "Invalid cars option", {}},
        {"/player=" + std::string(30, 'p'), START_NORMAL, "",
         [] { EXPECT_EQ(std::string(LocalPlayer.name), std::string(23, 'p')); }},
        // Names that become parts of paths are plain names only.
        {"/player=..", START_ERROR, "Unknown player option", {}},
        {"/player=..\\..\\cfg", START_ERROR, "Unknown player option", {}},
        {"/player=a/b=1", START_ERROR, "Parameter 2 is invalid", {}},
    };
    RunCases(cases, std::size(cases));
}

// A track is written as the venue code, one digit for the configuration and an optional "r" for
// reversed, in either case.
TEST(ParseCommandLine, TrackOption)
{
    const TrackVenue& ta = TrackTable[0];
    // The rows below spell out "TA", so they hold only while the first venue of the table has that
    // code.
    ASSERT_STREQ(ta.code, "TA");
    int reversible = -1, fixed = -1;
    // Keeps the last reversible and the last fixed configuration. Configurations count from 1 but
    // the array from 0, hence c - 1, and the limit of 9 keeps the number to the single digit the
    // option has room for.
    for (int c = 1; c <= ta.configCount && c <= 9; c++)
        (ta.reversible[c - 1] ? reversible : fixed) = c;
    // Without one of each kind the rows would be built from -1 and test nothing useful.
    ASSERT_GT(reversible, 0);
    ASSERT_GT(fixed, 0);

    // In these rows a wrong digit or letter in a value of three or four characters gives an
    // unknown configuration, as "TA0" and "TA1x" do. A value of another length, "TA" or "TA1rr",
    // or a code that no venue has, gives an unknown track.
    struct Case {
        std::string value;
        const char* error;
        int config, flip;
    } cases[] = {
        {"ta" + std::to_string(reversible) + "r", "", reversible, 1},
        {"TA" + std::to_string(reversible) + "R", "", reversible, 1},
        {"TA" + std::to_string(reversible), "", reversible, 0},
        {"TA" + std::to_string(fixed) + "r", "", fixed, 0},  // may not be reversed
        {"TA0", "Unknown track config", 0, 0},
        {"TA" + std::to_string(ta.configCount + 1), "Unknown track config", 0, 0},
        {"TA1x", "Unknown track config", 0, 0},
        {"ZZ1", "Unknown track", 0, 0},
        {"TA", "Unknown track", 0, 0},
        {"TA1rr", "Unknown track", 0, 0},
    };
    for (const Case& c : cases) {
        Parse("/host=x/track=" + c.value);
        EXPECT_STREQ(CommandLineError, c.error) << c.value;
        // A refused line promises nothing about the track variables, so they are compared for
        // accepted rows alone.
        if (c.error[0])
            continue;
        EXPECT_STREQ(TrackMapName, ta.name) << c.value;
        EXPECT_EQ(TrackConfig, c.config) << c.value;
        // A host may ask for a fixed configuration reversed: the line is accepted and flip stays
        // 0.
        EXPECT_EQ(TrackReversed, c.flip) << c.value;
    }
}

// The race test entries drive the chosen track until their laps are done: a configuration
// without a route (the open area of Fennick Flats) or a reverse drive that cannot be had is
// refused at once; other starts drive it forward, and say so.
TEST(ParseCommandLine, RaceTestNeedsARouteAndTheAskedDirection)
{
    int open = -1;
    // Finds the first venue whose first configuration has no map; its code with "1" added is the
    // track without a route.
    for (int v = 0; v < TRACK_VENUE_COUNT && open < 0; v++)
        if (!TrackTable[v].hasMap[0])
            open = v;
    ASSERT_GE(open, 0);
    const std::string openCode = std::string(TrackTable[open].code) + "1";
    const TrackVenue& ta = TrackTable[0];
    int reversible = -1, fixed = -1;
    for (int c = 1; c <= ta.configCount && c <= 9; c++)
        (ta.reversible[c - 1] ? reversible : fixed) = c;
    ASSERT_GT(reversible, 0);
    ASSERT_GT(fixed, 0);
    // Asks for a reverse drive on a configuration that has none, which race and hotlap refuse and
    // a host accepts.
    const std::string fixedReversed = "TA" + std::to_string(fixed) + "r";
    const char* noRoute = "Track config has no route : race and hotlap need one";
    const char* noReverse = "Track config cannot be driven reversed";

    // The last row repeats the routeless track with a host start, which shows that the refusal
    // depends on the kind of start and not on the track.
    const LineCase cases[] = {
        {"/race=2/track=" + openCode, START_ERROR, noRoute, nullptr},
        {"/hotlap=1/track=" + openCode, START_ERROR, noRoute, nullptr},
        {"/race=2/track=" + fixedReversed, START_ERROR, noReverse, nullptr},
        {"/hotlap=1/track=" + fixedReversed, START_ERROR, noReverse, nullptr},
        {"/race=2/track=TA" + std::to_string(reversible) + "r", START_NORMAL, "",
         [] { EXPECT_EQ(TrackReversed, 1); }},
        {"/race=2/track=TA" + std::to_string(fixed), START_NORMAL, "",
         [] { EXPECT_EQ(TrackReversed, 0); }},
        {"/host=x/track=" + openCode, START_HOST, "", nullptr},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);

    // The open area chosen in the settings, not on the command line, is refused the same way.
    ResetRun();
    // Set after ResetRun and before ParseCommandLine. Parse would run the reset again after these
    // lines, so it is not used here.
    std::snprintf(TrackMapName, sizeof TrackMapName, "%s", TrackTable[open].name);
    TrackConfig = 1;
    ParseCommandLine("/race=1");
    EXPECT_EQ(StartMode, START_ERROR);
    EXPECT_STREQ(CommandLineError, noRoute);

    // A host drives the fixed configuration forward and the message list says so.
    ClearMessages();
    // The message list was cleared just before, so the line read below must come from this run.
    Parse("/host=x/track=" + fixedReversed);
    EXPECT_EQ(StartMode, START_HOST);
    EXPECT_EQ(TrackReversed, 0);
    // Must hold before the next check, which would otherwise ask for line -1.
    ASSERT_GT(MessageLineCount(), 0);
    EXPECT_STREQ(MessageLineText(MessageLineCount() - 1),
                 "Track config cannot be driven reversed : driven forward");
}

// The option is a list of groups and three-letter car codes joined by + and -. ROAD is 0x77F and
// RACE is 0xFF800; bit 7 belongs to neither, so the two together are still not ALL, 0xFFFFF.
TEST(ParseCarsOption, GroupsCodesAndErrors)
{
    // QTA, QTB and QTC are smaller groups: 0x1C and 0x640 lie within ROAD, 0x38000 within RACE, so
    // "RACE-QTC" clears three of its nine bits. Text after a blank is ignored, and a list that
    // ends up with no car is an error.
    struct Case {
        const char* text;
        bool ok;
        uint32_t mask;
    } cases[] = {
        {"ALL", true, 0xFFFFF},
        {"road", true, 0x77F},
        {"ROAD-VEB+VLA", true, (0x77F & ~Bit("VEB")) | Bit("VLA")},
        {"RACE-QTC", true, 0xFF800 & ~0x38000u},
        {"vaa+vba", true, Bit("VAA") | Bit("VBA")},
        {"QTA+QTB trailing words", true, 0x1C | 0x640},
        {"VAA-VAA", false, 0},  // an empty list
        {"AB", false, 0},       // shorter than three characters
        {"VAA+", false, 0},
        {"", false, 0},
        {"XYZ", false, 0},
        {"ROADROAD", false, 0},  // read as "ROADROA" and "D"
        {"ALLALLAVAA", false, 0},
    };
    for (const Case& c : cases) {
        // No accepted row expects this value, so a call that returned true without writing the
        // mask would fail.
        uint32_t mask = 12345;
        EXPECT_EQ(ParseCarsOption(c.text, &mask), c.ok) << c.text;
        // After a refusal the mask is not compared, so callers should not rely on its content.
        if (c.ok) {
            EXPECT_EQ(mask, c.mask) << c.text;
        }
    }
}

TEST(ParseCommandLine, OptionFiles)
{
    ScopedWorkDir dir;
    // Comments may stand before the first option and between options, and "/pass=" with nothing
    // after it is valid in a file just as on the command line.
    WriteWholeFile("club.txt", "//the club's host settings\n"
                               "/host=Club Night\n"
                               "//no guests beyond seven\n"
                               "/maxguests=7\n"
                               "/pass=\n");
    Parse("/cfg=club.txt/maxguests=3");
    EXPECT_EQ(StartMode, START_HOST) << CommandLineError;
    EXPECT_STREQ(Cfg.gameName, "Club Night");
    // The file's 7 guests give 8. Had the "/maxguests=3" after the file name been read, the result
    // would be 4.
    EXPECT_EQ(Cfg.maxConns, 8) << "the rest of the command line is not read";

    WriteWholeFile("info.txt", "/maxguests=7");
    WriteWholeFile("empty.txt", "");
    WriteWholeFile("bad.txt", "host=x");
    // Nine characters of valid option and comment start come before the filler, so the file
    // exceeds the limit by nine bytes and its length is the sole reason to refuse it.
    WriteWholeFile("big.txt", "/host=x//" + std::string(OPTION_FILE_MAX_BYTES, 'c'));
    // A file that names itself is refused as not valid, so option files do not nest and this one
    // cannot loop.
    WriteWholeFile("loop.txt", "/cfg=loop.txt");
    WriteWholeFile("kill.txt", "/kill=now");
    // The rule that a start comes before info options holds inside a file too. A missing file is
    // reported with its name, and a name of 32 characters is refused for its length.
    struct Case {
        std::string line;
        int mode;
        std::string error;
    } cases[] = {
        {"/cfg=info.txt", START_ERROR, "Info parameter before start parameter"},
        {"/cfg=empty.txt", START_ERROR, "Config file is empty"},
        {"/cfg=bad.txt", START_ERROR, "Config file is not valid"},
        {"/cfg=big.txt", START_ERROR, "Config file is too long"},
        {"/cfg=loop.txt", START_ERROR, "Config file is not valid"},
        {"/cfg=none.txt", START_ERROR, "Config file not found : none.txt"},
        {"/cfg=" + std::string(32, 'f'), START_ERROR, "Config file name is too long"},
        {"/cfg=kill.txt", START_KILL, ""},
    };
    for (const Case& c : cases) {
        Parse(c.line);
        EXPECT_EQ(StartMode, c.mode) << c.line;
        EXPECT_EQ(std::string(CommandLineError), c.error) << c.line;
    }
}

TEST(ParseCommandLine, FileOptions)
{
    ScopedWorkDir dir;
    // Both files must exist before parsing, because a missing one makes its option an error.
    WriteWholeFile("welcome.txt", "Hello");
    WriteWholeFile("tracks.txt", "TA1");
    // The tracks option keeps the file's name, not its content, in HostTracksFile.
    const LineCase cases[] = {
        {"/host=x/welcome=welcome.txt/tracks=tracks.txt", START_HOST, "",
         [] { EXPECT_STREQ(HostTracksFile, "tracks.txt"); }},
        {"/host=x/welcome=nofile.txt", START_ERROR, "Welcome file not found", {}},
        {"/host=x/welcome=" + std::string(32, 'w'),
         START_ERROR,
         "Welcome filename is too long",
         {}},
        {"/host=x/tracks=nofile.txt", START_ERROR, "Tracks file not found", {}},
        {"/host=x/tracks=" + std::string(32, 't'), START_ERROR, "Tracks filename is too long", {}},
    };
    RunCases(cases, std::size(cases));
}

TEST(ParseCommandLine, LogOptionTakesPlainNamesOnly)
{
    ScopedWorkDir dir;
    // Copied now because the log is redirected below and the last line of the test needs the old
    // path.
    std::string oldPath = LogPath();
    ASSERT_TRUE(SetLogFolder(dir.Path().c_str()));
    // Old content, so the test can tell a log that starts afresh from one that is appended to.
    WriteWholeFile("mine.log", "old lines\n");
    mkdir("sub", 0755);
    // Stands where "sub\\keep.log" would lead; its text shows at the end whether a refused name
    // still reached it.
    WriteWholeFile("sub/keep.log", "keep\n");

    // Cleared so that the 1 expected below can only come from the log option.
    MessageLogOn = 0;
    Parse("/host=x/log=mine.log");
    EXPECT_EQ(StartMode, START_HOST) << CommandLineError;
    EXPECT_EQ(std::string(LogPath()), dir.Path() + "/mine.log");
    EXPECT_EQ(MessageLogOn, 1) << "a named log takes the message lines too";
    std::string text = ReadWholeFile("mine.log");
    EXPECT_EQ(text.find("old lines"), std::string::npos) << "the file starts afresh";
    EXPECT_NE(text.find(std::string("ZYN : ") + VersionText), std::string::npos);

    // Names with a folder part are refused with either slash, and the program's own names in any
    // case, as "CFG.TXT" shows.
    const char* refused[] = {"sub\\keep.log", "..", "../keep.log", "..",
                             // the program's own files in that folder are never deleted
                             "cfg.txt", "CFG.TXT", "cfg_secret.txt", "guest.txt", "host63392.txt",
                             "Ann.ply", "cfg.txt.tmp12_0", "zynorace"};
    // Written before the refused names are tried, so a log option that cleared or deleted it would
    // be noticed.
    WriteWholeFile("cfg.txt", "settings\n");
    // The accepted run above left this at 1, which would make the checks in the loop fail.
    MessageLogOn = 0;
    for (const char* name : refused) {
        Parse(std::string("/host=x/log=") + name);
        EXPECT_STREQ(CommandLineError, "Log file error") << name;
        EXPECT_EQ(MessageLogOn, 0) << name;
    }
    // An error message alone does not prove that nothing was touched, so the files themselves are
    // compared.
    EXPECT_EQ(ReadWholeFile("sub/keep.log"), "keep\n");
    EXPECT_EQ(ReadWholeFile("cfg.txt"), "settings\n");
    Parse("/host=x/log=" + std::string(32, 'l'));
    EXPECT_STREQ(CommandLineError, "Log filename is too long");

    MessageLogOn = 0;
    // The log path is global and now points into this test's folder, so later tests need the old
    // one back.
    SetLogPath(oldPath.c_str());
}

// A replay check keeps a running copy's log alone: its lines go nowhere, and "log" still names
// a file of the program folder (the folder of "deb.log"), never one beside wherever the lines
// went before. Run as root, "/log=null" once deleted "/dev/null".
TEST(ParseCommandLine, LogOptionNamesAFileOfTheProgramFolderWhereverTheLogWent)
{
    ScopedWorkDir dir;
    std::string oldPath = LogPath();
    ASSERT_TRUE(SetLogFolder(dir.Path().c_str()));
    mkdir("elsewhere", 0755);
    // Decoys with the same names as the logs asked for below. If the option took its folder from
    // the current log path, it would overwrite one of them.
    WriteWholeFile("elsewhere/null", "not a log\n");
    WriteWholeFile("elsewhere/hlvc.log", "not a log\n");
    struct Case {
        const char* line;
        bool nowhere;  // the run's lines went nowhere before the option
    } cases[] = {
        {"/hlvc=lap/log=hlvc.log", true},
        {"/hlvc=lap/log=null", true},
        {"/hlvc=lap/log=hlvc.log", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The first two rows start with no log at all, the third with a log in the other folder;
        // all three must end in the program folder.
        if (c.nowhere)
            SetLogNowhere();
        else
            ASSERT_TRUE(SetLogPath((dir.Path() + "/elsewhere/null").c_str()));
        Parse(c.line);
        EXPECT_EQ(StartMode, START_REPLAY_CHECK) << CommandLineError;
        // The text after the last equals sign, which is the value of the log option: "null" or
        // "hlvc.log".
        const std::string name = std::string(c.line).substr(std::string(c.line).rfind('=') + 1);
        EXPECT_EQ(std::string(LogPath()), dir.Path() + "/" + name);
        // The header line proves that the new log was really opened and written, not just named.
        EXPECT_NE(ReadWholeFile(name).find("ZYN : "), std::string::npos);
    }
    EXPECT_EQ(ReadWholeFile("elsewhere/null"), "not a log\n");
    EXPECT_EQ(ReadWholeFile("elsewhere/hlvc.log"), "not a log\n");
    MessageLogOn = 0;
    SetLogPath(oldPath.c_str());
}

// The race test entry is one session: a race of laps or a hot lap, not both.
TEST(ParseCommandLine, RaceAndHotLapTogetherAreRefused)
{
    // The order of the two does not matter, and repeating "race" is refused as well. "race=3"
    // stores its number, while "hotlap=2" leaves RaceTestHotLap at 1.
    const LineCase cases[] = {
        {"/race=3/hotlap=2", START_ERROR, "Too many start parameters", {}},
        {"/hotlap=2/race=3", START_ERROR, "Too many start parameters", {}},
        {"/race=3/race=4", START_ERROR, "Too many start parameters", {}},
        {"/race=3/track=TA1", START_NORMAL, "", [] { EXPECT_EQ(RaceTestLaps, 3); }},
        {"/hotlap=2", START_NORMAL, "", [] { EXPECT_EQ(RaceTestHotLap, 1); }},
    };
    RunCases(cases, std::size(cases));
}

TEST(ParseCommandLine, RaceTestGridAndView)
{
    const LineCase cases[] = {
        {"/race=1", START_NORMAL, "",
         [] {
             // What a race test gets when the line gives no grid options: one car, no AI, and -1
             // for a view that was not chosen.
             EXPECT_EQ(RaceTestCars, 1);
             EXPECT_EQ(RaceTestView, -1);
             EXPECT_EQ(RaceTestAi, 0);
         }},
        {"/race=1/raceai=1", START_NORMAL, "", [] { EXPECT_EQ(RaceTestAi, 1); }},
        {"/race=1/raceai=2", START_ERROR, "Out of bounds : raceai", {}},
        {"/race=1/racecars=20/raceview=2", START_NORMAL, "",
         [] {
             // 20 cars are accepted and 21 refused, which matches the 20 bits of the full car
             // mask.
             EXPECT_EQ(RaceTestCars, 20);
             EXPECT_EQ(RaceTestView, 2);
         }},
        // More cars than the car table has models, or a view mode the race screen lacks.
        {"/race=1/racecars=21", START_ERROR, "Out of bounds : racecars", {}},
        {"/race=1/racecars=0", START_ERROR, "Out of bounds : racecars", {}},
        {"/race=1/raceview=5", START_ERROR, "Out of bounds : raceview", {}},
    };
    RunCases(cases, std::size(cases));
}

TEST(ParseCommandLine, ReplayAndLayoutFolders)
{
    ScopedWorkDir dir;
    // The parser creates the club folder but not its parent, so "data" has to exist first.
    mkdir("data", 0755);
    Parse("/host=x/mprdir=club/lytdir=clubl");
    EXPECT_EQ(StartMode, START_HOST) << CommandLineError;
    // The stored patterns use backslashes, while the path that LayoutFilePath returns below has
    // forward slashes.
    EXPECT_STREQ(MprFilePattern, "data\\club\\%s.mpr");
    EXPECT_STREQ(MprListPattern, "data\\club\\*.mpr");
    EXPECT_STREQ(LayoutFilePattern, "data\\clubl\\%s.lyt");
    EXPECT_STREQ(LayoutListPattern, "data\\clubl\\%s_*.lyt");
    std::string path;
    ASSERT_TRUE(LayoutFilePath("TB1_x", path));
    EXPECT_EQ(path, "data/clubl/TB1_x.lyt");
    // Parsing the option already creates the folders, before any replay or layout is saved.
    EXPECT_TRUE(PathExists("data/club"));
    EXPECT_TRUE(PathExists("data/clubl"));

    // The name becomes part of a printf pattern, so one with % in it is refused, as are names that
    // climb out with "..". Sixteen characters are too long.
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"/host=x/mprdir=..", "Could not create the MPR folder"},
        {"/host=x/mprdir=a\\..\\..\\b", "Could not create the MPR folder"},
        {"/host=x/mprdir=%n%n", "Could not create the MPR folder"},
        {"/host=x/mprdir=0123456789abcdef", "MPR folder name is too long"},
        {"/host=x/lytdir=..", "Could not create the LYT folder"},
        {"/host=x/lytdir=0123456789abcdef", "LYT folder name is too long"},
    };
    for (const Case& c : cases) {
        Parse(c.line);
        EXPECT_STREQ(CommandLineError, c.error) << c.line;
        // The accepted line above had set this to the club folder. Each Parse starts from the
        // default again, and a refused name must not change it.
        EXPECT_STREQ(MprFilePattern, "data\\mpr\\%s.mpr") << c.line;
    }
}

TEST(MakeDataFolder, CreatesOnceAndTestsWriting)
{
    ScopedWorkDir dir;
    // Any result other than 0 means failure; a missing parent folder is not created along the way.
    EXPECT_NE(MakeDataFolder("spr"), 0) << "no data folder to create it in";
    mkdir("data", 0755);
    EXPECT_EQ(MakeDataFolder("spr"), 0);
    EXPECT_TRUE(PathExists("data/spr"));
    // A folder that already exists counts as success, so the call can be repeated at every start.
    EXPECT_EQ(MakeDataFolder("spr"), 0);
    EXPECT_FALSE(PathExists("data/spr/file.fl")) << "the test file is deleted";
}

// Returns the position of the word in the list, or -1. The whole word must match, so "ye" does not
// find "yes", and an empty text finds nothing.
TEST(FindWord, IgnoresCase)
{
    const char* words[] = {"no", "yes", "hidden"};
    EXPECT_EQ(FindWord("HIDDEN", words, 3), 2);
    EXPECT_EQ(FindWord("Yes", words, 3), 1);
    EXPECT_EQ(FindWord("ye", words, 3), -1);
    EXPECT_EQ(FindWord("", words, 3), -1);
}

TEST(QuitWithCode, KeepsTheFirstCode)
{
    // 0 stands for no code yet, so the test must begin there for 13 to be taken as the first one.
    ExitCode = 0;
    QuitWithCode(13);
    QuitWithCode(2);
    EXPECT_EQ(ExitCode, 13);
    // Leaves no code behind for whatever runs next in the same program.
    ExitCode = 0;
}
