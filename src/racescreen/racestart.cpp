/*
 * Starts and restarts race sessions and turns player votes into an end, a restart or a qualifying
 * run. Key presses become requests in RaceScreenVoteKey, VoteNotice records a connection's vote in
 * its Conns entry, and SessionVoteStep counts those votes, runs a countdown and has CarryOutVote
 * end the session or call RaceStart. RaceStart resets the shared session state first and then puts
 * the cars down one by one through PlaceRaceCar, which ResetCarToPits also uses for a single car.
 * The start delay, the pending vote and its countdown are globals that these steps share, so
 * RaceStart clears the vote state before a new count can begin.
 */
#include "racescreen/racestart.h"
#include "race/carrace.h"
#include "racescreen/replaycontrol.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/byteorder.h"
#include "core/detmath.h"
#include "core/fixed.h"
#include "core/gametime.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/session.h"
#include "core/strings.h"
#include "extif/zorud.h"
#include "hud/hud.h"
#include "net/bundle.h"
#include "net/connections.h"
#include "net/connrecord.h"
#include "net/session.h"
#include "net/sessionutil.h"
#include "net/synccheck.h"
#include "physics/car.h"
#include "physics/carmass.h"
#include "physics/carplace.h"
#include "physics/carsetup.h"
#include "physics/carstate.h"
#include "physics/condition.h"
#include "physics/engine.h"
#include "physics/physworld.h"
#include "physics/skids.h"
#include "physics/sparks.h"
#include "race/aidriver.h"
#include "race/carhooks.h"
#include "race/lesson.h"
#include "race/pitlane.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "racescreen/raceservices.h"
#include "replay/recording.h"
#include "replay/sprrecord.h"
#include "replay/sprsession.h"
#include "replay/telemetry.h"
#include "sound/carmixer.h"
#include "sound/carsound.h"
#include "track/layout.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"

int StartDelaySeconds = 0;
// Another name for InRaceVoteKind, not a copy: a write through either name is seen through both.
// VOTE_NONE means no decision is waiting to be carried out.
int& VoteResult = InRaceVoteKind;
// Counted in calls of SessionVoteStep, one less per call once a decision stands.
int VoteCountdown = 0;
// While this is set, SessionVoteStep returns before counting votes or lowering the countdown, so a
// decided vote is held back until it clears.
int GuestJoinPending = 0;
// Set once the host's vote has been sent for a race without players, so that the packet does not
// go out again on each step; RaceStart clears it.
int EmptyVoteSent = 0;
int TestDriveRequest = 0;
// The last action asked for while GuestConnecting was set. The next request that gets through
// resets it to 0.
int PendingVoteAction = 0;
RaceSessionOptions RaceOptions;

namespace {

// Car flag bit 30: the car has a pit-speed limiter.
constexpr uint32_t CAR_FLAG_PIT_LIMITER = 1u << 30;
// PlayerFlags bit: the player's default driver view is the custom view.
constexpr uint16_t PLAYER_CUSTOM_VIEW = 0x2000;
constexpr int LESSON_RUNNING = 1;

// The player ids whose qualifying result went to the master server this session; kept apart
// from the result flags, which every machine shares.
uint8_t ResultsReported[256 / 8] = {};

uint32_t LastVoteKeyMs = 0;
int VoteKeySeen = 0;

// A higher number wins the view. RaceStart takes a car just when its number beats the best so far,
// so among equals the first slot keeps the view, and even the default 1 beats having no car.
int ViewPriority(int playerType)
{
    switch (playerType) {
    case PLAYER_SEEK_VIEWED: return 5;
    case PLAYER_LOCAL_HUMAN: return 4;
    case PLAYER_REMOTE_HUMAN: return 3;
    case PLAYER_LOCAL_AI: return 2;
    default: return 1;
    }
}

// Offline counts as hosting, since no other machine decides there.
bool Hosting()
{
    return !MpModeOn || IsHost;
}

// The vote comes by value, so clearing VoteResult first does not lose it. Both are cleared here
// because the end branch does not pass through RaceStart, which would otherwise do it.
void CarryOutVote(RaceScreenRec& screen, int vote)
{
    StopReplayRecording(screen);
    ReplayUnpause();
    VoteResult = 0;
    VoteCountdown = 0;
    if (vote == VOTE_END) {
        PhysListFillCars(screen.Physics);
        SessionKind = SESSION_NONE;
        GameMode = GAME_MODE_NONE;
        screen.Running = 0;
        ResetConnsForRace();
        if (RaceScreenHooks.sessionEnded)
            RaceScreenHooks.sessionEnded(MpModeOn);
    } else {
        SessionKind = vote == VOTE_RESTART ? SESSION_RACE : SESSION_QUALIFY;
        // Set before RaceStart, so the new session begins with this flag up whatever the last one
        // left in it.
        if (CurrentRace)
            CurrentRace->CarsOk = 1;
        RaceStart(screen, 0, 0, 0);
    }
    ResetSendTimer();
}

// The start position of a grid index: the world's (or the layout's) place, stored into the
// record's start positions by the caller's world.
void GridStartPosition(int gridIndex, FxVector& pos, float& heading)
{
    pos = {0, 0, 0};
    heading = 0.0f;
    if (TrackWorld)
        GetStartPosition(pos, heading, gridIndex, 0);
}

// Sends one record per result entry, at most once per player id in a session. RaceStart empties
// the sent bits unless it runs for a join, so a repeated decision in the same session sends
// nothing twice.
void ReportQualifyingResults()
{
    if (!CurrentRace)
        return;
    RaceRecord& race = *CurrentRace;
    const int entries = race.ResultCount < MAX_PLAYERS ? race.ResultCount : MAX_PLAYERS;
    // The larger of the two counts, so players without a result and results whose player has left
    // both count: 6 results and 8 players give a field of 8.
    const int field = race.ResultCount > race.PlayerCount ? race.ResultCount : race.PlayerCount;
    for (int i = 0; i < entries; ++i) {
        ResultEntry& entry = race.Results[i];
        // One bit per player id: id 19 is bit 3 of byte 2.
        uint8_t& bits = ResultsReported[entry.PlayerId / 8];
        const uint8_t bit = uint8_t(1u << (entry.PlayerId % 8));
        if (bits & bit)
            continue;
        // Eight bytes: the best lap in little-endian order, the place counted from 1, the size of
        // the field and two zero bytes.
        uint8_t record[8];
        PutLe32(record, entry.BestLap);
        record[4] = uint8_t(i + 1);
        record[5] = uint8_t(field);
        record[6] = record[7] = 0;
        SendMasterFrame(6, record, 8);
        entry.ResultFlags &= uint8_t(~RESULT_PROVISIONAL);
        bits |= bit;
    }
}

}  // namespace

// During a replay seek the remembered player outranks the slot's own type, so the view comes back
// to the same car after the race is rebuilt.
int ViewedCarKind(const RaceScreenRec& screen, const PlayerSlot& slot)
{
    if (ReplaySeeking && slot.Join.PlayerId == screen.SeekViewedPlayerId)
        return PLAYER_SEEK_VIEWED;
    return slot.Join.Type;
}

// Tries the last route gate first, then the last timing line of the world's path. When neither
// exists it returns false and leaves pos and heading untouched, so the caller's grid position
// stays in force.
bool HotLapStartPosition(FxVector& pos, float& heading)
{
    if (GateCount > 0 && GateCount <= 4 && RouteGates[GateCount - 1].Present) {
        const RouteGate& g = RouteGates[GateCount - 1];
        pos = {g.X, g.Y, g.Z};
        // The gate's direction of travel (dx, dy) = (-sin h, cos h).
        heading = DetAtan2(-float(g.Rot[0]), float(g.Rot[1]));
        return true;
    }
    const World* world = TrackWorld;
    const Path* path = world ? world->TimingPath : nullptr;
    // Timing line k: 1 the finish, 2..4 the splits; the last one is the last before the line.
    const int k = world ? world->CheckpointCount : 0;
    if (!path || k < 1 || k > 4)
        return false;
    const int node = TimingLineNode(*path, k);
    if (node < 0 || node >= path->NodeCount || !path->Nodes)
        return false;
    const PathNode& n = path->Nodes[node];
    // (SmoothLeft + SmoothRight) / 4 m to the right (DirY, -DirX): half-way from the node's
    // centre line towards the middle of the smoothed road; 16.16.
    const float shift = (n.SmoothLeft + n.SmoothRight) * 16384.0f;
    // With SmoothLeft -4 and SmoothRight 6 the shift is 2 * 16384 = 32768, half a metre in 16.16.
    // The height is the node's own.
    pos = {FxWrapAdd(n.Pos.x, RoundToInt(n.DirY * shift)),
           FxWrapAdd(n.Pos.y, RoundToInt(-n.DirX * shift)), n.Pos.z};
    heading = DetAtan2(-n.DirX, n.DirY);
    return true;
}

// Seconds before the start. The tests run in order, so a lesson with one player keeps the current
// delay even on an autocross layout. A multiplayer race with 5 players gets 12 + 5 / 2 = 14, the
// same race offline 10, and qualifying or a session without laps 3.
int StartDelayFor(const StartDelayInput& in)
{
    if (in.lessonRunning && in.players <= 1)
        return in.current;
    if (in.autocross)
        return 6;
    if (!in.qualifying && in.lapsCode != 0)
        return (in.multiplayer ? 12 : 8) + in.players / 2;
    return 3;
}

// Connection 0 decides alone, whether or not it has a car in the race. Otherwise a vote counts
// just for connections with a player in the race, and half of them, rounded up, is enough: 2 of 4
// or 3 of 5.
int CountVotes(const uint8_t* votes, const uint8_t* inRace, int connCount)
{
    if (connCount <= 0)
        return VOTE_NONE;
    if (votes[0] >= VOTE_END && votes[0] <= VOTE_QUALIFY)
        return votes[0];
    int voters = 0;
    int counts[4] = {};
    for (int i = 0; i < connCount; ++i) {
        if (!inRace[i])
            continue;
        ++voters;
        if (votes[i] >= VOTE_END && votes[i] <= VOTE_QUALIFY)
            ++counts[votes[i]];
    }
    if (voters == 0)
        return VOTE_NONE;
    const int majority = (voters + 1) / 2;
    // With an even number of voters two choices can both reach half, as 2 and 2 of 4; counting
    // down from VOTE_QUALIFY settles such a tie for the higher vote value.
    for (int v = VOTE_QUALIFY; v >= VOTE_END; --v)
        if (counts[v] >= majority)
            return v;
    return VOTE_NONE;
}

// The result is in calls of SessionVoteStep. Zero, for an offline end, makes that step carry the
// vote out at once.
int VoteCountdownFor(int vote, int multiplayer, int connCount)
{
    if (multiplayer)
        return connCount <= 1 ? 100 : 300;
    return vote == VOTE_END ? 0 : 100;
}

// Serves a fresh start, a replay and a join into a running session. A join keeps the start delay,
// the grid places, the sent result bits and the multiplayer replay's start tick, because the
// session they belong to goes on. The order matters: the random seed and track settings are
// settled before the world starts, and the cars are placed before the collision list is filled
// from them.
void RaceStart(RaceScreenRec& screen, int isReplay, int join, int startStep)
{
    if (!CurrentRace)
        return;
    RaceRecord& race = *CurrentRace;
    World* world = TrackWorld;

    ResetHudState();
    // Armed just for a multiplayer host with a wrong-way rule, in a race with laps on a track with
    // a timing path and no autocross layout.
    AutoKickArmed = IsMultiplayerHost() && HostWrongWayRule != 0 && world && world->TimingPath &&
                            race.LapsCode != 0 && !AutocrossActive
                        ? 1
                        : 0;
    SessionFalseStart = 0;
    SparksClear();
    SkidMarksClear();
    CarStreamStop();
    InitEchoLines();
    if (!GraphicsWanted) {
        char line[64];
        std::snprintf(line, sizeof line, "The %s is starting", RaceTypeName());
        AddMessage(line, MSG_COLOUR_NORMAL);
    }
    screen.UrgentControls[0] = screen.UrgentControls[1] = 0;
    screen.DriveTimeMs = 0;

    RaceResetPlayers(race, join != 0, AutocrossActive != 0);
    ResetConnsForRace();
    VoteResult = 0;
    VoteCountdown = 0;
    EmptyVoteSent = 0;
    if (!join)
        std::memset(ResultsReported, 0, sizeof ResultsReported);
    if (MpModeOn && !join)
        MprStartTick = ExecutedTick;
    race.StepCount = startStep;
    RouteCheck(1);

    // A replay takes its seed and start delay from the record, while a live start writes its own
    // into the record. That pairing lets a later replay begin from the same random state and wait
    // as long for the green light.
    if (isReplay) {
        RaceRandom = race.RandomSeed;
        GameMode = GAME_MODE_REPLAY;
        StartDelaySeconds = race.StartDelay;
    } else {
        race.RandomSeed = RaceRandom;
        if (world) {
            race.TrackConfig = world->Config;
            race.TrackReversed = world->Reversed;
            race.LightScheme = world->LightScheme;
        }
        GameMode = GAME_MODE_LIVE;
        if (!join) {
            StartDelayInput in;
            in.players = race.PlayerCount;
            in.multiplayer = MpModeOn;
            in.lessonRunning = LessonState == LESSON_RUNNING;
            in.autocross = AutocrossActive;
            in.qualifying = SessionKind == SESSION_QUALIFY;
            in.lapsCode = race.LapsCode;
            // Handed in because a lesson keeps the delay already set.
            in.current = StartDelaySeconds;
            StartDelaySeconds = StartDelayFor(in);
        }
        race.StartDelay = StartDelaySeconds;
    }

    if (world)
        WorldRaceStart(*world, 1);

    // The host draws the random value and the wind and sends both to the guests. Without a wind
    // level, or without a world, two zeros are sent, so the packet has the same 12 bytes in either
    // case.
    if (IsMultiplayerHost()) {
        FrameRandom = NextRandom(&FrameRandom);
        uint8_t packet[12] = {40, 0};
        PutLe16(packet + 2, uint32_t(FrameRandom));
        float wind[2] = {0.0f, 0.0f};
        if (race.WindLevel && world) {
            RandomWind(*world);
            wind[0] = world->WindBaseStrength;
            wind[1] = world->WindBaseDir;
        }
        PutLeF32(packet + 4, wind[0]);
        PutLeF32(packet + 8, wind[1]);
        QueueGamePacket(packet, 12);
    }

    // A watcher gets no own car in the loop below, and the record's best lap is kept for it.
    screen.WatchOnly = isReplay || MprPlaybackOn ? 1 : 0;
    if (!screen.WatchOnly) {
        GameSpeed = 1.0f;
        if (!MpModeOn)
            SetCarTypeFlags();
    }
    // Both pointers are dropped before the loop, which chooses them afresh from the cars present
    // now.
    screen.ViewedCar = nullptr;
    screen.OwnCar = nullptr;
    BuildPersonModels();

    // Set when the session has neither laps nor hot lapping. It is passed on as inPits, so in such
    // a session the cars start from the pits and not from the grid.
    const int noLapTiming = !RaceHasLaps() && !race.HotLapMode ? 1 : 0;
    int bestPriority = 0;
    int viewMode = 2;
    for (int i = 0; i < race.PlayerCount && i < MAX_PLAYERS; ++i) {
        PlayerSlot& slot = race.Slots[i];
        // On a fresh start the grid follows the slot order, slot 0 first; a join leaves the places
        // already given.
        if (!join) {
            slot.Join.GridIndex = uint8_t(i);
            slot.Join.NoGridPlace = 0;
        }
        if (slot.Ai)
            AiDriverReset(*slot.Ai, noLapTiming ? 1 : 0);
        if (!slot.Car)
            continue;
        PlaceRaceCar(screen, i, noLapTiming, join);
        // Cleared on first use, so one local human at most is renamed per request. The plate text
        // fills exactly eight bytes and has no terminating zero.
        if (TestDriveRequest && slot.Join.Type == PLAYER_LOCAL_HUMAN) {
            TestDriveRequest = 0;
            std::snprintf(slot.Join.Name, sizeof slot.Join.Name, "Test Drive");
            std::memcpy(slot.Join.Plate, "TEST DRV", 8);
            if (LocalConnIndex >= 0 && LocalConnIndex < MAX_CONNS)
                std::snprintf(Conns[LocalConnIndex].Nickname, 24, "%s", LocalPlayer.name);
        }
        const int priority = ViewPriority(ViewedCarKind(screen, slot));
        if (priority > bestPriority) {
            bestPriority = priority;
            screen.ViewedCar = slot.Car;
        }
        // The first local human with a car becomes the own car; later ones on the same machine do
        // not replace it. Without one the view mode stays 2.
        if (slot.Join.Type == PLAYER_LOCAL_HUMAN && !screen.OwnCar && !screen.WatchOnly) {
            screen.OwnCar = slot.Car;
            viewMode = DefaultViewModeValue();
        }
    }

    if (MpModeOn) {
        if (RaceOptions.MprAutoSave && !MprPlaybackOn && !join)
            MprStartRecording(0);
    }
    // A single-player recording starts at the session's first step (SimStep). A replay
    // restart keeps the view the watcher chose.
    if (!screen.RestartInProgress)
        SetViewMode(screen, viewMode);

    // Knocked objects stand again; the list holds only the cars until objects are hit.
    if (world)
        RebuildCollisionObjects(*world);
    PhysListClearAll(screen.Physics);
    PhysListFillCars(screen.Physics);

    if (SessionKind == SESSION_QUALIFY) {
        GridFromResults = 1;
        SendTrackChange(0, race.QualMinutes);
    } else {
        SendTrackChange(RaceLapCount(), 0);
    }
    SendZoRudRaceStart();
    if (!screen.WatchOnly)
        race.BestLap = BestHotLap{};

    // The background covers the scene until the cars have settled on the grid; the frame
    // pops this entry again after 50 steps (200 in multiplayer). Under a full-screen menu, or
    // when already blanked, nothing is pushed, so the frame never pops the scene's own entry.
    BlankForSeek(screen);
    // Counted from zero for each start; SessionRestart compares it with the start delay to tell
    // whether the lights have gone out.
    screen.ScreenSteps = 0;
    // Four seconds after the start delay, so a delay of 14 gives 18000 ms; a join has no start to
    // wait for and gets 4000 ms.
    screen.NextSkinCheckMs =
        GameTimeMs + (join ? 4000u : uint32_t(1000 * StartDelaySeconds + 4000));
}

// Puts a slot's car into its starting state at its grid index, in the pits or on the grid. An
// index out of range or a slot without a car does nothing. keepPosition skips the search for the
// car on the path and its start lane. The resets come before the placing, and the fuel comes last,
// since the mass is first worked out for an empty tank.
void PlaceRaceCar(RaceScreenRec& screen, int slotIndex, int inPits, int keepPosition)
{
    if (!CurrentRace || slotIndex < 0 || slotIndex >= CurrentRace->PlayerCount ||
        slotIndex >= MAX_PLAYERS)
        return;
    RaceRecord& race = *CurrentRace;
    PlayerSlot& slot = race.Slots[slotIndex];
    Car* car = slot.Car;
    if (!car)
        return;
    World* world = TrackWorld;
    // The car's step counters begin at the race's count and not at 0, so a car that joins at step
    // 5000 is not 5000 steps behind.
    car->StepCount = car->LastPosSendStep = race.StepCount;
    if (car->Follower)
        FollowerReset(car->Follower);

    FxVector pos = {0, 0, 0};
    float heading = 0.0f;
    if (inPits) {
        if (world)
            GetSlotPosition(pos, heading, slot.Join.GridIndex, nullptr, 1);
    } else {
        GridStartPosition(slot.Join.GridIndex, pos, heading);
        // A hot-lapping car starts at the last checkpoint, so it crosses the line at speed.
        if (race.HotLapMode)
            HotLapStartPosition(pos, heading);
    }

    ApplySetupAids(*car, slot.Join.Flags);
    // A lap being written to a telemetry file ends with the car's run.
    RafClose(*car, nullptr);
    ResetCarState(*car);
    ResetCarRace(*car);
    // The tank is empty now, as in a car built afresh: the mass and the steering scales that
    // follow it are taken so, whatever fuel a previous run (a restart, a replay seeking back)
    // left in the car.
    CarUpdateMass(*car);
    SetSteeringScales(*car);
    CarSetPosition(car, pos);
    PlaceCar(*car, heading, true, false);
    EngineSetOn(car->Engine);
    // The start checks measure how far the car rolls from here before the green light.
    RaceOf(car).StartPos = car->Pos;
    // Needs the position set above, since the follower is given the car's new place.
    if (!inPits && world && world->TimingPath && !keepPosition && car->Follower)
        FollowerIsLost(car->Follower, car->Pos);

    RaceCarState* extra = RaceCarStateOf(car);
    if (extra) {
        extra->OnGrid = inPits ? 0 : 1;
        extra->StartLane = 0;
    }
    // A car starting in the pits gets the limiter at once, provided it is simulated here, has one
    // fitted and the track has a pit zone. A setting of 0 leaves the car's value alone.
    if (inPits && !car->IsRemote && (car->CarFlags & CAR_FLAG_PIT_LIMITER) && world &&
        world->PitZoneCount > 0) {
        // The same value as the limiter's button gives.
        if (PitLimiterSetting())
            car->PitLimiterKmh = PitLimiterSetting();
    }

    const int node = FollowerNode(car->Follower);
    if (extra && world && world->TimingPath && !keepPosition && node >= 0 &&
        car->Follower->FollowPath && node < car->Follower->FollowPath->NodeCount) {
        const PathNode& n = car->Follower->FollowPath->Nodes[node];
        const float lateral = FollowerLateral(car->Follower, node, car->Pos);
        const float width = n.Right - n.Left;
        // Splits the road into eight equal lanes: with Left -6, Right 6 and the car at 1.5, 8 *
        // 7.5 / 12 gives lane 5. The clamp below catches a car beyond either edge, and a road
        // without width gives lane 0.
        int lane = width > 0.0f ? int(8.0f * (lateral - n.Left) / width) : 0;
        extra->StartLane = uint8_t(lane < 0 ? 0 : lane > 7 ? 7 : lane);
    }

    // Taken after ApplySetupAids, so the copy holds the setup as the car really starts with it.
    if (extra)
        SetupToBytes(car->Setup, extra->SetupAtStart);
    if (RaceHasLaps() && !AutocrossActive && race.ResultCount > 0)
        RaceOf(car).ResultDone = 1;
    SetCarFuel(*car, slot.Join.PitOptions[0]);
    car->Handbrake = 1.0f;
    if (slot.Join.Flags & PLAYER_CUSTOM_VIEW)
        RaceOf(car).CameraByte = 4;
    (void)screen;
}

// The mileage is sent before the car is placed anew, because PlaceRaceCar resets the car's state.
// Afterwards the car is entered in the physics list again, and a local AI driver starts afresh.
void ResetCarToPits(RaceScreenRec& screen, int slotIndex)
{
    if (!CurrentRace || slotIndex < 0 || slotIndex >= CurrentRace->PlayerCount ||
        slotIndex >= MAX_PLAYERS)
        return;
    PlayerSlot& slot = CurrentRace->Slots[slotIndex];
    if (!slot.Car)
        return;
    SendCarMileage(*slot.Car);
    PlaceRaceCar(screen, slotIndex, 1, 0);
    CarRaceInit(slot.Car);
    PhysListAdd(screen.Physics, slot.Car);
    if (slot.Ai && slot.Join.Type == PLAYER_LOCAL_AI)
        AiDriverReset(*slot.Ai, 1);
}

// One step of the vote: a standing decision is counted down and carried out, otherwise the votes
// are counted. While a decision stands no votes are counted, so a later change of mind does not
// alter it.
void SessionVoteStep(RaceScreenRec& screen)
{
    if (GameMode == GAME_MODE_NONE)
        return;
    const int players = CurrentRace ? CurrentRace->PlayerCount : 0;
    // With no players, no guest connecting and fewer than two connections nobody is left to vote,
    // so the session ends in this same call unless a guest's join is pending.
    if (players == 0 && !GuestConnecting && ConnRecordCount < 2) {
        VoteResult = VOTE_END;
        VoteCountdown = 0;
    }
    if (GuestJoinPending)
        return;
    if (VoteResult != VOTE_NONE) {
        // A countdown of 100 is carried out on the 100th call after the decision; one of 0 drops
        // to -1 and goes through at once.
        if (--VoteCountdown > 0)
            return;
        CarryOutVote(screen, VoteResult);
        return;
    }
    const int conns = ConnRecordCount < 1           ? 1
                      : ConnRecordCount > MAX_CONNS ? MAX_CONNS
                                                    : ConnRecordCount;
    if (players > 0) {
        uint8_t votes[MAX_CONNS] = {};
        uint8_t inRace[MAX_CONNS] = {};
        for (int i = 0; i < conns; ++i)
            votes[i] = Conns[i].InRaceVote;
        for (int i = 0; i < players && i < MAX_PLAYERS; ++i) {
            const int c = CurrentRace->Slots[i].Join.Conn;
            // Several players may share a connection, but it is marked once and so has one vote.
            if (c < conns)
                inRace[c] = 1;
        }
        const int decision = CountVotes(votes, inRace, conns);
        if (decision == VOTE_NONE)
            return;
        ResetSendTimer();
        if (decision == VOTE_RESTART || decision == VOTE_QUALIFY)
            for (int i = 0; i < players && i < MAX_PLAYERS; ++i)
                if (CurrentRace->Slots[i].Ai)
                    AiLapFuelReport(*CurrentRace->Slots[i].Ai, i, decision == VOTE_QUALIFY);
        VoteResult = decision;
        VoteCountdown = VoteCountdownFor(decision, MpModeOn, ConnRecordCount);
        SendZoRudVoteAction(decision);
        if (Hosting())
            VoteDecidedHost(decision);
        // An offline end has no countdown: the session ends on this tick.
        if (VoteCountdown <= 0)
            CarryOutVote(screen, decision);
        return;
    }
    // Without players there is no majority to count, so the host's own vote is sent to the guests
    // directly and no countdown is started here.
    const int hostVote = Conns[0].InRaceVote;
    if (hostVote != VOTE_NONE && !EmptyVoteSent && MpModeOn && IsHost) {
        uint8_t packet[52] = {85, 1, uint8_t(hostVote), 4};
        QueueGamePacket(packet, 52);
        SendGameBundle(0);
        EmptyVoteSent = 1;
        SendZoRudVoteAction(hostVote);
        VoteDecidedHost(hostVote);
    }
}

// Results are reported when a qualifying session gives way to a race, which is the point at which
// they are final; another qualifying run or an end reports nothing.
void VoteDecidedHost(int vote)
{
    SendStartOrder();
    if (vote == VOTE_RESTART && SessionKind == SESSION_QUALIFY && RaceTimedCheck() &&
        IsOnlineHost())
        ReportQualifyingResults();
}

// Runs a menu or key action. Key presses within a second of the last accepted one are dropped, so
// a held key does not toggle a vote on and off; calls with fromKey 0 are not limited. VoteKeySeen
// lets the first press through however small the clock still is.
void RaceScreenVoteKey(int action, int fromKey)
{
    if (fromKey) {
        if (VoteKeySeen && GameTimeMs - LastVoteKeyMs < 1000u)
            return;
        VoteKeySeen = 1;
        LastVoteKeyMs = GameTimeMs;
    }
    if (GuestConnecting) {
        PendingVoteAction = action;
        return;
    }
    PendingVoteAction = 0;
    switch (action) {
    case 1: TryJoinRace(); break;
    case 2: RequestEnterPits(); break;
    case 3: RequestSpectate(); break;
    case 4: RequestStartRace(); break;
    case 5: RequestQualify(); break;
    case 6: RequestEndRace(); break;
    default: break;
    }
}

// Works as a toggle: the same vote a second time withdraws it, and a different one replaces it.
// The message is shown just for a new vote from a connection other than 0, and format must take
// one string, the nickname.
void VoteNotice(int conn, int vote, const char* format)
{
    if (GuestConnecting || conn < 0 || conn >= MAX_CONNS)
        return;
    ConnRecord& c = Conns[conn];
    if (c.InRaceVote == vote) {
        c.InRaceVote = 0;
        SendZoRudVoteNotify(conn, 0);
        return;
    }
    c.InRaceVote = uint8_t(vote);
    SendZoRudVoteNotify(conn, vote);
    if (conn != 0 && format) {
        char line[96];
        std::snprintf(line, sizeof line, format, DisplayText(c.Nickname));
        AddMessage(line, MSG_COLOUR_NORMAL);
    }
}

// A replay is handed to LessonRestart. A live session is left altogether if it has hardly begun;
// otherwise its recording is saved and played back when auto-save is on.
void SessionRestart(RaceScreenRec& screen)
{
    ReplayUnpause();
    if (GameMode == GAME_MODE_REPLAY) {
        LessonRestart();
        return;
    }
    // Until the start lights have gone out there is nothing worth restarting: leave.
    if (screen.ScreenSteps <= StartDelaySeconds * 100 + 200) {
        // With a start delay of 14 this covers the first 14 * 100 + 200 = 1600 screen steps.
        SessionKind = SESSION_NONE;
        GameMode = GAME_MODE_NONE;
        screen.Running = 0;
        LessonState = 2;
        return;
    }
    if (RaceOptions.SprAutoSave && SprRecording && CurrentRace) {
        std::string message;
        std::string saved;
        // The restarted session's replay is saved under its auto-save name whatever its length
        // and played back; unless the settings keep every replay it is the race screen's
        // temporary replay, deleted when the screen is left.
        SprSessionStopRecording(*CurrentRace, 0, screen.WatchOnly, &message, nullptr);
        // Saving is tried just when stopping the recording gave no message; a message from either
        // step is shown as an error and no playback starts.
        if (message.empty() && SprAutoSave(*CurrentRace, nullptr, &message, &saved)) {
            // A replay the user asked to keep is never remembered for deletion.
            if (RaceOptions.SprAutoSave != 2)
                std::snprintf(screen.TempReplayName, sizeof screen.TempReplayName, "%s",
                              saved.c_str());
            std::snprintf(SprPlayerName, sizeof SprPlayerName, "%s", saved.c_str());
            RaceStartFromReplay(screen);
        } else if (!message.empty()) {
            AddMessage(message.c_str(), MSG_COLOUR_ERROR);
        }
    }
    // Reached whether or not a replay was saved, so a failed save does not hold up the restart.
    LessonState = 3;
}

void RequestSessionRestart()
{
    if (RaceScreen)
        SessionRestart(*RaceScreen);
}

// In a lesson the key restarts directly without a vote. Elsewhere it goes through
// RaceScreenVoteKey as a key press, with the one-second limit, and a guest needs a local driver in
// the race.
void RestartKeyAction(RaceScreenRec& screen, int action)
{
    if (LessonState == LESSON_RUNNING) {
        SessionRestart(screen);
        return;
    }
    if (Hosting() || (CurrentRace && LocalPlayerInRace(*CurrentRace)))
        RaceScreenVoteKey(action, 1);
    else
        AddMessage("No local drivers in race", MSG_COLOUR_NORMAL);
}
