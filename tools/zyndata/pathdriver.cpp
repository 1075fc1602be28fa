#include "zyndata/pathdriver.h"

#include <cmath>

#include "core/detmath.h"
#include "physics/car.h"
#include "track/path.h"
#include "track/world.h"
#include "zyndata/democar.h"

namespace {

constexpr float kPi = 3.14159265f;

float Metres(int64_t v)
{
    return static_cast<float>(v) / 65536.0f;
}

float NodeHeading(const PathNode& n)
{
    return DetAtan2(-n.DirX, n.DirY);
}

float Wrap(float a)
{
    while (a > kPi)
        a -= 2.0f * kPi;
    while (a < -kPi)
        a += 2.0f * kPi;
    return a;
}

// Metres the car stands past node i's cross line, along the node's direction.
float PastLine(const PathNode& n, const Car& car)
{
    return Metres(int64_t(car.Pos.x) - n.Pos.x) * n.DirX +
           Metres(int64_t(car.Pos.y) - n.Pos.y) * n.DirY;
}

bool OnSegment(const Path& p, int i, const Car& car)
{
    const PathNode& a = p.Nodes[i];
    const PathNode& b = p.Nodes[(i + 1) % p.NodeCount];
    if (PastLine(a, car) < 0.0f || PastLine(b, car) >= 0.0f)
        return false;
    float lateral = Metres(int64_t(car.Pos.x) - a.Pos.x) * a.DirY -
                    Metres(int64_t(car.Pos.y) - a.Pos.y) * a.DirX;
    return lateral >= a.Left - 2.0f && lateral <= a.Right + 2.0f;
}

}  // namespace

float CarHeading(const Car& car)
{
    return DetAtan2(-car.Orient.m[0][1], car.Orient.m[1][1]);
}

bool PathDriverStart(PathDriver& d, const Car& car)
{
    d.Route = TrackWorld ? TrackWorld->SelectedPath : nullptr;
    d.Node = -1;
    if (!d.Route || d.Route->NodeCount < 2)
        return false;
    for (int i = 0; i < d.Route->NodeCount; ++i)
        if (OnSegment(*d.Route, i, car)) {
            d.Node = i;
            return true;
        }
    return false;
}

void PathDriverStep(PathDriver& d, Car& car)
{
    d.Crossed = 0;
    const Path* p = d.Route;
    if (!p || d.Node < 0) {
        DemoSetInputs(car, 0.0f, 1.0f, 0.0f);
        return;
    }
    const int n = p->NodeCount;
    // Pass every node line the car has crossed (a few per step at most).
    for (int guard = 0; guard < 8; ++guard) {
        int next = (d.Node + 1) % n;
        if (PastLine(p->Nodes[next], car) < 0.0f)
            break;
        d.Node = next;
        if (next == p->FinishNode) {
            d.Laps++;
            d.LastSplit = -1;
            d.Crossed = 4;
        }
        for (int k = 0; k < 3; ++k)
            if (next == p->CheckpointNode[k]) {
                d.LastSplit = k + 1;
                d.Crossed = k + 1;
            }
    }

    // Steering: toward the path point LookAhead metres on, pulled back to the centre line.
    float along = 0.0f;
    int target = d.Node;
    while (along < d.LookAhead) {
        int next = (target + 1) % n;
        along += std::sqrt(Metres(int64_t(p->Nodes[next].Pos.x) - p->Nodes[target].Pos.x) *
                               Metres(int64_t(p->Nodes[next].Pos.x) - p->Nodes[target].Pos.x) +
                           Metres(int64_t(p->Nodes[next].Pos.y) - p->Nodes[target].Pos.y) *
                               Metres(int64_t(p->Nodes[next].Pos.y) - p->Nodes[target].Pos.y));
        target = next;
        if (target == d.Node)
            break;
    }
    const PathNode& t = p->Nodes[target];
    // The centre of the drivable band, not the path's own line.
    float mid = 0.5f * (t.Left + t.Right);
    float tx = Metres(t.Pos.x) + mid * t.DirY - Metres(car.Pos.x);
    float ty = Metres(t.Pos.y) - mid * t.DirX - Metres(car.Pos.y);
    float want = DetAtan2(-tx, ty);
    float steer = 2.0f * Wrap(want - CarHeading(car));
    steer = steer > 1.0f ? 1.0f : (steer < -1.0f ? -1.0f : steer);

    // Speed: the tightest bend within the next 60 m sets it (v^2 = grip x radius).
    float speed = d.CruiseSpeed;
    float dist = 0.0f;
    int i = d.Node;
    while (dist < 60.0f) {
        int j = (i + 1) % n;
        float seg = std::sqrt(Metres(int64_t(p->Nodes[j].Pos.x) - p->Nodes[i].Pos.x) *
                                  Metres(int64_t(p->Nodes[j].Pos.x) - p->Nodes[i].Pos.x) +
                              Metres(int64_t(p->Nodes[j].Pos.y) - p->Nodes[i].Pos.y) *
                                  Metres(int64_t(p->Nodes[j].Pos.y) - p->Nodes[i].Pos.y));
        float turn = std::fabs(Wrap(NodeHeading(p->Nodes[j]) - NodeHeading(p->Nodes[i])));
        if (seg > 0.01f && turn > 1e-4f) {
            float v = std::sqrt(d.LateralGrip * seg / turn);
            // Allow for the distance left to slow down at about 4 m/s^2.
            float reachable = std::sqrt(v * v + 2.0f * 4.0f * dist);
            if (reachable < speed)
                speed = reachable;
        }
        dist += seg;
        i = j;
        if (i == d.Node)
            break;
    }
    float err = speed - car.Speed;
    float throttle = err > 0.0f ? 0.2f + 0.3f * err : 0.0f;
    float brake = err < -1.0f ? -0.15f * err : 0.0f;
    DemoSetInputs(car, throttle, brake, steer);
}
