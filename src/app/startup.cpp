#include "app/startup.h"

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/config.h"
#include "app/device.h"
#include "app/frame.h"
#include "app/handover.h"
#include "app/profile.h"
#include "app/statusfiles.h"
#include "app/venueview.h"
#include "app/window.h"
#include "app/worldrun.h"
#include "core/cartable.h"
#include "core/checksum.h"
#include "core/datafile.h"
#include "core/fixed.h"
#include "core/gametime.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/strings.h"
#include "core/tracktable.h"
#include "extif/zorud.h"
#include "hud/cockpit.h"
#include "hud/engineeditor.h"
#include "hud/hud.h"
#include "hud/views.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "input/forcefeedback.h"
#include "input/headtrack.h"
#include "input/steering.h"
#include "model/objectmodel.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/connrecord.h"
#include "net/hostlist.h"
#include "net/hostsetup.h"
#include "net/hostwindow.h"
#include "net/racestream.h"
#include "net/session.h"
#include "net/sessionutil.h"
#include "net/setupsession.h"
#include "net/skins.h"
#include "net/update.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "physics/services.h"
#include "physics/settings.h"
#include "physics/sparks.h"
#include "physics/tyre.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/os/instance.h"
#include "platform/os/spawn.h"
#include "platform/window/window.h"
#include "race/aidriver.h"
#include "race/ainames.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/joinrecord.h"
#include "race/knowledge.h"
#include "race/pathlearn.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/cameras.h"
#include "racescreen/playercontrols.h"
#include "racescreen/racekeys.h"
#include "racescreen/racescreen.h"
#include "racescreen/raceservices.h"
#include "racescreen/racestart.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/scenedraw.h"
#include "render/carpieces.h"
#include "render/carshading.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/helmets.h"
#include "render/humans.h"
#include "render/skins.h"
#include "render/textures.h"
#include "render/view.h"
#include "render/viewmotion.h"
#include "render/wheeldraw.h"
#include "render/wireshapes.h"
#include "render/worldreload.h"
#include "replay/sprfile.h"
#include "replay/sprsession.h"
#include "screens/entry.h"
#include "screens/escmenu.h"
#include "screens/firststart.h"
#include "screens/intro.h"
#include "screens/menusettings.h"
#include "screens/optdriver.h"
#include "screens/options.h"
#include "screens/racemenus.h"
#include "screens/racepreview.h"
#include "screens/racesetup.h"
#include "screens/setupconns.h"
#include "screens/setupservices.h"
#include "screens/trackchoice.h"
#include "screens/trackscreen.h"
#include "sound/carmixer.h"
#include "sound/carsound.h"
#include "sound/jukebox.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/volume.h"
#include "sound/wavfile.h"
#include "track/lightmap.h"
#include "track/material.h"
#include "track/modelobject.h"
#include "track/trees.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/charcache.h"
#include "ui/commands.h"
#include "ui/dialog.h"
#include "ui/filelist.h"
#include "ui/font.h"
#include "ui/interface.h"
#include "ui/keyboard.h"
#include "ui/language.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

uint32_t StartTimeMinutes = 0;

namespace {

// The desktop size assumed when no display answers (runs without graphics, the offscreen
// driver of tests): it only bounds the window rectangle.
constexpr int kUnknownDesktopWidth = 1920;
constexpr int kUnknownDesktopHeight = 1080;

// Data sub-folders made at start-up, in this order.
const char* const kDataFolders[] = {"spr",       "mpr",     "knw",     "raf",      "layout",
                                    "skins_dds", "skins_x", "skins_y", "views",    "shots",
                                    "grids",     "misc",    "setups",  "language", "colours"};

// A temporary file of a file write older than this (seconds) belongs to no write in progress.
constexpr int kStaleTempSeconds = 3600;

const char* const kInstallText = "Is ZYN correctly installed on a hard drive?";

bool controllersStarted = false;
ObjectModel vehicleModels[VEHICLE_OBJECT_COUNT];

// Runs that must leave a running copy's files alone: a replay check runs beside it and must
// not delete its log or temporary replays nor rewrite its settings.
bool sideRun = false;

void Fail(const char* text)
{
    FatalMessage(text);
}

void FailPath(const char* text, const char* path)
{
    char message[320];
    std::snprintf(message, sizeof message, "%s %s", text, path);
    FatalMessage(message);
}

// Whether the command line asks for a run that never draws, known before it is parsed: the
// desktop is then not asked for (such a run never starts SDL video).
bool NamesRunWithoutGraphics(const char* commandLine)
{
    return FindNoCase(commandLine, "/hlvc=") || FindNoCase(commandLine, "/hotlap=") ||
           FindNoCase(commandLine, "/dedicated=nogfx") ||
           FindNoCase(commandLine, "/dedicated=invisible");
}

bool ModeMatches(const DisplayModeRecord& m, const DisplayModeInfo& p)
{
    return m.is16Bit == p.is16Bit && m.refresh <= p.refresh && m.width == p.width &&
           m.height == p.height;
}

// The data folder must take a file.
bool DataFolderWritable()
{
    FILE* f = OpenFile("data\\file.fl", "wb");
    if (!f)
        return false;
    bool ok = std::fclose(f) == 0;
    StartTimeMinutes = FileTimeMinutes("data\\file.fl");
    std::remove(ResolvePath("data\\file.fl").c_str());
    return ok;
}

void DeleteDataFile(const char* path)
{
    std::remove(ResolvePath(path).c_str());
}

void CheckTrackSelection()
{
    int venue = TrackIndex(TrackMapName);
    if (venue < 0) {
        DefaultTrack();
        venue = TrackIndex(TrackMapName);
        if (venue < 0)
            return;
    }
    const TrackVenue& v = TrackTable[venue];
    if (TrackConfig > v.configCount || TrackConfig < 1)
        TrackConfig = 1;
    if (!v.reversible[TrackConfig - 1])
        TrackReversed = 0;
    if (Cfg.lighting >= v.weatherCount)
        Cfg.lighting = 0;
}

void FreeVehicleModels()
{
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++) {
        ObjectModelFree(&vehicleModels[i]);
        SetVehicleObject(i, nullptr);
    }
}

uint32_t Rgb24(const Rgb& c)
{
    return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
}

// What a failed start must give back beyond what its step names: the socket other copies
// would find, and the window.
void UndoStart()
{
    InstanceClose();
    DestroyMainWindow();
    WindowShutdown();
}

void Shutdown()
{
    LogText("shutting down");
    char path[128];
    if (!sideRun) {
        std::snprintf(path, sizeof path, MprFilePattern, "temp_mpr");
        DeleteDataFile(path);
    }
    ZoRudStop();
    LogText("free objects");
    FreeVehicleModels();
    LogText("free languages");
    FreeLanguageBuffer();
    if (!sideRun)
        DeleteDataFile("data\\spr\\temp_spr.spr");
    LogText("free controllers");
    FreeControllers();
    LogText("clear light map");
    FreeWorldLightMaps();
    LogText("free world");
    FreeProgramWorld();
    LogText("close sound");
    SoundFinal();
    if (TrackIrState == TRACKIR_RUNNING) {
        LogText("close TrackIR");
        TrackIrStop();
    }
    LogText("free humans");
    HumanModelFree();
    // The dialogs' lists (no step of its own in the log).
    DialogsReset();
    FileDialogRelease();
    LogText("free font");
    ReleaseFontDC();
    LogText("free helmet");
    HelmetsFree();
    LogText("free host list");
    HostListClear();
    LogText("kill graphics");
    DeviceRelease();
    if (!sideRun) {
        if (GraphicsWanted) {
            LogText("save calibrations");
            SaveCalibration();
        }
        LogText("save controls");
        SaveControls();
        LogText("save views");
        SaveViewLayouts();
        SaveCockpitViews();
        LogText("save config");
        SaveConfig();
    }
    LogText("free mouse");
    ClipCursor(false);
    LogText("EXIT");
    InstanceClose();
    DestroyMainWindow();
    WindowShutdown();
}

// The program starts into the menus unless an entry starts it straight into a race, a replay
// check or a venue view.
bool StartsIntoMenus()
{
    return StartMode != START_REPLAY_CHECK && !RaceTestLaps &&
           VenueViewWanted.kind == VENUE_VIEW_NONE;
}

// The race test entry ("/race=laps"): one local player with the default car on the chosen
// track, entered at once; the program ends when the race screen has left.
// Until the player's controls exist, the AI driver drives the player's car through its control
// words, as it drives its own cars.
struct RaceTest {
    Screen root;
    RaceRecord* race = nullptr;
    AiDriver* driver = nullptr;
    int lapsLogged = 0;
    int lightState = -1;
    int endVoted = 0;
    int32_t lapsDoneStep = -1;
    // Frames drawn in the race and their real time (ms), for the frame rate at the end.
    int frames = 0;
    int64_t frameMs = 0;
};
RaceTest raceTest;

// The AI's slot of the step: the driver follows the own car, whichever car that is now, once
// the car has stood its first second (as the AI drivers do).
void RaceTestDrive(RaceScreenRec& screen)
{
    AiDriver* ai = raceTest.driver;
    Car* car = screen.OwnCar;
    if (!ai || !car || car->StopCheckCount < 100)
        return;
    ai->Car = car;
    // The AI's own start waits for a race start; a hot lap has none: it goes once the lights
    // are out.
    if (RaceTestHotLap && ai->Mode == AI_MODE_WAIT && TrackWorld &&
        TrackWorld->StartLightState == 4)
        AiSetMode(*ai, AI_MODE_RACE);
    AiDriverUpdate(*ai, AI_STEP, false);
}

void RaceTestLogResults(const RaceRecord& race)
{
    for (int i = 0; i < race.ResultCount && i < MAX_PLAYERS; ++i) {
        const ResultEntry& r = race.Results[i];
        char name[sizeof r.NameAndPlate + 1] = {};
        std::memcpy(name, r.NameAndPlate, sizeof r.NameAndPlate);
        LogPrintf("Race test : result %d %s, %d lap%s in %.2f s, best lap %.2f s", i + 1,
                  DisplayText(name), r.LapsDone, PluralS(r.LapsDone), r.TotalTime / 100.0,
                  r.BestLap / 100.0);
    }
}

void RaceTestDriverStart()
{
    Car* car = RaceScreen ? RaceScreen->OwnCar : nullptr;
    if (!car)
        return;
    if (!RaceTestHotLap && !RaceTestAi) {
        LogText("Race test : the player drives the car");
        return;
    }
    // A race started from the menus after another keeps no driver of the one before.
    DestroyAiDriver(raceTest.driver);
    raceTest.driver = CreateAiDriver(car, 4);
    if (!raceTest.driver)
        return;
    AiDriverReset(*raceTest.driver, AiStartDelayKind());
    // The AI drives with the clutch working itself, as in its own cars, whatever help the
    // player's profile chose.
    car->AutoClutch = 1;
    RaceScreen->AiDrivesOwnCar = 1;
    RaceScreenHooks.driversStep = RaceTestDrive;
    LogText("Race test : the AI drives the car");
}

// Entry and the race keys change the names-panel, interface, mouse, mirror and force-feedback
// settings; they are the program's.
void KeepRaceEntrySettings()
{
    Cfg.showNames = RaceSettings.ShowNames;
    Cfg.interfaceFlags = RaceSettings.InterfaceFlags;
    Cfg.showMouse = RaceSettings.ShowMouse;
    Cfg.ffStrength = RaceSettings.FfStrength;
    Cfg.mirrorInternal = SceneSettings.MirrorInternal;
}

void RaceSessionEnded(int multiplayer)
{
    if (multiplayer)
        WriteStatusFile();
}

// What the race screen asks of the shell, whichever screen enters it.
// The player's control filters read the steering settings of the moment.
void ReadPlayerControlSettings(PlayerControlSettings& s)
{
    s.ControlType = Cfg.controlType;
    s.SteerKb = Cfg.steerKb;
    s.SteerSmooth = Cfg.steerSmooth;
    s.SpeedReductionWm = Cfg.speedSteerReductionWm;
    s.HalfReduceSpeedWm = Cfg.halfReduceSpeedWm;
    s.SpeedReductionKb = Cfg.speedSteerReductionKb;
    s.HalfReduceSpeedKb = Cfg.halfReduceSpeedKb;
    s.MouseNonLinear = Cfg.mouseNonLinear;
    s.SteerLookReduce = Cfg.steerLookReduce;
    s.TurnCompensation = Cfg.turnCompensation;
    s.KbSteerRate = Cfg.kbSteerRate;
    s.KbReturnRate = Cfg.kbReturnRate;
    s.KbFastMul = Cfg.kbFastMul;
    s.KbSlowMul = Cfg.kbSlowMul;
    s.KbLimitMul = Cfg.kbLimitMul;
    s.ThrBrkRate = Cfg.thrBrkRate;
    s.Debounce = Cfg.debounce;
    s.GearShiftMode = Player.gearShiftMode;
}

// The cameras read their settings of the moment.
void ReadCameraSettings(CameraSettings& s)
{
    s.SteerLook = Cfg.steerLook;
    s.SteerLookAmount = Cfg.steerLookAmount;
    s.SteerLookReduce = Cfg.steerLookReduce;
    s.TiltDpg = Cfg.tiltDpg;
    s.Lspg = Cfg.lspg;
    s.Fspg = Cfg.fspg;
    s.Vspg = Cfg.vspg;
    s.CameraDelay = Cfg.cameraDelay;
    s.FvLag = Cfg.fvLag;
    s.FvHeight = Cfg.fvHeight;
    s.FvPitch = Cfg.fvPitch;
    s.FvDist = Cfg.fvDist;
    s.FvDir = Cfg.fvDir;
    s.DisableAnimView = Cfg.disableAnimView;
    s.ClocksInternal = Cfg.clocksInternal;
    s.MirrLod = Cfg.mirrLod;
}

// The race setup's preview of the profile's car and what its connection list needs of the
// session and the race screen.
void ConnectRaceSetupHooks()
{
    RacePreviewHooks.ProfileCar = [](PreviewProfile& out) {
        if (!Cfg.selectedCar[0])
            return false;
        std::snprintf(out.CarName, sizeof out.CarName, "%s", Cfg.selectedCar);
        return true;
    };
    // The chosen setup and colour files of the car, else its built-in first ones.
    RacePreviewHooks.ProfileLook = [](const char* carName, CarSetup& setup,
                                      CarColourRecord& colours) {
        const char* code = CarCodeByName(carName);
        char path[64];
        CarDefinition def;
        std::string error;
        if (!code || !PlayerCarPath(carName, path, int(sizeof path)) ||
            !LoadCarDefinitionFile(def, path, &error))
            return false;
        CarSetup fileSetup = {};
        CarColourRecord fileColours = {};
        uint8_t setupBytes[SETUP_BYTES];
        LookChoice choice;
        choice.SetupIndex = Cfg.setupIndex;
        choice.ColourIndex = Cfg.coloursIndex;
        if (choice.SetupIndex == -1 && LoadCarSetup(fileSetup, code) == 0) {
            SetupToBytes(fileSetup, setupBytes);
            choice.FileSetup = setupBytes;
        }
        choice.SetupIndex = Cfg.setupIndex;
        if (choice.ColourIndex == -1 && LoadCarColours(fileColours, code) == 0)
            choice.FileColour = &fileColours;
        choice.ColourIndex = Cfg.coloursIndex;
        CarLook look;
        PlayerCarLook(look, carName, &def, choice);
        SetupFromBytes(setup, look.Setup);
        colours = look.Colour;
        return true;
    };
    RacePreviewHooks.SkinDownloadBusy = [] {
        return SkinDownloadReady || SkinDownloadWaiting() ? 1 : 0;
    };
    RacePreviewHooks.DefaultSelectedCar = DefaultSelectedCar;
    SkinServices.setupPreview = [] { return static_cast<const Car*>(PreviewCar); };
    SkinServices.optionsHelmet = DriverTabHelmet;
    SetupConnHooks.ConnCount = ConnCount;
    SetupConnHooks.Conn = [](int index, SetupConnInfo& out) {
        if (index < 0 || index >= ConnRecordCount || index >= MAX_CONNS)
            return false;
        const ConnRecord& c = Conns[index];
        out.Ucid = c.Ucid;
        out.Ready = c.Ready;
        out.Admin = c.Admin;
        out.SetupOffered = c.SetupOffered;
        // The name part of the nickname; its plate bytes follow the name's end.
        std::snprintf(out.Nickname, sizeof out.Nickname, "%.23s", ConnNickname(index));
        std::snprintf(out.UserName, sizeof out.UserName, "%.23s", c.UserName);
        return true;
    };
    SetupConnHooks.ClearSetupOffered = [](int index) {
        if (index >= 0 && index < MAX_CONNS)
            Conns[index].SetupOffered = 0;
    };
    SetupConnHooks.QueueGamePacket = QueueGamePacket;
    SetupConnHooks.SendGameBundle = SendGameBundle;
    SetupConnHooks.SendToHost = SendToHost;
    SetupConnHooks.SendDirectPacket = SendDirectPacket;
    SetupConnHooks.RaceScreenRuns = [] { return RaceScreen ? 1 : 0; };
    SetupConnHooks.SetRaceScreenPending = SetRaceScreenPending;
    SetupConnHooks.SetViewedCar = ViewCarChecked;
}

void InstallShellRaceHooks()
{
    CameraHooks.settings = ReadCameraSettings;
    PlayerControlHooks.settings = ReadPlayerControlSettings;
    PlayerControlHooks.liveMultiplayer = [] { return MpModeOn && !MprPlaybackOn ? 1 : 0; };
    PlayerControlHooks.queuePacket = QueueGamePacket;
    PlayerControlHooks.shiftHeld = [] { return RaceWindow.ShiftHeld ? 1 : 0; };
    RaceScreenHooks.settingsChanged = KeepRaceEntrySettings;
    // A paused replay holds the editor's view where it stands.
    EditorViewHooks.replayPaused = [] { return ReplayPaused; };
    RaceScreenHooks.sessionEnded = RaceSessionEnded;
    ScreenServices.raceScreenCommand = RaceScreenCommand;
    RaceKeyHooks.restartControllers = RequestControllerRestart;
    RaceKeyHooks.centreCursor = PlaceMouseCursor;
    RaceKeyHooks.escMenu = EscMenuNew;
    RaceKeyHooks.optionsScreen = OptionsScreenNew;
    RaceKeyHooks.soundToggle = SoundToggle;
    RaceKeyHooks.soundReinit = SoundReinit;
    RaceKeyHooks.optionsTab = [] { return OptionsTabShown; };
    // The option tabs reach the display modes and the device reloads through the shell.
    OptionsHooks.reloadGraphicsForWorld = ReloadGraphicsForWorld;
    OptionsHooks.reportGraphicsCaps = ReportGraphicsCaps;
    OptionsHooks.applyCursorClip = ApplyCursorClip;
    OptionsHooks.fullScreenModeIndex = &FullScreenModeIndex;
    OptionsHooks.fullScreenModeRequest = &FullScreenModeRequest;
    OptionsHooks.maxAnisotropy = &MaxAnisotropy;
    OptionsHooks.fullSizeTextures = &CanDoCompressedTextures;
    OptionsHooks.sceneSettingsChanged = [] {
        SceneSettings.NoTrees = Cfg.noTrees;
        SceneSettings.NoFlags = Cfg.noFlags;
        SceneSettings.ShadowMode = Cfg.shadowMode;
        SceneSettings.MainLod = Cfg.mainLod;
    };
    // Shift+G edits the player's gear option, which the profile keeps.
    RaceKeyHooks.gearShiftKey = [](int wheel) {
        if (wheel) {
            Player.gearShiftMode = uint8_t((Player.gearShiftMode + 1) % 3);
            return int(Player.gearShiftMode);
        }
        Player.autoGearShift = Player.autoGearShift ? 0 : 1;
        return int(Player.autoGearShift);
    };
    // A replay named by a command, a hand-over or an outside program: the session gives way.
    RaceScreenHooks.replayLoadPending = [] { return ReplayLoadKind != 0 ? 1 : 0; };
    // The engine sound editor over the race edits the race screen's viewed car.
    EngineEditorServices.viewedCar = ViewedCar;
    // A light-scheme change frees the renderer's tables and rebuilds the world's graphics.
    WorldRaceHooks.FreeRenderTables = FreeWorldRenderTables;
    WorldRaceHooks.ReloadGraphicsForWorld = ReloadGraphicsForWorld;
    // The track screen's OK loads the chosen world into the program's world over frames.
    TrackScreenHooks.LoadSelectedTrack = StartWorldLoad;
    TrackScreenHooks.GuestConnecting = [] { return GuestConnecting; };
    TrackScreenHooks.SendToHost = SendToHost;
    TrackScreenHooks.SessionWeather = &Cfg.lighting;
    // The escape menu's actions are the session's requests and the race screen's services.
    EscMenuHooks.enterPits = RequestEnterPits;
    EscMenuHooks.spectate = RequestSpectate;
    EscMenuHooks.joinRace = TryJoinRace;
    EscMenuHooks.startRace = RequestStartRace;
    EscMenuHooks.endRace = RequestEndRace;
    EscMenuHooks.qualify = RequestQualify;
    EscMenuHooks.leaveHost = LeaveHost;
    EscMenuHooks.replayRestart = [] {
        if (RaceScreen)
            ReplayRestart(*RaceScreen);
    };
    EscMenuHooks.lapDataName = RequestLapDataName;
    EscMenuHooks.testDrive = [] { TestDriveRequest = 1; };
    EscMenuHooks.guestConnecting = [] { return GuestConnecting; };
    EscMenuHooks.raceTimeText = RaceTimeText;
    EscMenuHooks.closeHudPanels = [] { HudPanelMode = 0; };
    // The replay bar seeks the playing replay; the position list follows a clicked car.
    HudRaceHooks.replaySeek = ReplaySeek;
    HudRaceHooks.replayRange = [](int32_t* start, int32_t* length) {
        return ReplayBarRange(start, length) ? 1 : 0;
    };
    HudRaceHooks.setViewedCar = ViewCarChecked;
    MenuSettings.SelectedCar = Cfg.selectedCar;
    MenuSettings.SelectedCarSize = int(sizeof Cfg.selectedCar);
    MenuSettings.SkillLevel = &Cfg.skillLevel;
    MenuSettings.MpFlags = &Cfg.mpFlags;
    MenuSettings.Lighting = &Cfg.lighting;
    MenuSettings.PitBytes[0] = &Cfg.fuelStart;
    MenuSettings.PitBytes[1] = &Cfg.fuelPit;
    MenuSettings.PitBytes[2] = &Cfg.tyreLimit;
    MenuSettings.PitBytes[3] = &Cfg.strategy;
    MenuSettings.AiUsePlySetup = &Cfg.aiUsePlySetup;
    MenuSettings.AutoGetSkins = &Cfg.autoGetSkins;
    MenuSettings.HelmetSkins = &Cfg.helmetSkins;
    MenuSettings.ReplaySkins = &Cfg.replaySkins;
    MenuSettings.WelcomeZ = &Cfg.welcomeZ;
    MenuSettings.EditorOptions = &Cfg.editorOptions;
    MenuSettings.MaxConns = &Cfg.maxConns;
    IntroHooks.startWorldLoad = StartWorldLoad;
    IntroHooks.placeCursor = [] {
        if (!Windowed)
            PlaceMouseCursor();
    };
    EntryHooks.freeWorld = FreeProgramWorld;
    EntryHooks.windowIfInactive = [] {
        if (!Windowed && WindowInactive)
            WindowedRequest = 1;
    };
    MenuSettings.AllowedCars = &AllowedCars;
    ConnectRaceSetupHooks();
    // Hull refusals of the track's objects go to the message list.
    ObjectMessageHook = [](const char* name, const char* text) {
        char line[128];
        std::snprintf(line, sizeof line, "%s%s", name ? name : "", text ? text : "");
        AddMessage(line, MSG_COLOUR_ERROR);
    };
}

void LocalJoinSettingsFromConfig(JoinSettings& s)
{
    s.ControlType = Cfg.controlType;
    s.SteerKb = Cfg.steerKb;
    s.DriverLeft = Player.driverPosition != 0;
    s.PitOptions[0] = Cfg.fuelStart;
    s.PitOptions[1] = Cfg.fuelPit;
    s.PitOptions[2] = Cfg.tyreLimit;
    s.PitOptions[3] = Cfg.strategy;
}

void CopyRaceSettings();

}  // namespace

void InstallSetupHooks()
{
    SetupServices.queuePacket = QueueGamePacket;
    SetupServices.sendBundle = SendGameBundle;
    SetupServices.runTicks = SetupTicks;
    SetupServices.resetLocalSession = SetupSessionReset;
    SetupServices.clearConnsReady = ClearConnsReady;
    SetupServices.localReady = LocalConnReady;
    SetupServices.anyReady = AnyConnReady;
    SetupServices.connReady = ConnReady;
    SetupServices.localNickname = LocalNickname;
    SetupServices.actionRefusal = ShowActionRefusal;
    SetupServices.actionRefusal2 = ShowActionRefusal2;
    SetupServices.connectingOrBusy = ConnectingOrBusy;
    SetupServices.trackChanging = [] { return TrackChanging; };
    SetupServices.requestJoinRace = RequestJoinRace;
    SetupServices.requestAddAi = RequestAddAi;
    SetupServices.localJoinRecord = [](PlayerJoin& out) {
        JoinSettings settings;
        LocalJoinSettingsFromConfig(settings);
        LocalJoinRecord(out, settings);
    };
    SetupServices.lapsText = LapsText;
    SetupServices.windText = WindText;
    SetupServices.qualifyText = QualifyText;
    SetupServices.setAllowedCars = [](uint32_t mask) { HostCarsAllowed = mask; };
    SetupServices.writeStatusFile = [] { WriteStatusFile(); };
    SetupServices.raceScreenExists = [] { return RaceScreen ? 1 : 0; };
    SetupServices.enterRaceScreen = [](Screen* parent, int join) {
        CopyRaceSettings();
        EnterRaceScreen(parent, RACE_ENTRY_SETUP, join);
        // "/raceai=1": the AI drives the player's car in the races started from the menus too.
        if (RaceTestAi)
            RaceTestDriverStart();
    };
    SetupServices.raceScreenFrame = [] {
        if (RaceScreen)
            RaceScreenFrame(RaceScreen);
    };
    SetupServices.raceScreenKey = [](int code) {
        if (RaceScreen)
            RaceScreenKey(*RaceScreen, code);
    };
    SetupServices.raceScreenClick = [](const MouseState& mouse) {
        return RaceScreen ? RaceScreenClick(*RaceScreen, mouse) : 0;
    };
    SetupPacketHooks.Start = RaceSetupStart;
    SetupPacketHooks.Garage = RaceSetupGarage;
    SetupPacketHooks.SettingsChanged = RaceSetupSettingsChanged;
    SetupPacketHooks.TrackChosen = RaceSetupTrackChosen;
    SetupPacketHooks.LocalJoinSettings = LocalJoinSettingsFromConfig;
    // A world is replaced or relit while the car-sound stream is quiet.
    WorldRaceHooks.SoundStreamStop = SoundStreamStop;
    WorldRaceHooks.SoundStreamStart = [] { SoundStreamStart(); };
    // A route that is no ring is driven once: the setup's laps setting follows the record.
    WorldRaceHooks.SetSingleLap = [] {
        RaceLaps = 1;
        if (CurrentRace)
            CurrentRace->LapsCode = 1;
    };
    ScreenServices.soundToggle = SoundToggle;
}

namespace {

// The layout editor's camera reads its settings in render: its glide time, its field of view
// and the mouse-look inversion.
void CopyEditorViewSettings()
{
    EditorViewConfig.softTime = Cfg.editorSoft;
    EditorViewConfig.viewWidth = EditorViewWidth;
    EditorViewConfig.interfaceFlags = Cfg.interfaceFlags;
}

void CopyRaceSettings()
{
    CopyEditorViewSettings();
    RaceScreenSettings& r = RaceSettings;
    r.ControlType = Cfg.controlType;
    r.FfStrength = Cfg.ffStrength;
    r.FfStepNum = Cfg.ffStepNum;
    r.InstantLook = Cfg.instantLook;
    r.SteerLook = Cfg.steerLook;
    r.SteerLookAmount = Cfg.steerLookAmount;
    r.ButtonLook = Cfg.buttonLook;
    r.DynamicLod = Cfg.dynamicLod;
    r.ShowMouse = Cfg.showMouse;
    r.ShowNames = Cfg.showNames;
    r.InterfaceFlags = Cfg.interfaceFlags;
    r.SprAutoSave = Cfg.sprAutoSave;
    r.MprAutoSave = Cfg.mprAutoSave;
    r.ZuzUzaMode = Cfg.zuzUzaMode;
    r.ZuzUzaDelay = Cfg.zuzUzaDelay;
    r.RorEvuzeMode = Cfg.rorEvuzeMode;
    r.RorEvuzeDelay = Cfg.rorEvuzeDelay;
    SceneSettings.NoTrees = Cfg.noTrees;
    SceneSettings.NoFlags = Cfg.noFlags;
    SceneSettings.ShadowMode = Cfg.shadowMode;
    SceneSettings.MainLod = Cfg.mainLod;
    SceneSettings.InternalShow = Cfg.internalShow;
    SceneSettings.CarShine = Cfg.carShine;
    SceneSettings.MpSpeedup = MpSpeedupOpt;
    SceneSettings.MpDrawDist = Cfg.mpDrawDist;
    SceneSettings.MirrorInternal = Cfg.mirrorInternal;

    RaceSessionOptions& o = RaceOptions;
    o.SprAutoSave = Cfg.sprAutoSave;
    o.MprAutoSave = Cfg.mprAutoSave;
    o.UpdatePath = Cfg.updatePath;
    RubberLay = Cfg.rubberLay;
    o.DriverPosView = Cfg.driverPosView;
    HostWrongWayRule = Cfg.autoKick;
}

// Frees a race record the shell made (nothing when the race screen has taken it over).
void FreeShellRace(RaceRecord*& race)
{
    if (!race)
        return;
    RacePlayersRelease(*race);
    if (CurrentRace == race)
        CurrentRace = nullptr;
    delete race;
    race = nullptr;
}

void RaceTestFree()
{
    if (RaceScreenHooks.driversStep == RaceTestDrive)
        RaceScreenHooks.driversStep = nullptr;
    DestroyAiDriver(raceTest.driver);
    raceTest.driver = nullptr;
    FreeShellRace(raceTest.race);
}

// The race keys act on the race; Shift+E opens and closes the engine sound editor over it.
// Once the race screen has gone the chat line still opens: T, and / for a command.
void RaceTestKey(Screen* self, int code)
{
    if (code == 'E' && ShiftState)
        HudPanelMode = HudPanelMode == 2 ? 0 : 2;
    else if (RaceScreen)
        RaceScreenKey(*RaceScreen, code);
    else if (code == 'T')
        OpenChatEntry(self, nullptr);
    else if (code == KEY_SLASH || code == KEY_DIVIDE)
        OpenChatEntry(self, "/");
}

int RaceTestMouse(Screen* self, const MouseState& mouse)
{
    return RaceScreen ? RaceScreenClick(*RaceScreen, mouse) : ScreenDefaultMouse(self, mouse);
}

Screen* RaceTestUpdate(Screen* self)
{
    if (RaceScreen) {
        // The race start sets the speed back to 1; the next frame's game time reads it.
        GameSpeed = float(RaceTestSpeed);
        RaceScreenFrame(RaceScreen);
        ++raceTest.frames;
        raceTest.frameMs += FrameRealMs;
        // Under the child's buttons, so that an open dialog lies on top.
        if (HudPanelMode == 2)
            EngineEditorDraw(self);
    }
    ScreenRunChild(self);
    // The race start chooses the view mode; the entry's own choice follows it.
    if (RaceScreen && RaceTestView >= 0 && ViewMode != RaceTestView && raceTest.lightState >= 0)
        SetViewModeChecked(RaceTestView);
    if (RaceScreen && TrackWorld && TrackWorld->StartLightState != raceTest.lightState) {
        raceTest.lightState = TrackWorld->StartLightState;
        LogPrintf("Race test : start lights %d at step %d", raceTest.lightState,
                  CurrentRace ? CurrentRace->StepCount : 0);
    }
    if (RaceScreen && CurrentRace) {
        const Car* own = RaceScreen->OwnCar;
        const int laps = own ? RaceOf(own).LapsDone : 0;
        if (laps > raceTest.lapsLogged) {
            raceTest.lapsLogged = laps;
            char line[96];
            std::snprintf(line, sizeof line, "Race test : lap %d in %.2f s", laps,
                          RaceOf(own).LastTime / 100.0);
            LogText(line);
            AddMessage(line, MSG_COLOUR_NORMAL);
        }
        if (laps >= RaceTestLaps && raceTest.lapsDoneStep < 0) {
            raceTest.lapsDoneStep = CurrentRace->StepCount;
            LogText("Race test : laps done");
        }
        // The result comes through the game stream a few steps after the line; 5 s at most.
        if (raceTest.lapsDoneStep >= 0 && !raceTest.endVoted &&
            (CurrentRace->ResultCount > 0 ||
             CurrentRace->StepCount - raceTest.lapsDoneStep > 500)) {
            raceTest.endVoted = 1;
            RaceTestLogResults(*CurrentRace);
            LogText("Race test : end vote");
            RequestEndRace();
        }
    }
    if (RaceScreen)
        return self;
    LogText("Race test : left the race screen");
    if (SprKeptName[0]) {
        LogPrintf("Race test : replay saved as %s", SprKeptName);
        std::printf("zynorace: replay saved as %s\n", SprKeptName);
    }
    LogPrintf("Race test : %d frames in %.1f s, %.1f frames per second", raceTest.frames,
              double(raceTest.frameMs) / 1000.0,
              raceTest.frameMs > 0 ? 1000.0 * raceTest.frames / double(raceTest.frameMs) : 0.0);
    RaceTestFree();
    return nullptr;
}

// One AI car of the race test's grid: the car model of the table at index (in turn), the
// AI name of its place, the driver figure of the name's kind and the program's AI look.
void AddRaceTestAiCar(RaceRecord& race, int index)
{
    const AiNameRecord& name = AiNames[(index - 1) % AI_NAME_COUNT];
    PlayerJoin join;
    AiJoinRecord(join, name, JoinSettings{}, FindHumanPartLast(name.Woman), 100);
    if (!join.Name[0])
        std::snprintf(join.Name, sizeof join.Name, "AI %d", index);
    join.PlayerId = uint8_t(index);
    PlayerSlot* slot = AddPlayerSlot(race, join);
    if (!slot)
        return;
    const char* carName = CarModelTable[index % CAR_MODEL_COUNT].name;
    std::snprintf(slot->Look.CarName, sizeof slot->Look.CarName, "%s", carName);
    char path[256];
    CarDefinition def;
    std::string error;
    if (PlayerCarPath(carName, path, int(sizeof path)) && LoadCarDefinitionFile(def, path, &error))
        AiCarLook(slot->Look, index - 1, carName, &def, AiLookSettings{});
    else
        LogPrintf("Race test : no definition for %s (%s)", carName, error.c_str());
}

Screen* RaceTestOpen()
{
    if (!TrackWorld) {
        std::fprintf(stderr, "zynorace: /race needs a loaded track\n");
        ExitCode = 1;
        return nullptr;
    }
    // Without a timing path no lap is ever counted, and the test would run for ever.
    if (!TrackWorld->TimingPath) {
        std::fprintf(stderr, "zynorace: /race needs a track configuration with a route\n");
        ExitCode = 1;
        return nullptr;
    }
    CopyRaceSettings();
    // The session's replay is kept whatever the configuration says: the test entry is how a
    // replay is made without the menus.
    RaceSettings.SprAutoSave = 2;
    raceTest.race = new RaceRecord();
    RaceRecord& race = *raceTest.race;
    RaceRecordInit(race, 0);
    // A hot lap is a practice session: the laps are the entry's to count, and the car starts
    // before the line so that every lap is a flying one.
    race.LapsCode = RaceTestHotLap ? 0 : uint8_t(RaceTestLaps);
    race.HotLapMode = RaceTestHotLap ? 1 : 0;
    CurrentRace = &race;
    // The AI cars first: the grid is filled in slot order, and the viewed car at its back
    // sees the field ahead. A hot lap is driven alone.
    if (!RaceTestHotLap)
        for (int i = 1; i < RaceTestCars; i++)
            AddRaceTestAiCar(race, i);
    PlayerJoin join;
    std::snprintf(join.Name, sizeof join.Name, "%s",
                  LocalPlayer.name[0] ? LocalPlayer.name : "Player");
    join.Type = PLAYER_LOCAL_HUMAN;
    join.Conn = uint8_t(LocalConnIndex);
    // Start fuel (%): the race fills the car from the join record, and an empty tank would
    // leave the car standing on the grid.
    join.PitOptions[0] = 100;
    // The AI drivers' own help: the clutch works itself, gears are the driver's.
    join.Flags = PLAYER_AI_FLAGS;
    PlayerSlot* slot = AddPlayerSlot(race, join);
    if (slot)
        // Slots hold the car's display name, which the replay's name and readers look up.
        std::snprintf(slot->Look.CarName, sizeof slot->Look.CarName, "%s", CarModelTable[0].name);
    SessionKind = SESSION_RACE;
    GameMode = GAME_MODE_LIVE;
    raceTest.root = Screen();
    ScreenInit(&raceTest.root, nullptr, RaceTestUpdate, RaceTestKey, RaceTestMouse, "entry", 1);
    SetActiveScreen(&raceTest.root);
    char line[128];
    std::snprintf(line, sizeof line, "Race test : %s, %d %slap%s, car %s", TrackMapName,
                  RaceTestLaps, RaceTestHotLap ? "hot " : "", PluralS(RaceTestLaps),
                  CarModelTable[0].code);
    LogText(line);
    if (race.PlayerCount > 1)
        LogPrintf("Race test : %d cars on the grid", race.PlayerCount);
    EnterRaceScreen(&raceTest.root, RACE_ENTRY_SETUP, 0);
    // Over the scene too, under what the race entry itself says.
    AddMessage(line, MSG_COLOUR_NORMAL);
    RaceTestDriverStart();
    return &raceTest.root;
}

// The replay-check start mode ("/hlvc=name"): the named single-player replay plays without
// graphics as fast as the machine runs it; its result is the process exit code.
struct ReplayCheck {
    Screen root;
    RaceRecord* race = nullptr;
};
ReplayCheck replayCheck;

void ReplayCheckFree()
{
    SprPlayerClose();
    FreeShellRace(replayCheck.race);
}

Screen* ReplayCheckUpdate(Screen* self)
{
    if (RaceScreen)
        RaceScreenFrame(RaceScreen);
    if (QuitRequested && RaceScreen && RaceScreen->Running)
        RaceScreenReady();
    if (RaceScreen)
        return self;
    // Every end of the check is one of its codes: a run that ended without a result (the
    // replay ran out, the run was interrupted) is one whose replay ended without its lap.
    if (ExitCode == 0)
        QuitWithCode(SPR_CODE_END);
    // The run's log is the running copy's, or none: the result goes to standard output.
    if (SprCheckedLapTime >= 0)
        std::printf("zynorace: replay check %s: lap %d:%02d.%02d, code %d\n", ReplayLoadName,
                    SprCheckedLapTime / 6000, SprCheckedLapTime / 100 % 60, SprCheckedLapTime % 100,
                    ExitCode);
    else
        std::printf("zynorace: replay check %s: code %d\n", ReplayLoadName, ExitCode);
    ReplayCheckFree();
    return nullptr;
}

Screen* ReplayCheckOpen()
{
    SprCheckMode = 1;
    CopyRaceSettings();
    replayCheck.race = new RaceRecord();
    RaceRecordInit(*replayCheck.race, 0);
    CurrentRace = replayCheck.race;
    std::string message;
    const int code = SprOpenPlayback(ReplayLoadName, *replayCheck.race, true, &message);
    if (code != 0) {
        std::fprintf(stderr, "zynorace: %s\n", message.c_str());
        ReplayCheckFree();
        QuitWithCode(code);
        return nullptr;
    }
    SessionKind = SESSION_RACE;
    GameMode = GAME_MODE_REPLAY;
    ReplayStopAtEnd = 1;
    replayCheck.root = Screen();
    ScreenInit(&replayCheck.root, nullptr, ReplayCheckUpdate, nullptr, nullptr, nullptr, 0);
    SetActiveScreen(&replayCheck.root);
    LogPrintf("Replay check : %s, %d steps", ReplayLoadName, SprPlayerLength);
    EnterRaceScreen(&replayCheck.root, RACE_ENTRY_REPLAY, 0);
    // Leaving a replay entered this way deletes its race record: it is the race screen's now.
    replayCheck.race = nullptr;
    return &replayCheck.root;
}

}  // namespace

void NoOp() {}

// The physics sends game packets and starts the car sound through its service table.
void ConnectPhysicsServices()
{
    PhysicsServices.lagOk = LagOk;
    PhysicsServices.queueGamePacket = QueueGamePacket;
    PhysicsServices.sendToHost = SendToHost;
    PhysicsServices.streamSoundBlock = StreamSoundBlock;
    PhysicsServices.carSoundRunning = CarSoundRunning;
    // Cars sound as the player's profile chooses per model; the engine sound editor sets it.
    static_assert(sizeof(PlayerCarEntry::text) == ENGINE_SOUND_NAME_SIZE);
    PhysicsServices.playerEngineName = [](const char* code) -> char* {
        PlayerCarEntry* entry = PlayerCarEntryByCode(code);
        return entry ? entry->text : nullptr;
    };
    // The volume settings are the configuration's; sound reads them when it sets its gains.
    VolumeSettings.music = [] { return Cfg.musicVolume; };
    VolumeSettings.beeps = [] { return Cfg.beepsVolume; };
    VolumeSettings.car = [] { return Cfg.carVolume; };
    // The car sound reads the skid and wind boosts as the options set them.
    SoundSkidBoost = &Cfg.skidB;
    SoundWindBoost = &Cfg.windB;
    // The car mixer's lead and echo strength, and whether the window is in front.
    SoundDelaySetting = &Cfg.soundDelay;
    SoundEchoBoost = &Cfg.echoB;
    SoundWindowInactive = &WindowInactive;
    // The jukebox reads the music settings as the options set them, and writes the channel.
    JukeboxSettings = {&Cfg.musicSetup, &Cfg.musicGame, &Cfg.musicReplay, &Cfg.musicChannel};
    JukeboxHooks.suspended = [] { return DrawingSuspended; };
    JukeboxHooks.raceMessage = ShowTimedMessage;
    JukeboxHooks.playFormat = &MessageSlots[M_3a_play_num];
    JukeboxHooks.failFormat = &MessageSlots[M_3a_fail_num];
    // The car step reaches the race's rules through the race's own hook table.
    RaceInstallCarHooks();
}

// The message list asks the layers above it through its hook table: the connections and
// their players, the replay seek, the hidden in-race interface, the code pages, ZoRud and the
// interface sounds.
void ConnectMessageHooks()
{
    MessageHooks.connectionCount = ConnCount;
    MessageHooks.connectionNickname = ConnNickname;
    MessageHooks.connectionId = [](int conn) {
        return conn >= 0 && conn < ConnRecordCount ? int(Conns[conn].Ucid) : 0;
    };
    MessageHooks.connectionPlayerId = [](int conn) {
        if (!CurrentRace)
            return 0;
        PlayerSlot* slot = FindConnPlayer(*CurrentRace, conn, ConnRecordCount, ConnNickname(conn));
        return slot ? int(slot->Join.PlayerId) : 0;
    };
    MessageHooks.replaySeeking = [] { return ReplaySeeking; };
    // The in-race interface's display state: 2 hides it, and no lines are added then.
    MessageHooks.interfaceHidden = [] { return HudLevel == 2 ? 1 : 0; };
    // The HUD adapts to the options tab open over the race.
    HudRaceHooks.optionsTab = [] { return OptionsTabShown; };
    MessageHooks.languageCodePage = [] { return LangCodePage; };
    MessageHooks.keyboardCodePage = [] { return KeyboardCodePage; };
    MessageHooks.labelFormat = [] { return Msg(M_3h_s_coln_s); };
    MessageHooks.zoRudOpen = ZoRudConnected;
    MessageHooks.isZoRudPrefix = [](int c) { return IsZoRudPrefix(c) ? 1 : 0; };
    MessageHooks.sendZoRudMsgOut = SendZoRudMsgOut;
    MessageHooks.playUiSample = PlayUiSample;
}

// The command interpreter reaches the shell, views, race and session through its service
// table; the entries whose owners are not built yet stay empty (see commands.h).
void ConnectCommandServices()
{
    CommandServiceTable& c = CommandServices;
    c.quit = RequestQuit;
    // "ready", "cancel" and "join" act on the race setup screen while it shows no child.
    c.onRaceSetup = RaceSetupFree;
    c.raceSetupReady = RaceSetupReady;
    c.raceSetupCancelReady = RaceSetupCancelReady;
    c.raceSetupJoin = [] {
        if (!RaceSetupIsOpen())
            return 0;
        RaceSetupJoin();
        return 1;
    };
    c.aiRefusal = [] { return AiWindCheck(TrackWorld ? TrackWorld->TimingPath : nullptr, 0); };
    c.spawn = [](const char* const* argv, int count, int wait) {
        std::vector<std::string> words(argv, argv + count);
        std::string error;
        if (SpawnProgram(words, wait != 0, &error))
            return 1;
        LogText(error.c_str());
        return 0;
    };
    c.startMessageLog = StartMessageLog;
    c.injectKey = InjectKeyPress;
    c.loadReplay = [](int kind, const char* name) { return OnAppMessage(kind, name); };
    c.setFfStrength = [](float strength) {
        Cfg.ffStrength = strength;
        RaceSettings.FfStrength = strength;
    };
    c.setShowMouse = [](int on) {
        Cfg.showMouse = on;
        RaceSettings.ShowMouse = on;
    };
    c.setInterfaceShown = [](int shown) { HudLevel = shown; };
    c.savePlayer = [] { return SavePlayer() ? 1 : 0; };
    c.loadPlayer = [] { return LoadPlayer(false) ? 1 : 0; };
    c.saveCockpitViews = SaveCockpitViews;
    c.loadCockpitViews = LoadCockpitViews;
    c.applyViewLayout = ApplyViewLayout;
    c.setFieldOfView = [](float degrees) {
        float lo = 0.0f, hi = 0.0f;
        float& field = ClampFieldOfView(ViewMode, &lo, &hi);
        field = degrees >= lo ? std::min(degrees, hi) : lo;
        if (ViewMode == 4)
            CockpitViews.changed = 1;
        ApplyViewLayout();
    };
    ViewLayoutServices.viewMode = [] { return ViewMode; };
    c.setViewMode = SetViewModeChecked;
    c.sendCarFlags = SetCarTypeFlags;
    c.selectedCar = [] { return CarIndexByName(Cfg.selectedCar); };
    c.allowedCars = [] { return HostCarsAllowed; };
    // The named file is the choice for the next join (index -1).
    c.chooseSetup = [](const char* name) {
        if (!SetupChoice.index)
            return;
        *SetupChoice.index = -1;
        CopyTextField(SetupChoice.name, name, SetupChoice.nameSize);
    };
    c.chooseColours = [](const char* name) {
        if (!ColoursChoice.index)
            return;
        *ColoursChoice.index = -1;
        CopyTextField(ColoursChoice.name, name, ColoursChoice.nameSize);
    };
    c.guestConnecting = [] { return GuestConnecting; };
    c.spectateSelf = RequestSpectate;
    c.tryJoinRace = TryJoinRace;
    c.leaveHost = LeaveHost;
    c.queueGamePacket = QueueGamePacket;
    c.actionRefusal = ShowActionRefusal;
    // A chat line goes into a single-player replay being recorded at the current step; the
    // multiplayer replay's stash comes with the multiplayer replays.
    c.recordChatPacket = [](const uint8_t* packet, int size) {
        if (CurrentRace && SprRec.Recording)
            SprWriteText(packet, size, CurrentRace->StepCount);
    };
    // The steering settings file keeps the eight cfg.txt values of key and mouse steering.
    KbSettingValues[KB_SETTING_THR_BRK_RATE] = &Cfg.thrBrkRate;
    KbSettingValues[KB_SETTING_STEER_RATE] = &Cfg.kbSteerRate;
    KbSettingValues[KB_SETTING_RETURN_RATE] = &Cfg.kbReturnRate;
    KbSettingValues[KB_SETTING_FAST_MUL] = &Cfg.kbFastMul;
    KbSettingValues[KB_SETTING_SLOW_MUL] = &Cfg.kbSlowMul;
    KbSettingValues[KB_SETTING_LIMIT_MUL] = &Cfg.kbLimitMul;
    KbSettingValues[KB_SETTING_SPEED_REDUCTION] = &Cfg.speedSteerReductionKb;
    KbSettingValues[KB_SETTING_HALF_REDUCE_SPEED] = &Cfg.halfReduceSpeedKb;
    c.loadKeyboardSettings = LoadKbSettings;
    c.saveKeyboardSettings = SaveKbSettings;
    c.keyNameCode = [](const char* name) {
        const int key = KeyNameCode(name);
        return key ? key : -1;
    };
    c.assignAxis = AssignAxis;
    c.setAxisInvert = SetAxisInvert;
    c.assignButton = AssignButton;
    c.assignKey = AssignKey;
    c.zoRudStart = [](int port) {
        if (port > 0) {
            ZoRudPort = port;
            ZoRudStart();
        } else {
            ZoRudStop();
        }
    };
}

// The bindings read the window's held keys and mouse buttons by the program's key codes (the
// characters, then the arrows and page keys from 256), press message keys, and read the
// pedal curve setting. The gear-change option that sets up a force-feedback shifter has no
// owner yet, so the entry stays empty.
void ConnectInputHooks()
{
    InputHooks.keyHeld = [](int code) -> int {
        switch (code) {
        case KEYCODE_MOUSE_LEFT: return Mouse.leftHeldByte;
        case KEYCODE_MOUSE_RIGHT: return Mouse.rightHeldByte;
        case KEYCODE_MOUSE_MIDDLE: return Mouse.middleHeldByte;
        case KEYCODE_WHEEL_UP: return WheelUpThisFrame;
        case KEYCODE_WHEEL_DOWN: return WheelDownThisFrame;
        case KEYCODE_UP: return ArrowHeld[ARROW_UP];
        case KEYCODE_DOWN: return ArrowHeld[ARROW_DOWN];
        case KEYCODE_RIGHT: return ArrowHeld[ARROW_RIGHT];
        case KEYCODE_LEFT: return ArrowHeld[ARROW_LEFT];
        case KEYCODE_PAGE_UP: return PageUpHeld;
        case KEYCODE_PAGE_DOWN: return PageDownHeld;
        default: return code >= 0 && code < 256 ? KeyDownTable[code] : 0;
        }
    };
    InputHooks.injectKeyPress = InjectKeyPress;
    InputHooks.combinedNonLinear = [] { return Cfg.combinedNonLinear; };
}

void SaveConfig()
{
    WriteConfig();
    WriteCardConfig();
    InterfaceCfgWrite();
    SavePlayer();
}

void ControllersInit()
{
    if (!GraphicsWanted)
        return;
    if (InitControllers() != 0)
        LogText("Could not initialise DirectInput");
    if (!controllersStarted) {
        controllersStarted = true;
        LoadControls();
        return;
    }
    // A controller plugged in or pulled out may leave another one alone: its own file.
    SwitchControlsFile();
    if (InitForceFeedback() != 0)
        LogText("Could not initialise FF");
}

void FreeControllers()
{
    if (GraphicsWanted)
        ReleaseControllers();
}

// A tracker that did not answer is tried again at every restart; with no port set it stays
// off, silently.
void TrackIrInit()
{
    if (TrackIrState != TRACKIR_STOPPED)
        return;
    TrackIrState = TrackIrStart();
    if (TrackIrState == TRACKIR_RUNNING) {
        LogText("TrackIR initialised");
        StartTrackIR();
    } else if (TrackIrState == TRACKIR_STOPPED) {
        LogText("TrackIR not initialised");
    }
}

void ChooseDisplayMode()
{
    AdapterRecord* adapter = CurrentAdapter();
    if (ScreenInfo.width == 0 && ScreenInfo.height == 0) {
        if (adapter && adapter->desktopKnown) {
            const DisplayModeRecord& d = adapter->desktop;
            ScreenInfo.is16Bit = d.is16Bit;
            ScreenInfo.refresh = d.refresh;
            ScreenInfo.width = d.width;
            ScreenInfo.height = d.height;
            DisplayModeInfo& p = DisplayModePreset[3];
            p.is16Bit = d.is16Bit;
            p.refresh = d.refresh;
            p.width = d.width;
            p.height = d.height;
        } else {
            ScreenInfo.is16Bit = 1;
            ScreenInfo.refresh = 0;
            ScreenInfo.width = 1024;
            ScreenInfo.height = 768;
        }
    }
    FullScreenModeIndex = -1;
    for (DisplayModeInfo& p : DisplayModePreset)
        p.modeIndex = -1;
    if (adapter) {
        const std::vector<DisplayModeRecord>& modes = adapter->modes;
        for (size_t i = 0; i < modes.size(); i++) {
            const DisplayModeRecord& m = modes[i];
            if (m.reserved != 0)
                continue;
            for (DisplayModeInfo& p : DisplayModePreset)
                if (ModeMatches(m, p))
                    p.modeIndex = int(i);
            if (ModeMatches(m, ScreenInfo))
                FullScreenModeIndex = int(i);
        }
        if (FullScreenModeIndex < 0 && !modes.empty()) {
            // Mode 0, unless a 16-bit 1024 x 768 mode of at most 100 Hz exists.
            size_t pick = 0;
            for (size_t i = 0; i < modes.size(); i++) {
                const DisplayModeRecord& m = modes[i];
                if (m.reserved == 0 && m.is16Bit == 1 && m.refresh <= 100 && m.width == 1024 &&
                    m.height == 768)
                    pick = i;
            }
            const DisplayModeRecord& m = modes[pick];
            FullScreenModeIndex = int(pick);
            ScreenInfo.is16Bit = m.is16Bit;
            ScreenInfo.refresh = m.refresh;
            ScreenInfo.width = m.width;
            ScreenInfo.height = m.height;
        }
    }
    ScreenWidth = ScreenInfo.width;
    ScreenHeight = ScreenInfo.height;
    if (Windowed) {
        // The window is the "Window " rectangle; a side longer than the desktop's is cut to
        // the desktop's less room for the frame and the panels. A window that fits keeps the
        // size it was given, even one as large as the desktop.
        WindowRect& r = Cfg.window;
        int w = r.right - r.left, h = r.bottom - r.top;
        if (w > DesktopWidth)
            w = DesktopWidth - 128;
        if (h > DesktopHeight)
            h = DesktopHeight - 96;
        r.right = r.left + w;
        r.bottom = r.top + h;
        ScreenWidth = w;
        ScreenHeight = h;
    }
}

const char* MissingDefaultFile()
{
    static char path[128];
    for (int i = -1; i < CAR_MODEL_COUNT; i++) {
        const char* code = i < 0 ? "HEL" : CarModelTable[i].code;
        std::snprintf(path, sizeof path, "data\\skins_dds\\%s_%s.dds", code, "DEFAULT");
        if (!FileExists(path)) {
            std::snprintf(path, sizeof path, "data\\skins\\%s_%s.jpg", code, "DEFAULT");
            if (!FileExists(path))
                return path;
        }
        if (i >= 0) {
            std::snprintf(path, sizeof path, "data\\engine\\%s_default.eng", code);
            if (!FileExists(path))
                return path;
        }
    }
    return nullptr;
}

int StartUp(const char* commandLine)
{
    if (!commandLine)
        commandLine = "";
    // Data-file open and create failures for a screen show in its message dialog.
    SetDataFileReporter(ShowDialogMessagePair);
    // WAV file failures likewise, or in the message list when no screen asked.
    WavFileMessage = ShowDialogMessagePair;
    ConnectPhysicsServices();
    ConnectMessageHooks();
    ConnectCommandServices();
    ConnectInputHooks();
    FirstStartHooks.saveConfig = SaveConfig;
    MenuSettings.SaveConfig = SaveConfig;
    ModelTextureSubstitute = SubstituteAdTexture;
    InstallCarGraphics();
    InstallWheelDrawing();
    SetupChoice = {&Cfg.setupIndex, Cfg.setupName, int(sizeof Cfg.setupName)};
    ColoursChoice = {&Cfg.coloursIndex, Cfg.coloursName, int(sizeof Cfg.coloursName)};

    // Message boxes shown from here on carry the program's name.
    SetProgramTitle(kProgramTitle);

    // A running copy, and a file handed over to it.
    int runningCopy = InstanceOtherRunning() ? 1 : 0;
    VersionTextInit();
    int handOver = HandOverFile(runningCopy, commandLine);
    if (handOver <= 0)
        return handOver == 0 ? 0 : 1;
    bool replayNamed = ReplayLoadKind != 0;

    // SIGINT and SIGTERM end the run as a quit request does, window or not.
    InstallQuitSignals();

    // The log. A replay check runs beside a running copy and keeps that copy's log.
    // A "kill" start only talks to the running copy, and must leave its files alone too.
    sideRun = FindNoCase(commandLine, "/hlvc=") != nullptr ||
              FindNoCase(commandLine, "/kill=") != nullptr;
    // Its lines go nowhere unless the "log" option names a file (in the program folder, as
    // every log file is).
    if (sideRun)
        SetLogNowhere();
    else
        StartLog();
    if (NamesRunWithoutGraphics(commandLine) || !QueryDesktopSize(&DesktopWidth, &DesktopHeight)) {
        DesktopWidth = kUnknownDesktopWidth;
        DesktopHeight = kUnknownDesktopHeight;
    }
    LogVersion();

    // The clock counts whole milliseconds.
    LogPrintf("timer resolution %d ms", 1);

    // 5-6
    LogText("read config");
    ResetFontFaces();
    ReadConfig();
    CopyEditorViewSettings();
    // The music stream reads its folder and gain from the settings just read.
    SetMusicFolder(Cfg.musicDir);
    SetMusicVolume();
    ReadCardConfig();
    InterfaceCfgRead();
    ReadUpdateConfig();
    PlayerDefaults();
    PlayerLanguageDefaults();
    FillClockTrimPeriods();
    MessagesReset();

    // 7
    LogText("get command line");
    LoadViewLayouts();
    if (!replayNamed && commandLine[0])
        ParseCommandLine(commandLine);
    if (StartMode == START_ERROR) {
        Fail(CommandLineError);
        return 1;
    }
    if (StartMode == START_KILL) {
        int closed = CloseRunningCopy();
        LogText(closed > 0    ? "closed the running copy"
                : closed == 0 ? "no running copy"
                              : "the running copy did not answer");
        return closed < 0 ? 1 : 0;
    }

    // 8-9
    if (!GraphicsWanted)
        Windowed = 1;
    if (!DataFolderWritable()) {
        ShowMessageBox(kInstallText, "Could not write to data folder", MB_ICON_WARNING,
                       MB_BUTTONS_OK);
        return 1;
    }

    // 10
    if (const char* missing = MissingDefaultFile()) {
        FailPath("Could not open file :", missing);
        return 1;
    }

    // 11
    if (GraphicsWanted) {
        LogText("preinit d3d");
        int result = InitGraphics(1, CardZbdSelect, CardAdapterSelect);
        if (result == -1) {
            ShowMessageBox("DirectX 8.1 or later is required", "Could not initialise D3D",
                           MB_ICON_WARNING, MB_BUTTONS_OK);
            return 1;
        }
        if (result != 0) {
            ShowMessageBox("Probable error in graphics driver",
                           "Could not detect any suitable screen modes", MB_ICON_WARNING,
                           MB_BUTTONS_OK);
            ShutdownGraphics();
            return 1;
        }
        if (Windowed && CanWindow())
            Windowed = 0;
        CardZbdSelect = DepthChoiceSettled;
        if (OptionalCapKept)
            CardSimpleTrack = 0;
    }

    // 12
    for (const char* folder : kDataFolders) {
        if (MakeDataFolder(folder) != 0) {
            ShowMessageBox(kInstallText, "Could not create a data folder", MB_ICON_WARNING,
                           MB_BUTTONS_OK);
            ShutdownGraphics();
            return 1;
        }
    }

    // Temporaries of a save that was killed half-way stay behind otherwise.
    if (!sideRun) {
        int removed = RemoveStaleTempFiles(".", kStaleTempSeconds);
        for (const char* folder : kDataFolders)
            removed +=
                RemoveStaleTempFiles((std::string("data/") + folder).c_str(), kStaleTempSeconds);
        if (removed > 0)
            LogPrintf("removed %d stale temporary file%s", removed, PluralS(removed));
    }

    // 13-14
    if (LocalPlayer.name[0])
        LoadPlayer(true);
    if (GraphicsWanted) {
        ChooseDisplayMode();
    } else {
        ScreenWidth = ScreenHeight = 0;
        FullScreenModeIndex = 0;
    }

    // The window; from now on this copy is the one a second copy finds.
    if (DedicatedLevel < 3) {
        if (!CreateMainWindow(1, GraphicsWanted ? 0 : 1)) {
            ShutdownGraphics();
            Fail("Could not create window");
            UndoStart();
            return 1;
        }
        if (GraphicsWanted)
            ApplyWindowMode(1);
        if (!sideRun) {
            std::string error;
            if (!InstanceListen(&error) && !error.empty())
                LogText(error.c_str());
        }
    }

    // 16-18
    InitTextColours();
    InitCrcTable();
    if (!GraphicsWanted)
        InitHostWindow();
    SkinDownloadLocksInit();
    ConnTableLockInit();
    LogText("load bans");
    BansLoad();
    LogText("load font");
    if (!LoadFontFile("data\\abc\\zyn.abc")) {
        ShutdownGraphics();
        Fail("Could not load font");
        UndoStart();
        return 1;
    }
    // The Asian code pages' characters come from the system's fonts.
    SetUpCharsetFonts();
    InitSinCos8();
    if (!GraphicsWanted && DedicatedLevel == 2)
        PaintHostWindow();

    // 19
    if (GraphicsWanted) {
        if (!InitDevice()) {
            ReleaseFontDC();
            ShutdownGraphics();
            Fail("Could not initialise graphics");
            UndoStart();
            return 1;
        }
        LogWindowPlacement();
        ReportGraphicsCaps();
        if (!LoadSharedTextures()) {
            DeviceRelease();
            ReleaseFontDC();
            Fail("Could not set up textures");
            UndoStart();
            return 1;
        }
    }

    // 20-21
    LogText("create english file");
    EnglishFileWrite();
    if (LanguageName[0]) {
        LogText("load language");
        LanguageLoad(LanguageName, 0);
    }
    SelectTranslationCodepage();
    CheckKeyboardLayout(0);
    LogText("initialisations");
    std::fesetenv(FE_DFL_ENV);
    BuildResponseCurves();
    BuildSwaySphere();
    ReadAiNames();
    ReadFkeys();
    NetInstallRaceHooks();
    NetInstallLayoutHooks();
    RaceInstallTrackHooks();
    RaceScreenInstallHooks();
    InstallShellRaceHooks();
    InstallSetupHooks();
    SparksClear();

    // 22
    if (DedicatedLevel < 2) {
        LogText("human system");
        if (!HumanModelLoad()) {
            DeviceRelease();
            ReleaseFontDC();
            Fail("Could not load humans");
            UndoStart();
            return 1;
        }
    }

    // 23-24
    SetInterfaceArea(0, ScreenHeight);
    Cfg.edCharSize = 1;
    // The angle tables and reference axes are ready before main (core/fixed).
    LogText("tables");
    SkinConfig.localDds = Cfg.localSkinsDds;
    SkinConfig.autoGet = Cfg.autoGetSkins;
    SkinConfig.helmetDownloads = Cfg.helmetSkins;
    SkinConfig.startMinutes = StartTimeMinutes;
    if (GraphicsWanted) {
        LogText("helmet");
        HelmetsLoad();
        // With DDS-only local skins, JPEG skins without an up-to-date DDS copy are converted:
        // by the start-up screen, which shows it, or here, quietly, for the direct entries.
        if (Cfg.localSkinsDds && !StartsIntoMenus()) {
            LogText("convert skins");
            LogPrintf("converted %d skins", SkinConvertAll());
        }
        LogText("controllers");
        SetDefaultKeys();
        ResetAxes(0);
        ControllersInit();
    }

    // The main view, eye at (10, 10, 3) m looking along (10, 10, 5).
    std::fesetenv(FE_DFL_ENV);
    {
        FxVector eye = {10 << 16, 10 << 16, 3 << 16};
        FxVector dir;
        FxNormaliseTo(FxVector{10 << 16, 10 << 16, 5 << 16}, dir);
        const int32_t eyeXyz[3] = {eye.x, eye.y, eye.z};
        const int32_t dirXyz[3] = {dir.x, dir.y, dir.z};
        const float extra[3] = {0.5f, -1.0f, 2.0f};
        InitViewRecord(eyeXyz, dirXyz, 1.0f, extra);
        SetViewColours(Rgb24(Cfg.ground), Rgb24(Cfg.skyHigh));
    }

    // 26
    CheckTrackSelection();

    // 27
    LogText("load objects");
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++) {
        char path[64];
        std::snprintf(path, sizeof path, "data\\veh\\%s.vob", VehicleObjectTable[i].code);
        ObjectModelInit(&vehicleModels[i]);
        if (!ObjectModelLoad(&vehicleModels[i], path, 1, VehicleObjectTable[i].code)) {
            FreeVehicleModels();
            DeviceRelease();
            HumanModelFree();
            ReleaseFontDC();
            FailPath("Could not open file :", path);
            UndoStart();
            return 1;
        }
        SetVehicleObject(i, &vehicleModels[i]);
    }

    // 28-31
    if (GraphicsWanted) {
        LogText("default light map");
        BuildFlatLightMap();
    }
    // The chosen track's world, headless too: a host without graphics and the replay check
    // need it as much as the screens do. A world that does not load leaves none loaded; the
    // program runs on.
    // The menus' start-up screen loads it over frames; the entries that start straight into
    // a race, a replay check or a venue view need it now.
    const bool menus = StartsIntoMenus();
    if (!menus) {
        LogText("load world");
        if (!LoadWorldNow(TrackMapName, TrackConfig, TrackReversed, Cfg.lighting)) {
            LogPrintf("no world loaded for %s", TrackMapName);
            std::fprintf(stderr, "zynorace: no world loaded for %s: %s\n", TrackMapName,
                         ProgramWorld.LoadError[0] ? ProgramWorld.LoadError : "unknown reason");
        }
    }
    SprSessionHooks.quitWithCode = QuitWithCode;
    SprSessionHooks.loadTrack = LoadWorldNow;
    CarTelemetryHooks.lineCrossed = SprTelemetryLine;
    ReplayControlServices.answerSeek = SendZoRudReplayInfo;
    ReplayControlServices.buildCarRender = BuildCarRenderService;
    // Sound starts once the window and the settings are there; a dedicated host has none.
    if (GraphicsWanted && DedicatedLevel == 0 && StartMode != START_REPLAY_CHECK && !menus) {
        LogText("init sound");
        SoundStartup();
        // The jukebox's lists, as the menus load them when they start.
        JukeboxLoad();
    }
    if (StartMode == START_REPLAY_CHECK) {
        LogText("start replay check");
        CurrentScreen = ReplayCheckOpen();
    } else if (RaceTestLaps) {
        LogText("start race test");
        CurrentScreen = RaceTestOpen();
    } else if (VenueViewWanted.kind != VENUE_VIEW_NONE) {
        CurrentScreen = VenueViewOpen();
    } else {
        LogText("start intro");
        CurrentScreen = IntroOpen();
    }
    if (runningCopy)
        AddMessage("Warning : Another instance of ZYN is running", MSG_COLOUR_ERROR);
    ApplyCursorClip();
    LogText("end of initialisation");
    return -1;
}

int FinishProgram()
{
    RaceTestFree();
    ReplayCheckFree();
    Shutdown();
    return ExitCode;
}

int StartProgram(const char* commandLine)
{
    const int started = StartUp(commandLine);
    if (started >= 0)
        return started;
    FrameTimingStart();
    RunFrameLoop();
    return FinishProgram();
}

bool EnterProgramFolder(std::string* line)
{
    // A file named relative to the folder the program was started in stays that file.
    int kind = HandOverKindOf(line->c_str());
    size_t first = line->find_first_not_of('"');
    if (kind != HANDOVER_NONE && first != std::string::npos && (*line)[first] != '/') {
        std::string here = CurrentFolder();
        if (!here.empty())
            line->insert(first, here + "/");
    }
    const char* forced = std::getenv("ZYN_PROGRAM_DIR");
    std::string folder = forced && *forced ? std::string(forced) : ProgramFolder();
    std::string error;
    if (folder.empty() || !ChangeFolder(folder.c_str(), &error)) {
        std::fprintf(stderr, "zynorace: could not change to the program folder %s\n",
                     error.empty() ? folder.c_str() : error.c_str());
        return false;
    }
    return true;
}

int ZynMain(int argc, char** argv)
{
    // The arguments form one command line, as the options and a file argument expect.
    std::string line;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    // The replay check answers only with the codes of its table, and 1 there means a lap that
    // passed: a start that failed before the check could run (a data folder it cannot use, a
    // bad command line) answers that the replay could not be opened.
    const bool replayCheck = FindNoCase(line.c_str(), "/hlvc=") != nullptr;
    if (!EnterProgramFolder(&line))
        return replayCheck ? SPR_CODE_OPEN : 1;
    const int code = StartProgram(line.c_str());
    if (replayCheck && ExitCode == 0)
        return SPR_CODE_OPEN;
    return code;
}
