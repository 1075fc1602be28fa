// The hook tables of the program: every table of function pointers that a lower layer owns
// and an upper layer fills at start-up, checked entry by entry after the program's own
// start-up has run. Tests elsewhere fill these tables themselves, so only this check shows
// whether the program does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/messages.h"
#include "hud/engineeditor.h"
#include "hud/hud.h"
#include "hud/views.h"
#include "input/bindings.h"
#include "input/steering.h"
#include "model/objectmodel.h"
#include "net/bundle.h"
#include "net/setupsession.h"
#include "net/synccheck.h"
#include "physics/cargraphics.h"
#include "physics/racehooks.h"
#include "physics/services.h"
#include "physics/wheel.h"
#include "race/carhooks.h"
#include "race/packetqueue.h"
#include "racescreen/playercontrols.h"
#include "racescreen/racekeys.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/simstep.h"
#include "render/carshading.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/lodbuild.h"
#include "render/modeltextures.h"
#include "render/shaders.h"
#include "render/shadows.h"
#include "render/sharedtextures.h"
#include "render/skins.h"
#include "render/viewmotion.h"
#include "replay/sprsession.h"
#include "screens/entry.h"
#include "screens/escmenu.h"
#include "screens/firststart.h"
#include "screens/intro.h"
#include "screens/menusettings.h"
#include "screens/options.h"
#include "screens/racepreview.h"
#include "screens/setupconns.h"
#include "screens/setupservices.h"
#include "screens/trackscreen.h"
#include "sound/jukebox.h"
#include "sound/volume.h"
#include "sound/wavfile.h"
#include "track/flag.h"
#include "track/instance.h"
#include "track/layout.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/modelobject.h"
#include "track/objectdef.h"
#include "track/path.h"
#include "track/section.h"
#include "track/services.h"
#include "track/smallentities.h"
#include "track/tree.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "ui/commands.h"
#include "ui/screen.h"

// Compares three views of the function-pointer hooks: what the program holds now, what the headers
// declare, and what may stay empty. ProgramHookEntries gives the first as names with a filled
// flag, DeclaredHookEntries finds the second by reading header text, and kWaitingHooks with the
// caller's tolerated list gives the third. ExpectHooksFilled joins them by name alone, so the
// spelling must agree letter for letter in all of them. Call it after start-up has filled the
// tables, because the flags are a snapshot.
struct HookEntry {
    std::string name;  // "Table.entry", or the pointer's own name
    // True when the pointer was not null at the moment the list was built. It does not follow
    // later changes, and it says nothing about which function is installed.
    bool filled;
};

// Takes the result of the null test instead of the pointer, so entries of every signature, and
// data pointers too, fit into one list.
inline HookEntry Hook(const char* name, bool filled)
{
    return HookEntry{name, filled};
}
// The # operator turns both arguments into text as they are written, and the adjacent literals
// join: HOOK_ENTRY(SyncHooks, HostText) becomes Hook("SyncHooks" "." "HostText",
// SyncHooks.HostText != nullptr). A misspelt or removed entry therefore fails to compile. An entry
// left out of the list compiles, and is noticed only through the comparison with the headers.
#define HOOK_ENTRY(table, entry) Hook(#table "." #entry, table.entry != nullptr)
// For a pointer that stands alone. Its name has no dot, which is also how DeclaredHookEntries
// records such pointers. Both macros are undefined again after the list, so they do not leak into
// files that include this header.
#define HOOK_POINTER(name) Hook(#name, name != nullptr)

// Every entry as the program holds it now.
inline std::vector<HookEntry> ProgramHookEntries()
{
    // The order does not matter, since lookups go through a set of names. A new hook gets a line
    // here; if start-up leaves it empty, it also needs a place in kWaitingHooks or in the caller's
    // tolerated list. KbSettingValues is the odd one: an array of data pointers folded into one
    // entry, which counts as filled only when every element is set. Being no function pointer, it
    // is listed by hand and not demanded by the header scan.
    return {
        HOOK_ENTRY(SyncHooks, HostText),
        HOOK_ENTRY(MenuSettings, SaveConfig),
        HOOK_ENTRY(SetupServices, queuePacket),
        HOOK_ENTRY(SetupServices, sendBundle),
        HOOK_ENTRY(SetupServices, runTicks),
        HOOK_ENTRY(SetupServices, resetLocalSession),
        HOOK_ENTRY(SetupServices, clearConnsReady),
        HOOK_ENTRY(SetupServices, localReady),
        HOOK_ENTRY(SetupServices, anyReady),
        HOOK_ENTRY(SetupServices, connReady),
        HOOK_ENTRY(SetupServices, localNickname),
        HOOK_ENTRY(SetupServices, actionRefusal),
        HOOK_ENTRY(SetupServices, actionRefusal2),
        HOOK_ENTRY(SetupServices, connectingOrBusy),
        HOOK_ENTRY(SetupServices, trackChanging),
        HOOK_ENTRY(SetupServices, requestJoinRace),
        HOOK_ENTRY(SetupServices, requestAddAi),
        HOOK_ENTRY(SetupServices, localJoinRecord),
        HOOK_ENTRY(SetupServices, lapsText),
        HOOK_ENTRY(SetupServices, windText),
        HOOK_ENTRY(SetupServices, qualifyText),
        HOOK_ENTRY(SetupServices, setAllowedCars),
        HOOK_ENTRY(SetupServices, writeStatusFile),
        HOOK_ENTRY(SetupServices, raceScreenExists),
        HOOK_ENTRY(SetupServices, enterRaceScreen),
        HOOK_ENTRY(SetupServices, raceScreenFrame),
        HOOK_ENTRY(SetupServices, raceScreenKey),
        HOOK_ENTRY(SetupServices, raceScreenClick),
        HOOK_ENTRY(SetupPacketHooks, Start),
        HOOK_ENTRY(SetupPacketHooks, Garage),
        HOOK_ENTRY(SetupPacketHooks, SettingsChanged),
        HOOK_ENTRY(SetupPacketHooks, TrackChosen),
        HOOK_ENTRY(SetupPacketHooks, LocalJoinSettings),
        HOOK_ENTRY(TrackScreenHooks, LoadSelectedTrack),
        HOOK_ENTRY(TrackScreenHooks, GuestConnecting),
        HOOK_ENTRY(TrackScreenHooks, SendToHost),
        HOOK_ENTRY(TrackScreenHooks, SessionWeather),
        HOOK_ENTRY(MenuSettings, AllowedCars),
        HOOK_ENTRY(EscMenuHooks, enterPits),
        HOOK_ENTRY(EscMenuHooks, spectate),
        HOOK_ENTRY(EscMenuHooks, joinRace),
        HOOK_ENTRY(EscMenuHooks, startRace),
        HOOK_ENTRY(EscMenuHooks, endRace),
        HOOK_ENTRY(EscMenuHooks, qualify),
        HOOK_ENTRY(EscMenuHooks, leaveHost),
        HOOK_ENTRY(EscMenuHooks, replayRestart),
        HOOK_ENTRY(EscMenuHooks, lapDataName),
        HOOK_ENTRY(EscMenuHooks, testDrive),
        HOOK_ENTRY(EscMenuHooks, guestConnecting),
        HOOK_ENTRY(EscMenuHooks, raceTimeText),
        HOOK_ENTRY(EscMenuHooks, closeHudPanels),
        HOOK_ENTRY(InputHooks, keyHeld),
        HOOK_ENTRY(InputHooks, injectKeyPress),
        HOOK_ENTRY(InputHooks, combinedNonLinear),
        HOOK_ENTRY(InputHooks, gearChangeMode),
        HOOK_ENTRY(SyncHooks, ResendRaceStates),
        HOOK_ENTRY(CarGraphics, definitionRead),
        HOOK_ENTRY(CarGraphics, bodyAttached),
        HOOK_ENTRY(CarGraphics, remotePlaced),
        HOOK_ENTRY(CarGraphics, carFreed),
        HOOK_ENTRY(CarGraphics, nearClear),
        HOOK_ENTRY(CarGraphics, nearAdd),
        HOOK_ENTRY(CarRaceHooks, carMade),
        HOOK_ENTRY(CarRaceHooks, carGone),
        HOOK_ENTRY(CarRaceHooks, placed),
        HOOK_ENTRY(CarRaceHooks, findPlayer),
        HOOK_ENTRY(CarRaceHooks, playerId),
        HOOK_ENTRY(CarRaceHooks, localHuman),
        HOOK_ENTRY(CarRaceHooks, movedOff),
        HOOK_ENTRY(CarRaceHooks, pitLane),
        HOOK_ENTRY(CarRaceHooks, toggleRequests),
        HOOK_ENTRY(CarRaceHooks, changeScore),
        HOOK_ENTRY(CarRaceHooks, sendPendingState),
        HOOK_ENTRY(CarRaceHooks, periodicChecks),
        HOOK_ENTRY(CarRaceHooks, followPath),
        HOOK_ENTRY(CarRaceHooks, pathStep),
        HOOK_ENTRY(CarRaceHooks, autocrossStepped),
        HOOK_ENTRY(CarRaceHooks, wallContact),
        HOOK_ENTRY(CarRaceHooks, objectMoved),
        HOOK_ENTRY(CarRaceHooks, objectHit),
        HOOK_ENTRY(CarRaceHooks, carsTouched),
        HOOK_ENTRY(CarRaceHooks, raceCars),
        HOOK_ENTRY(MessageHooks, connectionCount),
        HOOK_ENTRY(MessageHooks, connectionNickname),
        HOOK_ENTRY(MessageHooks, connectionId),
        HOOK_ENTRY(MessageHooks, connectionPlayerId),
        HOOK_ENTRY(MessageHooks, replaySeeking),
        HOOK_ENTRY(MessageHooks, interfaceHidden),
        HOOK_ENTRY(MessageHooks, languageCodePage),
        HOOK_ENTRY(MessageHooks, keyboardCodePage),
        HOOK_ENTRY(MessageHooks, labelFormat),
        HOOK_ENTRY(MessageHooks, zoRudOpen),
        HOOK_ENTRY(MessageHooks, isZoRudPrefix),
        HOOK_ENTRY(MessageHooks, sendZoRudMsgOut),
        HOOK_ENTRY(MessageHooks, playUiSample),
        HOOK_ENTRY(PhysicsServices, lagOk),
        HOOK_ENTRY(PhysicsServices, queueGamePacket),
        HOOK_ENTRY(PhysicsServices, sendToHost),
        HOOK_ENTRY(PhysicsServices, streamSoundBlock),
        HOOK_ENTRY(PhysicsServices, carSoundRunning),
        HOOK_ENTRY(PhysicsServices, playerEngineName),
        HOOK_ENTRY(EngineEditorServices, viewedCar),
        HOOK_ENTRY(HudRaceHooks, optionsTab),
        HOOK_ENTRY(VolumeSettings, music),
        HOOK_ENTRY(VolumeSettings, beeps),
        HOOK_ENTRY(VolumeSettings, car),
        HOOK_ENTRY(JukeboxHooks, suspended),
        HOOK_ENTRY(JukeboxHooks, raceMessage),
        HOOK_ENTRY(CarTelemetryHooks, lineCrossed),
        HOOK_ENTRY(RacePackets, Queue),
        HOOK_ENTRY(RacePackets, SendBundle),
        HOOK_ENTRY(RacePackets, StoreWouldOverflow),
        HOOK_ENTRY(RacePackets, SendToConn),
        HOOK_ENTRY(RacePackets, Broadcast),
        HOOK_ENTRY(RacePackets, ConnRule),
        HOOK_ENTRY(RacePackets, RaceAction),
        HOOK_ENTRY(RacePackets, RunningTick),
        HOOK_ENTRY(RacePackets, QueueAndRecord),
        HOOK_ENTRY(CameraHooks, settings),
        HOOK_ENTRY(PlayerControlHooks, settings),
        HOOK_ENTRY(PlayerControlHooks, liveMultiplayer),
        HOOK_ENTRY(PlayerControlHooks, queuePacket),
        HOOK_ENTRY(PlayerControlHooks, shiftHeld),
        HOOK_ENTRY(RaceScreenHooks, showCursor),
        HOOK_ENTRY(RaceScreenHooks, replayLoadPending),
        HOOK_ENTRY(RaceScreenHooks, driversStep),
        HOOK_ENTRY(RaceScreenHooks, settingsChanged),
        HOOK_ENTRY(RaceScreenHooks, sessionEnded),
        HOOK_ENTRY(ScreenServices, replayBarRelease),
        HOOK_ENTRY(ScreenServices, soundToggle),
        HOOK_ENTRY(ScreenServices, raceScreenCommand),
        HOOK_ENTRY(RaceKeyHooks, restartControllers),
        HOOK_ENTRY(RaceKeyHooks, centreCursor),
        HOOK_ENTRY(RaceKeyHooks, gearShiftKey),
        HOOK_ENTRY(RaceKeyHooks, escMenu),
        HOOK_ENTRY(RaceKeyHooks, optionsScreen),
        HOOK_ENTRY(RaceKeyHooks, soundToggle),
        HOOK_ENTRY(RaceKeyHooks, soundReinit),
        HOOK_ENTRY(RaceKeyHooks, optionsTab),
        HOOK_ENTRY(OptionsHooks, reloadGraphicsForWorld),
        HOOK_ENTRY(OptionsHooks, reportGraphicsCaps),
        HOOK_ENTRY(OptionsHooks, applyCursorClip),
        HOOK_ENTRY(OptionsHooks, fullScreenModeIndex),
        HOOK_ENTRY(OptionsHooks, fullScreenModeRequest),
        HOOK_ENTRY(OptionsHooks, maxAnisotropy),
        HOOK_ENTRY(OptionsHooks, fullSizeTextures),
        HOOK_ENTRY(OptionsHooks, sceneSettingsChanged),
        HOOK_ENTRY(CommandServices, quit),
        HOOK_ENTRY(CommandServices, spawn),
        HOOK_ENTRY(CommandServices, startMessageLog),
        HOOK_ENTRY(CommandServices, injectKey),
        HOOK_ENTRY(CommandServices, loadReplay),
        HOOK_ENTRY(CommandServices, setFfStrength),
        HOOK_ENTRY(CommandServices, setShowMouse),
        HOOK_ENTRY(CommandServices, setInterfaceShown),
        HOOK_ENTRY(CommandServices, savePlayer),
        HOOK_ENTRY(CommandServices, loadPlayer),
        HOOK_ENTRY(CommandServices, saveCockpitViews),
        HOOK_ENTRY(CommandServices, loadCockpitViews),
        HOOK_ENTRY(CommandServices, applyViewLayout),
        HOOK_ENTRY(ViewLayoutServices, viewMode),
        HOOK_ENTRY(CommandServices, setViewMode),
        HOOK_ENTRY(CommandServices, setFieldOfView),
        HOOK_ENTRY(CommandServices, setViewValue),
        HOOK_ENTRY(CommandServices, keyNameCode),
        HOOK_ENTRY(CommandServices, assignAxis),
        HOOK_ENTRY(CommandServices, setAxisInvert),
        HOOK_ENTRY(CommandServices, assignButton),
        HOOK_ENTRY(CommandServices, assignKey),
        HOOK_ENTRY(CommandServices, setShifter),
        HOOK_ENTRY(CommandServices, setAutoClutch),
        HOOK_ENTRY(CommandServices, steerReduction),
        HOOK_ENTRY(CommandServices, loadKeyboardSettings),
        HOOK_ENTRY(CommandServices, saveKeyboardSettings),
        HOOK_ENTRY(CommandServices, sendCarFlags),
        HOOK_ENTRY(CommandServices, selectedCar),
        HOOK_ENTRY(CommandServices, allowedCars),
        HOOK_ENTRY(CommandServices, selectCar),
        HOOK_ENTRY(CommandServices, chooseSetup),
        HOOK_ENTRY(CommandServices, chooseColours),
        HOOK_ENTRY(CommandServices, garageLoadColours),
        HOOK_ENTRY(CommandServices, guestConnecting),
        HOOK_ENTRY(CommandServices, sendPlayerChanges),
        HOOK_ENTRY(CommandServices, spectateSelf),
        HOOK_ENTRY(CommandServices, spectatePlayer),
        HOOK_ENTRY(CommandServices, raceSetupJoin),
        HOOK_ENTRY(CommandServices, tryJoinRace),
        HOOK_ENTRY(CommandServices, leaveHost),
        HOOK_ENTRY(CommandServices, onRaceSetup),
        HOOK_ENTRY(CommandServices, raceSetupReady),
        HOOK_ENTRY(CommandServices, raceSetupCancelReady),
        HOOK_ENTRY(CommandServices, queueGamePacket),
        HOOK_ENTRY(CommandServices, entryOpenRaceSetup),
        HOOK_ENTRY(CommandServices, directJoin),
        HOOK_ENTRY(CommandServices, aiRefusal),
        HOOK_ENTRY(CommandServices, requestAddAi),
        HOOK_ENTRY(CommandServices, actionRefusal),
        HOOK_ENTRY(CommandServices, zoRudStart),
        HOOK_ENTRY(CommandServices, zoRudStatus),
        HOOK_ENTRY(CommandServices, hostCommand),
        HOOK_ENTRY(CommandServices, sendChatPacket),
        HOOK_ENTRY(CommandServices, recordChatPacket),
        HOOK_ENTRY(ZoRudRace, replayAsked),
        HOOK_ENTRY(ZoRudRace, answerReplay),
        HOOK_ENTRY(ReplayControlServices, buildCarRender),
        HOOK_ENTRY(ReplayControlServices, answerSeek),
        HOOK_ENTRY(HudRaceHooks, replaySeek),
        HOOK_ENTRY(HudRaceHooks, replayRange),
        HOOK_ENTRY(HudRaceHooks, setViewedCar),
        HOOK_ENTRY(SimReplay, writeControls),
        HOOK_ENTRY(SimReplay, writeCheck),
        HOOK_ENTRY(SimReplay, playFrame),
        HOOK_ENTRY(SimReplay, startRecording),
        HOOK_ENTRY(ModelBinding, whitePlain),
        HOOK_ENTRY(ModelBinding, whiteAlpha),
        HOOK_ENTRY(ModelBinding, environment),
        HOOK_ENTRY(ModelBinding, worldSky),
        HOOK_ENTRY(ModelBinding, worldEnvironment),
        HOOK_ENTRY(ModelBinding, plate),
        HOOK_ENTRY(ModelBinding, named),
        HOOK_ENTRY(ModelBinding, addSkyMaterial),
        HOOK_ENTRY(ModelBinding, textureError),
        HOOK_ENTRY(ModelBinding, listSkins),
        HOOK_ENTRY(SkinServices, queueAdd),
        HOOK_ENTRY(SkinServices, garagePreview),
        HOOK_ENTRY(SkinServices, selectionPreview),
        HOOK_ENTRY(SkinServices, optionsHelmet),
        HOOK_ENTRY(SkinServices, setupPreview),
        HOOK_ENTRY(RacePreviewHooks, ProfileCar),
        HOOK_ENTRY(RacePreviewHooks, ProfileLook),
        HOOK_ENTRY(RacePreviewHooks, SkinDownloadBusy),
        HOOK_ENTRY(RacePreviewHooks, DefaultSelectedCar),
        HOOK_ENTRY(RacePreviewHooks, OptionsShown),
        HOOK_ENTRY(SetupConnHooks, ConnCount),
        HOOK_ENTRY(SetupConnHooks, Conn),
        HOOK_ENTRY(SetupConnHooks, ConnAtPosition),
        HOOK_ENTRY(SetupConnHooks, ClearSetupOffered),
        HOOK_ENTRY(SetupConnHooks, QueueGamePacket),
        HOOK_ENTRY(SetupConnHooks, SendGameBundle),
        HOOK_ENTRY(SetupConnHooks, SendToHost),
        HOOK_ENTRY(SetupConnHooks, SendDirectPacket),
        HOOK_ENTRY(SetupConnHooks, HostOptionsOpen),
        HOOK_ENTRY(SetupConnHooks, RaceScreenRuns),
        HOOK_ENTRY(SetupConnHooks, SetRaceScreenPending),
        HOOK_ENTRY(SetupConnHooks, SetViewedCar),
        HOOK_ENTRY(SharedFont, buildFontTextures),
        HOOK_ENTRY(SharedFont, glyphOf),
        HOOK_ENTRY(SharedFont, glyphAdvance),
        HOOK_ENTRY(SharedFont, textWidth),
        HOOK_ENTRY(SharedFont, fillGlyph),
        HOOK_ENTRY(SharedFont, codedTextWidth),
        HOOK_ENTRY(SharedFont, drawText3D),
        HOOK_ENTRY(EditorViewHooks, replayPaused),
        HOOK_ENTRY(FirstStartHooks, saveConfig),
        HOOK_ENTRY(IntroHooks, startWorldLoad),
        HOOK_ENTRY(IntroHooks, placeCursor),
        HOOK_ENTRY(EntryHooks, windowIfInactive),
        HOOK_ENTRY(EntryHooks, freeWorld),
        HOOK_ENTRY(ShadowModels, Matrix),
        HOOK_ENTRY(ShadowModels, Points),
        HOOK_ENTRY(ShadowModels, DrawSection),
        HOOK_ENTRY(SprSessionHooks, quitWithCode),
        HOOK_ENTRY(SprSessionHooks, loadTrack),
        HOOK_ENTRY(FlagRender, DrawCloth),
        HOOK_ENTRY(InstanceRender, Instantiate),
        HOOK_ENTRY(InstanceRender, Draw),
        HOOK_ENTRY(LayoutHooks, Queue),
        HOOK_ENTRY(LayoutHooks, SendBundle),
        HOOK_ENTRY(LayoutHooks, RefusalSample),
        HOOK_ENTRY(LayoutHooks, ClearQualifying),
        HOOK_ENTRY(LayoutHooks, ClearResults),
        HOOK_ENTRY(LayoutHooks, DisarmAutoKick),
        HOOK_ENTRY(LayoutHooks, LessonRunning),
        HOOK_ENTRY(LayoutHooks, RaceLaps),
        HOOK_ENTRY(LayoutHooks, SetRaceLaps),
        HOOK_ENTRY(LayoutHooks, CollisionOff),
        HOOK_ENTRY(MaterialRender, DefaultMaterial),
        HOOK_ENTRY(MaterialRender, DefaultColour),
        HOOK_ENTRY(MaterialRender, SkyMaterial),
        HOOK_ENTRY(MaterialRender, MissingMaterial),
        HOOK_ENTRY(MaterialRender, GetMaterial),
        HOOK_ENTRY(MeshRender, ClipTest),
        HOOK_ENTRY(MeshRender, CameraPosition),
        HOOK_ENTRY(MeshRender, AddToAlphaTree),
        HOOK_ENTRY(MeshRender, AddToAlphaFront),
        HOOK_ENTRY(MeshRender, MarkModelSection),
        HOOK_ENTRY(MeshRender, FarObject),
        HOOK_ENTRY(MeshRender, DrawInstance),
        HOOK_ENTRY(MeshRender, FreeInstance),
        HOOK_ENTRY(MeshRender, NearDistance),
        HOOK_ENTRY(MeshRender, FarDistance),
        HOOK_ENTRY(MeshRender, BuildSurfaceMesh),
        HOOK_ENTRY(ObjectRender, InstantiateModel),
        HOOK_ENTRY(ObjectRender, InstantiateRound),
        HOOK_ENTRY(ObjectRender, BuildLevel),
        HOOK_ENTRY(ObjectRender, SetInstanceBand),
        HOOK_ENTRY(ObjectRender, DrawMoved),
        HOOK_ENTRY(SectionRender, DrawFace),
        HOOK_ENTRY(WorldRender, MaterialColour),
        HOOK_ENTRY(WorldRender, BindSkyMaterials),
        HOOK_ENTRY(WorldRender, BindEnvironmentMaterial),
        HOOK_ENTRY(WorldRender, BindReflectionMaterial),
        HOOK_ENTRY(WorldRender, PrepareAllMaterials),
        HOOK_ENTRY(WorldRender, ReloadSkyTexture),
        HOOK_ENTRY(WorldRender, SetLighting),
        HOOK_ENTRY(WorldRender, BuildWorldLightMaps),
        HOOK_ENTRY(WorldRender, UseDds),
        HOOK_ENTRY(WorldRender, BeginWorld),
        HOOK_ENTRY(WorldRender, DrawWorldMeshes),
        HOOK_ENTRY(WorldRender, DrawAlphaObjects),
        HOOK_ENTRY(WorldRender, EndWorld),
        HOOK_ENTRY(WorldServiceHooks, RaceStartsGreen),
        HOOK_ENTRY(WorldServiceHooks, RouteStart),
        HOOK_ENTRY(WorldServiceHooks, PlacingJoiningCar),
        HOOK_ENTRY(FigureRender, CapturePose),
        HOOK_ENTRY(FigureRender, FreePose),
        HOOK_ENTRY(FigureRender, DrawFigure),
        HOOK_ENTRY(FigureRender, ClipTest),
        HOOK_ENTRY(TreeRender, View),
        HOOK_ENTRY(TreeRender, DrawBatch),
        HOOK_ENTRY(WorldRaceHooks, RaceRecord),
        HOOK_ENTRY(WorldRaceHooks, SetSingleLap),
        HOOK_ENTRY(WorldRaceHooks, LayoutRouteCheckpoints),
        HOOK_ENTRY(WorldRaceHooks, RaceScreenCar),
        HOOK_ENTRY(WorldRaceHooks, RaceScreenRunning),
        HOOK_ENTRY(WorldRaceHooks, SaveCarKnowledge),
        HOOK_ENTRY(WorldRaceHooks, TimeWordFirst),
        HOOK_ENTRY(WorldRaceHooks, SoundStreamStop),
        HOOK_ENTRY(WorldRaceHooks, SoundStreamStart),
        HOOK_ENTRY(WorldRaceHooks, FreeRenderTables),
        HOOK_ENTRY(WorldRaceHooks, ReloadGraphicsForWorld),
        HOOK_ENTRY(WorldRaceHooks, ReadPathKnowledge),
        HOOK_ENTRY(WorldMeshRender, SimpleTrack),
        HOOK_ENTRY(WorldMeshRender, BuildEntityMesh),
        HOOK_ENTRY(WorldMeshRender, HasRenderRecord),
        HOOK_ENTRY(WorldMeshRender, FreeRenderRecord),
        HOOK_ENTRY(WorldMeshRender, BuildOwnMesh),
        HOOK_ENTRY(WorldMeshRender, CreateModel),
        HOOK_ENTRY(WorldMeshRender, AddModelMaterial),
        HOOK_ENTRY(WorldMeshRender, MergeEntity),
        HOOK_ENTRY(WorldMeshRender, FinishModel),
        HOOK_ENTRY(WorldMeshRender, FreeModel),
        HOOK_ENTRY(WorldMeshRender, ComputeWorldLighting),
        HOOK_ENTRY(WorldMeshRender, DeviceUsable),
        HOOK_ENTRY(WorldMeshRender, PreloadTexture),
        HOOK_ENTRY(WorldMeshRender, CreateLightMap),
        HOOK_ENTRY(WorldMeshRender, FreeLightMap),
        HOOK_ENTRY(WorldMeshRender, SunChannels),

        Hook("KbSettingValues", std::all_of(std::begin(KbSettingValues), std::end(KbSettingValues),
                                            [](const float* v) { return v != nullptr; })),
        HOOK_POINTER(ModelTextureSubstitute),
        HOOK_POINTER(ModelNamedTextureKnown),
        HOOK_POINTER(SendBundleFrame),
        HOOK_POINTER(RemoveSlotCar),
        HOOK_POINTER(QueuedPacketRecorder),
        HOOK_POINTER(RaceStepFunction),
        HOOK_POINTER(FreeWheelMeshHook),
        HOOK_POINTER(CarEntityVisibility),
        HOOK_POINTER(ShaderFailureHook),
        HOOK_POINTER(LostDeviceRecoveryHook),
        HOOK_POINTER(ScreenshotReplyHook),
        HOOK_POINTER(ScreenshotShownHook),
        HOOK_POINTER(ClosingScreensWantedHook),
        HOOK_POINTER(ObjectModelBinder),
        HOOK_POINTER(PathGroundQuery),
        HOOK_POINTER(ObjectMessageHook),
        HOOK_POINTER(ColourPacker),
        HOOK_POINTER(CurrentPixelWriter),
        HOOK_POINTER(WavFileMessage),
    };
}

#undef HOOK_ENTRY
#undef HOOK_POINTER

// Every entry the headers of src/ declare (outside the platform layer): the function-pointer
// members of each struct of which a global is declared extern, and the extern function
// pointers themselves (written out, or through a function-pointer alias). A table or entry
// added to the sources but not to the list above shows here.
inline std::set<std::string> DeclaredHookEntries()
{
    namespace fs = std::filesystem;
    // Each header's lines with their // comments cut off.
    std::vector<std::vector<std::string>> headers;
    // ZYN_SOURCE_DIR must be a string literal supplied by the build, and the source tree must
    // still be there when the test runs. The iterator is used without an error code, so a missing
    // folder throws an exception instead of giving an empty scan.
    for (const auto& e : fs::recursive_directory_iterator(std::string(ZYN_SOURCE_DIR) + "/src")) {
        const std::string path = e.path().string();
        // Only headers are read, so a table known to a single .cpp file is not demanded. The path
        // test looks for "/src/platform/" anywhere in the full path, which leaves out that folder
        // and all its subfolders.
        if (e.path().extension() != ".h" || path.find("/src/platform/") != std::string::npos)
            continue;
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(0, line.find("//")));
        // All headers are kept in memory because they are walked twice. An extern may stand in a
        // header visited before the one that defines its struct or alias, and the order of
        // directory iteration is unspecified, so the types must be complete before any variable is
        // resolved.
        headers.push_back(lines);
    }
    // The caret ties this to the first column, and the brace must be on the same line. An indented
    // nested struct, or one with a base class, does not open a table, so hook tables have to be
    // declared in this plain form to be seen.
    const std::regex structOpen(R"(^struct\s+(\w+)\s*\{)");
    // Captures the name between "(*" and ")" when a parameter list follows: "void (*quit)(int);"
    // gives "quit". The search stops at the first match, so a table must keep one member to a
    // line.
    const std::regex member(R"(\(\*\s*(\w+)\s*\)\s*\()");
    // Exactly two words and a semicolon after extern. Plain variables such as "extern int count;"
    // match as well; they drop out later because "int" is neither a known table nor an alias.
    const std::regex externVar(R"(^extern\s+(\w+)\s+(\w+);)");
    // The part [^(]* spans the return type up to the first parenthesis, which must open "(*name)".
    // An ordinary function declaration has its parameter list there, so it does not match.
    const std::regex externPointer(R"(^extern\s[^(]*\(\*\s*(\w+)\s*\)\s*\()");
    // Recognises an alias by the bare "(*)" in its type: "using Writer = int (*)(int);" gives
    // "Writer". Without this step, "extern Writer Current;" would look like any other variable and
    // its hook would go unchecked.
    const std::regex alias(R"(^using\s+(\w+)\s*=[^;]*\(\*\))");
    std::map<std::string, std::vector<std::string>> tables;  // struct -> pointer members
    std::set<std::string> aliases;                           // function-pointer aliases
    std::smatch m;
    // First pass: collects the types only. Nothing is reported yet, because a struct with pointer
    // members becomes a hook table only when a global of that type is declared extern.
    for (const auto& lines : headers) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (std::regex_search(lines[i], m, alias))
                aliases.insert(m[1]);
            if (!std::regex_search(lines[i], m, structOpen))
                continue;
            // Copied out of m before the inner loop, whose searches write their own results into
            // the same m.
            const std::string name = m[1];
            std::vector<std::string> entries;
            // rfind with position 0 can match only at the start of the line, so this asks whether
            // the line begins with "};". An indented "};" of a nested type does not end the table.
            // The bound on k stops the walk at the end of the header if no such line comes.
            for (size_t k = i + 1; k < lines.size() && lines[k].rfind("};", 0) != 0; ++k)
                if (std::regex_search(lines[k], m, member))
                    entries.push_back(m[1]);
            // Structs without function pointers are left out, so extern globals of plain data
            // types add nothing in the second pass. If two headers define pointer tables under one
            // struct name, the one visited last replaces the other.
            if (!entries.empty())
                tables[name] = entries;
        }
    }
    // A set merges repeats, so a pointer declared extern in several headers is asked for once.
    std::set<std::string> out;
    // Second pass: every type is known now, so each extern line can be resolved on its own.
    for (const auto& lines : headers) {
        for (const std::string& line : lines) {
            // A pointer written out in full needs no type lookup. The two patterns cannot both
            // match a line, because this one needs parentheses and the other allows none.
            if (std::regex_search(line, m, externPointer)) {
                out.insert(m[1]);
            } else if (std::regex_search(line, m, externVar)) {
                // The result uses the variable's name and not the struct's, since that is what
                // HOOK_ENTRY writes. For a struct T with members a and b, "extern T Hooks;" gives
                // "Hooks.a" and "Hooks.b". Two globals of one struct type each get their own full
                // set of entries.
                const std::string type = m[1], name = m[2];
                if (aliases.count(type))
                    out.insert(name);
                const auto t = tables.find(type);
                if (t != tables.end())
                    for (const std::string& entry : t->second)
                        out.insert(name + "." + entry);
            }
        }
    }
    // Holds only what the patterns recognise. A hook declared in another form, for instance with
    // its type and name on separate lines, is absent here and so is not demanded; keep
    // declarations to the forms above, or extend the patterns along with them.
    return out;
}

// An entry that may stay empty after start-up, and why.
struct AllowedEmpty {
    // Either a full entry name or "Table.*" for a whole table, with the spelling used by
    // ProgramHookEntries. It is a bare pointer, so the text must outlive the check; string
    // literals do.
    const char* name;
    // For the reader only: ExpectHooksFilled never looks at it or prints it.
    const char* reason;
};

// Entries that wait for a later subsystem, with graphics and without; each reason names it.
inline const AllowedEmpty kWaitingHooks[] = {
    {"QueuedPacketRecorder", "set only while a single-player replay records"},
    {"RaceScreenHooks.driversStep", "scripted drivers: the race test entry and test harnesses"},
    {"RaceScreenHooks.showCursor", "the main window's cursor show and hide (platform window)"},
    {"ShaderFailureHook", "empty shows the message box, which is the program's own behaviour"},
    {"SyncHooks.HostText", "the host's text lines to a guest: multiplayer guest connections"},
    {"SyncHooks.ResendRaceStates", "race states sent to a guest: multiplayer guest connections"},
    {"RacePackets.SendToConn", "direct packets: multiplayer guest connections"},
    {"RacePackets.Broadcast", "direct packets to all: multiplayer guest connections"},
    {"RacePackets.ConnRule", "the host's kick and ban: multiplayer host commands and bans"},
    {"SendBundleFrame", "the bundle's transport: multiplayer guest connections"},
    {"LayoutHooks.CollisionOff", "the host's collision-off option: multiplayer host setup"},
    {"ZoRudRace.replayAsked", "replay requests of outside programs: the ZoRud interface"},
    {"ZoRudRace.answerReplay", "replay requests of outside programs: the ZoRud interface"},
    {"ScreenshotReplyHook", "screenshots asked by outside programs: the ZoRud interface"},
    {"ScreenshotShownHook", "the screenshot path shown for a moment: the interface toolkit"},
    {"WorldRaceHooks.TimeWordFirst", "word order of the weather text: the language tables"},
    {"CarEntityVisibility", "entities' visibility indices for the car shadows: the world drawing"},
    {"ScreenServices.replayBarRelease", "the replay position bar's drag: the replay controls"},
    {"SkinServices.queueAdd", "the skin download queue: multiplayer skin downloads"},
    {"SkinServices.garagePreview", "the garage's preview car: the garage screen"},
    {"SkinServices.selectionPreview", "the car selection's preview car: the car menus"},
    {"RacePreviewHooks.OptionsShown", "the options screen over the race setup: the options"},
    {"SetupConnHooks.ConnAtPosition", "the connections' display order: multiplayer sessions"},
    {"SetupConnHooks.HostOptionsOpen", "the host options screen: multiplayer host setup"},
    {"CommandServices.setViewValue", "the head and wheel values of the cockpit views"},
    {"InputHooks.gearChangeMode", "the gear-change option's force-feedback shifter: the menus"},
    {"CommandServices.setShifter", "\"shifter\": the control sets"},
    {"CommandServices.setAutoClutch", "\"autoclutch\": the control sets"},
    {"CommandServices.steerReduction", "\"speedreduce\", \"reducehalf\": the steering settings"},
    {"CommandServices.selectCar", "\"car\": the car menus"},
    {"CommandServices.garageLoadColours", "\"colour\" with the garage open: the garage screen"},
    {"CommandServices.sendPlayerChanges", "\"player\" sent to the others: multiplayer sessions"},
    {"CommandServices.spectatePlayer", "\"spec\" with a name: multiplayer host commands"},
    {"CommandServices.entryOpenRaceSetup", "\"sp\": the entry screen"},
    {"CommandServices.directJoin", "\"mp\": the entry screen and the guest join"},
    {"CommandServices.requestAddAi", "\"ai\": multiplayer sessions"},
    {"CommandServices.zoRudStatus", "the ZoRud status line: the ZoRud interface"},
    {"CommandServices.hostCommand", "the host commands: multiplayer host commands"},
    {"CommandServices.sendChatPacket", "chat to the other players: multiplayer guest connections"},
};

// Fails for every declared entry the list above does not check, every empty entry that neither
// list allows, and every waiting entry that is filled after all (take it off kWaitingHooks).
// tolerated: entries that may be empty or filled in this kind of run.
inline void ExpectHooksFilled(const std::vector<AllowedEmpty>& tolerated = {})
{
    // Taken once, so all checks below judge the same state. Called before start-up has run, it
    // would report nearly the whole list as empty.
    const std::vector<HookEntry> entries = ProgramHookEntries();
    std::set<std::string> listed;
    for (const HookEntry& e : entries)
        listed.insert(e.name);
    // This comparison runs one way. A declared name that is not listed fails, while a listed name
    // that the scan did not find is accepted, which hand-written entries such as KbSettingValues
    // rely on. EXPECT_TRUE lets the loop go on, so one run names every gap.
    for (const std::string& name : DeclaredHookEntries())
        EXPECT_TRUE(listed.count(name)) << name << " is declared in src/ but not checked here";
    // "Table.*" stands for every entry of the table.
    auto allows = [](const std::string& pattern, const std::string& name) {
        // Compares everything but the star and keeps the dot. For "LayoutHooks.*", 13 characters
        // long, the first 12 must agree: "LayoutHooks.Queue" matches, and a table whose name
        // merely starts with LayoutHooks does not. A name shorter than that compares unequal
        // without reading out of range. The size test comes first because it keeps size() - 2 from
        // wrapping round on a very short pattern.
        if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0)
            return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
        // Without the wildcard ending the whole name must agree, so an allowance for "LayoutHooks"
        // alone would cover none of its entries.
        return name == pattern;
    };
    // Takes a pointer and a count so that it serves both the fixed array and the caller's vector.
    // With the default empty vector data() may be null, but the count is 0 and the pointer is
    // never read.
    auto anyAllows = [&](const AllowedEmpty* list, size_t count, const std::string& name) {
        for (size_t i = 0; i < count; ++i)
            if (allows(list[i].name, name))
                return true;
        return false;
    };
    const size_t waitingCount = std::size(kWaitingHooks);
    // The joined copy serves only the spelling check that follows. The verdict on each hook looks
    // at the two lists separately, because they have different rules: a waiting hook must be
    // empty, a tolerated one may be either.
    std::vector<AllowedEmpty> all(std::begin(kWaitingHooks), std::end(kWaitingHooks));
    all.insert(all.end(), tolerated.begin(), tolerated.end());
    // Guards against stale allowances. If a hook is renamed or removed, its old line would
    // otherwise stay in the list unnoticed and excuse nothing. One match is enough, so "Table.*"
    // passes as soon as the table has a single listed entry.
    for (const AllowedEmpty& a : all) {
        bool known = false;
        for (const std::string& name : listed)
            known = known || allows(a.name, name);
        EXPECT_TRUE(known) << a.name << " is no hook entry";
    }
    // Empty hooks are gathered into one text and reported together at the end, so a start-up step
    // that was skipped shows as a single failure with the full list.
    std::string empty;
    for (const HookEntry& e : entries) {
        // Four outcomes follow from these two flags. An empty hook on neither list fails. An empty
        // hook on either list passes. A filled hook that is only waiting fails, so the list
        // shrinks as subsystems arrive. A filled hook that is also tolerated passes:
        // SendBundleFrame, for example, fails once it is set, unless the caller tolerates it for
        // that kind of run.
        const bool waiting = anyAllows(kWaitingHooks, waitingCount, e.name);
        const bool tolerable = anyAllows(tolerated.data(), tolerated.size(), e.name);
        if (!e.filled && !waiting && !tolerable)
            empty += "  " + e.name + "\n";
        // Written as an expectation inside the loop, so each such hook gets its own message. The
        // tolerated list overrides the waiting list here, which lets one kind of run fill a hook
        // that another leaves empty.
        EXPECT_FALSE(e.filled && waiting && !tolerable)
            << e.name << " is filled now: take it off kWaitingHooks";
    }
    EXPECT_TRUE(empty.empty()) << "hook entries the program's start-up leaves empty:\n" << empty;
}
