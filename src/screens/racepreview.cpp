// The race setup's preview car and the grid's skins.
#include "screens/racepreview.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/fixed.h"
#include "core/gametime.h"
#include "core/log.h"
#include "core/session.h"
#include "core/strings.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "physics/carread.h"
#include "race/carhooks.h"
#include "race/joinrecord.h"
#include "race/racerecord.h"
#include "render/batch.h"
#include "render/cardraw.h"
#include "render/carparts.h"
#include "render/carpieces.h"
#include "render/carshading.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/sharedtextures.h"
#include "render/skins.h"
#include "render/textures.h"
#include "render/view.h"
#include "render/wheeldraw.h"
#include "screens/menusettings.h"
#include "screens/racesetup.h"
#include "screens/trackmap.h"
#include "track/path.h"
#include "track/world.h"
#include "ui/messagetexts.h"
#include "ui/screen.h"

// Keeps one real car beside the race setup, draws it turning next to a map of the track, and loads
// the skins of the grid's drivers. ChoosePreviewCar gathers what the selected grid row or the
// profile asks for, compares it with what was last built, and then rebuilds the car or exchanges
// just its skin or part animation. StepPreviewCar runs its physics and DrawPreview borrows the
// main view to show it. LoadNextGridSkin works through the grid by marks on the slots, which
// MarkCarGraphicsReload clears.
Car* PreviewCar = nullptr;
// Hooks into the rest of the game. They may be left unset, so the code here tests a hook before
// calling it.
RacePreviewHookTable RacePreviewHooks;

namespace {

// Angles are 16-bit with 65536 units to a turn: 3641 * 360 / 65536 is 20 degrees, and 10922 below
// gives 60.
constexpr int32_t kCameraPitch = 3641;  // 20 degrees down onto the car
constexpr int32_t kLightPitch = 10922;  // the sun 60 degrees up
constexpr float kEyeDistance = 12.0f;   // m from the aimed point
constexpr float kAimDrop = 1.5625f;     // m: the aimed point lies below the car's origin
// The heading turns 4 units per game millisecond: one turn in 16.384 s.
constexpr uint32_t kTurnPerMs = 4;
constexpr float kPreviewLod = 0.1f;
constexpr uint32_t kMapOutline = 0xFF808080u;
constexpr uint32_t kMapFinish = 0xFFFFFF80u;
constexpr uint32_t kMapCheckpoint = 0xFFE0E0E0u;
constexpr float kFixedOne = 65536.0f;
const char kDefaultSkin[] = "DEFAULT";
const char kHelmetCode[] = "HEL";

// What the preview car was last built with, beside what the screen keeps (name, mass, setup).
struct BuiltLook {
    // The setup asked for: the car's own may differ where its reader fitted it to the car,
    // and comparing with that would build the car again every frame.
    CarSetup setup = {};
    // The colours as they were asked for, before LoadPreviewCar puts a separate skin name into its
    // own copy.
    CarColourRecord colours = {};
    // Eight raw bytes without a guaranteed terminator, so they are compared with memcmp and not as
    // text.
    char plate[8] = {};
    char skin[16] = {};
    int32_t partAnim = -1;
};
BuiltLook built;

// The car the preview should show this frame.
struct ShownCar {
    char carName[SETUP_NAME_SIZE] = {};
    int32_t mass = 0;
    int32_t partAnim = -1;
    CarSetup setup = {};
    CarColourRecord colours = {};
    int32_t skinPresent = 0;
    char skin[16] = {};
    uint32_t skinValue = 0;
    PlayerJoin join;
    // Set for the profile's car and for local human drivers. If such a car is not in the car
    // table, ChoosePreviewCar falls back to the default car and takes the local drivers off the
    // grid.
    bool mustBeKnown = false;
};

// Null becomes an empty name, and a long one is cut with its terminator kept. Passing the text
// through "%s" keeps percent signs in a name from being read as a format.
void CopyName(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

bool SetupIsEmpty(const CarSetup& setup)
{
    // The test runs on the packed bytes, so padding inside CarSetup plays no part. An empty setup
    // means "not known yet" to ChoosePreviewCar and "use the car's own" to LoadPreviewCar.
    uint8_t bytes[SETUP_BYTES];
    SetupToBytes(setup, bytes);
    for (uint8_t b : bytes)
        if (b)
            return false;
    return true;
}

bool ColoursAreEmpty(const CarColourRecord& c)
{
    // The skin name is part of the record, so colours that are zero but carry a skin name do not
    // count as empty. LoadPreviewCar relies on this to pass such a record to the reader.
    const CarColourRecord zero = {};
    return std::memcmp(&c, &zero, sizeof c) == 0;
}

void FreePreviewCar()
{
    // The pointer is cleared at once because the stepping, drawing and choosing functions test it
    // to learn whether a car exists.
    delete PreviewCar;
    PreviewCar = nullptr;
}

// The row the preview follows, -1 for the profile's car.
int ShownRow(const RaceRecord* race)
{
    if (!race || race->SelectedSlot < 0 || race->SelectedSlot >= race->PlayerCount)
        return -1;
    return race->SelectedSlot;
}

bool ShownFromProfile(const RaceSetupScreen& screen, ShownCar& out)
{
    PreviewProfile profile;
    if (!RacePreviewHooks.ProfileCar || !RacePreviewHooks.ProfileCar(profile))
        return false;
    CopyName(out.carName, sizeof out.carName, profile.CarName);
    out.mass = profile.Mass;
    // ChoosePreviewCar has filled these through the ProfileLook hook after a reset, and
    // LoadPreviewCar replaces the setup with the one the car ended up with.
    out.setup = screen.PreviewSetup;
    out.colours = screen.PreviewColours;
    CopyName(out.skin, sizeof out.skin, profile.Skin[0] ? profile.Skin : out.colours.skin);
    out.skinValue = profile.SkinValue;
    LocalJoinRecord(out.join, JoinSettings{});
    // A negative animation in the profile means no choice, and the driver model of the local join
    // record stands in.
    out.partAnim = profile.PartAnim >= 0 ? profile.PartAnim : out.join.DriverModel;
    out.mustBeKnown = true;
    return true;
}

void ShownFromSlot(const PlayerSlot& slot, ShownCar& out)
{
    CopyName(out.carName, sizeof out.carName, slot.Look.CarName);
    // The slot keeps no handicap of its own: the grid shows cars as built.
    out.mass = 0;
    out.partAnim = slot.Join.DriverModel;
    SetupFromBytes(out.setup, slot.Look.Setup);
    out.colours = slot.Look.Colour;
    out.skinPresent = slot.Look.SkinPresent;
    CopyName(out.skin, sizeof out.skin, slot.Look.Colour.skin);
    out.skinValue = uint32_t(slot.Look.SkinPresent);
    out.join = slot.Join;
    out.mustBeKnown = slot.Join.Type == PLAYER_LOCAL_HUMAN;
}

// A new skin on the same car: the car's render models go and are built again with it by the
// next draw, which loads the texture; the car itself stays.
void SwapPreviewSkin(const char* skin, uint32_t value)
{
    // Recorded first, so that the next frame's comparison finds the skin unchanged. The caller
    // must have a preview car, as it is dereferenced below.
    CopyName(built.skin, sizeof built.skin, skin);
    CarDrawData& draw = CarDrawDataOf(*PreviewCar);
    CopyName(draw.skinName, sizeof draw.skinName, skin);
    draw.skinValue = int32_t(value);
    FreeCarRenderModels(*PreviewCar);
}

// The camera of DrawPreview, with the sun turned with it.
void SetPreviewView(const RaceSetupScreen& screen, float aspect)
{
    int32_t eye[3], back[3];
    PreviewCamera(screen.PreviewHeading, aspect, eye, back);
    for (int k = 0; k < 3; ++k) {
        MainView.eye[k] = eye[k];
        MainView.back[k] = back[k];
    }
    // The sum is cut to 16 bits, which is a wrap at a full turn: 65000 + 1000 becomes 464. The sun
    // keeps a fixed angle to the camera, so the lighting seems still while the car turns.
    const uint16_t light = uint16_t(screen.PreviewHeading + screen.LightOffset);
    const float angle = float(light) * 3.14159265f / 32768.0f;
    MainView.sunCos = std::cos(angle);
    MainView.sunSin = std::sin(angle);
    // The same light heading gives the sun's direction in fixed point, taken from the matrix's
    // second column as in PreviewCamera. The view matrix is built last, once the fields of
    // MainView are set.
    FxMatrix m;
    FxHeadingPitch(m, light, kLightPitch);
    for (int k = 0; k < 3; ++k)
        MainView.sunDir[k] = m.m[k][1];
    BuildViewMatrix();
}

// The map of the loaded configuration's path ring: north up, scaled to the ring's radius,
// the start line's nodes light yellow and the checkpoints' light grey.
struct MapPlace {
    const Path* path;
    // size is half the map's width: the ring spans left to left + 2 * size across and top to top +
    // 2 * k * size down. k is the screen ratio, which keeps the ring from being squashed.
    float left, top, size, k;
    float halfWidth;  // m
};

void MapPoint(const MapPlace& m, int32_t x, int32_t y, float* sx, float* sy)
{
    // Offsets and radius are both fixed point, so their units cancel. With left 0.2 and size 0.4
    // the centre lands at x 0.6, and a point one radius to the east at 1.0. The radius must not be
    // zero, which DrawSetupMap ensures.
    const float radius = float(m.path->Radius);
    const float dx = float(FxWrapSub(x, m.path->Centre.x));
    const float dy = float(FxWrapSub(y, m.path->Centre.y));
    *sx = dx * m.size / radius + m.left + m.size;
    *sy = dy * -(m.k * m.size / radius) + m.top + m.k * m.size;
}

void MapNode(const void* context, int index, float edges[4], uint32_t* colour)
{
    const MapPlace& m = *static_cast<const MapPlace*>(context);
    const PathNode& n = m.path->Nodes[index];
    // The centre across the road lies a third of the way from the limits' middle.
    const float across = (n.SmoothLeft + n.SmoothRight) * (21823.0f / kFixedOne);
    for (int side = 0; side < 2; ++side) {
        // Side 0 is the left edge and side 1 the right. The offset runs along (DirY, -DirX), to
        // the right of travel: for a node heading north (0, 1) a positive value moves the point
        // east.
        const float off = across + (side ? m.halfWidth : -m.halfWidth);
        MapPoint(m, n.Pos.x + int32_t(n.DirY * off * kFixedOne),
                 n.Pos.y + int32_t(-n.DirX * off * kFixedOne), &edges[side * 2],
                 &edges[side * 2 + 1]);
    }
    *colour = kMapOutline;
    // The finish node is tested first, so a node that is also a checkpoint gets the finish colour.
    // Negative checkpoint entries are skipped.
    if (index == m.path->FinishNode)
        *colour = kMapFinish;
    else
        for (int32_t c : m.path->CheckpointNode)
            if (c >= 0 && index == c)
                *colour = kMapCheckpoint;
}

void DrawSetupMap(const Path& path, float left, float top, float size)
{
    // The ring is drawn for a path with both flags set and at least two nodes; otherwise the map
    // stays out.
    if (path.NodeCount < 2 || !path.Nodes ||
        (path.Flags & (PATH_CLOSED | PATH_TIMING)) != (PATH_CLOSED | PATH_TIMING))
        return;
    // MapPoint divides by the radius, so zero has to be turned away here.
    if (path.Radius <= 0)
        return;
    const float radiusM = float(path.Radius) / kFixedOne;
    // The half width grows with the root of the radius: 20 m at 1000 m and 10 m at 250 m. On the
    // map that is 2% and 4% of size, so small tracks do not become blobs nor large ones hairlines.
    const MapPlace place{&path,
                         left,
                         top,
                         size,
                         ScreenRatio > 0 ? ScreenRatio : 1.0f,
                         20.0f * std::sqrt(radiusM / 1000.0f)};
    SetScreenMapping(0.0f, 0.0f, 1.0f, 1.0f);
    DrawMapRing(path.NodeCount, 1, MapNode, &place);
}

bool OptionsShown()
{
    // An unset hook counts as not shown. While the options are shown DrawPreview leaves out both
    // the map and the car.
    return RacePreviewHooks.OptionsShown && RacePreviewHooks.OptionsShown();
}

}  // namespace

void PreviewCamera(uint16_t heading, float aspect, int32_t eye[3], int32_t back[3])
{
    FxMatrix turn;
    FxRotationZ(turn, heading);
    // The aim is moved sideways by twice the aspect, 3.2 m at 1.6, and turned with the heading.
    // The car therefore keeps its place at one side of the picture while the camera circles.
    const FxVector offset{FxFromFloat(2.0f * aspect), 0, FxFromFloat(-kAimDrop)};
    FxVector aim;
    FxMatrixApply(turn, offset, aim);
    FxMatrix look;
    FxHeadingPitch(look, heading, kCameraPitch);
    // The second column of the matrix is the direction from the aimed point back to the camera.
    const int32_t d[3] = {look.m[0][1], look.m[1][1], look.m[2][1]};
    const int32_t distance = FxFromFloat(kEyeDistance);
    const int32_t a[3] = {aim.x, aim.y, aim.z};
    for (int k = 0; k < 3; ++k) {
        back[k] = d[k];
        // Both factors are 16.16 fixed point, and 786432 (12 m) times 65536 does not fit 32 bits.
        // The product is taken in 64 bits and shifted back, giving 786432 again for a component of
        // 1.
        eye[k] = a[k] + int32_t((int64_t(distance) * d[k]) >> 16);
    }
}

void ResetPreview()
{
    FreePreviewCar();
    if (RaceSetupScreenPtr) {
        // The emptied name makes the comparison in ChoosePreviewCar fail, which leads to a fresh
        // build. The race's selection returns to -1 as well.
        RaceSetupScreenPtr->PreviewCarName[0] = 0;
        RaceSetupScreenPtr->PreviewDirty = 1;
    }
    if (RaceRecord* race = CurrentRace) {
        race->SelectionMs = 0;
        race->SelectedSlot = -1;
    }
}

bool LoadPreviewCar(RaceSetupScreen& screen, const char* carName, int32_t mass,
                    const CarSetup* setup, const CarColourRecord* colours, int, int partAnim,
                    const PlayerJoin* join, const char* skinName, uint32_t skinValue)
{
    // An empty name returns before anything is freed, so the present car stays. Past this point
    // the old car is gone even if the new one fails.
    if (!carName || !carName[0])
        return false;
    FreePreviewCar();
    // Kept even when the car cannot be built, so that it is not tried again every frame.
    CopyName(screen.PreviewCarName, sizeof screen.PreviewCarName, carName);
    // Only the car table's cars have files: a name from elsewhere never becomes a path.
    const int index = CarIndexByName(carName);
    if (index < 0)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "data\\veh\\%s.veh", CarModelTable[index].code);
    LogPrintf("Race setup : %s", path);

    // A copy, so that a separate skin name can replace the one in the colours without touching the
    // caller's record.
    CarColourRecord look = colours ? *colours : CarColourRecord{};
    if (skinName && skinName[0])
        CopyName(look.skin, sizeof look.skin, skinName);
    const bool customSetup = setup && !SetupIsEmpty(*setup);
    const bool customColours = !ColoursAreEmpty(look);
    // One byte longer than the join record's plate, so the text ends in a zero even when all eight
    // characters are used.
    char plate[9] = {};
    if (join)
        std::memcpy(plate, join->Plate, 8);
    // Without a join record the car is right-hand drive; the driver-left flag is what clears it.
    const int flags = join && (join->Flags & PLAYER_DRIVER_LEFT) ? 0 : CARREAD_RIGHT_HAND;

    Car* car = new Car;
    // Set before the file is read, so the reader already sees a preview car.
    car->IsPreview = 1;
    const bool ok = ReadCarFile(*car, path, flags, partAnim, customSetup ? -1 : 0,
                                customSetup ? setup : nullptr, customColours ? -1 : 0,
                                customColours ? &look : nullptr, skinValue, plate);
    if (!ok) {
        delete car;
        return false;
    }
    PreviewCar = car;
    // Handbrake value and 16-bit input are both put at full, so the car is held while
    // StepPreviewCar runs its physics.
    car->Handbrake = 1.0f;
    car->CarInputs[CAR_INPUT_HANDBRAKE] = 65535;
    screen.PreviewMass = mass;
    // The screen gets the setup the car ended up with, while built keeps the one asked for.
    screen.PreviewSetup = car->Setup;
    built.setup = setup ? *setup : CarSetup{};
    built.colours = colours ? *colours : CarColourRecord{};
    std::memcpy(built.plate, plate, sizeof built.plate);
    CopyName(built.skin, sizeof built.skin, skinName);
    built.partAnim = partAnim;
    return true;
}

void ChoosePreviewCar(RaceSetupScreen& screen)
{
    RaceRecord* race = CurrentRace;
    // Also entered when the selected row lies past the end of the grid, as after drivers have
    // left.
    if (screen.PreviewDirty || (race && race->SelectedSlot >= race->PlayerCount)) {
        if (race && race->SelectedSlot >= race->PlayerCount)
            race->SelectedSlot = -1;
        ResetPreview();
        // Cleared after ResetPreview, which sets the flag itself; the other order would rebuild
        // the car on every frame.
        screen.PreviewDirty = 0;
        if (race)
            RaceResetSelection(*race);
        PreviewProfile profile;
        // Asked after the selection was reset, so ShownRow gives the new row. The profile's setup
        // and colours are fetched when no row is followed.
        if (ShownRow(race) < 0 && RacePreviewHooks.ProfileLook && RacePreviewHooks.ProfileCar &&
            RacePreviewHooks.ProfileCar(profile) && profile.CarName[0])
            RacePreviewHooks.ProfileLook(profile.CarName, screen.PreviewSetup,
                                         screen.PreviewColours);
    }

    ShownCar shown;
    const int row = ShownRow(race);
    if (row >= 0)
        ShownFromSlot(race->Slots[row], shown);
    else if (!ShownFromProfile(screen, shown))
        return;
    // Without a name or setup there is nothing to build yet, and the present car is left as it is.
    if (!shown.carName[0] || SetupIsEmpty(shown.setup))
        return;

    // A failed load has recorded the name too, so it is not repeated here on the next frame.
    if (!EqualNoCase(shown.carName, screen.PreviewCarName))
        LoadPreviewCar(screen, shown.carName, shown.mass, &shown.setup, &shown.colours,
                       shown.skinPresent, shown.partAnim, &shown.join, shown.skin, shown.skinValue);
    // An unknown car is never built, so this check cannot wait for a preview car.
    if (shown.mustBeKnown && CarIndexByName(shown.carName) < 0) {
        if (RacePreviewHooks.DefaultSelectedCar)
            RacePreviewHooks.DefaultSelectedCar();
        // Runs from the last row to the first, so that rows closing up after a removal cannot make
        // it skip a driver. Without a race the count is 0 and the slots are not touched.
        for (int i = (race ? race->PlayerCount : 0) - 1; i >= 0; --i)
            if (race->Slots[i].Join.Type == PLAYER_LOCAL_HUMAN)
                RemoveGridDriver(i);
        return;
    }
    if (!PreviewCar)
        return;

    const bool samePlate = std::memcmp(built.plate, shown.join.Plate, 8) == 0;
    // The skin name and the part animation are left out on purpose of this test: they can be
    // exchanged on the existing car below, without reading its file again.
    const bool sameLook =
        samePlate && shown.mass == screen.PreviewMass && !SetupDiffers(shown.setup, built.setup) &&
        std::memcmp(&shown.colours.colours, &built.colours.colours, sizeof shown.colours.colours) ==
            0;
    if (!sameLook) {
        LoadPreviewCar(screen, shown.carName, shown.mass, &shown.setup, &shown.colours,
                       shown.skinPresent, shown.partAnim, &shown.join, shown.skin, shown.skinValue);
        // The new build already carries the wanted animation and skin, so the lighter steps below
        // are not needed.
        return;
    }
    if (shown.partAnim != built.partAnim) {
        built.partAnim = shown.partAnim;
        CarDrawDataOf(*PreviewCar).partAnimIndex = shown.partAnim;
        FreePartAnims(*PreviewCar);
    }
    if (!EqualNoCase(shown.skin, built.skin))
        SwapPreviewSkin(shown.skin, shown.skinValue);
}

void StepPreviewCar()
{
    if (!PreviewCar)
        return;
    World* world = TrackWorld;
    // The world is hidden during the step, so the car's physics runs apart from the loaded track,
    // and is put back straight after. A negative frame time counts as zero.
    TrackWorld = nullptr;
    CarCatchUp(PreviewCar, uint32_t(FrameGameMs > 0 ? FrameGameMs : 0), false);
    TrackWorld = world;
}

void DrawPreview(RaceSetupScreen& screen, float leftX, float rightX)
{
    if (NoDrawFrame || DedicatedLevel || !GraphicsWanted || !Device || DrawingSuspended ||
        !SceneBegunThisFrame)
        return;
    const float aspect = ScreenRatio > 0 ? ScreenRatio : 1.0f;
    World* world = TrackWorld;
    const bool worldReady = world && !WorldLoading();

    if (worldReady && world->TimingPath && !OptionsShown()) {
        // s is half the map's width, and the map ends at the right screen edge. With aspect 1.6,
        // leftX 0.1 and rightX 0.74, s is 0.2: the map spans 0.6 to 1.0 across and 0.1 to 0.74
        // down, so its height equals rightX - leftX.
        const float s = (rightX - leftX) * 0.5f / aspect;
        DrawSetupMap(*world->TimingPath, 1.0f - 2.0f * s, leftX, s);
    }
    // A frame of 16 ms turns the heading by 64 units, and the 16-bit cast wraps it after a full
    // turn. The view stands still until the world has loaded.
    if (worldReady && FrameGameMs > 0)
        screen.PreviewHeading =
            uint16_t(screen.PreviewHeading + kTurnPerMs * uint32_t(FrameGameMs));

    Car* car = PreviewCar;
    if (!car || OptionsShown())
        return;
    uint8_t setupBytes[SETUP_BYTES];
    SetupToBytes(car->Setup, setupBytes);
    // Byte 12 (the steering lock) is never 0 in a setup that was read.
    if (setupBytes[12] == 0)
        return;

    // The preview borrows the globals of the main view. What it changes is kept here and put back
    // at the end; an early return added in between would leave the game looking through the
    // preview's camera.
    ViewRecord* savedCurrent = CurrentView;
    const ViewRecord saved = MainView;
    const float savedRect[4] = {ViewRectWidth, ViewRectHeight, ViewRectCentreX, ViewRectCentreY};
    CurrentView = &MainView;
    SetPreviewView(screen, aspect);
    ViewRectWidth = 1.0f;
    ViewRectHeight = 1.0f;
    ViewRectCentreX = 0.0f;
    ViewRectCentreY = 0.0f;
    SetViewportFromRect(aspect * 0.7f);

    const float savedLod = CarLodScale;
    CarLodScale = kPreviewLod;
    NumberPlatesBuild();
    CarDrawAlone(*car);
    CarLodScale = savedLod;

    MainView = saved;
    CurrentView = savedCurrent;
    ViewRectWidth = savedRect[0];
    ViewRectHeight = savedRect[1];
    ViewRectCentreX = savedRect[2];
    ViewRectCentreY = savedRect[3];
    // Built again from the restored view, since SetPreviewView left the preview's matrix behind.
    BuildViewMatrix();
    SetViewportRect(0, 0, 0, 0);
}

int GridSkinChoice(const char* carCode, const char* skinName, char chosen[16])
{
    // The order is a local skin, then a downloaded one, then DEFAULT. chosen must hold 16 bytes
    // and is filled on each path, also when the wanted skin is not found.
    CopyName(chosen, 16, skinName);
    if (CarSkinExists(carCode, skinName))
        return TEXSRC_LOCAL_SKINS;
    const bool helmet = EqualNoCase(carCode, kHelmetCode);
    const int setting = MenuInt(helmet ? MenuSettings.HelmetSkins : MenuSettings.AutoGetSkins);
    // Setting 2 looks in skins_y; other values look in skins_x. A file in the folder that is not
    // selected is not considered.
    const bool high = setting == 2;
    char joined[SKIN_STEM_SIZE];
    // If the joined name does not fit, the search is skipped and the default skin is chosen.
    if (JoinNames(joined, sizeof joined, carCode, skinName)) {
        char path[64];
        std::snprintf(path, sizeof path, "data\\%s\\%s.dds", high ? "skins_y" : "skins_x", joined);
        if (FileExists(path))
            return high ? TEXSRC_SKINS_HIGH : TEXSRC_SKINS_STANDARD;
    }
    CopyName(chosen, 16, kDefaultSkin);
    return TEXSRC_LOCAL_SKINS;
}

void LoadGridSkin(const char* carCode, const char* skinName)
{
    char chosen[16];
    const int source = GridSkinChoice(carCode, skinName, chosen);
    char material[SKIN_STEM_SIZE];
    if (!Device || !JoinNames(material, sizeof material, carCode, chosen))
        return;
    // The source is a global that the material lookup runs under. It is set back to
    // TEXSRC_PICTURES and not to its earlier value, so callers should not count on another mode
    // surviving.
    TextureSourceMode = source;
    const Material* m = GetModelMaterial(material, MODEL_BIND_CAR_LIKE, 1, -1, nullptr);
    TextureSourceMode = TEXSRC_PICTURES;
    // Getting the shared default texture counts as a failure too, and is reported under the chosen
    // name.
    if (!m || !m->texture || m->texture == DefaultTexture)
        LoadFailMessage(chosen);
}

void LoadNextGridSkin()
{
    RaceRecord* race = CurrentRace;
    // Nothing is started while a download is busy; the marks stay clear, so the next call carries
    // on from the same place.
    if (!race || (RacePreviewHooks.SkinDownloadBusy && RacePreviewHooks.SkinDownloadBusy()))
        return;
    const int count = race->PlayerCount < MAX_PLAYERS ? race->PlayerCount : MAX_PLAYERS;
    for (int i = 0; i < count; ++i) {
        PlayerSlot& slot = race->Slots[i];
        if ((slot.LookChanged & SLOT_CAR_SKIN_ASKED) || !slot.Look.CarName[0] ||
            !slot.Look.Colour.skin[0])
            continue;
        // Marked before loading, so a skin that fails is not tried again. A car name without a
        // code is marked and passed over, and the loop goes on to the next slot; otherwise one
        // skin is loaded per call.
        slot.LookChanged |= SLOT_CAR_SKIN_ASKED;
        if (const char* code = CarCodeByName(slot.Look.CarName)) {
            LoadGridSkin(code, slot.Look.Colour.skin);
            return;
        }
    }
    // Helmets are reached when no car skin is left to ask for, again one per call.
    for (int i = 0; i < count; ++i) {
        PlayerSlot& slot = race->Slots[i];
        if ((slot.LookChanged & SLOT_HELMET_SKIN_ASKED) || !slot.Join.HelmetName[0])
            continue;
        slot.LookChanged |= SLOT_HELMET_SKIN_ASKED;
        LoadGridSkin(kHelmetCode, slot.Join.HelmetName);
        return;
    }
}

void MarkCarGraphicsReload()
{
    // The car itself stays; its models are freed so that they are built again with the new
    // graphics settings.
    if (PreviewCar) {
        FreeCarRenderModels(*PreviewCar);
        FreeCarWheelModels(*PreviewCar);
        FreePartAnims(*PreviewCar);
    }
    // Clears both marks on the race's whole slot array, so LoadNextGridSkin starts over with car
    // skins and then helmets. The cast is needed because ~ widens the flags to int.
    if (RaceRecord* race = CurrentRace)
        for (PlayerSlot& slot : race->Slots)
            slot.LookChanged &= uint8_t(~(SLOT_CAR_SKIN_ASKED | SLOT_HELMET_SKIN_ASKED));
}
