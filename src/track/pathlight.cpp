#include "track/pathlight.h"

#include <algorithm>
#include <cmath>

#include "track/path.h"

namespace {

double SquaredDistance(const PathNode& n, const FxVector& p)
{
    const double dx = (double(p.x) - n.Pos.x) / 65536.0, dy = (double(p.y) - n.Pos.y) / 65536.0;
    return dx * dx + dy * dy;
}

// Metres of p ahead of node n along its direction.
double Along(const PathNode& n, const FxVector& p)
{
    return (double(p.x) - n.Pos.x) / 65536.0 * n.DirX + (double(p.y) - n.Pos.y) / 65536.0 * n.DirY;
}

int Nearest(const Path& path, const FxVector& p, int hint)
{
    const int count = path.NodeCount;
    const bool closed = PathClosed(path);
    if (hint < 0 || hint >= count) {
        int best = 0;
        double bestD = SquaredDistance(path.Nodes[0], p);
        for (int i = 1; i < count; i++) {
            const double d = SquaredDistance(path.Nodes[i], p);
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        return best;
    }
    // Walk downhill from the hint; a ring wraps, a chain stops at its ends. At most one lap.
    int best = hint;
    double bestD = SquaredDistance(path.Nodes[hint], p);
    for (int steps = 0; steps < count; steps++) {
        int moved = -1;
        for (int dir : {-1, 1}) {
            int j = best + dir;
            if (closed)
                j = (j + count) % count;
            else if (j < 0 || j >= count)
                continue;
            const double d = SquaredDistance(path.Nodes[j], p);
            if (d < bestD) {
                bestD = d;
                moved = j;
            }
        }
        if (moved < 0)
            break;
        best = moved;
    }
    return best;
}

}  // namespace

bool PathLightPlace(const Path& path, const FxVector& point, int* hint, PathLightPosition* out)
{
    const int count = path.NodeCount;
    if (count <= 0 || !path.Nodes || !out)
        return false;
    const bool closed = PathClosed(path);
    int a = Nearest(path, point, hint ? *hint : -1);
    if (hint)
        *hint = a;
    // The pair (a, a + 1) that brackets the point: behind the nearest node, step back one.
    if (Along(path.Nodes[a], point) < 0.0) {
        if (closed)
            a = (a + count - 1) % count;
        else if (a > 0)
            a--;
    }
    int b = a + 1;
    if (b >= count)
        b = closed ? 0 : a;
    const PathNode& na = path.Nodes[a];
    const PathNode& nb = path.Nodes[b];
    const double alongA = Along(na, point), alongB = Along(nb, point);
    double t = 0.0;
    if (b != a && alongA - alongB > 1e-6)
        t = std::clamp(alongA / (alongA - alongB), 0.0, 1.0);
    // The node blended at t: its centre, direction and limits.
    const double x = (na.Pos.x + (double(nb.Pos.x) - na.Pos.x) * t) / 65536.0;
    const double y = (na.Pos.y + (double(nb.Pos.y) - na.Pos.y) * t) / 65536.0;
    double dirX = na.DirX + (nb.DirX - na.DirX) * t;
    double dirY = na.DirY + (nb.DirY - na.DirY) * t;
    // Unit length, so that the side offset is in metres between two nodes of a bend too.
    const double length = std::sqrt(dirX * dirX + dirY * dirY);
    if (length > 1e-9) {
        dirX /= length;
        dirY /= length;
    }
    const double left = na.Left + (nb.Left - na.Left) * t;
    const double right = na.Right + (nb.Right - na.Right) * t;
    // Right of the direction of travel is (dirY, -dirX).
    const double side = (point.x / 65536.0 - x) * dirY - (point.y / 65536.0 - y) * dirX;
    double across = 0.5;
    if (right - left > 1e-6)
        across = std::clamp((side - left) / (right - left), 0.0, 1.0);
    double along = (double(a) + t) / double(count);
    if (along >= 1.0)
        along -= 1.0;
    out->Along = float(along);
    out->Across = float(across);
    return true;
}
