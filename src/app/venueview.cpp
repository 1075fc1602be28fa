#include "app/venueview.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/cmdline.h"
#include "core/fixed.h"
#include "core/gametime.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "render/frame.h"
#include "render/naturedraw.h"
#include "render/worlddraw.h"
#include "track/entity.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/trees.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "ui/screen.h"

VenueViewChoice VenueViewWanted;

namespace {

// A steady breeze (m/s) for a world that no race gives wind to, so that trees and flags move.
constexpr float kBreeze = 6.0f;

struct VenueView {
    Screen root;
    VenueCamera camera;
    int frames = 0;
    int failedLogged = 0;
    int stepCarryMs = 0;
    uint8_t stepLow = 0;
    bool clearPushed = false;
};
VenueView view;

// The follower of the start view's eye: its plane 1, the race view's set for an eye 1.2 m to
// 2.6 m up, limits the drawing to the scenery the path switches on there.
struct StartFollower {
    PathFollower* follower = nullptr;
    ~StartFollower() { DeletePathFollower(follower); }
};
StartFollower startFollower;

void UseStartFollower(VenueCamera& camera)
{
    if (!startFollower.follower)
        startFollower.follower = NewPathFollower();
    PathFollower* f = startFollower.follower;
    const Path* path = TrackWorld ? TrackWorld->SelectedPath : nullptr;
    if (!path || path->NodeCount <= 0)
        return;  // an open area: no path, everything drawn
    FollowerFind(f, camera.eye, 1);
    camera.plane = FollowerViewPlane(f, 1);
    camera.planeBit = 0;
}

int FirstCameraEntity(const World& w)
{
    const int count = std::min(w.EntityCount, MAX_WORLD_ENTITIES);
    for (int i = 0; i < count; i++)
        if (w.Entities[i] && w.Entities[i]->TypeId() == ENT_CAMERA)
            return i;
    return -1;
}

void VenueViewClose()
{
    if (view.clearPushed)
        PopClearMode();
    view.clearPushed = false;
    LogPrintf("Venue view : %d frames drawn", view.frames);
}

Screen* VenueViewUpdate(Screen* self)
{
    if (QuitRequested || !TrackWorld) {
        VenueViewClose();
        return nullptr;
    }
    // Flags catch up the 0.01 s steps of the frame's game time; the sway sphere its
    // milliseconds.
    view.stepCarryMs += std::max(FrameGameMs, 0);
    view.stepLow = uint8_t(view.stepLow + view.stepCarryMs / 10);
    view.stepCarryMs %= 10;
    SceneWindInput wind;
    wind.frameGameMs = FrameGameMs;
    wind.stepLow = view.stepLow;
    UpdateSceneWind(wind);
    if (DrawVenueFrame(view.camera)) {
        if (++view.frames == 1)
            LogText("Venue view : first frame drawn");
    } else if (!view.failedLogged) {
        view.failedLogged = 1;
        LogText("Venue view : frame not drawn");
    }
    return self;
}

}  // namespace

bool ParseVenueView(const char* text, VenueViewChoice& out)
{
    if (!text || !text[0])
        return false;
    const char k = char(std::toupper(static_cast<unsigned char>(text[0])));
    if (k != 'S' && k != 'C')
        return false;
    int n = 0, digits = 0;
    for (const char* p = text + 1; *p; p++) {
        if (*p < '0' || *p > '9' || ++digits > 2)
            return false;
        n = n * 10 + (*p - '0');
    }
    if (digits == 0 || n < 1 || n > 32)
        return false;
    out.kind = k == 'S' ? VENUE_VIEW_START : VENUE_VIEW_CAMERA;
    out.position = n;
    return true;
}

bool VenueViewCamera(const VenueViewChoice& choice, VenueCamera& camera)
{
    const World* w = TrackWorld;
    if (!w || choice.kind == VENUE_VIEW_NONE)
        return false;
    const int index = std::clamp(choice.position, 1, 32) - 1;
    if (choice.kind == VENUE_VIEW_START) {
        if (!StartPositionCamera(index, camera))
            return false;
        UseStartFollower(camera);
        return true;
    }
    FxVector pos = {0, 0, 0};
    float heading = 0.0f;
    GetStartPosition(pos, heading, index, 1);
    const FxVector target = {pos.x, pos.y, FxWrapAdd(pos.z, 65536)};
    int entity = FindCameraForPoint(target);
    if (entity < 0)
        entity = FirstCameraEntity(*w);
    if (entity < 0)
        return false;
    VenueCameraFromEntity(target, entity, camera);
    return true;
}

Screen* VenueViewOpen()
{
    view = VenueView();
    if (!TrackWorld) {
        std::fprintf(stderr, "zynorace: /view needs a loaded track\n");
        ExitCode = 1;
        return nullptr;
    }
    if (!VenueViewCamera(VenueViewWanted, view.camera)) {
        std::fprintf(stderr, "zynorace: /view: the track has no camera for that view\n");
        ExitCode = 1;
        return nullptr;
    }
    if (TrackWorld->WindX == 0.0f && TrackWorld->WindY == 0.0f) {
        // The base wind turns the instances and sets their spin; the vector sways the trees.
        SetWind(*TrackWorld, kBreeze, std::atan2(0.6f, -0.8f));
        TrackWorld->WindX = kBreeze * 0.6f;
        TrackWorld->WindY = kBreeze * 0.8f;
    }
    BuildSwaySphere();
    // The road is drawn with the scheme's light map, as in a race.
    if (GraphicsWanted)
        BuildWorldLightMaps(*TrackWorld);
    // The view clears and draws the whole frame itself.
    PushClearMode(2);
    view.clearPushed = true;
    ScreenInit(&view.root, nullptr, VenueViewUpdate, nullptr, nullptr, nullptr, 0);
    SetActiveScreen(&view.root);
    // Said on screen as well, over the first seconds of the view.
    char line[128];
    std::snprintf(line, sizeof line, "Venue view : %s, %s %d", TrackMapName,
                  VenueViewWanted.kind == VENUE_VIEW_START ? "start position"
                                                           : "trackside camera at",
                  VenueViewWanted.position);
    LogText(line);
    AddMessage(line, MSG_COLOUR_NORMAL);
    return &view.root;
}
