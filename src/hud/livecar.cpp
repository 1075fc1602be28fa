#include "hud/livecar.h"

#include <cmath>
#include <cstdint>

#include "physics/tyre.h"
#include "physics/wheel.h"
#include "render/batch.h"
#include "ui/screen.h"
#include "ui/textlist.h"

namespace {

constexpr float kCelsiusZero = 273.15f;
constexpr uint32_t kBlack = 0xFF000000u;

uint32_t Rgb(int r, int g, int b)
{
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

int Channel(float share)
{
    return int(std::lround(share * 255.0f));
}

// The profile BuildTyreGeometry makes: points 0..10 run across the tyre from one rim edge
// over the sidewall, shoulder (2 and 3 lie together) and tread to the other rim edge, 11..14
// outline the rim. The eleven segments of the section: 0..2 the carcass on the negative side,
// 3..5 the tread zones, 6..8 the carcass on the positive side, 9 and 10 the rim's flanges.
constexpr int kProfilePoints = 15;
constexpr uint8_t kSegments[11][2] = {{0, 1}, {1, 2}, {2, 4},  {4, 5},   {5, 6},  {6, 7},
                                      {7, 8}, {8, 9}, {9, 10}, {11, 12}, {13, 14}};
// The tyre's fill between the two sides' points, pair by pair.
constexpr uint8_t kFillLeft[5] = {0, 1, 2, 4, 5};
constexpr uint8_t kFillRight[5] = {10, 9, 8, 7, 6};
// The tread and rim last, over the carcass; discs close the ends from the fifth on.
constexpr uint8_t kDrawOrder[11] = {2, 6, 9, 10, 0, 1, 3, 5, 7, 8, 4};
constexpr int kDiscsFrom = 4;

}  // namespace

uint32_t TempColour(float t, float optimum)
{
    const float d = t - optimum;
    if (d <= -50.0f)
        return kBlack;
    if (d < -25.0f)
        return Rgb(0, 0, Channel((d + 50.0f) * 0.04f));
    if (d < 0.0f) {
        const float c = (d + 25.0f) * 0.04f;
        return Rgb(0, Channel(c), Channel(1.0f - c));
    }
    if (d < 25.0f) {
        const float c = d * 0.04f;
        return Rgb(Channel(c), Channel(1.0f - c), 0);
    }
    return Rgb(255, 0, 0);
}

int ContactSection(float rotationAngle)
{
    if (!std::isfinite(rotationAngle))
        return 0;
    const long long n = std::llround(double(rotationAngle) * 16.0 / 6.283185307179586);
    return int((n - 8) & 15);
}

void TempDiagramColoursOf(const WheelDef& def, const WheelState& wheel, int sectionZero,
                          uint32_t overrideColour, TempDiagramColours& out)
{
    out.section = sectionZero ? 0 : ContactSection(wheel.RotAngle);
    const float optimum = TyreTypeTable[TyreTypeIndex(def.TyreType)].OptimalTemp + kCelsiusZero;
    const float r = def.TyreRadius;
    const float rimCapacity = def.RimHeatFactor * RIM_DENSITY_HEAT;
    const float rimTemp = rimCapacity > 0.0f ? wheel.RimHeat / rimCapacity : AMBIENT_TEMP;
    out.fill = wheel.Punctured ? kBlack : TempColour(WheelAirTemp(wheel), optimum);
    out.rim = TempColour(rimTemp, optimum);
    const TreadSegment& s = wheel.TreadSegments[out.section];
    // A new tread is 0.03 r deep; a worn zone draws thinner.
    const float newDepth = r * 0.03f;
    for (int j = 0; j < 3; j++) {
        out.zone[j] = TempColour(WheelSectionTemp(wheel, def, out.section, j), optimum);
        out.zoneWidth[j] = newDepth > 0.0f ? s.Thickness[j] / newDepth : 0.0f;
    }
    const float coreCapacity = r * 0.015f * def.CarcassArea * RUBBER_DENSITY * RUBBER_HEAT;
    for (int j = 0; j < 2; j++)
        out.core[j] = TempColour(
            coreCapacity > 0.0f ? s.CarcassHeat[j] / coreCapacity : AMBIENT_TEMP, optimum);
    if (overrideColour) {
        out.fill = out.rim = overrideColour;
        out.zone[0] = out.zone[1] = out.zone[2] = overrideColour;
        out.core[0] = out.core[1] = overrideColour;
    }
}

void DrawThickLine(float width, float ratio, float x0, float y0, float x1, float y1,
                   uint32_t colour)
{
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f))
        return;
    const float half = 0.5f * width / length;
    const float nx = -dy * half, ny = dx * half * ratio;
    const int a = AddVertex2D(x0 + nx, y0 + ny, 0, 0, colour);
    const int b = AddVertex2D(x1 + nx, y1 + ny, 0, 0, colour);
    const int c = AddVertex2D(x1 - nx, y1 - ny, 0, 0, colour);
    const int d = AddVertex2D(x0 - nx, y0 - ny, 0, 0, colour);
    AddQuad2D(a, b, c, d);
}

void TempDiagram(const WheelDef& def, const WheelState& wheel, float lineWidth, float sx, float sy,
                 float ox, float oy, int sectionZero, uint32_t overrideColour)
{
    if (def.ProfileCount < kProfilePoints)
        return;
    TempDiagramColours c;
    TempDiagramColoursOf(def, wheel, sectionZero, overrideColour, c);
    const float side = wheel.SideProbeSide < 0.0f ? -1.0f : 1.0f;
    // Heights from just under the rim's base, so the whole section stands on the origin.
    const float base = def.RimRadius - 0.005f;
    float px[kProfilePoints], py[kProfilePoints];
    for (int i = 0; i < kProfilePoints; i++) {
        px[i] = ox + sx * side * def.Profile[i].X;
        py[i] = oy + sy * (def.Profile[i].Radius - base);
    }
    for (int i = 0; i + 1 < 5; i++) {
        const int a = AddVertex2D(px[kFillLeft[i]], py[kFillLeft[i]], 0, 0, c.fill);
        const int b = AddVertex2D(px[kFillLeft[i + 1]], py[kFillLeft[i + 1]], 0, 0, c.fill);
        const int e = AddVertex2D(px[kFillRight[i + 1]], py[kFillRight[i + 1]], 0, 0, c.fill);
        const int f = AddVertex2D(px[kFillRight[i]], py[kFillRight[i]], 0, 0, c.fill);
        // A mirrored section (the other side, or a y scale growing upwards) turns the quads
        // over: keep their winding so that the batch does not cull them.
        if (side * sx * sy < 0.0f)
            AddQuad2D(a, b, e, f);
        else
            AddQuad2D(a, f, e, b);
    }
    // Thick tread lines are raised by half their width, so they lie on the tread's surface.
    const float up = sy < 0.0f ? -1.0f : 1.0f;
    for (int n = 0; n < 11; n++) {
        const int seg = kDrawOrder[n];
        uint32_t colour;
        float width = lineWidth, raise = 0.0f;
        if (seg >= 3 && seg <= 5) {
            colour = c.zone[seg - 3];
            width = 2.0f * lineWidth * c.zoneWidth[seg - 3];
            raise = up * 0.5f * width * ScreenRatio;
        } else if (seg <= 2) {
            colour = c.core[0];
        } else if (seg <= 8) {
            colour = c.core[1];
        } else {
            colour = c.rim;
        }
        const int p = kSegments[seg][0], q = kSegments[seg][1];
        DrawThickLine(width, ScreenRatio, px[p], py[p] + raise, px[q], py[q] + raise, colour);
        if (n >= kDiscsFrom && width > 0.0f) {
            FillCircle(6, px[p], py[p] + raise, 0.5f * width, colour, 1);
            FillCircle(6, px[q], py[q] + raise, 0.5f * width, colour, 1);
        }
    }
}
