// Playback of single-player replays in the race screen: the refusals of a replay check and
// their codes, the halt of a replay that goes out of step, and a race recorded through the
// race screen on a written venue that plays back with every consistency value equal.
#include "race/carrace.h"
#include "replay/sprsession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "common/venuefolder.h"
#include "core/byteorder.h"
#include "core/gametime.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/hostsetup.h"
#include "physics/car.h"
#include "physics/carstate.h"
#include "platform/os/clock.h"
#include "race/packetqueue.h"
#include "race/packettypes.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "racescreen/racestart.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/simstep.h"
#include "replay/sprrecord.h"
#include "replay/telemetry.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/screen.h"
#include "zyndata/democar.h"
#include "zyndata/pathdriver.h"

namespace {

std::vector<int> codes;
int trackLoads = 1;

void NoteCode(int code)
{
    codes.push_back(code);
}

int LoadTrack(const char*, int, int, int)
{
    return trackLoads;
}

// A fresh record of one local human with a bare four-wheeled car (the slot owns it).
Car* OneHumanWithACar(RaceRecord& race)
{
    RaceRecordInit(race, 0);
    PlayerJoin join;
    join.Type = PLAYER_LOCAL_HUMAN;
    PlayerSlot* slot = AddPlayerSlot(race, join);
    if (!slot)
        return nullptr;
    Car* car = slot->Car = new Car;
    return CarAllocWheels(*car, 4) ? car : nullptr;
}

int CountLines(const char* text)
{
    int n = 0;
    for (int i = 0; i < MessageLineCount(); ++i)
        n += std::strstr(MessageLineText(i), text) != nullptr;
    return n;
}

// A hot-lap replay of one car-less player on Harrowfield with a valid best lap, 600 steps
// long with its consistency records, as the file "base" of the test's folder.
class SprPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        codes.clear();
        trackLoads = 1;
        SprSessionHooks.quitWithCode = NoteCode;
        SprSessionHooks.loadTrack = LoadTrack;
        SprCheckMode = 1;
        RaceRecordInit(*race, 0);
        std::strcpy(race->Track, "Harrowfield");
        race->TrackConfig = 2;
        race->HotLapMode = 1;
        race->BestLap.Timings = 1;
        race->BestLap.Times[0] = 6543;
        PlayerJoin join;
        std::strcpy(join.Name, "Alice");
        join.Type = PLAYER_LOCAL_HUMAN;
        ASSERT_NE(AddPlayerSlot(*race, join), nullptr);
        std::string message;
        ASSERT_TRUE(SprStartRecording(*race, SprSessionInfo{}, &message)) << message;
        for (int32_t s = 0; s < 600; ++s) {
            race->StepCount = s;
            SprRecordStep(*race);
        }
        race->StepCount = 600;
        ASSERT_TRUE(SprFinish(*race));
        ASSERT_TRUE(SprSaveAs("base", true, &message)) << message;
        base = ReadFileBytes("data/spr/base.spr");
        ASSERT_GT(base.size(), size_t(SPR_HEADER_BYTES));
        RaceRecordInit(*race, 0);
    }
    void TearDown() override
    {
        SprPlayerClose();
        SprCheckMode = 0;
        SprSessionHooks = SprSessionHookTable{};
        RacePlayersRelease(*race);
        CurrentRace = nullptr;
    }

    ScopedWorkDir dir;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    std::vector<uint8_t> base;
};

TEST_F(SprPlaybackTest, ReplayCheckRefusalsGiveTheirCodesAndMessages)
{
    struct Case {
        const char* what;
        size_t offset;  // byte changed; past the file: none
        uint8_t value;
        int code;
        const char* message;
    } cases[] = {
        {"missing file", 0, 0, SPR_CODE_OPEN, "Could not open file : nowhere"},
        {"magic", 0, 'X', SPR_CODE_OPEN, "File failed header check : crafted"},
        {"later sub-version", 8, 15, SPR_CODE_LATER, "Replay was made with a later version"},
        {"older sub-version", 8, 11, SPR_CODE_OBSOLETE, "Obsolete replay"},
        {"older version", 7, 249, SPR_CODE_OBSOLETE, "Obsolete replay"},
        {"not a hot lap", 15, 0, SPR_CODE_NOT_HOT_LAP, "Not a hotlap replay"},
        {"unknown track", 32, 'Z', SPR_CODE_TRACK, "Could not open file : Zarrowfield"},
        {"configuration 5 of 4", 128, 5, SPR_CODE_TRACK, "Could not open file : Harrowfield"},
        {"track does not load", 1u << 30, 0, SPR_CODE_TRACK, "Could not open file : Harrowfield"},
        {"no valid best lap", 134, 0, SPR_CODE_NO_BEST_LAP, "No HLVC best lap"},
        {"two players, one start place", 131, 2, SPR_CODE_START_PLACES,
         "Not enough start positions"},
        {"cut in the header", 1u << 31, 0, SPR_CODE_OPEN, "Unexpected end of file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = base;
        if (c.offset < b.size())
            b[c.offset] = c.value;
        if (c.offset == 1u << 31)
            b.resize(700);
        trackLoads = std::strcmp(c.what, "track does not load") == 0 ? 0 : 1;
        const char* name = std::strcmp(c.what, "missing file") == 0 ? "nowhere" : "crafted";
        WriteFileBytes("data/spr/crafted.spr", b);
        RaceRecordInit(*race, 0);
        std::string message;
        EXPECT_EQ(SprOpenPlayback(name, *race, false, &message), c.code);
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(SprPlayer.Open);
    }
    std::string message;
    EXPECT_EQ(SprOpenPlayback("../spr/base", *race, false, &message), SPR_CODE_OPEN)
        << "a name that is not a plain file name never becomes a path";
    EXPECT_EQ(message, "Could not open file : ../spr/base");
    EXPECT_EQ(SprOpenPlayback("base", *race, false, &message), 0) << message;
    EXPECT_EQ(SprPlayerLength, 600);
    EXPECT_EQ(race->PlayerCount, 1);
    EXPECT_STREQ(race->Track, "Harrowfield");
}

TEST_F(SprPlaybackTest, OutsideTheCheckAnyCurrentReplayOpens)
{
    SprCheckMode = 0;
    std::vector<uint8_t> b = base;
    b[15] = 0;   // not a hot lap
    b[134] = 0;  // no best lap
    WriteFileBytes("data/spr/race.spr", b);
    std::string message;
    EXPECT_EQ(SprOpenPlayback("race", *race, false, &message), 0) << message;
    b[8] = 12;  // an old replay must be a hot lap
    WriteFileBytes("data/spr/race.spr", b);
    EXPECT_EQ(SprOpenPlayback("race", *race, false, &message), SPR_CODE_OBSOLETE);
    EXPECT_EQ(message, "Obsolete replay");
}

TEST_F(SprPlaybackTest, CountingFramesLeavesTheReplayAtItsFirstRecord)
{
    std::string message;
    ASSERT_EQ(SprOpenPlayback("base", *race, false, &message), 0) << message;
    EXPECT_EQ(SprPlayerLength, 600);
    CurrentRace = race.get();
    for (int32_t s = 0; s < 600; ++s) {
        race->StepCount = s;
        ASSERT_EQ(SprPlayFrame(s, 1), 0) << s;
    }
    race->StepCount = 600;
    EXPECT_EQ(SprPlayFrame(600, 1), 1);
    EXPECT_FALSE(SprPlayerOutOfSync());
}

// The race screen playing "base" with its first consistency value changed.
TEST_F(SprPlaybackTest, DifferingConsistencyValueSaysSoOnceAndHalts)
{
    std::vector<uint8_t> b = base;
    // The first record is the consistency record of step 0 (the player has no car).
    std::string message;
    ASSERT_EQ(SprOpenPlayback("base", *race, false, &message), 0) << message;
    const size_t first = SprPlayer.RecordsAt;
    ASSERT_EQ(b[first + 2], SPR_CHECK);
    b[first + 4] ^= 1;
    WriteFileBytes("data/spr/bad.spr", b);
    ASSERT_EQ(SprOpenPlayback("bad", *race, false, &message), 0) << message;

    ClearMessages();
    BundleReset();
    GameTimeMs = 0;
    CurrentRace = race.get();
    RaceScreenRec* screen = new RaceScreenRec();
    screen->Running = 1;
    RaceScreen = screen;
    RaceStepFunction = SimStep;
    SimReplay = {SprWriteControls, SprWriteCheck, SprPlayFrame, nullptr};
    ReplayBroken = 0;
    GameMode = GAME_MODE_REPLAY;
    RaceStart(*screen, 1, 0, 0);
    for (int i = 0; i < 20; ++i) {
        GameTimeMs += 100;
        FrameGameMs = FrameRealMs = 100;
        RaceScreenFrame(screen);
    }
    EXPECT_EQ(race->StepCount, 0) << "no step ran past the differing value";
    EXPECT_EQ(ReplayBroken, 1);
    EXPECT_EQ(screen->RestartReplayRequest, 0) << "a broken replay does not loop";
    EXPECT_EQ(CountLines("Replay out of sync"), 1);
    EXPECT_EQ(codes, std::vector<int>{SPR_CODE_OUT_OF_SYNC});
    EXPECT_EQ(ReplaySeek(300, 0), SEEK_BROKEN);
    RaceScreen = nullptr;
    delete screen;
    ReplayBroken = 0;
    GameMode = GAME_MODE_NONE;
}

// The checked lap's telemetry file opens at the line that starts it and its closing ends the
// check: 1 valid with the header's time, 11 valid with another, 12 not valid.
TEST_F(SprPlaybackTest, CheckedLapEndsTheCheckWithItsTelemetryCode)
{
    struct Case {
        const char* what;
        int bestLapNumber;  // 0: the header gives none (the first timed lap is checked)
        int hlvc;
        int32_t lapTime;
        int code;
    } cases[] = {
        {"valid, recorded time", 0, HLVC_VALID, 6543, SPR_CODE_LAP_EQUAL},
        {"valid, another time", 0, HLVC_VALID, 6544, SPR_CODE_LAP_OTHER},
        {"not valid", 0, HLVC_INVALID, 6543, SPR_CODE_LAP_INVALID},
        {"second lap checked", 2, HLVC_VALID, 6543, SPR_CODE_LAP_EQUAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        codes.clear();
        Car* car = OneHumanWithACar(*race);
        ASSERT_NE(car, nullptr);
        race->BestLap.Lap = c.bestLapNumber;
        race->BestLap.Timings = 1;
        race->BestLap.Times[0] = 6543;
        CurrentRace = race.get();
        GameMode = GAME_MODE_REPLAY;
        std::strcpy(SprPlayerName, "lap_check");
        std::filesystem::remove_all("data/raf");

        SprTelemetryLine(car, 0);  // the start of timing
        for (int lap = 1; lap < std::max(c.bestLapNumber, 1); ++lap) {
            EXPECT_EQ(RaceOf(car).TelemetryState, 0) << "lap " << lap << " is not the checked one";
            RaceOf(car).LapsDone = lap - 1;
            SprTelemetryLine(car, 1);
        }
        ASSERT_EQ(RaceOf(car).TelemetryState, 2);
        for (int step = 0; step < 100; ++step)
            SprTelemetrySteps(*race);
        EXPECT_TRUE(codes.empty());
        RaceOf(car).LapsDone = std::max(c.bestLapNumber, 1) - 1;
        RaceOf(car).LastTime = c.lapTime;
        race->HlvcThisLap = c.hlvc;
        SprTelemetryLine(car, 1);
        EXPECT_EQ(codes, std::vector<int>{c.code});
        EXPECT_EQ(RaceOf(car).TelemetryState, 0);
        const std::vector<uint8_t> raf = ReadFileBytes("data/raf/lap_check.raf");
        ASSERT_EQ(raf.size(), size_t(RAF_HEADER_BYTES + 10 * RAF_RECORD_BYTES))
            << "one sample every 10 steps in the check";
        EXPECT_EQ(raf[9], 100) << "sample interval in ms";
        EXPECT_EQ(GetLe32(raf.data() + 20), 10u);
        RacePlayersRelease(*race);
    }
    GameMode = GAME_MODE_NONE;
}

// Playback runs as a single-player session of the replay's own settings, and gives the
// user's qualifying minutes back when it closes; it waits for a world that is still loading.
TEST_F(SprPlaybackTest, PlaybackIsASinglePlayerSessionAndGivesTheSettingsBack)
{
    std::vector<uint8_t> b = base;
    b[11] = 25;  // qualifying minutes of the replay
    b[12] = 7;   // race-length code
    WriteFileBytes("data/spr/qual.spr", b);
    ConnRecordCount = 3;
    LocalConnIndex = 2;
    HostQualMinutes = 12;
    std::string message;
    ASSERT_EQ(SprOpenPlayback("qual", *race, false, &message), 0) << message;
    EXPECT_EQ(ConnRecordCount, 1);
    EXPECT_EQ(LocalConnIndex, 0);
    EXPECT_EQ(HostQualMinutes, 25);
    EXPECT_EQ(HostLapsCode, 7);
    // A restart reopens the replay: the minutes to give back stay the user's.
    SprPlayerClose();
    ASSERT_EQ(SprOpenPlayback("qual", *race, false, &message), 0) << message;
    SprPlayerClose();
    EXPECT_EQ(HostQualMinutes, 12);

    World loading;
    WorldInit(loading);
    loading.LoaderState = 3;
    World* const oldWorld = TrackWorld;
    TrackWorld = &loading;
    codes.clear();
    EXPECT_EQ(SprOpenPlayback("qual", *race, false, &message), SPR_CODE_TRACK);
    EXPECT_EQ(message, "Still loading track");
    EXPECT_FALSE(SprPlayer.Open);
    TrackWorld = oldWorld;
    WorldFree(loading);
    EXPECT_EQ(HostQualMinutes, 12);
}

// A replay's packets are outside input: playing "base" with one crafted record inserted at
// step 10, in the replay check and outside it. Packets that only the race's rules send (they
// send them again on playback), votes, and packets that change the checked lap's car or times
// stop playback; the check answers with its bad-file code, never with a lap result.
TEST_F(SprPlaybackTest, PacketsAReplayCannotHoldStopPlaybackWithTheBadFileCode)
{
    std::string message;
    ASSERT_EQ(SprOpenPlayback("base", *race, false, &message), 0) << message;
    // After the consistency record of step 0 (the player has no car).
    const size_t insertAt = SprPlayer.RecordsAt + 8;
    SprPlayerClose();
    const uint8_t pitSettings[8] = {PKT_PIT_SETTINGS, 1, 0, 0, 50, 30, 30, 1};
    const uint8_t camera[4] = {81, 1, 2, 0};
    const uint8_t restartVote[4] = {PKT_RACE_ACTION, 1, 0, 0};
    const uint8_t endVote[4] = {PKT_RACE_ACTION, 0, 0, 0};
    uint8_t timing[12] = {PKT_TIMING_STATE, 1};
    uint8_t lap[12] = {PKT_LAP, 1, 1, 0};
    const uint8_t rulePenalty[4] = {PKT_PENALTY, 1, 5, 3};
    const uint8_t adminPenalty[4] = {PKT_PENALTY, 1, 5, 1};
    const uint8_t pitStop[4] = {PKT_PIT_STOP, 1, 1, 0};
    const uint8_t text[8] = {PKT_TEXT, 8, 0, 0, 'h', 'i', 0, 0};
    struct Case {
        const char* what;
        int kind;
        const uint8_t* packet;
        int length;
        int checkMode;
        bool runs;
    } cases[] = {
        {"pit settings", SPR_PACKET, pitSettings, 8, 1, true},
        {"camera", SPR_PACKET, camera, 4, 1, true},
        {"typed message", SPR_TEXT, text, 8, 1, true},
        {"restart vote", SPR_PACKET, restartVote, 4, 1, false},
        {"end vote", SPR_PACKET, endVote, 4, 1, false},
        {"end vote outside the check", SPR_PACKET, endVote, 4, 0, false},
        {"timing state", SPR_PACKET, timing, 12, 1, false},
        {"lap time", SPR_PACKET, lap, 12, 1, false},
        {"a rule's penalty", SPR_PACKET, rulePenalty, 4, 0, false},
        {"an administrator's penalty outside the check", SPR_PACKET, adminPenalty, 4, 0, true},
        {"an administrator's penalty in the check", SPR_PACKET, adminPenalty, 4, 1, false},
        {"pit stop in the check", SPR_PACKET, pitStop, 4, 1, false},
        {"pit settings of a wrong length", SPR_PACKET, pitSettings, 7, 1, false},
        {"a lap time as a typed message", SPR_TEXT, lap, 12, 1, false},
    };
    CurrentRace = race.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = base;
        std::vector<uint8_t> record = {10, 0, uint8_t(c.kind), uint8_t(c.length)};
        record.insert(record.end(), c.packet, c.packet + c.length);
        b.insert(b.begin() + long(insertAt), record.begin(), record.end());
        WriteFileBytes("data/spr/crafted.spr", b);
        SprCheckMode = c.checkMode;
        codes.clear();
        RaceRecordInit(*race, 0);
        ASSERT_EQ(SprOpenPlayback("crafted", *race, false, &message), 0) << message;
        int32_t endedAt = -1;
        for (int32_t step = 0; step <= 600 && endedAt < 0; ++step) {
            race->StepCount = step;
            if (SprPlayerStep(*race, step))
                endedAt = step;
        }
        if (c.runs) {
            EXPECT_EQ(endedAt, 600);
            EXPECT_EQ(SprPlayer.Error, "");
            EXPECT_TRUE(codes.empty());
        } else {
            EXPECT_EQ(endedAt, 10);
            EXPECT_EQ(SprPlayer.Error, "Packet not allowed in replay");
            EXPECT_EQ(codes, c.checkMode ? std::vector<int>{SPR_CODE_OPEN} : std::vector<int>{});
        }
        SprPlayerClose();
    }
}

// Only packets that playback cannot make again are recorded: a packet of the race's rules
// (a penalty, a lap time) queued while recording would run twice on playback (the penalty's
// time added twice), once from the file and once from the rules.
TEST(SprRecordedPackets, OnlyPacketsQueuedToBeRecordedAreKept)
{
    ScopedWorkDir dir;
    const RacePacketHooks oldHooks = RacePackets;
    NetInstallRaceHooks();
    BundleReset();
    auto race = std::make_unique<RaceRecord>();
    RaceRecordInit(*race, 0);
    std::strcpy(race->Track, "Harrowfield");
    race->TrackConfig = 1;
    PlayerJoin join;
    join.Type = PLAYER_LOCAL_HUMAN;
    join.PlayerId = 1;
    ASSERT_NE(AddPlayerSlot(*race, join), nullptr);
    CurrentRace = race.get();
    GameMode = GAME_MODE_LIVE;
    std::string message;
    ASSERT_TRUE(SprSessionStartRecording(*race, &message)) << message;
    const uint8_t penalty[4] = {PKT_PENALTY, 1, 5, 3};
    uint8_t lap[12] = {PKT_LAP, 1, 1, 0};
    const uint8_t pitSettings[8] = {PKT_PIT_SETTINGS, 1, 0, 0, 50, 30, 30, 1};
    race->StepCount = 5;
    RaceQueuePacket(penalty, 4);
    RaceQueuePacket(lap, 12);
    RaceQueueAndRecordPacket(pitSettings, 8);
    race->StepCount = 10;
    SprSessionStopRecording(*race, 0, true, &message, nullptr);
    EXPECT_EQ(message, "");
    const std::vector<uint8_t> b = ReadFileBytes("data/spr/temp_spr.spr");
    SprReader reader;
    RaceRecord read;
    RaceRecordInit(read, 0);
    ASSERT_TRUE(SprOpenImage(reader, b.data(), b.size(), &message)) << message;
    ASSERT_TRUE(SprReadHeader(reader, read, false, &message)) << message;
    std::vector<int> packets;
    for (size_t at = reader.RecordsAt; at + 4 <= b.size();) {
        const int kind = b[at + 2], arg = b[at + 3];
        if (kind == SPR_END)
            break;
        if (kind == SPR_PACKET)
            packets.push_back(b[at + 4]);
        at += 4 + (kind == SPR_CHECK      ? 4
                   : kind == SPR_CONTROLS ? 4 * size_t(b[at + 4])
                                          : size_t(arg));
    }
    EXPECT_EQ(packets, std::vector<int>{PKT_PIT_SETTINGS});
    SprClose(reader);
    RacePlayersRelease(read);
    RacePlayersRelease(*race);
    CurrentRace = nullptr;
    GameMode = GAME_MODE_NONE;
    BundleReset();
    RacePackets = oldHooks;
}

// The checked lap's file is the check's answer: a lap whose file cannot be made or kept is
// no result (the bad-file code, never a lap code), and two replays whose names share their
// first 31 characters write two files.
TEST_F(SprPlaybackTest, CheckedLapThatCannotBeWrittenGivesNoLapResult)
{
    struct Case {
        const char* what;
        const char* replayName;
        int block;  // 0 none, 1 "data/raf" is a file, 2 the lap's own file is a folder
        std::vector<int> codes;
    } cases[] = {
        {"written", "a_replay_with_a_rather_long_name_number_one", 0, {SPR_CODE_LAP_EQUAL}},
        {"the other long name",
         "a_replay_with_a_rather_long_name_number_two",
         0,
         {SPR_CODE_LAP_EQUAL}},
        {"the folder is a file", "blocked", 1, {SPR_CODE_OPEN}},
        {"the file cannot be put in place", "blocked", 2, {SPR_CODE_OPEN}},
    };
    std::filesystem::remove_all("data/raf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        codes.clear();
        if (c.block)
            std::filesystem::remove_all("data/raf");
        if (c.block == 1)
            WriteFileBytes("data/raf", std::vector<uint8_t>{1});
        if (c.block == 2)
            std::filesystem::create_directories(std::string("data/raf/") + c.replayName + ".raf");
        Car* car = OneHumanWithACar(*race);
        ASSERT_NE(car, nullptr);
        race->BestLap.Timings = 1;
        race->BestLap.Times[0] = 6543;
        CurrentRace = race.get();
        GameMode = GAME_MODE_REPLAY;
        std::snprintf(SprPlayerName, sizeof SprPlayerName, "%s", c.replayName);
        SprTelemetryLine(car, 0);
        if (c.block != 1) {
            ASSERT_EQ(RaceOf(car).TelemetryState, 2);
            for (int step = 0; step < 20; ++step)
                SprTelemetrySteps(*race);
            RaceOf(car).LastTime = 6543;
            race->HlvcThisLap = HLVC_VALID;
            SprTelemetryLine(car, 1);
        }
        EXPECT_EQ(codes, c.codes);
        if (c.block == 0) {
            const std::vector<uint8_t> raf =
                ReadFileBytes(std::string("data/raf/") + c.replayName + ".raf");
            EXPECT_EQ(raf.size(), size_t(RAF_HEADER_BYTES + 2 * RAF_RECORD_BYTES));
            EXPECT_EQ(
                std::filesystem::exists("data/raf/a_replay_with_a_rather_long_name_number_one.raf"),
                true)
                << "the first long name's file stays";
        }
        RacePlayersRelease(*race);
    }
    EXPECT_TRUE(std::filesystem::exists("data/raf/blocked.raf"));
    GameMode = GAME_MODE_NONE;
}

// --- Round trip through the race screen ---

struct Runner {
    PathDriver driver;
    bool started = false;
};
std::vector<Runner> runners;
std::vector<uint32_t> liveChecks;

void DriveCars(RaceScreenRec&)
{
    RaceRecord* race = CurrentRace;
    const bool green = !TrackWorld || TrackWorld->StartLightState == 4;
    for (int i = 0; i < race->PlayerCount && i < int(runners.size()); ++i) {
        Car* car = race->Slots[i].Car;
        Runner& r = runners[size_t(i)];
        if (!green) {
            DemoSetInputs(*car, 0.0f, 1.0f, 0.0f);
            continue;
        }
        if (!r.started)
            r.started = PathDriverStart(r.driver, *car);
        // Only control words are recorded: the gear is chosen through the H-gate word (the
        // harness's gearbox would set it outside them).
        PathDriverStep(r.driver, *car);
        car->CarInputs[CAR_INPUT_HGATE] = race->StepCount < 600 ? 2 : 3;
    }
    if ((race->StepCount & 255) == 0)
        liveChecks.push_back(RaceChecksum(*race));
}

class SprRoundTrip : public VenueFolderTest {
protected:
    void SetUp() override
    {
        VenueFolderTest::SetUp();
        WorldInit(world);
    }
    void TearDown() override
    {
        RaceScreenHooks.driversStep = nullptr;
        SprPlayerClose();
        CurrentRace = nullptr;
        GameMode = GAME_MODE_NONE;
        WorldFree(world);
    }

    // Saltmarsh Ring's first configuration loaded without graphics, and a race record of
    // `cars` AI players with full tanks (start fuel in %: the race fills each car from its
    // join) and the given player flags; null when the venue or a slot could not be had.
    std::unique_ptr<RaceRecord> LiveRace(int cars, uint16_t flags)
    {
        GraphicsWanted = 0;
        const int venue = TrackIndex("Saltmarsh Ring");
        if (venue < 0 ||
            !WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0))
            return nullptr;
        auto live = std::make_unique<RaceRecord>();
        RaceRecordInit(*live, 0);
        std::strcpy(live->Track, TrackTable[venue].name);
        live->TrackConfig = 1;
        live->LapsCode = 2;
        CurrentRace = live.get();
        for (int i = 0; i < cars; ++i) {
            PlayerJoin join;
            std::snprintf(join.Name, sizeof join.Name, "Driver %d", i + 1);
            join.Type = PLAYER_LOCAL_AI;
            join.PlayerId = uint8_t(i + 1);
            join.PitOptions[0] = 100;
            join.Flags = flags;
            if (!AddPlayerSlot(*live, join))
                return nullptr;
        }
        return live;
    }

    void GiveCars(RaceRecord& race, int cars)
    {
        for (int i = 0; i < cars; ++i) {
            race.Slots[i].Car = new Car;
            ASSERT_TRUE(BuildDemoCarAtStart(*race.Slots[i].Car));
        }
    }
    static void SetGearboxes(RaceRecord& race)
    {
        for (int i = 0; i < race.PlayerCount; ++i) {
            Car* car = race.Slots[i].Car;
            car->AutoGears = 8;
            car->AutoClutch = 1;
            car->ShiftCut = car->ShiftBlip = 1;
        }
    }
    static void Frame(ManualClock& clock)
    {
        clock.nowMs += 16;
        FrameRealMs = FrameGameMs = 16;
        GameTimeMs += 16;
        RaceScreenFrame(RaceScreen);
    }

    World world;
    Screen root;
};

TEST_F(SprRoundTrip, RaceRecordedInTheRaceScreenPlaysBackWithEveryConsistencyValue)
{
    constexpr int kCars = 4;
    constexpr int32_t kSteps = 1500;
    ManualClock clock;
    ManualClockScope useClock(&clock);
    std::unique_ptr<RaceRecord> live = LiveRace(kCars, 0);
    ASSERT_NE(live, nullptr);
    GiveCars(*live, kCars);
    runners.assign(kCars, Runner{});
    liveChecks.clear();
    RaceScreenHooks.driversStep = DriveCars;
    SimReplay = {SprWriteControls, SprWriteCheck, SprPlayFrame, StartReplayRecording};
    RaceSettings.SprAutoSave = 1;
    BundleReset();
    GameTimeMs = 0;
    SessionKind = SESSION_RACE;
    GameMode = GAME_MODE_LIVE;
    EnterRaceScreen(&root, RACE_ENTRY_SETUP, 0);
    SetGearboxes(*live);
    const FxVector startPos = live->Slots[0].Car->Pos;
    while (RaceScreen && live->StepCount < kSteps)
        Frame(clock);
    EXPECT_EQ(SprRecording, 1);
    ASSERT_TRUE(RaceScreen);
    const int32_t end = live->StepCount;
    FxVector livePos[kCars];
    for (int i = 0; i < kCars; ++i)
        livePos[i] = live->Slots[i].Car->Pos;
    RaceScreenReady();
    RaceScreenFrame(RaceScreen);  // leaves: the recording ends with the session
    ASSERT_EQ(RaceScreen, nullptr);
    EXPECT_EQ(SprRecording, 0);
    std::string message;
    ASSERT_TRUE(SprSaveAs("trip", true, &message)) << message;
    RaceScreenHooks.driversStep = nullptr;

    auto play = std::make_unique<RaceRecord>();
    RaceRecordInit(*play, 0);
    CurrentRace = play.get();
    ASSERT_EQ(SprOpenPlayback("trip", *play, false, &message), 0) << message;
    EXPECT_EQ(SprPlayerLength, end);
    ASSERT_EQ(play->PlayerCount, kCars);
    GiveCars(*play, kCars);
    BundleReset();
    GameTimeMs = 0;
    ReplayBroken = 0;
    ReplayStopAtEnd = 1;
    GameMode = GAME_MODE_REPLAY;
    EnterRaceScreen(&root, RACE_ENTRY_REPLAY, 0);
    SetGearboxes(*play);
    int checks = 0;
    while (RaceScreen && RaceScreen->Running) {
        Frame(clock);
        ++checks;
        ASSERT_LT(checks, 10 * kSteps)
            << play->StepCount << " broken " << ReplayBroken << " " << SprPlayer.Error;
    }
    EXPECT_EQ(ReplayBroken, 0) << "every consistency record matched at step " << play->StepCount;
    EXPECT_GE(play->StepCount, end);
    EXPECT_GT(std::abs(double(FxWrapSub(livePos[0].x, startPos.x))) +
                  std::abs(double(FxWrapSub(livePos[0].y, startPos.y))),
              10.0 * 65536)
        << "the first car drove at least 10 m";
    for (int i = 0; i < kCars; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(play->Slots[i].Car->Pos.x, livePos[i].x);
        EXPECT_EQ(play->Slots[i].Car->Pos.y, livePos[i].y);
        EXPECT_EQ(play->Slots[i].Car->Pos.z, livePos[i].z);
    }
    EXPECT_GE(liveChecks.size(), size_t(kSteps / 256));
    if (RaceScreen)
        RaceScreenFrame(RaceScreen);
    // Leaving a replay entered from the entry screen deletes its race record.
    if (CurrentRace == play.get())
        RacePlayersRelease(*play);
    else
        (void)play.release();
}

// "SPR Auto Save " 0 records nothing: the last race's temporary replay stays as it was.
// Otherwise a restart of the session keeps its replay under its auto-save name, plays it, and
// remembers it as the race screen's temporary replay (deleted when the screen is left) unless
// the settings keep every replay.
TEST_F(SprRoundTrip, RecordingFollowsTheSettingAndARestartPlaysItsTemporaryReplay)
{
    constexpr int kCars = 2;
    ManualClock clock;
    ManualClockScope useClock(&clock);
    std::filesystem::create_directories("data/spr");
    WriteFileBytes("data/spr/temp_spr.spr", std::vector<uint8_t>{'l', 'a', 's', 't'});
    struct Case {
        int setting;
        bool recorded;
        bool temporary;  // the kept replay is deleted when the race screen is left
    } cases[] = {{0, false, false}, {1, true, true}, {2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        std::unique_ptr<RaceRecord> live = LiveRace(kCars, 0);
        ASSERT_NE(live, nullptr);
        // The driver whose name the kept replay takes.
        live->Slots[1].Join.Type = PLAYER_LOCAL_HUMAN;
        GiveCars(*live, kCars);
        runners.assign(kCars, Runner{});
        RaceScreenHooks.driversStep = DriveCars;
        SimReplay = {SprWriteControls, SprWriteCheck, SprPlayFrame, StartReplayRecording};
        RaceSettings.SprAutoSave = c.setting;
        RaceOptions.SprAutoSave = c.setting;
        BundleReset();
        GameTimeMs = 0;
        SessionKind = SESSION_RACE;
        GameMode = GAME_MODE_LIVE;
        EnterRaceScreen(&root, RACE_ENTRY_SETUP, 0);
        const int32_t steps = StartDelaySeconds * 100 + 400;
        while (RaceScreen && RaceScreen->ScreenSteps < steps)
            Frame(clock);
        ASSERT_TRUE(RaceScreen);
        EXPECT_EQ(SprRecording, c.recorded ? 1 : 0);
        SessionRestart(*RaceScreen);
        std::string kept;
        if (c.recorded) {
            EXPECT_EQ(GameMode, GAME_MODE_REPLAY) << "the restarted session's replay plays";
            kept = SprPlayerName;
            EXPECT_FALSE(kept.empty());
            EXPECT_TRUE(std::filesystem::exists("data/spr/" + kept + ".spr"));
            EXPECT_EQ(std::string(RaceScreen->TempReplayName), c.temporary ? kept : "");
        } else {
            EXPECT_EQ(ReadFileBytes("data/spr/temp_spr.spr"),
                      (std::vector<uint8_t>{'l', 'a', 's', 't'}));
        }
        RaceScreenReady();
        RaceScreenFrame(RaceScreen);
        ASSERT_EQ(RaceScreen, nullptr);
        if (c.recorded)
            EXPECT_EQ(std::filesystem::exists("data/spr/" + kept + ".spr"), !c.temporary);
        RaceScreenHooks.driversStep = nullptr;
        SprPlayerClose();
        if (CurrentRace == live.get())
            RacePlayersRelease(*live);
        else
            (void)live.release();
        CurrentRace = nullptr;
        GameMode = GAME_MODE_NONE;
        WorldFree(world);
        WorldInit(world);
    }
    RaceSettings.SprAutoSave = 1;
    RaceOptions.SprAutoSave = 0;
}

// A seek back restarts the replay on the cars that already ran it. Whatever their run left
// behind (fuel burnt, so a lighter car) must not reach the restarted session: it plays with
// every consistency value equal, as the first run did.
TEST_F(SprRoundTrip, SeekBackAfterPlayingOnReplaysWithEveryConsistencyValue)
{
    constexpr int kCars = 4;
    constexpr int32_t kSteps = 1500;
    ManualClock clock;
    ManualClockScope useClock(&clock);
    // Gearbox aids through the player flags: the replay keeps them and every start (the
    // restart too) applies them again.
    std::unique_ptr<RaceRecord> live =
        LiveRace(kCars, uint16_t(PLAYER_AUTO_GEARS | PLAYER_AUTO_CLUTCH));
    ASSERT_NE(live, nullptr);
    GiveCars(*live, kCars);
    runners.assign(kCars, Runner{});
    liveChecks.clear();
    RaceScreenHooks.driversStep = DriveCars;
    SimReplay = {SprWriteControls, SprWriteCheck, SprPlayFrame, StartReplayRecording};
    BundleReset();
    GameTimeMs = 0;
    SessionKind = SESSION_RACE;
    GameMode = GAME_MODE_LIVE;
    EnterRaceScreen(&root, RACE_ENTRY_SETUP, 0);
    while (RaceScreen && live->StepCount < kSteps)
        Frame(clock);
    ASSERT_TRUE(RaceScreen);
    RaceScreenReady();
    RaceScreenFrame(RaceScreen);
    ASSERT_EQ(RaceScreen, nullptr);
    std::string message;
    ASSERT_TRUE(SprSaveAs("seekback", true, &message)) << message;
    RaceScreenHooks.driversStep = nullptr;

    auto play = std::make_unique<RaceRecord>();
    RaceRecordInit(*play, 0);
    CurrentRace = play.get();
    ASSERT_EQ(SprOpenPlayback("seekback", *play, false, &message), 0) << message;
    const int32_t end = SprPlayerLength;
    GiveCars(*play, kCars);
    BundleReset();
    GameTimeMs = 0;
    ReplayBroken = 0;
    ReplayStopAtEnd = 0;
    GameMode = GAME_MODE_REPLAY;
    EnterRaceScreen(&root, RACE_ENTRY_REPLAY, 0);
    ASSERT_TRUE(RaceScreen);
    while (RaceScreen && !ReplayBroken && play->StepCount < end - 20)
        Frame(clock);
    ASSERT_EQ(ReplayBroken, 0) << "the first run broke at step " << play->StepCount;

    constexpr int32_t kTarget = 100;
    ASSERT_EQ(ReplaySeek(kTarget, 0), SEEK_STARTED);
    int frames = 0;
    while (RaceScreen && ReplaySeeking && frames++ < 10 * kSteps)
        Frame(clock);
    ASSERT_TRUE(RaceScreen);
    EXPECT_EQ(ReplaySeeking, 0);
    EXPECT_GE(play->StepCount, kTarget);
    // Past five more consistency records after the restart.
    while (RaceScreen && !ReplayBroken && play->StepCount < end - 20)
        Frame(clock);
    EXPECT_EQ(ReplayBroken, 0) << "out of sync after the seek back, at step " << play->StepCount;
    EXPECT_GE(play->StepCount, end - 20);
    if (RaceScreen) {
        RaceScreenReady();
        RaceScreenFrame(RaceScreen);
    }
    if (CurrentRace == play.get())
        RacePlayersRelease(*play);
    else
        (void)play.release();
}

}  // namespace
