/*
 * Moves a single-player replay through time and decides which live sessions leave a replay behind.
 * Steps only run forwards, so a seek sets a target and flags and lets the steps run; an earlier
 * target first reopens the replay through ReplayRestart and RaceStartFromReplay. EndReplaySeek
 * clears that state again, whether the seek arrived, broke or was aborted. The state is shared
 * through globals and the RaceScreenRec. A live offline session can turn into its own replay by
 * the same route, once its recording is saved.
 */
#include "racescreen/replaycontrol.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/gametime.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/session.h"
#include "hud/hud.h"
#include "net/bundle.h"
#include "physics/car.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "racescreen/racestart.h"
#include "render/frame.h"
#include "replay/sprrecord.h"
#include "replay/sprsession.h"
#include "sound/carmixer.h"
#include "sound/carsound.h"
#include "sound/sound.h"
#include "ui/screen.h"

int ReplayPaused = 0;
int ReplayStopAtEnd = 0;
int ReplaySeeking = 0;
int32_t ReplaySeekTarget = 0;
int ReplayFastForward = 0;
int ReplayBroken = 0;
int32_t ReplayFirstStep = 0;
int32_t ReplayFurthestStep = 0;
ReplayControlServiceTable ReplayControlServices;

namespace {

// The clear mode that shows the background picture over the scene.
constexpr int kClearModeCovered = 1;

bool ChildOpen(const RaceScreenRec& screen)
{
    return screen.ParentScreen && screen.ParentScreen->child;
}

void ShowSpeed()
{
    if (!RaceScreen)
        return;
    // A speed of 2.1 halved to 1.05 becomes exactly 1 here, so later halving and doubling give
    // exact powers of two.
    if (GameSpeed > 0.9f && GameSpeed < 1.1f)
        GameSpeed = 1.0f;
    char text[32];
    std::snprintf(text, sizeof text, "Time x %.3f", double(GameSpeed));
    ShowTimedMessage(text, MSG_COLOUR_NORMAL);
}

}  // namespace

// --- Range and seek ---

bool ReplayBarRange(int32_t* start, int32_t* length)
{
    if (GameMode != GAME_MODE_REPLAY || !SprPlayer.Open)
        return false;
    *start = ReplayFirstStep;
    *length = SprPlayerLength;
    return true;
}

int ReplaySeek(int32_t target, int pause)
{
    if (!RaceScreen || !CurrentRace)
        return SEEK_NO_RACE;
    RaceScreenRec& screen = *RaceScreen;
    int32_t start = 0, length = 0;
    if (!ReplayBarRange(&start, &length))
        return SEEK_NO_RACE;
    // With first step 200 and length 6000, a target of 100 becomes 200 and one of 9000 becomes
    // 6200.
    if (target < start)
        target = start;
    if (target > start + length)
        target = start + length;
    const int32_t step = CurrentRace->StepCount;
    if (target == step) {
        ReplayPaused = pause ? 1 : 0;
        return SEEK_THERE;
    }
    // A broken replay can still be sought backwards, because the restart clears ReplayBroken.
    if (ReplayBroken && target > step)
        return SEEK_BROKEN;
    ReplaySeeking = 1;
    screen.SeekPauseAtEnd = uint8_t(pause ? 1 : 0);
    // The viewed player is remembered by id, not by car, because a backward seek starts the
    // session anew; ViewedCarKind gives this player the highest priority when the cars are placed.
    screen.SeekViewedPlayerId = 0;
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i)
        if (screen.ViewedCar && CurrentRace->Slots[i].Car == screen.ViewedCar)
            screen.SeekViewedPlayerId = CurrentRace->Slots[i].Join.PlayerId;
    ReplaySeekTarget = target;
    if (target < step) {
        ReplayRestart(screen);
        if (!CurrentRace || GameMode != GAME_MODE_REPLAY) {
            EndReplaySeek(screen, SEEK_ABORTED);
            return SEEK_ABORTED;
        }
    }
    // Measured after a possible restart: going back from step 5000 to 4000 counts from the
    // restarted step counter, not as 1000 steps.
    if (target - CurrentRace->StepCount > SEEK_BLANK_STEPS)
        BlankForSeek(screen);
    ReplayUnpause();
    return SEEK_STARTED;
}

void EndReplaySeek(RaceScreenRec& screen, int code)
{
    ReplayFastForward = 0;
    ReplaySeekTarget = 0;
    ReplaySeeking = 0;
    // The toggle results in a pause because ReplaySeek left the replay running.
    if (screen.SeekPauseAtEnd) {
        screen.SeekPauseAtEnd = 0;
        ReplayPauseToggle();
    }
    // The background stays for a few steps after the seek, until the scene has settled.
    if (screen.ScreenBlanked)
        screen.ScreenSteps = 0;
    if (code != SEEK_STARTED)
        LogPrintf("Replay : seek ended with %d", code);
    if (ReplayControlServices.answerSeek)
        ReplayControlServices.answerSeek(code);
    // A failed seek gets this too, since the cars may have run some steps before it broke off.
    RaceRecord* race = CurrentRace;
    for (int i = 0;
         race && ReplayControlServices.buildCarRender && i < race->PlayerCount && i < MAX_PLAYERS;
         ++i)
        if (race->Slots[i].Car)
            ReplayControlServices.buildCarRender(*race->Slots[i].Car);
}

void BlankForSeek(RaceScreenRec& screen)
{
    // ScreenBlanked marks the push below, so repeated calls do not stack the clear mode twice.
    if (ClearModeTop() == kClearModeCovered || screen.ScreenBlanked)
        return;
    PushClearMode(kClearModeCovered);
    screen.ScreenBlanked = 1;
}

// --- Restart and end ---

void ReplayRestart(RaceScreenRec& screen)
{
    CarStreamStop();
    if (GameMode == GAME_MODE_REPLAY) {
        // RaceStartFromReplay zeroes the furthest step, so it is kept here and put back unless the
        // new start has already set one.
        const int32_t furthest = ReplayFurthestStep;
        AddMessage("Replay restarted", MSG_COLOUR_NORMAL);
        screen.RestartInProgress = 1;
        RaceStartFromReplay(screen);
        screen.RestartInProgress = 0;
        if (ReplayFurthestStep <= 0)
            ReplayFurthestStep = furthest;
        return;
    }
    if (GameMode != GAME_MODE_LIVE || MpModeOn || !CurrentRace)
        return;
    if (!SprRecording) {
        AddMessage("Replay was not being recorded", MSG_COLOUR_ERROR);
        return;
    }
    // In the first 500 steps the request is dropped without a message.
    if (screen.ScreenSteps <= 500)
        return;
    std::string message;
    std::string saved;
    // The recording is ended before it is saved. Any text from the stop counts as a failure and
    // skips the save; otherwise the save fills the same string, with its error or its success
    // message.
    SprSessionStopRecording(*CurrentRace, 0, false, &message, nullptr);
    if (!message.empty() || !SprAutoSave(*CurrentRace, nullptr, &message, &saved)) {
        AddMessage(message.c_str(), MSG_COLOUR_ERROR);
        return;
    }
    AddMessage(message.c_str(), MSG_COLOUR_NORMAL);
    // RaceStartFromReplay takes the file to open from SprPlayerName, so the saved name must be
    // there first.
    std::snprintf(SprPlayerName, sizeof SprPlayerName, "%s", saved.c_str());
    RaceStartFromReplay(screen);
}

bool RaceStartFromReplay(RaceScreenRec& screen)
{
    ReplayUnpause();
    if (!CurrentRace)
        return false;
    char name[SPR_NAME_MAX];
    // The copy keeps the name whatever closing the player does to SprPlayerName.
    std::snprintf(name, sizeof name, "%s", SprPlayerName);
    SprPlayerClose();
    std::string message;
    const int code = SprOpenPlayback(name, *CurrentRace, false, &message);
    if (code != 0) {
        AddMessage(message.c_str(), MSG_COLOUR_ERROR);
        SprCheckResult(code);
        return false;
    }
    // Packets the old run queued must not run in the new one.
    Bundle.Frame[0] = BUNDLE_HEAD_BYTES;
    // Reset before RaceStart, so that values the start itself sets survive.
    ReplayBroken = 0;
    ReplayFirstStep = 0;
    ReplayFurthestStep = 0;
    GameMode = GAME_MODE_REPLAY;
    RaceStart(screen, 1, 0, 0);
    return true;
}

void EndOfReplay(RaceScreenRec& screen)
{
    if (SprCheckMode) {
        SprCheckResult(SPR_CODE_END);
        return;
    }
    ReplayStep(screen);
}

void ReplayStep(RaceScreenRec& screen)
{
    // The restart is only requested here, not run from inside the caller's step.
    if (screen.StopAtReplayEnd)
        RaceScreenReady();
    else
        screen.RestartReplayRequest = 1;
}

void ReplayOutOfSync(RaceScreenRec& screen)
{
    // The flag keeps the message and the check result to one per run; reopening the replay clears
    // it.
    if (ReplayBroken)
        return;
    ReplayBroken = 1;
    ResetListener();
    AddMessage("Replay out of sync", MSG_COLOUR_ERROR);
    LogPrintf("Replay : out of sync at step %d", CurrentRace ? CurrentRace->StepCount : -1);
    SprCheckResult(SPR_CODE_OUT_OF_SYNC);
    if (ReplaySeeking)
        EndReplaySeek(screen, SEEK_BROKEN);
}

// --- The replay bar's buttons ---

int ReplayBarButton(Screen*, intptr_t mouse, intptr_t value)
{
    if (!RaceScreen)
        return 0;
    RaceScreenRec& screen = *RaceScreen;
    // The right button steps the view and the viewed car backwards, as Shift does on the keys.
    const int backwards = (mouse & 3) == 2 ? 1 : 0;
    int32_t start = 0, length = 0;
    switch (value) {
    case 0:
    case 2:
        if (!ReplayBarRange(&start, &length))
            return 0;
        // Passing ReplayPaused on makes a paused replay pause again on arrival.
        ReplaySeek(value == 0 ? start : start + length, ReplayPaused);
        return 1;
    case 1: ReplayPauseToggle(); return 1;
    case 4: ViewModeNext(screen, backwards); return 1;
    case 5: CycleViewedCar(screen, backwards); return 1;
    default: return 0;
    }
}

// --- Pause and speed ---

void ReplayPauseToggle()
{
    ReplayPaused = !ReplayPaused;
}

void ReplayUnpause()
{
    ReplayPaused = 0;
}

void ReplaySlower()
{
    // The margin above 0.125 absorbs rounding: 0.25 still halves to 0.125, and the next press does
    // nothing and shows no message.
    if (GameSpeed <= 0.126f)
        return;
    GameSpeed *= 0.5f;
    ShowSpeed();
}

void ReplayFaster()
{
    if (GameSpeed >= 31.9f)
        return;
    GameSpeed *= 2.0f;
    ShowSpeed();
}

// --- Recording ---

void StartReplayRecording(RaceScreenRec& screen)
{
    // "SPR Auto Save " 0: replays are not stored, and the last temporary one stays as it is.
    if (!CurrentRace || GameMode != GAME_MODE_LIVE || MpModeOn || MprPlaybackOn ||
        screen.WatchOnly || screen.IsIntroReplay || RaceSettings.SprAutoSave == 0)
        return;
    std::string message;
    if (!SprSessionStartRecording(*CurrentRace, &message) && !message.empty())
        AddMessage(message.c_str(), MSG_COLOUR_ERROR);
}

void StopReplayRecording(RaceScreenRec& screen)
{
    // A replay that played here is closed with its session: later live sessions run their
    // own packets again.
    if (SprPlayer.Open)
        SprPlayerClose();
    if (!CurrentRace || !SprRecording)
        return;
    // Both counters must reach the minimum: 5000 race steps with 2999 screen steps is still too
    // short.
    const bool tooShort =
        CurrentRace->StepCount < AUTO_SAVE_MIN_STEPS || screen.ScreenSteps < AUTO_SAVE_MIN_STEPS;
    const bool keep = !tooShort && !ChildOpen(screen);
    std::string message;
    // Mode 0 ends the recording without keeping it, whatever the option says.
    const bool saved = SprSessionStopRecording(*CurrentRace, keep ? RaceSettings.SprAutoSave : 0,
                                               screen.WatchOnly != 0, &message, nullptr);
    if (!message.empty() && !SprCheckMode)
        AddMessage(message.c_str(), saved ? MSG_COLOUR_NORMAL : MSG_COLOUR_ERROR);
}

void StopRaceRecording()
{
    if (RaceScreen)
        StopReplayRecording(*RaceScreen);
}

void ShowNotRecording()
{
    // Mode 0 and no message string: the recording ends silently, and the warning below is the only
    // notice.
    if (SprRecording && CurrentRace)
        SprSessionStopRecording(*CurrentRace, 0, true, nullptr, nullptr);
    // Shown even when nothing was being recorded, as long as auto save is on and the session is
    // offline.
    if (RaceScreen && !MpModeOn && RaceSettings.SprAutoSave)
        ShowTimedWarning("Not recording");
}
