#include "hud/inputdisplay.h"

#include <cmath>

#include "core/settings.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/statecache.h"
#include "ui/font.h"
#include "ui/interface.h"
#include "ui/screen.h"
#include "ui/textlist.h"

namespace {

// The arc's half span: 18 degrees either side of straight up.
constexpr float kHalfSpan = 0.1f * 3.14159265f;
// The circle's centre lies 0.91 above the bottom edge, its outer radius 1.1, so only the
// arc's lowest stretch is on screen (about -0.34..0.34 wide, top 0.19 above the bottom).
constexpr float kCentreAbove = 0.91f;
constexpr float kOuterRadius = 1.1f;
constexpr float kNeedleHalfAngle = 0.003f * 3.14159265f;

float InnerRadius()
{
    return kOuterRadius - 0.006f * ScreenRatio;
}

// Every vertex samples the same texel window of the solid glyph, so the shapes come out solid.
void SolidQuad(const InputQuad& q)
{
    const Glyph& g = Glyphs[GLYPH_SOLID];
    const float s = 0.5f * (g.s0 + g.s1), t = 0.5f * (g.t0 + g.t1);
    int v[4];
    for (int i = 0; i < 4; i++)
        v[i] = AddVertex2D(q.x[i], q.y[i], s, t, q.colour);
    AddQuad2D(v[0], v[1], v[2], v[3]);
}

void Bar(InputQuad& q, float x1, float y1, float x2, float y2, uint32_t colour)
{
    q.x[0] = x1, q.y[0] = y1;
    q.x[1] = x2, q.y[1] = y1;
    q.x[2] = x2, q.y[2] = y2;
    q.x[3] = x1, q.y[3] = y2;
    q.colour = colour;
}

}  // namespace

float SteerNeedleAngle(float value, float lock)
{
    // A zero lock (no car data) would put the needle nowhere: it stands straight up.
    return lock != 0.0f ? -(kHalfSpan * value / lock) : 0.0f;
}

void SteerNeedleQuad(float value, float lock, float bottomY, uint32_t colour, InputQuad& out)
{
    const float cy = bottomY + kCentreAbove;
    const float a = SteerNeedleAngle(value, lock);
    const float a0 = a - kNeedleHalfAngle, a1 = a + kNeedleHalfAngle;
    // Reaches a little past both edges of the ring: 1.1004 up, 1.1 across.
    const float inner = InnerRadius() - 0.0004f;
    out.x[0] = inner * std::sin(a0), out.y[0] = cy - inner * std::cos(a0);
    out.x[1] = kOuterRadius * std::sin(a0), out.y[1] = cy - 1.1004f * std::cos(a0);
    out.x[2] = kOuterRadius * std::sin(a1), out.y[2] = cy - 1.1004f * std::cos(a1);
    out.x[3] = inner * std::sin(a1), out.y[3] = cy - inner * std::cos(a1);
    out.colour = colour;
}

void DrawSteeringDial(const SteerDialState& dial, float bottomY)
{
    if (NoDrawFrame)
        return;
    const float cy = bottomY + kCentreAbove;
    const float inner = InnerRadius();
    BeginGlyphQuads(GLYPH_SOLID, 1);
    const uint32_t ring = PackColour(Cfg.clockText.r, Cfg.clockText.g, Cfg.clockText.b);
    for (int i = 0; i < 20; i++) {
        const float a0 = kHalfSpan * (-1.0f + 0.1f * float(i));
        const float a1 = kHalfSpan * (-1.0f + 0.1f * float(i + 1));
        InputQuad q;
        q.x[0] = inner * std::sin(a0), q.y[0] = cy - inner * std::cos(a0);
        q.x[1] = kOuterRadius * std::sin(a0), q.y[1] = cy - kOuterRadius * std::cos(a0);
        q.x[2] = kOuterRadius * std::sin(a1), q.y[2] = cy - kOuterRadius * std::cos(a1);
        q.x[3] = inner * std::sin(a1), q.y[3] = cy - inner * std::cos(a1);
        q.colour = ring;
        SolidQuad(q);
    }
    // The input's needle last, so it lies over the car's own value.
    InputQuad needle;
    SteerNeedleQuad(
        dial.second, dial.lock, bottomY,
        PackColour(TextColours[TC_BLACK].r, TextColours[TC_BLACK].g, TextColours[TC_BLACK].b),
        needle);
    SolidQuad(needle);
    SteerNeedleQuad(dial.input, dial.lock, bottomY,
                    PackColour(Cfg.clockNeedle.r, Cfg.clockNeedle.g, Cfg.clockNeedle.b), needle);
    SolidQuad(needle);
    EndGlyphQuads(1);
}

void LayoutPedalBars(float handbrake, float clutch, float brake, float throttle, float rightX,
                     float bottomY, float scale, PedalBarsLayout& out)
{
    const float values[4] = {throttle, brake, clutch, handbrake};
    const uint32_t colours[4] = {0xFFA0FFA0u, 0xFFFA8C78u, 0xFFA0A0FFu, 0xFF949494u};
    const float width = 0.02f * scale, height = 0.15f * scale;
    out.lineCount = 0;
    for (int k = 0; k < 4; k++) {
        const float x2 = rightX - width * float(k), x1 = x2 - width;
        Bar(out.bars[k], x1, bottomY - values[k] * height, x2, bottomY, colours[k]);
        // Only a pedal pressed all the way gets the line, so a full press is plain to see.
        if (values[k] == 1.0f)
            Bar(out.lines[out.lineCount++], x1, bottomY - height, x2,
                bottomY - height + 0.006f * scale, 0xFFFFFFFFu);
    }
}

void DrawPedalBars(float handbrake, float clutch, float brake, float throttle, float rightX,
                   float bottomY, float scale)
{
    if (NoDrawFrame)
        return;
    PedalBarsLayout layout;
    LayoutPedalBars(handbrake, clutch, brake, throttle, rightX, bottomY, scale, layout);
    for (const InputQuad& q : layout.bars)
        DrawScreenQuad(q.x[0], q.y[0], q.x[2], q.y[2], q.colour);
    for (int i = 0; i < layout.lineCount; i++)
        DrawScreenQuad(layout.lines[i].x[0], layout.lines[i].y[0], layout.lines[i].x[2],
                       layout.lines[i].y[2], layout.lines[i].colour);
    EndQuads();
}
