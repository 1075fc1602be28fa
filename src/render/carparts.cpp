/*
 * Loads the figure poses of a car's driver and passengers, blends the driver's pose from the
 * steering angle, and places and draws the moving body parts, the figures and their helmets.
 * DrawCarParts leads: it draws the sub-object parts, brings the poses up to date, then draws the
 * driver and the passengers at the driver's level of detail. Poses, keys and slot states live in
 * the car's draw data, the models in Humans, and the view's settings in PartsView. The driver's
 * bones are rebuilt from the keys before each head movement, because that movement changes them in
 * place.
 */
#include "render/carparts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "physics/car.h"
#include "render/cardraw.h"
#include "render/carpieces.h"
#include "render/carshading.h"
#include "render/helmets.h"
#include "render/humans.h"
#include "render/submesh.h"
#include "render/view.h"

CarPartsView PartsView;

namespace {

constexpr float PI_F = 3.14159265358979f;
constexpr float ANGLE_PER_RAD = 10430.0f;  // 16-bit angle units per radian, truncated
// 2 m in 16.16: the radius about the driver's seat point that is tested against the view.
constexpr int32_t DRIVER_CLIP_RADIUS = 2 << 16;

// The cast truncates towards zero: half a turn, 3.14159 rad, gives 32766 rather than 32768.
int32_t AngleOf(float radians)
{
    return int32_t(radians * ANGLE_PER_RAD);
}

int32_t Round32(float v)
{
    return int32_t(std::lround(v));
}

// Draws the part now, or queues it when lit.
void DrawPart(Car& car, ObjectHead& part, int lit)
{
    if (lit) {
        CarDrawListAddPart(car, part);
        return;
    }
    part.Draw(1, CarDrawDataOf(car).draw.viewTransform, nullptr);
}

// The slot poses of the passengers: which seat, its setup bits and the CarFlags bit it needs.
struct PassengerSeat {
    uint32_t carFlag;
    uint8_t bits;
    uint8_t variantBit;
};
// Each slot owns two bits of the setup's passenger byte, the lower of which picks the variant.
// With 0x09, slot 0 finds 0x01 and takes variant 0; slot 1 finds 0x08 without its 0x04 and takes
// variant 1; slots 2 and 3 find nothing.
constexpr PassengerSeat SEATS[4] = {
    {CARF_PASSENGER_SEAT, 0x03, 0x01},
    {CARF_REAR_SEATS, 0x0C, 0x04},
    {CARF_REAR_SEATS, 0x30, 0x10},
    {CARF_REAR_SEATS, 0xC0, 0x40},
};

// Slot 0 mirrors the driver's seat across the car. Slots 1 and 2 take the negative and positive x
// of the second seat whatever its stored sign, and slot 3 sits in the middle at x 0.
void SeatOffset(const Car& car, int slot, float out[3])
{
    const Vec3& seat = car.SeatPos;
    const Vec3& rear = car.SecondSeatPos;
    switch (slot) {
    case 0: out[0] = -seat.x, out[1] = seat.y, out[2] = seat.z; break;
    case 1: out[0] = -std::fabs(rear.x), out[1] = rear.y, out[2] = rear.z; break;
    case 2: out[0] = std::fabs(rear.x), out[1] = rear.y, out[2] = rear.z; break;
    default: out[0] = 0.0f, out[1] = rear.y, out[2] = rear.z; break;
    }
}

bool SlotWanted(const Car& car, int slot, uint8_t p)
{
    const PassengerSeat& s = SEATS[slot];
    if (!(car.CarFlags & s.carFlag))
        return false;
    // The distance of the driver's seat from the centre line also limits the passengers: slot 0
    // needs more than 0.2 m, since its mirrored seat would otherwise lie within 0.4 m of the
    // driver's, and slot 2 needs at least 0.35 m.
    const float x = std::fabs(car.SeatPos.x);
    switch (slot) {
    case 0: return x > 0.2f && (p & s.bits);
    case 2: return (p & s.bits) && x >= 0.35f;
    // Above 63 means that one of the top two bits is set, the same test as with the slot's 0xC0.
    case 3: return p > 63;
    default: return (p & s.bits) != 0;
    }
}

const BodySkeleton* SkeletonOf(const HumanPartEntry* entry)
{
    if (!entry || entry->body < 0 || entry->body >= int(Humans.skeletons.size()))
        return nullptr;
    return Humans.skeletons[size_t(entry->body)].get();
}

void DrawHelmet(Car& car, const FxTransform& figureTransform, const Pose& pose,
                const FxVector& bodyOrigin, int kind, int lit, int level)
{
    if (pose.bones.empty())
        return;
    const FxTransform& head = pose.bones[0];
    FxMatrix flip, helmet;
    FxRotationX(flip, 0x8000);
    FxMatrixMultiply(head.m, flip, helmet);
    // The queued helmet is placed in the car's frame, so the seat offset is added to the head bone
    // here. The direct draw below uses figureTransform instead, which already contains that
    // offset.
    if (kind != 0 && lit) {
        FxTransform t{helmet,
                      {head.origin.x + bodyOrigin.x, head.origin.y + bodyOrigin.y,
                       head.origin.z + bodyOrigin.z}};
        CarDrawListAddHelmet(car, t, level);
        return;
    }
    ObjectHead* drawable = HelmetDrawable(0);
    if (!drawable)
        return;
    FxTransform placed;
    FxCombineTransforms(figureTransform, FxTransform{helmet, head.origin}, placed);
    drawable->Draw(1, placed, nullptr);
}

void DrawFigure(const Pose& pose, const FxTransform& transform, int level)
{
    // A pose from an earlier model build must not get past this test, as its entry pointer is used
    // below.
    if (!PoseCurrent(pose) || level < 0 || level >= HUMAN_LODS || pose.bones.empty())
        return;
    if (SubMeshObject* o = pose.entry->lods[level])
        o->DrawBones(transform, pose.bones.data(), pose.boneCount);
}

}  // namespace

// --- Part animations ---

std::string PartAnimPath(const char* name, const char* animSet, int flipped)
{
    // Takes at most 8 characters of the set name and stays terminated. Name "steer" with set
    // "abc", flipped, gives data\move\steer_abc_F.ban.
    char set[9] = {};
    std::strncpy(set, animSet ? animSet : "", 8);
    char path[96];
    std::snprintf(path, sizeof path, "data\\move\\%s_%s%s.ban", name, set, flipped ? "_F" : "");
    return path;
}

void LoadPartAnim(Car& car, int index, const char* name, int keep, Pose& out)
{
    CarDrawData& d = CarDrawDataOf(car);
    // With keep set, the out argument is ignored and the car's steering pose is loaded. The old
    // pose is freed before the index is checked, so a bad index does not leave the former figure
    // in place.
    Pose& pose = keep ? d.steerPose : out;
    FreePose(pose);
    if (index < 0 || index >= Humans.entryCount)
        return;
    const HumanPartEntry* entry = &Humans.entries[size_t(index)];
    const BodySkeleton* skeleton = SkeletonOf(entry);
    if (!skeleton)
        return;
    pose.entry = entry;
    pose.generation = HumanModelGeneration;
    pose.boneCount = skeleton->set.Count;
    AnimRecord anim;
    AnimChannel& channel = anim.a;
    if (keep && d.steerLoaded) {
        channel = d.steerAnim;
    } else {
        const std::string path = PartAnimPath(name, d.animSet, entry->body != 0);
        // Without a usable file the channel is filled from the skeleton, so the figure still gets
        // a pose.
        if (!AnimLoad(channel, nullptr, path.c_str(), skeleton->set.Count))
            AnimChannelFromPose(channel, *skeleton);
    }
    PoseSetBones(pose, &anim, *skeleton);
    if (keep) {
        // The keys and the loaded flag must be in place before CarSteeringPose below, which
        // refuses to work without the flag.
        d.steerAnim = std::move(channel);
        d.steerLoaded = 1;
        // The driver's eye with the wheel straight is the car's head offset: the in-car view
        // sits there when it does not follow the steering pose.
        SteeringPoseBones(d.steerPose, d.steerAnim, 0.0f, 1.0f);
        // The 0.02 m taken off z matches CarSteeringPose, so both give the same eye height with
        // the wheel straight.
        if (!d.steerPose.bones.empty()) {
            const FxVector& p = d.steerPose.bones[0].origin;
            car.HeadOffset = {float(p.x) / 65536.0f, float(p.y) / 65536.0f,
                              float(p.z) / 65536.0f - 0.02f};
        }
        // The bones were just set for a straight wheel; this poses them again for the car's real
        // steering angle. The head position is not needed here.
        float head[3];
        CarSteeringPose(car, head);
    }
}

void FreePartAnims(Car& car)
{
    CarDrawData* d = FindCarDrawData(car);
    if (!d)
        return;
    FreePose(d->steerPose);
    AnimChannelFree(d->steerAnim);
    d->steerLoaded = 0;
    for (int i = 0; i < 4; ++i) {
        FreePose(d->extraPoses[i]);
        d->extraUsed[i] = 0;
        // -1 equals neither variant (0 or 1), so the slot cannot pass for one already loaded.
        d->extraVariant[i] = -1;
    }
}

void UpdatePartAnims(Car& car)
{
    if (!Humans.loaded) {
        FreePartAnims(car);
        return;
    }
    CarDrawData& d = CarDrawDataOf(car);
    // Poses made before the model was built again point at its old entries.
    bool stale = d.steerLoaded && !PoseCurrent(d.steerPose);
    for (int slot = 0; slot < 4; ++slot)
        stale = stale || (d.extraUsed[slot] && !PoseCurrent(d.extraPoses[slot]));
    // One stale pose drops them all, the steering keys included; the code below then loads again
    // what is wanted.
    if (stale)
        FreePartAnims(car);
    // A negative index means no driver figure, and so no passengers either, since they need
    // steerLoaded. An index past the entries is replaced by 0 for good.
    if (!d.steerLoaded && d.partAnimIndex >= 0) {
        if (d.partAnimIndex >= Humans.entryCount)
            d.partAnimIndex = 0;
        LoadPartAnim(car, d.partAnimIndex, "steer", 1, d.steerPose);
    }
    const uint8_t p = car.Setup.passengers;
    for (int slot = 0; slot < 4; ++slot) {
        const bool wanted = d.steerLoaded && SlotWanted(car, slot, p);
        const int variant = (p & SEATS[slot].variantBit) ? 0 : 1;
        if (!wanted) {
            if (d.extraUsed[slot]) {
                FreePose(d.extraPoses[slot]);
                d.extraUsed[slot] = 0;
                d.extraVariant[slot] = -1;
            }
            continue;
        }
        // The seat offset is taken together with the pose, so a slot that keeps its variant also
        // keeps its offset.
        if (d.extraUsed[slot] && d.extraVariant[slot] == variant)
            continue;
        // The variant chooses the body: a body-index 1 figure when its bit is clear.
        int index = FindHumanPart(variant);
        // An index past the entries counts as not found; the driver's own figure stands in.
        if (index >= Humans.entryCount)
            index = d.partAnimIndex >= 0 ? d.partAnimIndex : 0;
        LoadPartAnim(car, index, "pass", 0, d.extraPoses[slot]);
        SeatOffset(car, slot, d.extraOffset[slot]);
        // A slot whose load gave no entry stays unused, so the next update tries it again.
        d.extraUsed[slot] = d.extraPoses[slot].entry ? 1 : 0;
        d.extraVariant[slot] = int8_t(variant);
    }
}

// --- The steering pose ---

void SteeringPoseBones(Pose& pose, const AnimChannel& anim, float steer, float lock)
{
    // Without keys the bones stay as they are. With a single key, or a lock of zero, the first key
    // is used unblended.
    const int k = int(anim.frames.size());
    if (k == 0)
        return;
    const AnimFrame* a = &anim.frames[0];
    const AnimFrame* b = a;
    float t = 0.0f;
    if (k > 1 && lock > 0.0f) {
        // Past the lock the keys at its ends hold: a trunc of a negative or too large s
        // would name a key outside the list.
        steer = std::fmax(-lock, std::fmin(lock, steer));
        // Full positive lock gives key 0, full negative lock the last key, and straight ahead the
        // middle. With 5 keys, lock 0.5 and steer 0.125, s is (1 - 0.625) * 4 = 1.5: halfway
        // between keys 1 and 2.
        const float s = (1.0f - (lock + steer) * 0.5f / lock) * float(k - 1);
        const int whole = int(s);
        const int i = ((whole % k) + k) % k;
        a = &anim.frames[size_t(i)];
        // At full negative lock the next key wraps round to key 0, but t is 0 there, so it adds
        // nothing.
        b = &anim.frames[size_t((i + 1) % k)];
        t = s - float(whole);
    }
    const size_t n = pose.bones.size();
    // Bones beyond the shorter key list keep their former values.
    for (size_t j = 0; j < n && j < a->keys.size() && j < b->keys.size(); ++j) {
        const FxTransform& ka = a->keys[j];
        const FxTransform& kb = b->keys[j];
        FxTransform& out = pose.bones[j];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const float ea = float(ka.m.m[r][c]), eb = float(kb.m.m[r][c]);
                // The matrices are blended element by element and not made orthonormal again, so
                // keys far apart in rotation would shrink the figure between them.
                out.m.m[r][c] = Round32(ea + (eb - ea) * t);
            }
        out.origin.x = Round32(float(ka.origin.x) + float(kb.origin.x - ka.origin.x) * t);
        out.origin.y = Round32(float(ka.origin.y) + float(kb.origin.y - ka.origin.y) * t);
        out.origin.z = Round32(float(ka.origin.z) + float(kb.origin.z - ka.origin.z) * t);
    }
}

bool CarHasSteeringPose(const Car& car)
{
    const CarDrawData* d = FindCarDrawData(car);
    return d && d->steerLoaded && !d->steerPose.bones.empty();
}

bool CarSteeringPose(Car& car, float head[3])
{
    if (!CarHasSteeringPose(car))
        return false;
    CarDrawData* d = FindCarDrawData(car);
    // The setup holds the lock in degrees, while SteerAngle is compared with it in radians.
    const float lock = float(car.Setup.steerLock) * PI_F / 180.0f;
    // Writes every keyed bone afresh, which also removes the head movement of the draw before.
    SteeringPoseBones(d->steerPose, d->steerAnim, car.SteerAngle, lock);
    const FxVector& p = d->steerPose.bones[0].origin;
    head[0] = float(p.x) / 65536.0f;
    head[1] = float(p.y) / 65536.0f;
    head[2] = float(p.z) / 65536.0f - 0.02f;
    return true;
}

// Turns and tilts the head about the neck and lets the neck follow. It works on the bones in
// place, so it needs a freshly blended pose; a second call on the same bones would add to the
// first.
void ApplyHeadMovement(Pose& pose, float headYaw, float headInput, int classIndex)
{
    if (pose.bones.size() < 2)
        return;
    FxMatrix rz, ry, h, m;
    FxRotationZ(rz, AngleOf(headYaw));
    // Class 0 tilts the opposite way to the others and twice as far: the limit of 1.5 gives 3911
    // angle units, about 21.5 degrees, against 1955, about 10.7 degrees.
    const float tilt = classIndex == 0 ? std::fmax(-1.5f, std::fmin(1.5f, -headInput)) * 2607.5f
                                       : std::fmax(-1.5f, std::fmin(1.5f, headInput)) * 1303.75f;
    FxRotationY(ry, int32_t(tilt));
    FxMatrixMultiply(ry, rz, h);
    FxTransform& headBone = pose.bones[0];
    FxTransform& neck = pose.bones[1];
    FxMatrixMultiply(h, headBone.m, m);
    headBone.m = m;
    // The head's offset from the neck is turned by the same rotation, so the head swings about the
    // neck and does not spin in place.
    const FxVector rel = {headBone.origin.x - neck.origin.x, headBone.origin.y - neck.origin.y,
                          headBone.origin.z - neck.origin.z};
    FxVector turned;
    FxMatrixApply(h, rel, turned);
    headBone.origin = {neck.origin.x + turned.x, neck.origin.y + turned.y,
                       neck.origin.z + turned.z};
    FxMatrix neckTurn;
    // 5215 is half of ANGLE_PER_RAD: the neck takes half the head's yaw. At 0.4 rad the head turns
    // 4172 units and the neck 2086.
    FxRotationZ(neckTurn, int32_t(headYaw * 5215.0f));
    FxMatrixMultiply(neckTurn, neck.m, m);
    neck.m = m;
}

// --- Parts ---

bool CarPartShown(int type, int kind, int near)
{
    switch (type) {
    case CAR_PART_STEERING_WHEEL:
        switch (kind) {
        case CAR_DRAW_LIGHT_WHEELS: return ForceDisplay != 0;
        // Read with CarDriverShown: internalShow 0 shows wheel and driver, 1 the wheel alone, 2 or
        // more neither. hideDriver works the same way in the custom view.
        case CAR_DRAW_COCKPIT: return PartsView.internalShow <= 1;
        case CAR_DRAW_FULL: return near != 0;
        case CAR_DRAW_CUSTOM: return PartsView.hideDriver <= 1;
        default: return false;
        }
    // Unlike the wheel, the interior does not appear for the light-wheels kind even when
    // ForceDisplay is on.
    case CAR_PART_INTERIOR: return kind > 1;
    case CAR_PART_FOLLOWS_VIEW: return kind >= CAR_DRAW_COCKPIT && kind <= CAR_DRAW_CUSTOM;
    default: return false;
    }
}

bool CarDriverShown(int kind)
{
    switch (kind) {
    case CAR_DRAW_LIGHT_WHEELS: return ForceDisplay != 0;
    case CAR_DRAW_COCKPIT: return PartsView.internalShow < 1;
    case CAR_DRAW_FULL: return true;
    case CAR_DRAW_CUSTOM: return PartsView.hideDriver < 1;
    default: return false;
    }
}

bool CarHelmetShown(int kind, int entryFlags)
{
    return (entryFlags & HUMAN_HELMET) &&
           !(kind == CAR_DRAW_COCKPIT && PartsView.internalShow == 0);
}

bool HeadMovesAtLevel(int level)
{
    return level >= 0 && level < 2;
}

// Tells whether a part is large enough for its distance to be worth drawing; a distance of zero or
// less passes. A radius of 0.3 m passes up to about 25.6 m (0.3 * 65536 / 768). The 64-bit
// products keep large radii and distances from overflowing.
bool CarPartBigEnough(int32_t radius, int32_t lodDist)
{
    if (lodDist <= 0)
        return true;
    // radius / lodDist > 0x300 / 65536, without the division.
    return int64_t(radius) * 65536 > int64_t(CAR_PART_MIN_SHARE) * lodDist;
}

// Picks the first level whose far limit reaches lodDist. With limits of 10 and 30 m, 20 m gives
// level 1, while 40 m gives 2, the level count, which the caller takes as too far to draw.
int DriverLevel(const ObjectModel& model, int32_t lodDist)
{
    const int count = model.lodCount < HUMAN_LODS ? model.lodCount : HUMAN_LODS;
    int level = 0;
    while (level < count && model.lodFar[level] < lodDist)
        ++level;
    return level;
}

void DrawSteeringWheelPart(Car& car, ObjectHead& part, const ObjectModel& model, int kind, int lit,
                           int near, int32_t seatX)
{
    if (!CarPartShown(CAR_PART_STEERING_WHEEL, kind, near))
        return;
    SteeringWheelMarker = 0;
    const float lock = float(car.Setup.steerLock) * PI_F / 180.0f;
    // Scales the road-wheel angle so that full lock turns the steering wheel by SteerWheelAngle
    // and half lock by half of it. A zero lock leaves the wheel straight and avoids the division.
    const float steer = lock > 0.0f ? car.SteerAngle * car.SteerWheelAngle / lock : 0.0f;
    FxMatrix yaw, tilt, turn, m;
    FxRotationZ(yaw, int16_t(model.heading));
    FxRotationX(tilt, int16_t(model.angleX));
    FxRotationZ(turn, AngleOf(steer));
    FxMatrixMultiply(yaw, tilt, m);
    FxMatrixMultiply(m, turn, part.local.m);
    // The wheel moves across to the driver's seat and keeps its own y and z. Matrix and x are not
    // restored, as each draw sets them anew.
    part.local.origin.x = seatX;
    DrawPart(car, part, lit);
}

void DrawInteriorPart(Car& car, ObjectHead& part, const ObjectModel& model, int kind, int lit)
{
    if (!CarPartShown(CAR_PART_INTERIOR, kind, 1))
        return;
    const bool across = model.side == 3 && car.MirroredDriving;
    const int32_t x = part.local.origin.x;
    // Only the position changes sides; the mesh itself is not mirrored. The old x must come back
    // after the draw, or the part would change sides at every call.
    if (across)
        part.local.origin.x = -x;
    DrawPart(car, part, lit);
    part.local.origin.x = x;
}

void DrawViewFollowingPart(Car& car, ObjectHead& part, int kind, int lit, int32_t seatX)
{
    if (!CarPartShown(CAR_PART_FOLLOWS_VIEW, kind, 1))
        return;
    if (kind == CAR_DRAW_FULL) {
        DrawPart(car, part, lit);
        return;
    }
    const float shift = PartsView.seatShift[kind];
    // A positive shift moves the part outwards, to the side the driver sits on.
    const float s = seatX < 0 ? -shift : shift;
    const float h = PartsView.seatLower[kind];
    const FxVector saved = part.local.origin;
    part.local.origin.x += FxFromFloat(s);
    // The part also moves back along y with the square of the shift, whichever its sign: 0.2 m of
    // shift gives 0.01 m, 0.4 m gives 0.04 m.
    part.local.origin.y -= FxFromFloat((s / 0.4f) * (s / 0.4f) * 0.04f);
    part.local.origin.z -= FxFromFloat(h);
    DrawPart(car, part, lit);
    // The moves above are added to the origin, so without this they would pile up from draw to
    // draw.
    part.local.origin = saved;
}

void DrawCarParts(Car& car, int kind, int lit, int32_t lodDist, int near,
                  const FxVector& seatOffset)
{
    // Also keeps kind within the range by which seatShift and seatLower are indexed.
    if (kind < CAR_DRAW_NOTHING || kind > CAR_DRAW_CUSTOM)
        return;
    CarDrawData& d = CarDrawDataOf(car);
    if ((kind > 1 || ForceDisplay) && d.body) {
        // CarPartObject takes the same index, because the car's part list has one entry per body
        // sub-object, empty for kinds that are not drawn here.
        for (size_t i = 0; i < d.body->subObjects.size(); i++) {
            const ObjectModel& sub = d.body->subObjects[i];
            // The car's own part mesh; before its build, the mesh last built from the model.
            ObjectHead* part = CarPartObject(car, i);
            if (!part)
                part = static_cast<ObjectHead*>(sub.builtObject);
            if (!part || !CarPartBigEnough(part->radius, lodDist))
                continue;
            switch (sub.kind) {
            case CAR_PART_STEERING_WHEEL:
                DrawSteeringWheelPart(car, *part, sub, kind, lit, near, seatOffset.x);
                break;
            case CAR_PART_INTERIOR: DrawInteriorPart(car, *part, sub, kind, lit); break;
            case CAR_PART_FOLLOWS_VIEW:
                DrawViewFollowingPart(car, *part, kind, lit, seatOffset.x);
                break;
            default: break;
            }
        }
    }

    // The driver.
    if (!car.HasDriver || !(kind > 1 || ForceDisplay))
        return;
    UpdatePartAnims(car);
    if (!d.steerLoaded || !d.steerPose.entry || !d.steerPose.entry->model)
        return;
    const FxTransform& view = d.draw.viewTransform;
    FxVector origin;
    FxTransformPoint(view, seatOffset, origin);
    const FxTransform driver{view.m, origin};
    // This return, like the level test below, skips the passengers as well as the driver.
    if (ClipTest(origin, DRIVER_CLIP_RADIUS) == CLIP_OUTSIDE)
        return;
    const HumanPartEntry& entry = *d.steerPose.entry;
    const int level = DriverLevel(*entry.model, lodDist);
    const int levels = entry.model->lodCount < HUMAN_LODS ? entry.model->lodCount : HUMAN_LODS;
    if (level >= levels)
        return;
    if (CarDriverShown(kind)) {
        float head[3];
        // Must come before ApplyHeadMovement, which starts from the bones this call rebuilds.
        CarSteeringPose(car, head);
        if (HeadMovesAtLevel(level))
            ApplyHeadMovement(d.steerPose, PartsView.headYaw, PartsView.headInput, car.ClassIndex);
        // Only the figure depends on near; the helmet below is drawn without it.
        if (near)
            DrawFigure(d.steerPose, driver, level);
        if (CarHelmetShown(kind, entry.flags))
            DrawHelmet(car, driver, d.steerPose, seatOffset, kind, lit, level);
    }

    // The further figures.
    for (int slot = 0; slot < 4; ++slot) {
        // The further figures get neither steering nor head movement, and they do not ask
        // CarDriverShown: with the driver hidden they are still drawn.
        const Pose& pose = d.extraPoses[slot];
        if (!d.extraUsed[slot] || !pose.entry)
            continue;
        const FxVector offset = {FxFromFloat(d.extraOffset[slot][0]),
                                 FxFromFloat(d.extraOffset[slot][1]),
                                 FxFromFloat(d.extraOffset[slot][2])};
        FxVector at;
        FxTransformPoint(view, offset, at);
        const FxTransform placed{view.m, at};
        if (near)
            DrawFigure(pose, placed, level);
        if (CarHelmetShown(kind, pose.entry->flags))
            DrawHelmet(car, placed, pose, offset, kind, lit, level);
    }
}
