/*
 * Runs a race from the opening of its screen to the tear-down. EnterRaceScreen allocates the
 * record, publishes it as RaceScreen and loads the cars; RaceScreenFrame then turns game time into
 * steps of 10 ms, offline or multiplayer, serves the steering force and the outside feeds, and
 * draws the scene with its displays. Time is the distance between SessionStartMs and GameTimeMs:
 * loading, dropped steps and a paused multiplayer replay move the start, while a replay seek sets
 * the game time. Leaving goes through the Running flag: whoever wants out clears it, and the frame
 * that finds it cleared calls LeaveRaceScreen, RaceScreenDestroy and delete in that order, after
 * which the record pointer is dead.
 */
#include "racescreen/racescreen.h"
#include "race/carrace.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/fixed.h"
#include "core/gametime.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/strings.h"
#include "extif/udpfeeds.h"
#include "extif/zorud.h"
#include "hud/editor.h"
#include "hud/gauges.h"
#include "hud/hud.h"
#include "hud/replaybar.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "input/forcefeedback.h"
#include "input/headtrack.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/session.h"
#include "net/sessionutil.h"
#include "net/skins.h"
#include "physics/car.h"
#include "physics/carcontact.h"
#include "physics/carstate.h"
#include "physics/condition.h"
#include "physics/remote.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "race/carhooks.h"
#include "race/lesson.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/racescreen.h"
#include "race/results.h"
#include "race/session.h"
#include "racescreen/cameras.h"
#include "racescreen/raceservices.h"
#include "racescreen/racestart.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/scenedraw.h"
#include "racescreen/simstep.h"
#include "render/carpieces.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/insets.h"
#include "render/textures.h"
#include "render/view.h"
#include "replay/recording.h"
#include "replay/sprrecord.h"
#include "sound/carmixer.h"
#include "sound/carsound.h"
#include "sound/jukebox.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "track/layout.h"
#include "track/lightmap.h"
#include "track/services.h"
#include "track/trees.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "ui/screen.h"

RaceScreenRec* RaceScreen = nullptr;
int32_t RaceFrameTimes[16] = {};
float RaceFrameRate = 0.0f;
// Sorted nearest first; entries from NearestCarCount on are stale. InsertNearCar adds to what is
// there, so whoever rebuilds the list sets the count to 0 first.
NearCar NearestCars[4] = {};
int NearestCarCount = 0;
RaceScreenSettings RaceSettings;
RaceWindowState RaceWindow;
RaceScreenHookTable RaceScreenHooks;
ZoRudRaceTable ZoRudRace;
float DynamicLodFactor = 1.0f;
// Replaceable step of the race, used by both the offline and the multiplayer loop. A nonzero
// answer ends the steps of this frame; the position argument comes from StepPosition.
int (*RaceStepFunction)(RaceScreenRec& screen, int position, int remaining) = SimStep;

namespace {

// Control functions of the look keys.
constexpr int kControlLeftView = 10;
constexpr int kControlRightView = 11;
constexpr int kControlRearView = 12;
// Host flag: the host forbids the rear view and custom views.
constexpr uint32_t kHostNoRearView = 0x100;

// The clear mode the race pushes: the 3D scene covers the screen, nothing is cleared.
constexpr int kClearModeScene = 2;
constexpr int kClearModeCovered = 1;

// A leave request of a multiplayer guest that got no answer is repeated after this (ms).
constexpr uint32_t kLeaveRepeatMs = 4000;

// The seek of a multiplayer replay fast-forwards beyond this many steps and runs at most
// kMprSeekMax steps a frame; a single-player replay at most kSprSeekBudget steps for all its
// cars together.
constexpr int32_t kMprFastForward = 128;
constexpr int32_t kMprSeekMax = 4096;
constexpr int32_t kSprSeekBudget = 1024;

// How long the cursor or the replay bar stays after the event that showed it, counted in real time
// by UpdateMouseCursor.
constexpr int kCursorHoldMs = 1500;
// "Editor Options ": the top row and status line show with the reduced HUD.
constexpr int kEditorTopRowReduced = 0x8000;

// The impact list packet: type, player id, two zero bytes, 16 impacts of 4 bytes.
constexpr uint8_t kImpactListType = 58;
// Interface option bit cleared when a race is entered.
constexpr int kInterfaceEntryClearBit = 0x20;

bool ChildOpen(const RaceScreenRec& screen)
{
    return screen.ParentScreen && screen.ParentScreen->child;
}

bool IsMpReplay()
{
    return MprPlaybackOn != 0;
}

bool IsReplayView()
{
    return IsMpReplay() || GameMode == GAME_MODE_REPLAY;
}

// The hook runs on a change of state only, so UpdateMouseCursor can call this every frame without
// repeating the request to the window.
void ShowCursorState(RaceScreenRec& screen, int shown)
{
    if (shown == screen.CursorShown)
        return;
    screen.CursorShown = shown;
    if (RaceScreenHooks.showCursor)
        RaceScreenHooks.showCursor(shown);
}

// Insertion sort into a list of at most four. With distances 1, 4, 9 held, a 5 gets place 2, the 9
// moves to place 3 and the count becomes 4. A car as far away as a listed one goes behind it.
void InsertNearCar(Car* car, float distanceSq)
{
    int at = NearestCarCount;
    while (at > 0 && NearestCars[at - 1].distanceSq > distanceSq)
        --at;
    // Reached with a full list and a car no nearer than its last entry.
    if (at >= 4)
        return;
    // Index of the last place written: the first free one, or 3 when the list is full, in which
    // case the farthest car falls out.
    const int last = NearestCarCount < 4 ? NearestCarCount : 3;
    for (int i = last; i > at; --i)
        NearestCars[i] = NearestCars[i - 1];
    NearestCars[at] = {car, distanceSq};
    if (NearestCarCount < 4)
        ++NearestCarCount;
}

// Shifts the 16 frame times by one and derives the rate from their sum: 16 frames of 10 ms sum to
// 160 ms, which gives 100 frames per second. A sum of zero gives a rate of 0 instead of a division
// by zero.
void FrameStatistics()
{
    int32_t sum = 0;
    for (int i = 15; i > 0; --i) {
        RaceFrameTimes[i] = RaceFrameTimes[i - 1];
        sum += RaceFrameTimes[i];
    }
    RaceFrameTimes[0] = FrameRealMs;
    sum += FrameRealMs;
    RaceFrameRate = sum != 0 ? 16.0f / (float(sum) * 0.001f) : 0.0f;
}

// During a replay seek the game time is set so that exactly the steps wanted fall due.
void SeekGameTime()
{
    if (!ReplaySeeking || !CurrentRace)
        return;
    const int32_t step = CurrentRace->StepCount;
    int32_t d = ReplaySeekTarget - step;
    if (IsMpReplay()) {
        // The last 128 steps before the target run without fast-forward. From step 0 to target
        // 10000 the first request is 4096 steps; at step 9000 it is 1000 - 128 = 872, and at step
        // 9872 fast-forward goes off and the remaining 128 are requested.
        if (d > kMprFastForward) {
            ReplayFastForward = 1;
            d = d - kMprFastForward < kMprSeekMax ? d - kMprFastForward : kMprSeekMax;
        } else {
            ReplayFastForward = 0;
        }
        GameTimeMs = SessionStartMs + uint32_t(10 * (step + d));
    } else {
        const int players = CurrentRace->PlayerCount > 1 ? CurrentRace->PlayerCount : 1;
        // The budget is shared among the cars because each step costs work for every one of them:
        // with 8 cars a frame asks for at most 128 steps. The count is taken as at least 1 to keep
        // the division valid.
        const int32_t budget = kSprSeekBudget / players;
        if (d > budget)
            d = budget;
        // Built on ExecutedTick and not on the race's step count, because RaceScreenOfflineSteps
        // measures what is due against ExecutedTick.
        GameTimeMs = SessionStartMs + uint32_t(10 * (int32_t(ExecutedTick) + d));
    }
}

void ReadLookRequest(RaceScreenRec& screen)
{
    screen.LookRequest = LOOK_NONE;
    if (DedicatedLevel || !screen.ViewedCar || ViewMode < 3)
        return;
    // The rear view key wins over the side keys. When the host forbids the rear view the request
    // stays LOOK_NONE, and the side keys are still not looked at.
    if (IsControlPressed(kControlRearView)) {
        if (!(RaceHostFlags & kHostNoRearView))
            screen.LookRequest = LOOK_REAR_VIEW;
        return;
    }
    const bool left = IsControlPressed(kControlLeftView) != 0;
    const bool right = IsControlPressed(kControlRightView) != 0;
    if (left && right)
        screen.LookRequest = LOOK_BACK;
    else if (left)
        screen.LookRequest = LOOK_LEFT;
    else if (right)
        screen.LookRequest = LOOK_RIGHT;
}

void SkinCheck(RaceScreenRec& screen)
{
    if (SkinDownloadWaiting()) {
        // Takes two checks: the first one that finds a download waiting only marks the state, the
        // next one finishes the download and hands it over.
        if (screen.SkinState != SKIN_WAITING) {
            screen.SkinState = SKIN_WAITING;
        } else {
            SkinFinishDownload();
            screen.SkinState = SKIN_HANDED_OVER;
        }
    }
    // The per-car part (rebuilding a remote car whose skin changed, asking for a missing
    // skin) comes with the car graphics' skin bytes.
}

void SkinTimer(RaceScreenRec& screen)
{
    // The signed difference keeps the comparison right when the unsigned millisecond counter wraps
    // round.
    if (IsMpReplay() || int32_t(GameTimeMs - screen.NextSkinCheckMs) <= 0)
        return;
    if (!AllLocalCarsReady()) {
        screen.SkinState = SKIN_IDLE;
        screen.NextSkinCheckMs = GameTimeMs + 500;
        return;
    }
    if (screen.SkinState == SKIN_REFRESHED) {
        screen.SkinState = SKIN_IDLE;
        screen.NextSkinCheckMs = GameTimeMs + 200;
        return;
    }
    SkinCheck(screen);
    // Any state but idle leaves the check time in the past, so the next call checks again at once
    // instead of waiting 500 ms.
    if (screen.SkinState == SKIN_IDLE)
        screen.NextSkinCheckMs = GameTimeMs + 500;
}

void OutsideFeeds(RaceScreenRec& screen)
{
    Car* car = screen.ViewedCar;
    const int32_t step = CurrentRace ? CurrentRace->StepCount : 0;
    const bool sprReplay = GameMode == GAME_MODE_REPLAY && !IsMpReplay();
    // The delay counts steps of 10 ms, not frames, so the sending rate follows race time: a delay
    // of 10 sends at most once per 100 ms of race. Mode 3 sends in all views, the other modes only
    // from view mode 3 up.
    if (ZuzUzaConnected() && step >= screen.LastZuzUzaStep + RaceSettings.ZuzUzaDelay &&
        (RaceSettings.ZuzUzaMode == 3 || ViewMode >= 3)) {
        bool send;
        // With several players, live or replayed, data goes out only while the own car is viewed.
        // In single-player a live race always sends, and a replay needs mode 2 or more.
        if (MpModeOn || IsMpReplay())
            send = car == screen.OwnCar;
        else
            send = !sprReplay || RaceSettings.ZuzUzaMode >= 2;
        if (send) {
            ZuzUzaSendCar(car);
            screen.LastZuzUzaStep = step;
        }
    }
    if (RorEvuzeConnected() && step >= screen.LastRorEvuzeStep + RaceSettings.RorEvuzeDelay &&
        (!IsReplayView() || RaceSettings.RorEvuzeMode >= 2)) {
        RorEvuzeSendCar(car);
        screen.LastRorEvuzeStep = step;
    }
}

// Scales the car's averaged steering torque to a force and passes it through SteerForceFrame,
// which decides whether this frame sends anything. The DriveTimeMs factor fades the force in: 0 at
// once after control returns, 0.25 after 500 ms, 1 at the limit of 2000 ms.
void SteeringForce(RaceScreenRec& screen, bool liveControl)
{
    Car* car = screen.OwnCar;
    if (!car || ReplayPaused || RaceSettings.ControlType != 1 || !liveControl)
        return;
    const float f = RaceSettings.FfStrength * car->SteerScale *
                    (float(screen.DriveTimeMs) * 0.0005f) * car->SteerTorqueAvg * 0.0002f;
    int q = 0;
    // At least 1, because the step number is the divisor that turns the sent value back into the
    // range -1 to 1.
    const int stepNum = RaceSettings.FfStepNum > 0 ? RaceSettings.FfStepNum : 1;
    if (SteerForceFrame(screen.SteerForce, f, car->Speed, stepNum, &q))
        SetSteerForce(float(q) / float(stepNum));
}

}  // namespace

// --- Accessors of the race layer ---

int RaceScreenViewsCar()
{
    return RaceScreen && RaceScreen->ViewedCar ? 1 : 0;
}

// True only for a race screen that was entered for a replay and has no child screen over it; a
// live race answers 0 even when nothing covers it.
int RaceScreenHasFocus()
{
    return RaceScreen && RaceScreen->IsEntryReplay && !ChildOpen(*RaceScreen) ? 1 : 0;
}

// Ends the session: the session kind and game mode are cleared and Running goes to 0. Nothing is
// freed here, since callers may still be using the record; RaceScreenFrame does the clean-up when
// it tests Running.
void RaceScreenReady()
{
    if (!RaceScreen)
        return;
    SessionKind = SESSION_NONE;
    GameMode = GAME_MODE_NONE;
    RaceScreen->Running = 0;
}

// Clears Running but keeps the session kind and game mode, unlike RaceScreenReady.
void HaltSimulation(RaceScreenRec& screen)
{
    screen.Running = 0;
}

// --- Entry and set-up ---

void EnterRaceScreen(Screen* parent, int kind, int join)
{
    RaceScreenRec* screen = new RaceScreenRec();
    // The list lives inside the record, so the current-list pointer must be dropped before the
    // record is deleted; RaceScreenDestroy does that.
    PhysListSetCurrent(&screen->Physics);
    screen->ParentScreen = parent;
    screen->ScreenSteps = 0;
    if (parent) {
        // Kept so that LeaveRaceScreen can give the parent its own background back.
        screen->SavedBackground = parent->backgroundName;
        parent->backgroundName = "garage";
    }
    const int savedMode = GameMode;
    GameMode = GAME_MODE_NONE;
    PictureSelect(kind == RACE_ENTRY_SETUP ? "garage" : nullptr);
    // The mode has to be back before RaceScreenSetup, which reads it to tell RaceStart whether
    // this is a replay.
    GameMode = savedMode;
    // The title logo's memory goes to the race; leaving loads it again.
    if (TitleLogo) {
        LogoFree();
        screen->LogoReleased = 1;
    }

    screen->Running = 1;
    // Starting from the present mouse position keeps the first UpdateMouseCursor from seeing the
    // whole distance from 0,0 as a movement.
    screen->CursorLastX = RaceWindow.MouseX;
    screen->CursorLastY = RaceWindow.MouseY;
    RaceScreen = screen;
    std::memset(RaceFrameTimes, 0, sizeof RaceFrameTimes);
    RaceFrameRate = 0.0f;

    if (GraphicsWanted) {
        FreeWorldLightMaps();
        ApplyLightScheme(0);
    }
    ViewMode = 2;
    if (DedicatedLevel)
        RaceSettings.ShowNames = 1;
    // Paired with PopClearModeKeepTop in LeaveRaceScreen. DrawRaceDisplays draws the full HUD only
    // while this mode is on top.
    PushClearModeKeepTop(kClearModeScene);
    if (kind == RACE_ENTRY_INTRO) {
        screen->IsIntroReplay = 1;
    } else {
        MusicStop(1);
        screen->IsEntryReplay = kind == RACE_ENTRY_REPLAY ? 1 : 0;
    }
    // The global is a one-time order: it is copied into this screen and cleared, so the next race
    // screen does not inherit it.
    screen->StopAtReplayEnd = ReplayStopAtEnd;
    ReplayStopAtEnd = 0;

    LogText("Enter race screen");
    RaceScreenSetup(*screen, join);

    ShowConnPanel = 1;
    HudClearDeferredDraw();
    MakeGauges();
    JukeboxSetEnabled(1);
    StartTrackIR();
    // The track surface is drawn with the light map of the selected scheme from here on.
    if (GraphicsWanted && TrackWorld)
        BuildWorldLightMaps(*TrackWorld);
    if (kind == RACE_ENTRY_INTRO) {
        ShowConnPanel = 0;
    } else {
        if (RaceSettings.ZuzUzaMode && !IsMpReplay())
            ZuzUzaConnect();
        if (RaceSettings.RorEvuzeMode)
            RorEvuzeConnect();
    }
    // A 1, including the one set above for the dedicated level, becomes 2 here; the ShowNames test
    // in UpdateMouseCursor asks for exactly 1 and so does not hold on entry.
    if (RaceSettings.ShowNames == 1)
        RaceSettings.ShowNames = 2;
    RaceSettings.InterfaceFlags &= ~kInterfaceEntryClearBit;
    if (RaceScreenHooks.settingsChanged)
        RaceScreenHooks.settingsChanged();
    AnswerZoRudReplayRequest(*screen);
}

// Answers a waiting ZoRud request. A live session refuses it, a start time above 0 becomes a seek,
// and otherwise the replay just stays where it is, paused if asked.
void AnswerZoRudReplayRequest(RaceScreenRec& screen)
{
    ZoRudReplayAsk ask;
    if (!ZoRudRace.replayAsked || !ZoRudRace.replayAsked(&ask))
        return;
    if (!screen.WatchOnly) {
        if (ZoRudRace.answerReplay)
            ZoRudRace.answerReplay(ZORUD_REPLAY_LIVE_SESSION);
        return;
    }
    // Times are turned into steps of 10 ms counted from the replay's first step: 12345 ms leads to
    // ReplayFirstStep + 1234.
    if (ask.startMs > 0) {
        // A seek that runs answers the program when it ends; one that cannot run, now.
        const int seek = ReplaySeek(ReplayFirstStep + ask.startMs / 10, ask.paused);
        if (seek != SEEK_STARTED && ZoRudRace.answerReplay)
            ZoRudRace.answerReplay(seek);
        return;
    }
    // The call is a toggle, so a replay that is already paused must not reach it or it would run
    // on.
    if (ask.paused && !ReplayPaused)
        ReplayPauseToggle();
    if (ZoRudRace.answerReplay)
        ZoRudRace.answerReplay(ZORUD_REPLAY_OK);
}

// Loads the cars, moves the session start so that loading is not raced, and starts the race at the
// right step. With join set, the race is already under way: the cars are then brought to the
// race's step and given their stored states.
void RaceScreenSetup(RaceScreenRec& screen, int join)
{
    RaceRecord* race = CurrentRace;
    uint32_t loadStart = TimeMs();
    int counted = 0;
    if (race) {
        race->CarsOk = 1;
        CarsLoading = 1;
        for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i) {
            if (race->Slots[i].Join.Flags & PLAYER_IN_PITS)
                continue;
            // A joining guest or a seek builds the render objects later, when the cars have
            // their places.
            if (LoadPlayerCar(i) && !join && !ReplaySeeking && ReplayControlServices.buildCarRender)
                ReplayControlServices.buildCarRender(*race->Slots[i].Car);
            // Counts each slot outside the pits, whether or not its car loaded. The multiplayer
            // allowance below is built from this number, so it must not depend on what happened on
            // one machine.
            ++counted;
        }
        CarsLoading = 0;
    }
    const uint32_t loadMs = TimeMs() - loadStart;
    int32_t startStep = 0;
    // Example for the multiplayer allowance: 8 cars move the start by 2000 ms, which is 200 steps,
    // on every machine.
    if (!join) {
        // Loading time does not count as race time; in multiplayer every machine adds the
        // same fixed allowance instead of its own loading time.
        SessionStartMs += (MpModeOn && !IsMpReplay()) ? uint32_t(250 * counted) : loadMs;
    } else if (IsMpReplay()) {
        startStep = race ? race->StepCount : 0;
        // Places the start so that the present moment is step startStep: at step 6000 it lies
        // 60000 ms back. The loading time is added so that it does not turn into steps to catch
        // up.
        SessionStartMs = GameTimeMs - uint32_t(10 * startStep) + loadMs;
    } else {
        // Signed, so that a start tick still ahead gives a negative number and is taken as step 0
        // instead of a huge one.
        const int32_t due = int32_t(CurrentTick - MprStartTick);
        startStep = due > 0 ? due : 0;
    }
    LogPrintf("Start : %d car%s loaded in %u ms", counted, counted == 1 ? "" : "s", loadMs);
    RaceStart(screen, GameMode == GAME_MODE_REPLAY, join, startStep);
    if (!join || !race)
        return;
    StartLightsGreen(nullptr);
    for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i) {
        Car* car = race->Slots[i].Car;
        if (!car)
            continue;
        // The cars were just loaded and know nothing of the race so far. These defaults go in
        // first, then ApplyJoinedCarState lays the stored state over them.
        car->StepCount = race->StepCount;
        RaceOf(car).QualifyingTimed = 0;
        RaceOf(car).NextLine = (TrackWorld ? TrackWorld->CheckpointCount : 0) + 1;
        ApplyJoinedCarState(race->Slots[i], race->StartDelay);
    }
    // With no positions CycleViewedCar falls back to slot order until an order is worked out
    // again.
    race->PositionCount = 0;
}

// Gives a newly loaded car the condition, damage and race state stored in its slot. The first byte
// of the stored wear and damage is the packet type and doubles as the mark that something was
// stored; the race state has a flag of its own.
void ApplyJoinedCarState(PlayerSlot& slot, int startDelay)
{
    Car* car = slot.Car;
    if (!car)
        return;
    if (slot.StoredWear[0] == PKT_CAR_CONDITION)
        ApplyCarCondition(*car, slot.StoredWear, CAR_CONDITION_BYTES);
    if (slot.StoredDamage[0] == kImpactListType) {
        bool dented = false;
        // Four header bytes, then up to 16 impacts of 4 bytes; a zero strength is no entry.
        for (int k = 0; k < 16; ++k) {
            // Impact 2 starts at byte 4 + 4 * 2 = 12: byte 13 is its strength, and bytes 14 and 15
            // go on as one little-endian value.
            const uint8_t* e = slot.StoredDamage + 4 + 4 * k;
            if (e[1] == 0)
                continue;
            if (CarAddImpact(*car, e[0], e[1], GetLe16(e + 2)))
                dented = true;
        }
        // The body is rebuilt once, after all impacts are in, and only if at least one was
        // accepted.
        if (dented) {
            RestoreCarShape(*car, true);
            DentCarBody(*car);
        }
    }
    if (slot.StoredRaceStateSet &&
        ApplyCarRaceState(*car, slot.StoredRaceState, int(sizeof slot.StoredRaceState),
                          startDelay)) {
        // The result flag is read after the stored state has been applied, so a car that finished
        // before the join is marked as finished here too. The reported laps and time then become
        // the car's own totals.
        if (RaceOf(car).ResultDone)
            CarSetStatusFinished(car);
        RaceOf(car).LapsDone = RaceOf(car).LapsReported;
        RaceOf(car).TotalTime = RaceOf(car).TimeReported;
    }
}

// --- Exit ---

void LeaveRaceScreen(RaceScreenRec& screen)
{
    ResetListener();
    FreeShadowTextures();
    JukeboxSetEnabled(0);
    // The seek state is global, so it is cleared here or the next race would start in the middle
    // of a seek.
    ReplaySeeking = 0;
    ReplayFastForward = 0;
    ReplaySeekTarget = 0;
    DynamicLodFactor = 1.0f;
    BuildSwaySphere();
    HudRaceExit();
    GameSpeed = 1.0f;

    StopReplayRecording(screen);

    ShowConnPanel = 1;
    // Only the restart's temporary replay is remembered here; a kept replay never is.
    screen.TempReplayName[sizeof screen.TempReplayName - 1] = 0;
    // The zero byte set above bounds the name even if it filled the whole buffer. A name that is
    // not a plain file name is not deleted.
    if (IsPlainFileName(screen.TempReplayName))
        SprDeleteTemporary(screen.TempReplayName);
    screen.TempReplayName[0] = 0;
    ShowRacingLine = 0;
    if (GraphicsWanted) {
        FreeWorldLightMaps();
        BuildFlatLightMap();
    }
    ReplayUnpause();
    // An intro or an opened replay owns its race record and takes it along. A race entered another
    // way keeps its record and game mode.
    if (screen.IsIntroReplay || screen.IsEntryReplay) {
        RaceRecordDelete();
        GameMode = GAME_MODE_NONE;
    }
    SaveCarKnowledge();
    if (!screen.IsIntroReplay) {
        MusicStop(1);
        ShowCursorState(screen, 1);
    }
    SkinFinishAllDownloads();
    // From here on the accessors such as RaceScreenViewsCar answer 0, while the cars they would
    // report on are being released.
    RaceScreen = nullptr;
    if (CurrentRace) {
        ReportCarMileages(*CurrentRace);
        RacePlayersRelease(*CurrentRace);
        if (MpModeOn)
            for (int i = 0; i < MAX_CONNS; ++i)
                Conns[i].CarInRace = 0;
    }
    if (ZoRudConnected())
        ZoRudSendRaceLeft();
    PopClearModeKeepTop();
    // A blanked screen holds a clear mode of its own. RaceScreenFrame pops it after enough steps;
    // a race left earlier still has it, and it must go here to keep the stack balanced.
    if (screen.ScreenBlanked) {
        PopClearMode();
        screen.ScreenBlanked = 0;
    }
    if (CurrentRace && ClearModeTop() == kClearModeCovered) {
        char text[64];
        std::snprintf(text, sizeof text, "The %s has ended", RaceTypeName());
        AddMessage(text, MSG_COLOUR_NORMAL);
    }
    FreePersonModels();
    if (TrackWorld) {
        FreeCollisionObjects(*TrackWorld);
        TrackWorld->StartLightState = 4;
        TrackWorld->StartCountdownMs = 0;
    }
    PhysListClearAll(screen.Physics);
    RouteReset();
    ZuzUzaClose();
    RorEvuzeClose();
    if (RaceSettings.ControlType == 1)
        FfWatchdog();
    HeadTrackViewLeave();
    if (screen.ParentScreen) {
        // Restored before the walk below, since the parent may be the nearest screen that has a
        // background. The walk goes from the active screen up through its parents and selects the
        // first name found.
        screen.ParentScreen->backgroundName = screen.SavedBackground;
        for (Screen* s = ActiveScreen; s; s = s->parent)
            if (s->backgroundName) {
                PictureSelect(s->backgroundName);
                break;
            }
    }
    AiPathRelease(screen.RacingLine);
    if (screen.LogoReleased) {
        LogText("Exit : set up logo");
        LogoLoad();
        screen.LogoReleased = 0;
    }
    ZoRudReplayAsk ask;
    // With a replay load pending the request is left open: the race screen entered for that replay
    // answers it through AnswerZoRudReplayRequest.
    const bool loadPending =
        RaceScreenHooks.replayLoadPending && RaceScreenHooks.replayLoadPending();
    if (ZoRudRace.replayAsked && ZoRudRace.replayAsked(&ask) && !loadPending &&
        ZoRudRace.answerReplay)
        ZoRudRace.answerReplay(ZORUD_REPLAY_LEFT);
}

// Must run before the record is deleted, because the current physics list may point into it.
void RaceScreenDestroy(RaceScreenRec& screen)
{
    AiPathRelease(screen.RacingLine);
    if (CurrentPhysList == &screen.Physics)
        PhysListClearCurrent();
}

// --- The frame ---

int StepPosition(int remaining, bool firstOfFrame)
{
    if (remaining >= 2)
        return 0;
    return firstOfFrame ? 2 : 1;
}

void RaceScreenOfflineSteps(RaceScreenRec& screen)
{
    const int32_t since = int32_t(GameTimeMs - SessionStartMs);
    // A start that still lies ahead, as after the loading allowance, gives no steps instead of a
    // huge unsigned number.
    uint32_t due = since > 0 ? uint32_t(since) / 10u : 0u;
    if (due > ExecutedTick + RACE_FRAME_STEP_CAP) {
        // Drop the time beyond the cap: the session carries on from here as if paused.
        const uint32_t lost = due - ExecutedTick - RACE_FRAME_STEP_CAP;
        // Moving the start by 10 ms per lost step makes the loss permanent: 50 steps beyond the
        // cap move it 500 ms, and the next frame does not find them due again.
        SessionStartMs += lost * 10u;
        due -= lost;
        if (GameMode != GAME_MODE_NONE)
            LogPrintf("Frame : %u steps dropped", lost);
    }
    bool first = true;
    while (ExecutedTick < due) {
        // Must advance ExecutedTick, or this loop would not end. It also runs while the replay is
        // paused, so votes and the look direction stay alive although the race does not step.
        OfflineTick();
        SessionVoteStep(screen);
        if (ReplayPaused) {
            UpdateLookDirection(screen, 0.01f);
            continue;
        }
        // The tick has already been counted at this point, hence the 1: the last step of the frame
        // has remaining 1.
        const int remaining = int(due - ExecutedTick + 1);
        const int position = StepPosition(remaining, first);
        first = false;
        if (RaceStepFunction(screen, position, remaining))
            break;
        if (ZoRudConnected())
            ZoRudIntervalSend();
    }
}

// Runs two separate counts. The game ticks follow CurrentTick at a distance of ExecDelay and wait
// for all connections; the race steps follow the ticks since MprStartTick and do not wait for
// them.
void RaceScreenMultiplayerSteps(RaceScreenRec& screen)
{
    SkinTimer(screen);
    // Cleared after NetTick has read them earlier in the frame, so a mark set during these steps
    // reaches the next frame's NetTick.
    screen.UrgentControls[0] = screen.UrgentControls[1] = 0;
    int ticks = 0;
    if (!IsMpReplay()) {
        // With CurrentTick 500 and ExecDelay 10, ticks run until ExecutedTick is 490. The cap
        // bounds the work of one frame; ticks left over stay due.
        while (ticks < RACE_FRAME_STEP_CAP &&
               int32_t(ExecutedTick) < int32_t(CurrentTick) - ExecDelay && AllConnsReady()) {
            StepGameTick();
            SessionVoteStep(screen);
            SendLagReport();
            ++ticks;
        }
    }
    RaceRecord* race = CurrentRace;
    if (!race)
        return;
    const int32_t dueRaw = int32_t(CurrentTick - MprStartTick);
    int32_t due = dueRaw > 0 ? dueRaw : 0;
    if (IsMpReplay() && due > race->StepCount + RACE_FRAME_STEP_CAP) {
        // A multiplayer replay is this machine's own time: drop the rest as offline.
        const int32_t lost = due - race->StepCount - RACE_FRAME_STEP_CAP;
        SessionStartMs += uint32_t(lost) * 10u;
        // The tick must be worked out again from the moved start, or CurrentTick would still hold
        // the dropped time.
        UpdateNetTick(GameTimeMs);
        due -= lost;
    }
    // A live session runs every tick: beyond the cap the rest follow in later frames.
    const int32_t limit = race->StepCount + RACE_FRAME_STEP_CAP;
    if (due > limit)
        due = limit;
    bool first = true;
    // Every condition is tested again before each step, because a step can end the race, the
    // session or the link.
    while (CurrentRace && GameMode == GAME_MODE_LIVE && !SessionEnding && !NetLinkLost &&
           race->StepCount < due) {
        bool stop = false;
        if (IsMpReplay()) {
            ExecutedTick = uint32_t(race->StepCount);
            // A nonzero answer means no normal frame was played. The flag only ends the loop after
            // this step, so the cars and counters of the step are still completed.
            if (MprPlayFrame(race->StepCount)) {
                ReplayStep(screen);
                stop = true;
            } else if (race->StepCount - ReplayFirstStep + 1 > ReplayFurthestStep) {
                // Counted from the first step of the replay and including the present one: first
                // step 1000 and step 1249 make 250.
                ReplayFurthestStep = race->StepCount - ReplayFirstStep + 1;
            }
        }
        if (DedicatedLevel) {
            // The dedicated level does not call RaceStepFunction. Wind and counters are advanced
            // here, and each car is moved below by dead reckoning and path following.
            if (TrackWorld)
                UpdateWindGusts(*TrackWorld);
            StepCounters(screen);
        }
        // The list is built anew for each step, around the camera while the editor is open and
        // otherwise around the viewed car.
        NearestCarCount = 0;
        if (!DedicatedLevel) {
            if (screen.EditorOpen)
                FindNearestCarsToCamera();
            else if (screen.ViewedCar)
                FindNearestCarsToCar(screen.ViewedCar);
        }
        for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i) {
            PlayerSlot& slot = race->Slots[i];
            // A state for a later step waits in the slot; one whose step is reached or past is
            // used now. The flag is cleared even when the car is not remote or is missing, so an
            // unusable state does not stay behind.
            if (slot.PendingStateSet && slot.PendingStateStep <= race->StepCount) {
                if (slot.Car && slot.Car->IsRemote) {
                    CarStateRecord record;
                    CarStateUnpack(record, slot.PendingState);
                    CarApplyNetState(*slot.Car, record, race->StepCount);
                }
                slot.PendingStateSet = 0;
            }
            if (DedicatedLevel && slot.Car) {
                CarDeadReckon(*slot.Car);
                FollowPath(slot.Car, 0.01f, 0);
                ++slot.Car->StepCount;
            }
        }
        if (!DedicatedLevel) {
            const int remaining = int(due - race->StepCount);
            if (RaceStepFunction(screen, StepPosition(remaining, first), remaining))
                stop = true;
            first = false;
        }
        if (ZoRudConnected())
            ZoRudIntervalSend();
        // Every 256 steps, about 2.6 seconds, and only on the host.
        if (race->ResultsPending && (race->StepCount & 255) == 0 && IsHost)
            RaceFinishCheck(*race);
        if (stop)
            break;
    }
    // Own car states go out in a live session only, from step 100 on, one second into the race.
    if (!IsMpReplay() && GameMode == GAME_MODE_LIVE && !SessionEnding && !NetLinkLost && LagOk() &&
        CurrentRace && CurrentRace->StepCount >= 100)
        SendCarState();
}

// One frame, in a fixed order: requests to leave, clean-up, control state, time, network, steps,
// then drawing. The record may be deleted inside, so the caller must not use the pointer
// afterwards without checking RaceScreen.
void RaceScreenFrame(RaceScreenRec* screenPtr)
{
    if (!screenPtr)
        return;
    RaceScreenRec& screen = *screenPtr;
    if (PendingVoteAction && !GuestConnecting)
        RaceScreenVoteKey(PendingVoteAction, 0);
    HudClearDeferredDraw();

    // Uncovers the scene after 200 steps in multiplayer or 50 in single-player, that is 2 or 0.5
    // seconds of race. During a seek it stays covered.
    if (screen.ScreenBlanked && !DedicatedLevel && !ReplaySeeking &&
        screen.ScreenSteps >= (MpModeOn ? 200 : 50)) {
        PopClearMode();
        screen.ScreenBlanked = 0;
    }
    const bool replayLoadPending =
        RaceScreenHooks.replayLoadPending && RaceScreenHooks.replayLoadPending();
    // Waits for an open child screen to close, since that child hangs on the parent of this race.
    if ((SessionEnding || replayLoadPending) && !ChildOpen(screen))
        RaceScreenReady();

    // Stage 1 is a request not yet acted on, stage 2 one that has been sent. While a guest is
    // still connecting it stays at 1 and is tried again next frame; at stage 2 a guest repeats it
    // every 4 seconds.
    if (QuitRequested == 1) {
        if (!MpModeOn || !GuestConnecting)
            QuitRequested = 2;
        if (screen.IsEntryReplay) {
            RaceScreenReady();
        } else if (!MpModeOn) {
            LogText("Quit : end race");
            RequestEndRace();
        } else if (!GuestConnecting) {
            LeaveHost();
            screen.LeaveRequestMs = GameTimeMs;
        }
    } else if (QuitRequested == 2 && MpModeOn && !IsHost && !GuestConnecting &&
               GameTimeMs - screen.LeaveRequestMs > kLeaveRepeatMs) {
        LeaveHost();
        screen.LeaveRequestMs = GameTimeMs;
    }

    if (!screen.ViewedCar)
        CycleViewedCar(screen, 0);

    if (!screen.Running) {
        LogPrintf("Exit : clean up after %d steps at %.0f frames per second", screen.ScreenSteps,
                  RaceFrameRate);
        // This order matters: leaving still reads the record, destroying drops the pointer into
        // it, and only then is it freed. The reference is dead too, hence the immediate return.
        LeaveRaceScreen(screen);
        LogText("Exit : delete");
        RaceScreenDestroy(screen);
        delete screenPtr;
        return;
    }
    if (screen.RestartReplayRequest) {
        screen.RestartReplayRequest = 0;
        ReplayRestart(screen);
    }
    if (AutoJoinRace && CurrentRace && !LocalPlayerInRace(*CurrentRace))
        TryJoinRace();

    if (screen.DriveTimeMs < 2000) {
        screen.DriveTimeMs += FrameGameMs;
        if (screen.DriveTimeMs > 2000)
            screen.DriveTimeMs = 2000;
    }
    if (!ChildOpen(screen)) {
        // The editor counts as open only while a child screen is. Resetting the drive time makes
        // the steering force fade in again instead of jumping back.
        if (screen.EditorOpen) {
            screen.EditorOpen = 0;
            screen.DriveTimeMs = 0;
        }
        screen.KeepControlsUnderChild = 0;
    }
    CurrentView = &MainView;
    // The driver has control when the own car runs, nothing is paused or only watched, no start
    // request is open, and no child screen covers the race unless it keeps the controls.
    const bool liveControl = screen.OwnCar && !ReplayPaused && !screen.WatchOnly &&
                             !(ChildOpen(screen) && screen.KeepControlsUnderChild != 1) &&
                             !screen.OwnCar->StartRequest;
    if (!liveControl) {
        screen.DriveTimeMs = 0;
        if (RaceSettings.ControlType == 1)
            FfWatchdog();
    }

    FrameStatistics();
    const float frameSeconds = float(FrameGameMs) * 0.001f;
    if (ReplayPaused || ZoRudTimeStopped)
        CarStreamStop();
    if (ReplayPaused && IsMpReplay()) {
        // The start moves along with the game time, so no new steps fall due during the pause. An
        // offline replay needs no such shift, as its ticks run on without the race.
        SessionStartMs += uint32_t(FrameGameMs);
        UpdateLookDirection(screen, frameSeconds < 0.01f ? frameSeconds : 0.01f);
    }
    // Must come before UpdateNetTick, which derives the current tick from the game time set here.
    SeekGameTime();

    if (MpModeOn || IsMpReplay()) {
        UpdateNetTick(GameTimeMs);
        if (!IsMpReplay())
            NetTick(screen.UrgentControls[0] || screen.UrgentControls[1]);
    }

    screen.KeysLive = !ChildOpen(screen) && !RaceWindow.ShiftHeld;
    PollControls();
    ReadLookRequest(screen);

    if (MpModeOn || IsMpReplay())
        RaceScreenMultiplayerSteps(screen);
    else
        RaceScreenOfflineSteps(screen);

    // Tested after the steps, so the seek ends in the same frame in which the target is reached.
    if (ReplaySeeking && CurrentRace) {
        if (ReplayBroken)
            EndReplaySeek(screen, 11);
        else if (CurrentRace->StepCount >= ReplaySeekTarget)
            EndReplaySeek(screen, 0);
    }
    if (screen.ViewedCar) {
        OutsideFeeds(screen);
        SteeringForce(screen, liveControl);
    }
    if (MpModeOn && !IsMpReplay()) {
        // Still behind after the steps: either a connection was not ready or the cap was reached.
        if (int32_t(ExecutedTick) < int32_t(CurrentTick) - ExecDelay)
            CountLateFrame();
        EmergencyRestartCheck();
    }
    // 100 steps make a second: 10 minutes and a start delay of 5 end the time after 100 * 605 =
    // 60500 steps.
    if (SessionKind == SESSION_QUALIFY && QualifyingTimeFlag && CurrentRace &&
        CurrentRace->StepCount > 100 * (60 * CurrentRace->QualMinutes + CurrentRace->StartDelay))
        QualifyingTimeFlag = 0;

    // A step may have ended the race; nothing more is drawn, and the next frame cleans up.
    if (!screen.Running)
        return;
    // The program starts straight into the race: no menu runs the jukebox's tick, so the race
    // screen does.
    MusicTick(0);
    if (!screen.IsIntroReplay)
        UpdateMouseCursor(screen, IsReplayView());
    // The follow camera is the driver's own view from behind: only the high and track cameras
    // and the layout editor see the scene from outside.
    DynamicLodFactor =
        DynamicLodFor(CarsDrawnLastFrame, RaceSettings.DynamicLod, ExternalCameraActive() != 0);
    // Reset only after DynamicLodFor has used last frame's count.
    CarsDrawnLastFrame = 0;
    DrawRaceScene(screen, IsReplayView());
    DrawRaceDisplays(screen);
}

// What the displays read of this screen, filled every frame before they draw.
void FillHudRace(const RaceScreenRec& screen)
{
    HudRaceState& h = HudRace;
    h.viewedCar = screen.ViewedCar;
    h.ownCar = screen.OwnCar;
    h.screen = screen.ParentScreen;
    h.viewMode = ViewMode;
    h.externalCamera = ExternalCameraActive();
    h.frameRate = RaceFrameRate;
    h.watchOnly = screen.WatchOnly;
    h.replayPaused = ReplayPaused;
    h.seeking = ReplaySeeking;
    h.seekTarget = ReplaySeekTarget;
    h.mouseCaptured = screen.MouseLook;
    h.voteKind = VoteCountdown > 0 ? InRaceVoteKind : 0;
    h.voteCountdown = VoteCountdown;
    // The custom view's draw kind: 3 and 4 draw the car's body, which the map's background
    // follows.
    h.modeWord = screen.Camera.CustomDrawKind;
    // Nothing in the race keeps a retirement apart from leaving the race.
    h.viewedRetired = 0;
    h.wrongWayWarning = 0;
    if (screen.ViewedCar) {
        // The host's last wrong-way warning packet: its code (the action) and its remaining
        // display count, 0 when none shows.
        const uint8_t* notice = RaceOf(screen.ViewedCar).Notice;
        if (notice[3])
            h.wrongWayWarning = notice[2] >= 1 && notice[2] <= 3 ? notice[2] : -1;
    }
}

void DrawRaceDisplays(RaceScreenRec& screen)
{
    HudRightEdge = 1.0f;
    // Filled before the early return below, so the state is fresh even in frames that draw
    // nothing.
    FillHudRace(screen);
    if (DedicatedLevel || !GraphicsWanted || NoDrawFrame || DrawingSuspended)
        return;
    const ButtonCallback bar = ReplayBarWanted(screen) ? ReplayBarButton : nullptr;
    if (ClearModeTop() != kClearModeScene) {
        DrawFpsAndInfo(screen.ViewedCar, screen.ParentScreen);
        if (DrawStatusLine(PackColour(Cfg.splitText.r, Cfg.splitText.g, Cfg.splitText.b)) && bar)
            DrawReplayBar(screen.ParentScreen, bar);
        return;
    }
    if (screen.DashInset)
        DrawDashInset(screen.DashInset);
    // The editor's view keeps the reduced HUD clear of the top row and status line.
    const int savedEditorOptions = Cfg.editorOptions;
    if (screen.EditorOpen) {
        Cfg.editorOptions &= ~kEditorTopRowReduced;
        EditorDrawOverRace();
    }
    DrawRaceHud(screen.ViewedCar, screen.OwnCar, HudRace.modeWord, screen.ParentScreen, bar);
    // The bit is off during this drawing only. Whatever is drawn in between cannot change the
    // options for good, because the saved value is written back.
    Cfg.editorOptions = savedEditorOptions;
}

int ReplayBarWanted(const RaceScreenRec& screen)
{
    if (!(IsReplayView() || screen.WatchOnly) || screen.IsIntroReplay || LessonState != 0)
        return 0;
    // The bar shows while the mouse was lately near it, while it is dragged and while a seek
    // runs.
    return screen.CursorBarMs > 0 || ReplayBarDragging || ReplaySeeking ? 1 : 0;
}

// --- Viewed car, nearest cars, cursor, force and detail ---

void CycleViewedCar(RaceScreenRec& screen, int backwards)
{
    Car* list[MAX_PLAYERS];
    int count = 0;
    RaceRecord* race = CurrentRace;
    if (race) {
        const int players = race->PlayerCount < MAX_PLAYERS ? race->PlayerCount : MAX_PLAYERS;
        for (int i = 0; i < players; ++i)
            race->Slots[i].PlacedFlag = 0;
        if (SessionKind != SESSION_QUALIFY) {
            for (int k = 0; k < race->PositionCount && k < MAX_PLAYERS; ++k) {
                const int i = race->PositionOrder[k];
                if (i < 0 || i >= players || race->Slots[i].PlacedFlag || !race->Slots[i].Car)
                    continue;
                // Marks the slot as listed, so neither a repeated position entry nor the second
                // loop adds it again. That also keeps the list within MAX_PLAYERS.
                race->Slots[i].PlacedFlag = 1;
                list[count++] = race->Slots[i].Car;
            }
        }
        for (int i = 0; i < players; ++i) {
            if (race->Slots[i].PlacedFlag || !race->Slots[i].Car)
                continue;
            race->Slots[i].PlacedFlag = 1;
            list[count++] = race->Slots[i].Car;
        }
    }
    if (count == 0) {
        SetViewedCar(screen, nullptr);
        return;
    }
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (list[i] == screen.ViewedCar)
            at = i;
    int next = 0;
    if (at >= 0)
        next = backwards ? (at + count - 1) % count : (at + 1) % count;
    SetViewedCar(screen, list[next]);
}

// Squared distances are enough for sorting and save the root. The list is not emptied here.
void FindNearestCarsToCar(const Car* car)
{
    if (!car || !CurrentRace)
        return;
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i) {
        Car* other = CurrentRace->Slots[i].Car;
        if (other && other != car)
            InsertNearCar(other, FxDistanceSq(other->Pos, car->Pos));
    }
}

void FindNearestCarsToCamera()
{
    if (!CurrentRace)
        return;
    const FxVector eye = {MainView.eye[0], MainView.eye[1], MainView.eye[2]};
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i) {
        Car* car = CurrentRace->Slots[i].Car;
        // Cars that have not been drawn since their last state are left out.
        if (car && car->DrawnSinceState)
            InsertNearCar(car, FxDistanceSq(car->Pos, eye));
    }
}

// Decides each frame whether the cursor shows, and from that whether the mouse steers the look.
// CursorMoveMs keeps a moved cursor visible, CursorBarMs the replay bar.
void UpdateMouseCursor(RaceScreenRec& screen, int isReplay)
{
    if (screen.IsIntroReplay)
        return;
    int shown = 0;
    const int moveX = RaceWindow.MouseX - screen.CursorLastX;
    const int moveY = RaceWindow.MouseY - screen.CursorLastY;
    screen.CursorLastX = RaceWindow.MouseX;
    screen.CursorLastY = RaceWindow.MouseY;
    auto countDown = [](int& ms) { ms = ms > FrameRealMs ? ms - FrameRealMs : 0; };
    countDown(screen.CursorMoveMs);
    countDown(screen.CursorBarMs);
    if (!RaceWindow.Active || RaceWindow.Width <= 0 || RaceWindow.Height <= 0) {
        shown = 1;
    } else if (HudListPanel == 2 || HudPanelMode == 2 ||
               (ChildOpen(screen) && RaceWindow.CursorInMenus)) {
        shown = 1;
        // Emptied so that nothing lingers once the panel or menu closes.
        screen.CursorMoveMs = screen.CursorBarMs = 0;
    } else if (isReplay && ShowConnPanel < 2 &&
               float(RaceWindow.MouseY) > 0.95f * float(RaceWindow.Height)) {
        shown = 1;
        screen.CursorMoveMs = screen.CursorBarMs = kCursorHoldMs;
    } else {
        const bool tracks = (RaceSettings.ShowNames == 1 && ShowConnPanel == 1) ||
                            RaceSettings.ShowMouse || LessonState > 1 || isReplay;
        if (tracks) {
            // Movements of up to 2 pixels are ignored, so a trembling mouse does not wake the
            // cursor.
            if (moveX > 2 || moveX < -2 || moveY > 2 || moveY < -2)
                screen.CursorMoveMs = kCursorHoldMs;
            shown = screen.CursorMoveMs > 0 ? 1 : 0;
        }
    }
    if (screen.ScreenBlanked)
        screen.CursorBarMs = kCursorHoldMs;
    screen.CursorTracking = shown;
    screen.MouseLook = !shown && !isReplay;
    ShowCursorState(screen, shown);
}

// Smooths the force, rounds it to whole steps and answers 1 when a new value should be sent. With
// 100 steps, 50 sent last and 0.57 smoothed, the value is 57 and the difference 7, so it goes out
// on the fourth frame in a row that differs.
int SteerForceFrame(SteerForceState& state, float force, float speed, int stepNum, int* sent)
{
    const float f = force < -1.0f ? -1.0f : force > 1.0f ? 1.0f : force;
    // The weight of the new force grows with speed: 0.2 below 1, 0.6 at 3, and 1 from 5 up, where
    // nothing is smoothed.
    const float w = speed < 1.0f ? 0.2f : speed >= 5.0f ? 1.0f : 0.2f * speed;
    state.Smoothed = (1.0f - w) * state.Smoothed + w * f;
    const int q = int(std::lround(state.Smoothed * float(stepNum)));
    // Coming back to the value last sent starts the waiting over.
    if (q == state.LastSent) {
        state.WaitFrames = 0;
        return 0;
    }
    const int d = q > state.LastSent ? q - state.LastSent : state.LastSent - q;
    // Small changes wait: a wheel's motor buzzes when it is fed every little wobble.
    const int needed = d < 3 ? 16 : d < 6 ? 8 : d < 12 ? 4 : d < 24 ? 2 : 1;
    if (++state.WaitFrames < needed)
        return 0;
    state.WaitFrames = 0;
    state.LastSent = q;
    if (sent)
        *sent = q;
    return 1;
}

// Detail factor from the number of cars drawn last frame. At full setting 35 cars give k = 1 - 31
// / 124 = 0.75 and a factor of about 0.56; four or fewer stay at 1, and the factor does not go
// below 0.1.
float DynamicLodFor(int carsDrawn, float setting, bool externalCamera)
{
    if (externalCamera || setting == 0.0f)
        return 1.0f;
    // 1/124 per car beyond four at full setting.
    float k = 1.0f - float(carsDrawn - 4) * setting * 0.008064516f;
    if (k > 1.0f)
        k = 1.0f;
    // Clamped before squaring, since a negative k would turn into a positive factor that grows
    // with more cars.
    if (k < 0.0f)
        k = 0.0f;
    const float factor = k * k;
    return factor < 0.1f ? 0.1f : factor;
}
