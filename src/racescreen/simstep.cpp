/*
 * Advances a running session by one 0.01 s step. SimStep marks the step as in progress and hands
 * over to RunStep, which takes in the controls, records or replays them, and only then moves the
 * physics, so a recording holds the controls that the physics of the same step will see. Changes
 * are found by comparing a car's CarInputs with the LastControls of its slot. The race's StepCount
 * is the time base of recording and playback, so it has to advance alike in both.
 */
#include "racescreen/simstep.h"

#include <cstring>

#include "core/byteorder.h"
#include "core/session.h"
#include "hud/editor.h"
#include "hud/hud.h"
#include "physics/car.h"
#include "physics/physworld.h"
#include "physics/sparks.h"
#include "race/aidriver.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/playercontrols.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/scenedraw.h"
#include "render/viewmotion.h"
#include "replay/sprrecord.h"
#include "replay/sprsession.h"
#include "track/world.h"
#include "track/worldload.h"

SimReplayTable SimReplay = {SprWriteControls, SprWriteCheck, SprPlayFrame, StartReplayRecording};

namespace {

constexpr float kPi = 3.14159265f;

// The look spring: stiffness 500 s^-2 and damping 40 s^-1 (slightly under critical, about
// 45), stepped at 0.01 s.
constexpr float kLookStiffness = 500.0f;
constexpr float kLookDamping = 40.0f;
constexpr float kLookStep = 0.01f;

}  // namespace

// Entry n starts at byte 2 + 4 * n, so the header is filled in last, once n is known. With only
// words 0 and 5 changed, to 0x0102 and 0x0003, the record is 00 02, 00 00 02 01, 05 00 03 00 and
// the length 10.
int ControlsChangeRecord(PlayerSlot& slot, const Car& car, uint8_t out[CONTROLS_RECORD_MAX])
{
    int n = 0;
    for (int i = 0; i < CAR_INPUT_WORDS; ++i) {
        const uint16_t v = car.CarInputs[i];
        if (v == slot.LastControls[i])
            continue;
        slot.LastControls[i] = v;
        uint8_t* e = out + 2 + 4 * n;
        e[0] = uint8_t(i);
        e[1] = 0;
        PutLe16(e + 2, v);
        ++n;
    }
    if (n == 0)
        return 0;
    out[0] = 0;
    out[1] = uint8_t(n);
    return 2 + 4 * n;
}

namespace {

int RunStep(RaceScreenRec& screen, int position, int remaining);

}  // namespace

// RunStep returns from many places; clearing the mark out here covers each of them.
int SimStep(RaceScreenRec& screen, int position, int remaining)
{
    // Packets queued inside the step run before the next step; the replay records them so.
    SprQueueInStep = 1;
    HudFlagTimersStep();
    const int answer = RunStep(screen, position, remaining);
    SprQueueInStep = 0;
    return answer;
}

namespace {

int RunStep(RaceScreenRec& screen, int position, int remaining)
{
    if (GameMode == GAME_MODE_NONE)
        return 1;
    if (GameMode != GAME_MODE_REPLAY && !MprPlaybackOn) {
        AiDriversStep(ShowRacingLine ? screen.ViewedCar : nullptr);
        if (RaceScreenHooks.driversStep)
            RaceScreenHooks.driversStep(screen);
    }
    if (screen.OwnCar && !screen.AiDrivesOwnCar)
        ReadPlayerControls(screen, remaining);
    // Answers 0 before anything is counted, so the race's StepCount stands still although the
    // frame may go on asking for steps.
    if (ReplayBroken)
        return 0;
    // A replay at its end stands there until the frame restarts it or leaves.
    if (GameMode == GAME_MODE_REPLAY && screen.RestartReplayRequest)
        return 1;
    if (TrackWorld)
        UpdateWindGusts(*TrackWorld);

    int answer = 0;
    RaceRecord* race = CurrentRace;
    const int players =
        race ? (race->PlayerCount < MAX_PLAYERS ? race->PlayerCount : MAX_PLAYERS) : 0;
    // Has to come before the SprRecording test below: a recording switched on here still gets the
    // controls of this very first step.
    if (screen.ScreenSteps == 0 && !SprRecording && GameMode == GAME_MODE_LIVE &&
        SimReplay.startRecording)
        SimReplay.startRecording(screen);
    if (SprRecording && race) {
        uint8_t record[CONTROLS_RECORD_MAX];
        for (int i = 0; i < players; ++i) {
            PlayerSlot& slot = race->Slots[i];
            if (!slot.Car)
                continue;
            const int length = ControlsChangeRecord(slot, *slot.Car, record);
            if (length)
                SimReplay.writeControls(i, record, length);
        }
        // One checksum each 256 steps (0, 256, 512, so 2.56 s apart), taken before this step's
        // physics has moved anything.
        if ((race->StepCount & 255) == 0)
            SimReplay.writeCheck(RaceChecksum(*race));
    } else if (GameMode == GAME_MODE_REPLAY && race) {
        if (SimReplay.playFrame(race->StepCount, 1)) {
            if (SprPlayerOutOfSync()) {
                // The cars have left the recorded session: this step and every later one
                // stand still.
                ReplayOutOfSync(screen);
                return 1;
            }
            EndOfReplay(screen);
            // The end of a replay stops only the steps after this one; this step still goes
            // through the physics and the counters if the session is running.
            answer = 1;
        } else if (race->StepCount - ReplayFirstStep + 1 > ReplayFurthestStep) {
            // A high-water mark in steps since the replay's start: with ReplayFirstStep 100, step
            // 100 gives 1 and step 149 gives 50. Playing an earlier part again does not lower it.
            ReplayFurthestStep = race->StepCount - ReplayFirstStep + 1;
        }
    }

    if (!screen.Running) {
        // The session stopped in this frame: its remaining steps only count.
        if (race)
            ++race->StepCount;
        return answer;
    }
    SparksStep();
    if (CurrentPhysList)
        PhysWorldStep(*CurrentPhysList, position);
    if (race)
        SprTelemetrySteps(*race);
    // Takes the inputs as the physics left them for the new baseline. What the step itself altered
    // in CarInputs is therefore not written as a control change in the next one.
    if (SprRecording && race) {
        for (int i = 0; i < players; ++i) {
            PlayerSlot& slot = race->Slots[i];
            if (slot.Car)
                std::memcpy(slot.LastControls, slot.Car->CarInputs, sizeof slot.LastControls);
        }
    }
    // StepViewMotion runs once in either branch, but after EditorUpdate and before EditorTick. A
    // paused replay skips both.
    if (screen.EditorOpen && !ReplayPaused) {
        if (EditorOwnView) {
            EditorUpdate();
            StepViewMotion(0.01f);
        } else {
            StepViewMotion(0.01f);
            EditorTick();
        }
    }
    UpdateLookDirection(screen, 0.01f);
    StepCounters(screen);
    return answer;
}

}  // namespace

void StepCounters(RaceScreenRec& screen)
{
    if (CurrentRace)
        RaceStepCounter(*CurrentRace, TrackWorld ? TrackWorld->TimingPath : nullptr, RaceHasLaps());
    ++screen.ScreenSteps;
    for (int32_t& countdown : screen.InfoCountdown)
        if (countdown > 0)
            --countdown;
}

void UpdateLookDirection(RaceScreenRec& screen, float dt)
{
    (void)dt;
    const Car* car = screen.ViewedCar;
    if (!car)
        return;
    const RaceScreenSettings& s = RaceSettings;
    float target = 0.0f;
    switch (screen.LookRequest) {
    // Twice the angle of a side look: a ButtonLook of 90 gives 90 * pi / 90, half a turn.
    // LookTarget still holds the previous step's target, and as the new one keeps its sign, the
    // direction does not flip while the key is held.
    case LOOK_BACK:
        // Turn the way the last look went, so a back look after a right look turns right.
        target = s.ButtonLook * kPi / 90.0f * (screen.LookTarget < 0.0f ? -1.0f : 1.0f);
        break;
    case LOOK_LEFT: target = s.ButtonLook * kPi / 180.0f; break;
    case LOOK_RIGHT: target = -s.ButtonLook * kPi / 180.0f; break;
    case LOOK_REAR_VIEW:
        target = 0.0f;  // the camera draws the rear view backwards itself
        break;
    default:
        target = s.SteerLook == 1 ? s.SteerLookAmount * car->SteerTarget : -s.CockpitLookOffset;
        break;
    }
    screen.LookTarget = target;
    const bool keyHeld = screen.LookRequest != LOOK_NONE;
    const bool keyWasHeld = screen.PrevLookRequest != LOOK_NONE;
    // With steering look on, the jump is kept for the steps where a look key is down and the one
    // step after its release; from then on the spring smooths the steering.
    if (s.InstantLook && (s.SteerLook != 1 || keyHeld || keyWasHeld)) {
        screen.LookAngle = target;
        screen.LookVelocity = 0.0f;
    } else {
        // The new velocity moves the angle in the same step. From rest with a target of 1.0, the
        // first step gives velocity 5.0 and angle 0.05, the second 7.75 and 0.1275.
        screen.LookVelocity +=
            ((target - screen.LookAngle) * kLookStiffness - screen.LookVelocity * kLookDamping) *
            kLookStep;
        screen.LookAngle += screen.LookVelocity * kLookStep;
    }
    // Saved last, because the test above needs the request of the step before.
    screen.PrevLookRequest = screen.LookRequest;
}
