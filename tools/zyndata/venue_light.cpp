#include "zyndata/venue_light.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "track/path.h"
#include "zyndata/venue.h"

namespace {

constexpr double PI = 3.14159265358979323846;

double Smooth(double a, double b, double x)
{
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// 0 lit .. 1 fully shaded at (px, py, pz) by a wall of the given height at lateral wall
// (metres, right positive) for a sun whose horizontal part has cross component sunAcross
// (towards the sun, right positive) and elevation tangent tanE.
double WallShade(double lateral, double wall, double height, double sunAcross, double tanE)
{
    const double toWall = wall - lateral;  // across, towards the wall
    if (toWall * sunAcross <= 0.0 || std::fabs(sunAcross) < 1e-3)
        return 0.0;
    // Horizontal run towards the sun until the wall, and the sun ray's height there.
    const double run = std::fabs(toWall) / std::fabs(sunAcross);
    const double rise = run * tanE;
    return 1.0 - Smooth(height - 0.25, height + 0.25, rise);
}

}  // namespace

void BakePathLightMaps(Path& path, const std::vector<VenueLight>& lights, const LightWalls& walls,
                       const std::vector<LightCaster>& trees)
{
    for (int i = 0; i < path.LightMapCount; ++i) {
        delete[] path.LightMaps[i].Colours;
        delete[] path.LightMaps[i].Cells;
    }
    delete[] path.LightMaps;
    path.LightMapCount = static_cast<int32_t>(lights.size());
    path.LightMaps = new PathLightMap[lights.size()];
    const int n = path.NodeCount;
    if (n < 2)
        return;
    const int w = VENUE_LIGHT_WIDTH, h = n * VENUE_LIGHT_ROWS_PER_NODE;
    const bool closed = PathClosed(path);
    for (size_t s = 0; s < lights.size(); ++s) {
        const VenueLight& l = lights[s];
        const double he = l.SunHeading * PI / 180.0, el = l.SunElevation * PI / 180.0;
        // Towards the sun, as the program turns the scheme's heading and elevation.
        const double sx = -std::sin(he), sy = std::cos(he);
        const double tanE = std::tan(std::clamp(el, 2.0 * PI / 180.0, 89.0 * PI / 180.0));
        // Shadows soften with cloud and go with an overcast sky; a sun below the horizon
        // (night) casts none either.
        const double strength = l.SunElevation <= 0.0 ? 0.0
                                : l.Sky == 0          ? 0.45
                                : l.Sky == 1          ? 0.25
                                                      : 0.0;
        PathLightMap& map = path.LightMaps[s];
        map.W = w;
        map.H = h;
        map.Colours = new uint32_t[static_cast<size_t>(w) * h];
        map.Cells = new uint8_t[static_cast<size_t>(w) * h * 8];
        for (int r = 0; r < h; ++r) {
            const int a = r / VENUE_LIGHT_ROWS_PER_NODE;
            const int b = a + 1 < n ? a + 1 : (closed ? 0 : a);
            const double t =
                static_cast<double>(r % VENUE_LIGHT_ROWS_PER_NODE) / VENUE_LIGHT_ROWS_PER_NODE;
            const PathNode& na = path.Nodes[a];
            const PathNode& nb = path.Nodes[b];
            const double cx = (na.Pos.x + (static_cast<double>(nb.Pos.x) - na.Pos.x) * t) / 65536.0;
            const double cy = (na.Pos.y + (static_cast<double>(nb.Pos.y) - na.Pos.y) * t) / 65536.0;
            const double cz = (na.Pos.z + (static_cast<double>(nb.Pos.z) - na.Pos.z) * t) / 65536.0;
            double dx = na.DirX + (nb.DirX - na.DirX) * t, dy = na.DirY + (nb.DirY - na.DirY) * t;
            const double dl = std::hypot(dx, dy);
            if (dl > 1e-6) {
                dx /= dl;
                dy /= dl;
            }
            const double left = na.Left + (nb.Left - na.Left) * t;
            const double right = na.Right + (nb.Right - na.Right) * t;
            auto at = [&](const std::vector<double>& v, double fallback) {
                if (v.size() != static_cast<size_t>(n))
                    return fallback;
                return v[static_cast<size_t>(a)] * (1 - t) + v[static_cast<size_t>(b)] * t;
            };
            const double wallLeft = -at(walls.Left, -left + 8.0);
            const double wallRight = at(walls.Right, right + 8.0);
            const double sunAcross = sx * dy - sy * dx;  // right is (dy, -dx)
            // Trees whose shadow can reach this row: within the reach of their crown's shadow.
            for (int c = 0; c < w; ++c) {
                const double lateral = left + (right - left) * c / (w - 1);
                const double px = cx + lateral * dy, py = cy - lateral * dx;
                double shade =
                    std::max(WallShade(lateral, wallLeft, walls.Height, sunAcross, tanE),
                             WallShade(lateral, wallRight, walls.Height, sunAcross, tanE));
                for (const LightCaster& tree : trees) {
                    const double ex = tree.x - px, ey = tree.y - py, ez = tree.z - cz;
                    if (ez <= 0.0)
                        continue;
                    // The sun ray from the road point passes the crown's height at run
                    // ez / tanE; how near it comes to the crown's centre there.
                    const double run = ez / tanE;
                    if (std::fabs(ex) + std::fabs(ey) > run + tree.radius + 2.0 &&
                        ex * ex + ey * ey > (run + tree.radius) * (run + tree.radius))
                        continue;
                    const double qx = ex - sx * run, qy = ey - sy * run;
                    // Leaves let some light through: a crown shades 80 % at most.
                    const double d = std::sqrt(qx * qx + qy * qy);
                    shade = std::max(shade,
                                     0.8 * (1.0 - Smooth(tree.radius * 0.6, tree.radius * 1.1, d)));
                }
                // The kerbs and the verge's lip keep the road's edges a little darker.
                const double edge = std::min(lateral - left, right - lateral);
                const double lip = 0.15 * std::exp(-edge / 0.9);
                uint8_t rgb[3];
                for (int k = 0; k < 3; ++k) {
                    // Shade keeps the sky's light: blue holds up best.
                    const double keep = k == 2 ? 0.8 : 1.0;
                    const double f = (1.0 - strength * shade * keep) * (1.0 - lip);
                    rgb[k] = static_cast<uint8_t>(std::lround(std::clamp(128.0 * f, 0.0, 255.0)));
                }
                const size_t cell = static_cast<size_t>(r) * w + c;
                map.Colours[cell] = rgb[0] | rgb[1] << 8 | static_cast<uint32_t>(rgb[2]) << 16;
                // The cell's sun: the direction towards it (offset by 127) and its colour as it
                // reaches the road here.
                uint8_t* e = map.Cells + cell * 8;
                const double ce = std::cos(std::clamp(el, 0.0, PI / 2));
                e[0] = static_cast<uint8_t>(std::lround(127 + 127 * sx * ce));
                e[1] = static_cast<uint8_t>(std::lround(127 + 127 * sy * ce));
                e[2] = static_cast<uint8_t>(
                    std::lround(127 + 127 * std::sin(std::clamp(el, 0.0, PI / 2))));
                e[3] = 0;
                for (int k = 0; k < 3; ++k)
                    e[4 + k] =
                        static_cast<uint8_t>(std::lround(l.Sun[k] * (1.0 - strength * shade)));
                e[7] = 0;
            }
        }
    }
}
