/*
 * Brings the loaded world into line with the track selection and keeps the car-sound stream quiet
 * while a world is replaced. ApplyTrackSelection picks between a full load through
 * LoadSelectedTrack and a switch inside the present world. A load frees the old world first, then
 * hands the selection to a loader hook. Each level that stops the stream keeps the result of
 * SoundStreamStop, and only the level that got 1 starts it again.
 */
#include "screens/trackchoice.h"

#include <cstdio>

#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "core/tracktable.h"
#include "hud/hud.h"
#include "platform/audio/audio.h"
#include "race/racerecord.h"
#include "screens/menusettings.h"
#include "screens/racemenus.h"
#include "screens/setupservices.h"
#include "screens/trackscreen.h"
#include "sound/sound.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/language.h"

SetupServiceTable SetupServices;

namespace {

int weatherWithoutSettings = 0;

void StatusFileAfterChange()
{
    if (MpModeOn && TrackWorld && SetupServices.writeStatusFile)
        SetupServices.writeStatusFile();
}

void RestartStream(int wasPlaying)
{
    if (wasPlaying)
        SoundStreamStart();
}

}  // namespace

// The fallback variable keeps the returned reference valid while MenuSettings.Lighting is null, so
// callers may also write through it.
int& SelectedWeather()
{
    return MenuSettings.Lighting ? *MenuSettings.Lighting : weatherWithoutSettings;
}

int SoundStreamStop()
{
    if (SoundState == 0 || !CarStreamRunning)
        return 0;
    CarStreamRunning = 0;
    AudioStop(CarStreamBuffer);
    return 1;
}

int SoundStreamStart()
{
    if (SoundState == 0 || !CarStreamBuffer)
        return 0;
    int code = AudioSetPosition(CarStreamBuffer, 0);
    if (code == 0)
        code = AudioPlay(CarStreamBuffer, true);
    if (code != 0) {
        SoundFail("Play:S", code);
        return code;
    }
    // Set only after both audio calls returned 0, so a failed start is not stopped later as if it
    // played.
    CarStreamRunning = 1;
    return 0;
}

void FreeLoadedWorld()
{
    if (!TrackWorld)
        return;
    const int playing = SoundStreamStop();
    WorldFree(*TrackWorld);
    // Cleared before the hooks run, so a hook that reads TrackWorld finds null rather than freed
    // memory.
    TrackWorld = nullptr;
    if (GraphicsWanted) {
        if (WorldRaceHooks.FreeRenderTables)
            WorldRaceHooks.FreeRenderTables();
        if (WorldRaceHooks.ReloadGraphicsForWorld)
            WorldRaceHooks.ReloadGraphicsForWorld();
    }
    RestartStream(playing);
}

void LoadSelectedTrack()
{
    if (SetupServices.raceScreenExists && SetupServices.raceScreenExists())
        return;
    const int playing = TrackWorld ? SoundStreamStop() : 0;
    if (CurrentRace)
        CopyTextField(CurrentRace->Track, TrackMapName, int(sizeof CurrentRace->Track));
    FreeLoadedWorld();
    // The loader frees what it began when the start fails, and says why.
    if (TrackScreenHooks.LoadSelectedTrack)
        TrackScreenHooks.LoadSelectedTrack(TrackMapName, TrackConfig, TrackReversed,
                                           SelectedWeather());
    RestartStream(playing);
}

void ApplyTrackSelection()
{
    World* w = TrackWorld;
    if (!w || !EqualNoCase(w->TrackName, TrackMapName)) {
        // Once the stream is stopped here, the nested calls get 0 from SoundStreamStop and leave
        // it quiet until the restart below.
        const int playing = SoundStreamStop();
        LoadSelectedTrack();
        RefreshTrackScreen();
        StatusFileAfterChange();
        RestartStream(playing);
        return;
    }
    if (w->LoaderState != 0)
        return;
    int& weather = SelectedWeather();
    // The lower bound comes last so that it wins: ConfigCount 0 still gives configuration 1, and
    // LightSchemeCount 0 gives weather -1, then 0.
    TrackConfig = TrackConfig > w->ConfigCount ? w->ConfigCount : TrackConfig;
    TrackConfig = TrackConfig < 1 ? 1 : TrackConfig;
    TrackReversed = TrackReversed < 0 ? 0 : TrackReversed > 1 ? 1 : TrackReversed;
    weather = weather > w->LightSchemeCount - 1 ? w->LightSchemeCount - 1 : weather;
    weather = weather < 0 ? 0 : weather;
    if (TrackConfig == w->Config && TrackReversed == w->Reversed && weather == w->LightScheme)
        return;
    RefreshTrackScreen();
    SelectConfig(*w, TrackConfig, TrackReversed);
    if (w->LightScheme != weather)
        SelectLightScheme(*w, weather);
    TrackConfig = w->Config;
    TrackReversed = w->Reversed;
    weather = w->LightScheme;
    StatusFileAfterChange();
}

void SoundToggle()
{
    if (SoundState)
        SoundShutdown();
    else
        SoundInit();
    char line[64];
    // SoundState is read after the switch, so a SoundInit that leaves it 0 is reported as off.
    std::snprintf(line, sizeof line, Msg(M_3a_shnsound),
                  SoundState ? Msg(M_3a_on_buttn) : Msg(M_3a_off_butt));
    ShowTimedMessage(line, MSG_COLOUR_NORMAL);
}

void SoundReinit()
{
    SoundRestart();
    SamplesFree();
    SamplesLoad();
    ShowTimedMessage(Msg(M_3a_reinisnd), MSG_COLOUR_NORMAL);
}
