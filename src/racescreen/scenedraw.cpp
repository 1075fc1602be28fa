#include "racescreen/scenedraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/gametime.h"
#include "core/messages.h"
#include "core/session.h"
#include "hud/cockpit.h"
#include "hud/dashboard.h"
#include "hud/hud.h"
#include "hud/views.h"
#include "input/bindings.h"
#include "net/connrecord.h"
#include "net/session.h"
#include "physics/car.h"
#include "physics/settings.h"
#include "race/aidriver.h"
#include "race/racerecord.h"
#include "race/racingline.h"
#include "race/speedplan.h"
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"
#include "render/batch.h"
#include "render/cardraw.h"
#include "render/carparts.h"
#include "render/carpieces.h"
#include "render/carshading.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/insets.h"
#include "render/materials.h"
#include "render/naturedraw.h"
#include "render/shadows.h"
#include "render/sharedtextures.h"
#include "render/textures.h"
#include "render/tracedraw.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "sound/carmixer.h"
#include "sound/carsound.h"
#include "track/meshentity.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"
#include "ui/screen.h"

int ShowRacingLine = 0;
int CarsDrawnLastFrame = 0;
SceneDrawSettings SceneSettings;

namespace {

constexpr int kClearModeScene = 2;
// Cars in the first places of the caster list whose sun shadows are drawn in detail.
constexpr int kDetailedCasters = 4;

// The race's car shadows for one view: candidates from every car of the race (the viewed
// car left out in the mirror pass), casters filled by the car drawing and rendered into
// their tiles. Returns the number of sun shadows.
int RenderCarShadows(const FxVector& eye, const Car* viewed, int mirror)
{
    const RaceRecord* race = CurrentRace;
    if (!race)
        return 0;
    ShadowCandidate candidates[MAX_PLAYERS];
    int count = 0;
    const int players = std::clamp(race->PlayerCount, 0, MAX_PLAYERS);
    for (int i = 0; i < players; i++) {
        Car* car = race->Slots[i].Car;
        if (!car || (mirror && car == viewed))
            continue;
        const CarShadowRequest r = CarShadowRequests(*car);
        if (!r.sun && !r.ground)
            continue;
        ShadowCandidate& c = candidates[count++];
        c.car = car;
        c.distanceSq = FxDistanceSq(car->Pos, eye);
        c.sun = uint8_t(r.sun ? 1 : 0);
        c.ground = uint8_t(r.ground ? 1 : 0);
    }
    const int detailed = SceneSettings.ShadowMode == 2 && !mirror;
    ShadowEntry entries[SHADOW_CASTERS];
    int carShadows = 0;
    const int n = ChooseShadowCasters(candidates, count, detailed, entries, carShadows);
    for (int i = 0; i < n; i++)
        SetCarShadowCaster(entries[i].car, i, entries[i].ground, entries[i].tag);
    if (n > 0)
        RenderShadowTextures(n, carShadows > 0 && detailed ? 64 : 32);
    return carShadows;
}

// The label over a car for this pass: its player's name, or its connection's user name while
// Ctrl and Shift are held.
void LabelCar(const PlayerSlot& slot, int mirror)
{
    NameLabelInputs in;
    in.zoom = CarZoomScale;
    in.ctrlShift = CtrlState && ShiftState;
    if (slot.Join.Conn < MAX_CONNS)
        in.connUserName = Conns[slot.Join.Conn].UserName;
    DrawNameOverCar(slot, mirror, in);
}

// Every car of the race in the view, then their transparent parts far to near. Cars other
// than the viewed car are drawn from outside; the viewed car as its view wants it (nothing in
// the mirror). The detail weights the cars leave are summed into the frame's count of cars
// drawn and cleared.
void DrawRaceCars(const RaceScreenRec& screen, const VenueCamera& camera, int mirror)
{
    const RaceRecord* race = CurrentRace;
    if (!race)
        return;
    struct Drawn {
        Car* car;
        int32_t distance;
    };
    Drawn drawn[MAX_PLAYERS];
    int count = 0;
    // Names over cars with the names panel, unless the lag is too great or the intro plays.
    const int names =
        ShowConnPanel == 1 && RaceSettings.ShowNames && LagOk() && !screen.IsIntroReplay;
    const int players = std::clamp(race->PlayerCount, 0, MAX_PLAYERS);
    for (int i = 0; i < players; i++) {
        Car* car = race->Slots[i].Car;
        if (!car)
            continue;
        const int kind =
            car == screen.ViewedCar ? ViewedCarDrawKind(screen, mirror) : CAR_DRAW_FULL;
        if (kind == CAR_DRAW_NOTHING)
            continue;
        int32_t distance = 0;
        CarDraw(*car, kind, &distance, camera.plane, camera.planeBit);
        // Outside the high and trackside cameras the viewed car carries no name.
        if (names && (car != screen.ViewedCar || ViewMode == 1 || ViewMode == 2))
            LabelCar(race->Slots[i], mirror);
        if (CarDrawData* data = FindCarDrawData(*car)) {
            CarsDrawnLastFrame += data->draw.detailWeight;
            data->draw.detailWeight = 0;
            if (data->draw.pendingAlpha >= 0)
                drawn[count++] = {car, distance};
        }
    }
    std::stable_sort(drawn, drawn + count,
                     [](const Drawn& a, const Drawn& b) { return a.distance > b.distance; });
    for (int i = 0; i < count; i++)
        CarDrawAlpha(*drawn[i].car, 1);
}

// The racing line of the viewed car's model: loaded and planned when the model changes; a
// file that cannot be read or a line that cannot be laid on the path turns the display off.
bool PrepareRacingLine(RaceScreenRec& screen, const Car& car)
{
    const Path* path = WorldPath();
    if (!path || path->NodeCount <= 0 || !TrackWorld)
        return false;
    char code[5] = {};
    std::memcpy(code, car.ShortName, 4);
    if (!screen.RacingLine.Nodes.empty() && std::strcmp(code, screen.RacingLineCar) == 0)
        return true;
    AiPathRelease(screen.RacingLine);
    screen.RacingLineCar[0] = 0;
    std::string track, file;
    if (!AiTrackCode(track, TrackWorld->VenueCode, TrackWorld->Config, TrackWorld->Reversed) ||
        !AiPathFileName(file, track.c_str(), code) ||
        !AiPathLoad(screen.RacingLine, file.c_str(), path->NodeCount)) {
        AddMessage(("Could not open file : " + file).c_str(), MSG_COLOUR_ERROR);
        AiPathRelease(screen.RacingLine);
        ShowRacingLine = 0;
        return false;
    }
    if (!AiPathBuild(screen.RacingLine, *path, AiCarHalfWidth(car))) {
        AiPathRelease(screen.RacingLine);
        ShowRacingLine = 0;
        return false;
    }
    screen.RacingLine.LineCar = const_cast<Car*>(&car);
    AiPathPrepare(screen.RacingLine);
    AiPathPlanSpeeds(screen.RacingLine, true, 1.0f, -1, PathClosed(*path), nullptr);
    std::memcpy(screen.RacingLineCar, code, sizeof code);
    return true;
}

// The ribbon of the racing line around the viewed car's node: 36 nodes either way (18 in
// the mirror), blended over what lies below.
void DrawRacingLine(const RaceScreenRec& screen, const Car& car, int mirror)
{
    const Path* path = WorldPath();
    const int nodes = int(screen.RacingLine.Nodes.size());
    const int node = car.Follower ? FollowerNode(car.Follower) : -1;
    if (!path || nodes <= 0 || node < 0)
        return;
    const int k = mirror ? 18 : 36;
    const bool closed = PathClosed(*path);
    int first = node - k, last = node + k;
    if (!closed) {
        first = std::max(first, 0);
        last = std::min(last, nodes - 1);
    } else {
        first = (first % nodes + nodes) % nodes;
        last = last % nodes;
    }
    static std::vector<RibbonVertex> ribbon;
    ribbon.clear();
    RacingLineRibbon(screen.RacingLine, first, last, closed, ribbon);
    if (ribbon.size() < 4)
        return;
    RacingLineDraw(ribbon.data(), int(ribbon.size()));
}

// One view of the scene from the camera: the car shadows, the cars and their labels, the
// racing line, and the world (the view record and the sky are the caller's).
void DrawScene(RaceScreenRec& screen, const VenueCamera& camera, int mirror)
{
    NumberPlatesBuild();
    const float keptScale = DrawDistanceScale;
    DrawDistanceScale = std::min(10.0f, DrawDistanceScale / std::max(DynamicLodFactor, 0.1f));
    if (SceneSettings.ShadowMode > 0 && ShadowErrorCode == 0 && TrackWorld->EntityCount > 0) {
        RenderCarShadows(camera.eye, screen.ViewedCar, mirror);
        if (ShadowErrorCode)
            AddMessageInt("Warning : shadow error (%d)", ShadowErrorCode, MSG_COLOUR_ERROR);
    }
    DrawRaceCars(screen, camera, mirror);
    DrawDistanceScale = keptScale;
    DrawVenueWorld(camera);
    // Over the road it lies on.
    if (ShowRacingLine && screen.ViewedCar && !screen.EditorOpen && TrackWorld->KnowledgePath &&
        PrepareRacingLine(screen, *screen.ViewedCar))
        DrawRacingLine(screen, *screen.ViewedCar, mirror);
}

// The camera of the race view as the renderer takes it, with the visibility plane of the
// viewed car's place on the path.
VenueCamera VenueCameraOf(const RaceScreenRec& screen, const RaceCameraState& cam)
{
    VenueCamera camera;
    camera.eye = cam.Eye;
    camera.back = cam.Back;
    camera.fovWidth = cam.ViewSpan;
    camera.hasRotation = cam.HasRotation;
    camera.rotation = cam.Rotation;
    camera.yawOffset = cam.YawOffset;
    // An eye between 1.2 m and 2.61 m above the road sees the scenery of the viewed car's
    // follower's plane 1; the trackside and high cameras draw everything.
    if (screen.ViewedCar && ViewMode != 1 && ViewMode != 2) {
        camera.plane = FollowerViewPlane(screen.ViewedCar->Follower, 1);
        camera.planeBit = 0;
    }
    return camera;
}

// The rear-view mirror into its texture: the scene behind the viewed car from 0.6 m ahead of
// the driver's eye, with less detail and without rubber, trees and flags where their options
// keep them out of mirrors. Returns the mirror mode drawn (0 none).
int DrawMirrorPass(RaceScreenRec& screen, float s)
{
    const int mode = MirrorModeNow(screen);
    if (!mode)
        return 0;
    Material* material = MirrorTargetMaterial();
    if (!material || !material->texture || !SetTextureTarget(material->texture, 1))
        return 0;
    const int noTrees = SceneSettings.NoTrees, noFlags = SceneSettings.NoFlags;
    const int noRubber = NoRubber;
    const float keptScale = DrawDistanceScale;
    SceneSettings.NoTrees *= 2;
    SceneSettings.NoFlags *= 2;
    NoRubber *= 2;
    const float mirrLod = std::max(CameraSettingsNow().MirrLod, 0.1f);
    DrawDistanceScale = std::min(10.0f, DrawDistanceScale / mirrLod);
    BeginFrameScene();
    ClearTarget(VenueFogColour(), D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    // The mirror's own camera; the frame's camera is placed after it.
    RaceCameraState kept = screen.Camera;
    TrackIRCamera(screen, LOOK_REAR_VIEW, 1, s);
    VenueCamera camera = VenueCameraOf(screen, screen.Camera);
    camera.fovWidth = 1.0f;
    camera.viewport[0] = 0;
    camera.viewport[1] = 128;
    camera.viewport[2] = 512;
    camera.viewport[3] = 384;
    screen.Camera = kept;
    if (SetVenueView(camera)) {
        SetCarDrawView(camera, ViewMode);
        DrawScene(screen, camera, 1);
    }
    RestoreBackBuffer();
    SceneSettings.NoTrees = noTrees;
    SceneSettings.NoFlags = noFlags;
    NoRubber = noRubber;
    DrawDistanceScale = keptScale;
    return mode;
}

}  // namespace

int ChooseShadowCasters(ShadowCandidate* candidates, int count, int detailed, ShadowEntry* out,
                        int& carShadows)
{
    carShadows = 0;
    if (!candidates || count <= 0 || !out)
        return 0;
    ShadowCandidate* end =
        std::remove_if(candidates, candidates + count,
                       [](const ShadowCandidate& c) { return !c.sun && !c.ground; });
    std::stable_sort(candidates, end, [](const ShadowCandidate& a, const ShadowCandidate& b) {
        return a.distanceSq < b.distanceSq;
    });
    const int kept = std::min(int(end - candidates), SHADOW_CASTERS);
    int listed = 0, shadows = 0;
    for (int i = 0; i < kept && shadows < SHADOW_CASTERS; i++) {
        ShadowCandidate& c = candidates[i];
        listed = i + 1;
        if (c.sun && ++shadows == SHADOW_CASTERS) {
            c.ground = 0;
            break;
        }
        if (c.ground)
            ++shadows;
    }
    int n = 0;
    for (int i = 0; i < listed; i++)
        if (candidates[i].sun)
            out[n++] = {candidates[i].car, 0, uint8_t(detailed && i < kDetailedCasters ? 1 : 0)};
    carShadows = n;
    for (int i = 0; i < listed; i++)
        if (candidates[i].ground)
            out[n++] = {candidates[i].car, 1, 0};
    return n;
}

CarViewScales CarViewScalesFor(float mainLod, float fovWidth)
{
    CarViewScales s;
    s.zoom = std::min(1.0f, 0.5f * fovWidth);
    s.lod = mainLod > 0.0f ? s.zoom / mainLod : s.zoom;
    return s;
}

void SetCarDrawView(const VenueCamera& camera, int viewMode)
{
    const CarViewScales scales = CarViewScalesFor(SceneSettings.MainLod, camera.fovWidth);
    CarLodScale = scales.lod;
    CarZoomScale = scales.zoom;
    CarSettings.shadowMode = SceneSettings.ShadowMode;
    CarSettings.shine = SceneSettings.CarShine;
    CarSettings.internalShow = SceneSettings.InternalShow;
    CarSettings.mpSpeedup = SceneSettings.MpSpeedup;
    CarSettings.mpDrawDist = int(SceneSettings.MpDrawDist);
    // The chase and trackside cameras are outside every car.
    CarSettings.externalCamera = viewMode == 1 || viewMode == 2 ? 1 : 0;
    PartsView.internalShow = SceneSettings.InternalShow;
    // The race scene has no cockpit or custom view yet: no seat adjustment, no hidden driver
    // and the head looks straight ahead.
    PartsView.hideDriver = 0;
    for (int k = 0; k < 5; k++)
        PartsView.seatShift[k] = PartsView.seatLower[k] = 0.0f;
    PartsView.headYaw = 0.0f;
    PartsView.headInput = 0.0f;
    CarSettings.hideDriver = PartsView.hideDriver;
}

void SetRaceListener(const RaceScreenRec& screen, const VenueCamera& camera)
{
    const Car& car = *screen.ViewedCar;
    // The listener hears level with the road, facing where the camera looks.
    float fx = -float(camera.back.x), fy = -float(camera.back.y);
    const float len = std::sqrt(fx * fx + fy * fy);
    if (len > 0.0f) {
        fx /= len;
        fy /= len;
    } else {
        fx = 0.0f;
        fy = 1.0f;
    }
    Matrix3 axes = {{{fy, fx, 0.0f}, {-fx, fy, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    // The high and trackside cameras hear the cars from afar; the cockpit hears its own car
    // from within, muffled; a trackside camera stands still.
    // A custom view whose eye lies outside the car's body hears it from outside.
    const int outside = ViewMode == 4 && !screen.Camera.CustomEyeInside;
    const int viewKind = ViewMode == 1 || ViewMode == 2 ? 2 : (ViewMode == 3 ? 0 : 1);
    const int inCar = (ViewMode == 3 || ViewMode == 4) && !outside;
    const Vec3 velocity = ViewMode == 2 ? Vec3{0.0f, 0.0f, 0.0f} : car.Vel;
    SetSoundListener(camera.eye, velocity, axes, &car, inCar, viewKind, ViewMode,
                     screen.EditorOpen);
}

int ViewedCarDrawKind(const RaceScreenRec& screen, int mirror)
{
    if (screen.EditorOpen)
        return CAR_DRAW_FULL;
    if (mirror)
        return CAR_DRAW_NOTHING;
    // The F key: the viewed car too is drawn as the others see it.
    if (DrawCarsAsExternal)
        return CAR_DRAW_FULL;
    if (ViewMode == 3)
        return CAR_DRAW_COCKPIT;
    if (ViewMode == 4)
        return screen.Camera.CustomDrawKind;
    return CAR_DRAW_FULL;
}

int MirrorModeNow(const RaceScreenRec& screen)
{
    if (!screen.ViewedCar || screen.EditorOpen || screen.LookRequest == LOOK_REAR_VIEW)
        return 0;
    int mode = 0;
    if (ViewMode == 3) {
        mode = SceneSettings.MirrorInternal;
    } else if (ViewMode == 4) {
        mode = CockpitViews.customMirror;
        // The mirror of the car's model shows only while the custom view draws the body.
        if (CockpitViews.customDraw < 2)
            mode &= ~1;
    }
    // A held look key keeps only the model's mirror.
    if (screen.LookRequest != LOOK_NONE)
        mode &= 1;
    return mode & 3;
}

namespace {

constexpr float kAngleUnits = 10430.378f;  // 16-bit angle units per radian

// The window's pixel column x on the device's surface (they differ while a mode change waits).
int SurfaceColumn(int x)
{
    if (ScreenWidth <= 0 || ScreenWidth == DeviceSurfaceWidth)
        return x;
    return int(int64_t(x) * DeviceSurfaceWidth / ScreenWidth);
}

// The scene through the view layout: the driving views one per screen of a multi-screen split,
// each turned by its heading with its own span and projection centre; the trackside and high
// cameras in the centre screen's columns. 0 when the frame could not start.
int DrawLayoutViews(RaceScreenRec& screen, VenueCamera& camera)
{
    const bool external = ViewMode == 1 || ViewMode == 2;
    const int screens = external || screen.EditorOpen ? 1 : ScreenViewCount;
    const bool confined = external && (CentreColumns[0] > 0 || CentreColumns[1] < ScreenWidth);
    // A zoomed trackside camera sees far: its detail follows the zoom.
    const float zoom = 0.5f * camera.fovWidth;
    const float keptScale = DrawDistanceScale;
    if (zoom < 1.0f)
        DrawDistanceScale *= zoom;
    for (int i = 0; i < screens; i++) {
        VenueCamera view = camera;
        if (screens > 1) {
            const ScreenViewRecord& v = ScreenViews[i];
            view.viewport[0] = SurfaceColumn(v.firstColumn);
            view.viewport[2] = SurfaceColumn(v.endColumn);
            view.viewport[3] = DeviceSurfaceHeight;
            view.fovWidth = v.span;
            view.offsetX = v.shift;
            view.yawOffset = int32_t(camera.yawOffset + std::lround(v.heading * kAngleUnits));
        } else if (confined) {
            view.viewport[0] = SurfaceColumn(CentreColumns[0]);
            view.viewport[2] = SurfaceColumn(CentreColumns[1]);
            view.viewport[3] = DeviceSurfaceHeight;
        }
        if (!BeginVenueScreen(view, i == 0)) {
            DrawDistanceScale = keptScale;
            return i > 0;
        }
        if (i == 0 && confined)
            ClearOutsideColumns(view.viewport[0], view.viewport[2]);
        SetCarDrawView(view, ViewMode);
        DrawScene(screen, view, 0);
    }
    DrawDistanceScale = keptScale;
    return 1;
}

}  // namespace

void DrawRaceScene(RaceScreenRec& screen, int)
{
    const RaceRecord* race = CurrentRace;
    SceneWindInput wind;
    wind.frameGameMs = FrameGameMs;
    wind.stepLow = race ? uint8_t(race->StepCount & 0xFF) : 0;
    wind.hideTrees = SceneSettings.NoTrees == 2;
    wind.hideFlags = SceneSettings.NoFlags == 2 || !race || race->WindLevel == 0;
    // Without graphics (a host, a headless race) nothing ever shows the swaying trees: their
    // 384 points would cost a car's collision pass every step for nothing.
    wind.frozen = DedicatedLevel || ReplayPaused || !GraphicsWanted;
    UpdateSceneWind(wind);
    if (DedicatedLevel)
        return;
    const bool drawn = Device && TrackWorld && ClearModeTop() == kClearModeScene &&
                       !DrawingSuspended && GraphicsWanted;
    const float s = float(FrameRealMs) * 0.001f;
    screen.MirrorDrawn = drawn ? DrawMirrorPass(screen, s) : 0;
    // The dashboard texture before the scene, so the cockpit shows this frame's instruments;
    // the rear view sees no dashboard.
    screen.DashInset = nullptr;
    if (drawn && screen.ViewedCar && NeedDashTexture() && screen.LookRequest != LOOK_REAR_VIEW)
        screen.DashInset = DrawDashboard(*screen.ViewedCar, RaceFrameRate);

    // The frame's camera, with or without graphics: the car sound hears from it. Without a
    // viewed car only a drawn scene needs one (it looks at the grid).
    if (!screen.ViewedCar && !drawn)
        return;
    FieldOfViewKeys(screen, IsControlPressed(CONTROL_ZOOM_IN), IsControlPressed(CONTROL_ZOOM_OUT),
                    FrameRealMs, s);
    SetupFrameCamera(screen, s);
    if (ViewMode == 1)
        screen.Camera.ViewSpan = 1.0f;
    else if (ViewMode == 2)
        TvCameraKeys(screen, s);
    if (!screen.ViewedCar)
        return;
    VenueCamera camera = VenueCameraOf(screen, screen.Camera);
    SetRaceListener(screen, camera);
    if (!drawn || !DrawLayoutViews(screen, camera))
        return;
    // The mirror inset over the view, unless a look key is held.
    if ((screen.MirrorDrawn & 2) && screen.LookRequest == LOOK_NONE) {
        SetScreenMapping(0.0f, 0.0f, 1.0f, 1.0f);
        DrawMirrorQuad(MirrorTargetMaterial(), ViewMode >= 3 ? screen.Camera.HeadPitch : 0.0f, 0);
    }
    // The displays over the race go where the interface goes (the layout's centre screen).
    UseInterfaceMapping();
    EndFrameScene();
}
