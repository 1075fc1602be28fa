#include "race/pathlearn.h"

#include "core/fixed.h"
#include "physics/car.h"
#include "physics/vec3.h"
#include "physics/wheel.h"
#include "track/path.h"

float RubberLay = 0.6f;

namespace {

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The friction force the tyre passes to the road (N): its force less the part along the
// surface normal.
float FrictionUse(const WheelState& w)
{
    const Vec3& n = w.TyreSurface.Normal;
    const Vec3 along = Vec3Scale(n, Vec3Dot(w.WheelForce, n));
    return Vec3Length(Vec3Sub(w.WheelForce, along));
}

}  // namespace

void LearnPathNode(Car* car, Path& path, int node)
{
    if (node < 0 || node >= path.NodeCount || !path.Nodes)
        return;
    PathNode& n = path.Nodes[node];
    const float h = car->HalfWidth;
    const float dx = float(FxWrapSub(car->Pos.x, n.Pos.x)) / 65536.0f;
    const float dy = float(FxWrapSub(car->Pos.y, n.Pos.y)) / 65536.0f;
    const float o = dx * n.DirY - dy * n.DirX;  // m, right of the path positive
    if (o < n.SmoothLeft - 2.0f * h || o > n.SmoothRight + 2.0f * h)
        return;
    // A quarter of the car's weight (N): what one wheel of four carries at rest.
    const float quarter = car->Mass * 9.81f * 0.25f;
    if (!(quarter > 0.0f))
        return;
    float share[2] = {0.0f, 0.0f};  // left, right
    float grip[2] = {0.0f, 0.0f};
    for (int i = 0; i < car->WheelCount && car->Wheels; ++i) {
        const WheelState& w = car->Wheels[i];
        const int side = w.Slot & 1;
        const float s = w.TyreLoad * 0.25f / quarter;
        share[side] += s;
        // A wheel off the ground has no limit and uses no grip.
        if (w.FrictionLimit > 0.0f) {
            const float use = FrictionUse(w);
            grip[side] += s * (use < w.FrictionLimit ? use : w.FrictionLimit) / w.FrictionLimit;
        }
    }
    for (int side = 0; side < 2; ++side) {
        share[side] = Clamp(share[side], 0.0f, 1.0f);
        grip[side] = Clamp(grip[side], 0.0f, 1.0f);
    }
    const float gL = grip[0], gR = grip[1];
    const float p = Clamp(o + (share[1] - share[0]) * h, n.Left, n.Right);
    const float leftEdge = Clamp(p - h, n.Left, n.Right);
    const float rightEdge = Clamp(p + h, n.Left, n.Right);
    const float r = RubberLay;
    LaneSample& left = n.Lanes[0];
    LaneSample& centre = n.Lanes[1];
    LaneSample& right = n.Lanes[2];
    // A band that widens follows at once; one that narrows only slowly.
    left.Level += (gL * gL - left.Level) * 0.05f * r;
    left.Offset += (leftEdge - left.Offset) * (leftEdge < left.Offset ? 0.1f * r : 0.025f * r);
    centre.Level += (gL * gL + gR * gR - centre.Level) * 0.05f * r;
    centre.Offset += (p - centre.Offset) * 0.05f * r;
    right.Level += (gR * gR - right.Level) * 0.05f * r;
    right.Offset += (rightEdge - right.Offset) * (rightEdge > right.Offset ? 0.1f * r : 0.025f * r);
    PathNodeGround(n, nullptr);
}
