#include "app/frame.h"

#include <cmath>
#include <ctime>

#include "app/cmdline.h"
#include "app/config.h"
#include "app/device.h"
#include "app/handover.h"
#include "app/startup.h"
#include "app/window.h"
#include "extif/zorud.h"
#include "hud/hud.h"
#include "hud/views.h"
#include "input/controllers.h"
#include "net/hostwindow.h"
#include "net/skins.h"
#include "platform/os/clock.h"
#include "race/racekeys.h"
#include "race/racescreen.h"
#include "race/replaycontrol.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/insets.h"
#include "render/view.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "track/meshentity.h"
#include "ui/buttons.h"
#include "ui/interface.h"
#include "ui/messagedraw.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/textentry.h"

uint32_t FrameTimeNow = 0;
uint32_t FramePrevTime = 0;
float GameTimeCarry = 0.0f;
int32_t ClockTrim = 0;
int32_t ClockTrimPeriods[51];
uint32_t LastTrimQuotient = 0;
int MenuMinFrameMs = 25;

int LeaveMainLoop = 0;

Screen* CurrentScreen = nullptr;

int FullScreenModeRequest = -1;
int WindowedRequest = 0;
int ResizeRequest = 0;
int ControllerRestartRequest = 0;
int ScreenshotRequest = 0;

float InterfaceTextScale = 1.0f;

ClockTexts Clocks;

void FillClockTrimPeriods()
{
    ClockTrimPeriods[0] = 0;
    // lrint rounds halves to even in the default rounding mode (5000 / 16 = 312.5 gives 312).
    for (int k = 1; k <= 50; k++)
        ClockTrimPeriods[k] = int32_t(std::lrint(5000.0 / k));
}

int FrameMinimumMs()
{
    int minimum = (Cfg.gameLimitFps || DedicatedLevel != 0) ? Cfg.minFrameTime : 0;
    if ((GameMode == GAME_MODE_NONE || !RaceScreenViewsCar()) && minimum < MenuMinFrameMs)
        minimum = MenuMinFrameMs;
    return minimum;
}

void FrameMeasureTime()
{
    FrameTimeNow = TimeMs();
    FrameRealMs = int32_t(FrameTimeNow - FramePrevTime);
    // A replay check and a headless hot lap feed a second of game time per frame and wait for
    // nothing: a frame's sleep would only slow them down.
    if (StartMode == START_REPLAY_CHECK || RaceTestHotLap) {
        FramePrevTime = FrameTimeNow;
        return;
    }
    int sleep = Cfg.minSleep;
    int rest = FrameMinimumMs() - FrameRealMs;
    if (rest > sleep)
        sleep = rest;
    if (sleep > 0) {
        SleepMs(uint32_t(sleep));
        FrameTimeNow = TimeMs();
        FrameRealMs = int32_t(FrameTimeNow - FramePrevTime);
    }
    FramePrevTime = FrameTimeNow;
}

void FrameAdvanceGameTime()
{
    if (StartMode == START_REPLAY_CHECK || RaceTestHotLap) {
        // A replay check or a headless hot lap feeds a second of game time per frame: it runs
        // as fast as it can.
        FrameRealMs = 1000;
    } else if (FrameRealMs > 2000 && GameSpeed > 1.5f) {
        // A slow machine in fast-forward must not run away.
        GameSpeed = 1.0f;
        ReplayTimeScale();
    }
    float v = float(FrameRealMs) * GameSpeed;
    if (GameSpeed < 0.9f) {
        // Slow motion keeps the fraction, so 0.25 with 10 ms frames gives 2, 3, 2, 3 ...
        v += GameTimeCarry;
        FrameGameMs = int32_t(std::lrintf(v));
        GameTimeCarry = v - float(FrameGameMs);
    } else {
        FrameGameMs = int32_t(std::lrintf(v));
    }
    if (ClockTrim != 0) {
        int k = ClockTrim < 0 ? -ClockTrim : ClockTrim;
        if (k > 50)
            k = 50;
        uint32_t q = FrameTimeNow / uint32_t(ClockTrimPeriods[k]);
        if (q != LastTrimQuotient) {
            LastTrimQuotient = q;
            FrameGameMs += ClockTrim > 0 ? 1 : -1;
        }
    }
    if (FrameGameMs < 0 || ZoRudTimeStopped)
        FrameGameMs = 0;
    GameTimeMs += uint32_t(FrameGameMs);
}

void FrameTimingStart()
{
    GameTimeMs = 0;
    FrameGameMs = 0;
    FrameTimeNow = TimeMs();
    FramePrevTime = FrameTimeNow;
    GameTimeCarry = 0.0f;
}

void RequestControllerRestart()
{
    ControllerRestartRequest = 1;
}

namespace {

void RefreshClockTexts()
{
    if (FrameTimeNow - Clocks.lastRefresh <= 1000)
        return;
    std::time_t now = std::time(nullptr);
    std::tm t;
    if (Clocks.nextIsUtc) {
        gmtime_r(&now, &t);
        Clocks.utcHour = t.tm_hour;
        Clocks.utcMinute = t.tm_min;
    } else {
        localtime_r(&now, &t);
        Clocks.localHour = t.tm_hour % 24;
        Clocks.localMinute = t.tm_min;
    }
    Clocks.nextIsUtc = !Clocks.nextIsUtc;
    Clocks.lastRefresh = FrameTimeNow;
}

void ComputeInterfaceMetrics()
{
    float w = float(ScreenWidth) * MainViewWidthShare;
    float h = float(ScreenHeight) * MainViewHeightShare;
    if (GraphicsWanted && w > 0.0f && h > 0.0f) {
        ScreenRatio = w / h;
        ScreenRatioInverse = h / w;
        PixelSizeX = 2.0f / w;
        PixelSizeY = 2.0f / h;
        float scale = std::sqrt(1.333f / ScreenRatio);
        InterfaceTextScale = scale < 1.0f ? scale : 1.0f;
        NoDrawFrame = 0;
    } else {
        NoDrawFrame = 1;
        ScreenRatio = ScreenRatioInverse = 1.0f;
        PixelSizeX = PixelSizeY = 0.0f;
        InterfaceTextScale = 1.0f;
    }
    // The race view's insets measure their frames in the same pixels.
    ViewMeasures = {ScreenRatioInverse, ScreenRatio, PixelSizeX, PixelSizeY};
    // Text drawing sits below the shell: it gets the screen and the options it needs here.
    TextScreen.pixelX = PixelSizeX;
    TextScreen.pixelY = PixelSizeY;
    TextScreen.aspect = ScreenRatio;
    TextScreen.shadows = (InterfaceFlags & 0x4000) != 0;
    TextScreen.raceShown = RaceScreen != nullptr;
}

// Mode changes close sound round them: the sound device is tied to the window.
void DeferredModeChanges()
{
    if (FullScreenModeRequest >= 0) {
        if (Windowed || FullScreenModeRequest != FullScreenModeIndex) {
            int soundWasOn = SoundState;
            if (soundWasOn)
                SoundShutdown();
            GoFullScreen(FullScreenModeRequest);
            if (soundWasOn)
                SoundInit();
        }
        FullScreenModeRequest = -1;
    }
    if (WindowedRequest) {
        if (!Windowed) {
            int soundWasOn = SoundState;
            if (soundWasOn)
                SoundShutdown();
            GoWindow();
            if (soundWasOn)
                SoundInit();
        }
        WindowedRequest = 0;
    }
    if (ResizeRequest) {
        GoResize();
        ResizeRequest = 0;
    }
    if (GraphicsWanted && DeviceReady && Cfg.antialiasing != DeviceCreated.antialiasing) {
        ChangeDisplayMode(ScreenWidth, ScreenHeight, Windowed ? -1 : FullScreenModeIndex, Windowed,
                          Cfg.antialiasing);
        DeviceCreated.antialiasing = Cfg.antialiasing;
        RenderTextureClearCount = 2;
    }
}

}  // namespace

void RunFrame()
{
    NextRandom(&FrameRandom);
    if (DedicatedLevel == 2)
        UpdateHostWindow();

    FrameMeasureTime();
    RefreshClockTexts();
    FrameAdvanceGameTime();

    SetBlinkPhase(GameTimeMs % 1000 > 500 ? 1 : 0);
    SceneBegunThisFrame = 0;
    DrawingSuspended = 0;
    LagPreventOn = Cfg.lagPrevent;
    ButtonsReset();
    ComputeInterfaceMetrics();

    if (NewBackBufferFormat)
        PixelFormatName();
    if (RenderTextureClearCount > 0) {
        if (!NoDrawFrame)
            ClearRenderTextures();
        RenderTextureClearCount--;
    }
    if (!NoDrawFrame)
        ClearScreen();

    DrawLodFactor = GraphicsWanted ? 1024.0f / (Cfg.mainLod * 1920.0f) : 1.0f;
    // The world's level-of-detail distances follow "Main LOD " from this frame on.
    if (GraphicsWanted)
        DrawDistanceScale = DrawLodFactor;

    FirstFreeRowY = -1.0f;
    TopRowActive = 0;
    // The message list starts at the screen top each frame and follows "Message Size ".
    MessageListTop = -1.0f;
    MessageSize = Cfg.messageSize;
    BottomCornerUse = 0;
    // The race screen's view of the window: its size, focus and the pointer in pixels (the
    // mouse cursor and the replay bar follow them).
    RaceWindow.Active = WindowInactive ? 0 : 1;
    RaceWindow.Width = ScreenWidth;
    RaceWindow.Height = ScreenHeight;
    RaceWindow.MouseX = MousePixelX;
    RaceWindow.MouseY = MousePixelY;
    if (CurrentScreen && CurrentScreen->update)
        CurrentScreen = CurrentScreen->update(CurrentScreen);
    else
        CurrentScreen = nullptr;
    PollKeysOutsideRace();

    // A device that cannot draw (lost, or recovering) skips the rest of the frame's drawing.
    if (!NoDrawFrame && !DrawingSuspended && !SceneBegunThisFrame)
        BeginFrame();
    const bool draw = !NoDrawFrame && !DrawingSuspended;
    if (draw)
        DrawInterface();
    if (draw)
        DeviceEnd();
    if (draw) {
        if (ScreenshotRequest) {
            ScreenshotRequest = 0;
            SaveScreenshot(&Cfg.nextShot);
        }
        PresentFrame();
    }

    if (!CurrentScreen)
        OnWindowDestroy();
    else if (SoundState && MusicPlaying)
        MusicUpdate();

    WheelUpThisFrame = WheelDownThisFrame = 0;
    if (!LeaveMainLoop) {
        PumpWindowMessages();
        PollHandOver();
        if (ImeInitRequested) {
            ImeInitRequested = 0;
            ImeInit();
        }
    }

    if (SkinDownloadReady)
        SkinDownloadDone();

    DeferredModeChanges();

    // A controller plugged in or pulled out: set them up again as after a focus change.
    if (ControllerDevicesChanged())
        ControllerRestartRequest = 1;
    if (ControllerRestartRequest) {
        ControllerRestartRequest = 0;
        TrackIrInit();
        ControllersInit();
    }
}

void RunFrameLoop()
{
    while (!LeaveMainLoop)
        RunFrame();
}
