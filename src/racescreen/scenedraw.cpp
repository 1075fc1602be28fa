#include "racescreen/scenedraw.h"

#include <algorithm>
#include <cmath>

#include "core/gametime.h"
#include "core/messages.h"
#include "core/session.h"
#include "physics/car.h"
#include "race/racerecord.h"
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"
#include "render/cardraw.h"
#include "render/carparts.h"
#include "render/carpieces.h"
#include "render/carshading.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/naturedraw.h"
#include "render/shadows.h"
#include "render/worlddraw.h"
#include "sound/carmixer.h"
#include "sound/carsound.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"

int ShowRacingLine = 0;
int CarsDrawnLastFrame = 0;
SceneDrawSettings SceneSettings;

namespace {

constexpr int kClearModeScene = 2;
// Cars in the first places of the caster list whose sun shadows are drawn in detail.
constexpr int kDetailedCasters = 4;

float DistanceSq(const FxVector& a, const FxVector& b)
{
    const float dx = float(FxWrapSub(a.x, b.x)) / 65536.0f;
    const float dy = float(FxWrapSub(a.y, b.y)) / 65536.0f;
    const float dz = float(FxWrapSub(a.z, b.z)) / 65536.0f;
    return dx * dx + dy * dy + dz * dz;
}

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
        c.distanceSq = DistanceSq(car->Pos, eye);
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

// Every car of the race in the view, then their transparent parts far to near. The detail
// weights the cars leave are summed into the frame's count of cars drawn and cleared.
void DrawRaceCars(const VenueCamera& camera)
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
    const int players = std::clamp(race->PlayerCount, 0, MAX_PLAYERS);
    for (int i = 0; i < players; i++) {
        Car* car = race->Slots[i].Car;
        if (!car)
            continue;
        int32_t distance = 0;
        CarDraw(*car, CAR_DRAW_FULL, &distance, camera.plane, camera.planeBit);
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

void RaceSceneCamera(const Car& car, int viewMode, VenueCamera& camera)
{
    const FxVector target = {car.Pos.x, car.Pos.y, FxWrapAdd(car.Pos.z, 65536)};
    if (viewMode == 2 && TrackWorld) {
        const int entity = FindCameraForPoint(target);
        if (entity >= 0) {
            VenueCameraFromEntity(target, entity, camera);
            return;
        }
    }
    // Body y is the car's forward axis; the view looks along it and a little down.
    const float fx = car.Orient.m[0][1], fy = car.Orient.m[1][1];
    float len = fx * fx + fy * fy;
    float hx = 0.0f, hy = 1.0f;
    if (len > 1e-6f) {
        len = std::sqrt(len);
        hx = fx / len;
        hy = fy / len;
    }
    camera.eye = {FxWrapSub(car.Pos.x, FxFromFloat(6.0f * hx)),
                  FxWrapSub(car.Pos.y, FxFromFloat(6.0f * hy)),
                  FxWrapAdd(car.Pos.z, FxFromFloat(2.5f))};
    camera.back = {FxFromFloat(-hx), FxFromFloat(-hy), FxFromFloat(0.3f)};
    camera.fovWidth = 2.0f;
    // An eye between 1.2 m and 2.61 m above the road sees the scenery of the viewed car's
    // follower's plane 1; the trackside cameras stand higher and draw everything.
    camera.plane = FollowerViewPlane(car.Follower, 1);
    camera.planeBit = 0;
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
    const int viewKind = ViewMode == 1 || ViewMode == 2 ? 2 : (ViewMode == 3 ? 0 : 1);
    const int inCar = ViewMode == 3 || ViewMode == 4;
    const Vec3 velocity = ViewMode == 2 ? Vec3{0.0f, 0.0f, 0.0f} : car.Vel;
    SetSoundListener(camera.eye, velocity, axes, &car, inCar, viewKind, ViewMode,
                     screen.EditorOpen);
}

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
    if (DedicatedLevel || !screen.ViewedCar)
        return;
    // The car sound hears from the camera, with or without graphics.
    VenueCamera camera;
    RaceSceneCamera(*screen.ViewedCar, ViewMode, camera);
    SetRaceListener(screen, camera);

    if (!Device || !TrackWorld || ClearModeTop() != kClearModeScene || DrawingSuspended)
        return;
    if (!BeginVenueView(camera))
        return;
    SetCarDrawView(camera, ViewMode);
    if (SceneSettings.ShadowMode > 0 && ShadowErrorCode == 0 && TrackWorld->EntityCount > 0) {
        RenderCarShadows(camera.eye, screen.ViewedCar, 0);
        if (ShadowErrorCode)
            AddMessageInt("Warning : shadow error (%d)", ShadowErrorCode, MSG_COLOUR_ERROR);
    }
    DrawRaceCars(camera);
    FinishVenueView(camera);
}
