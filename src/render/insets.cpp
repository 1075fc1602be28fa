#include "render/insets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/fixed.h"
#include "core/strings.h"
#include "physics/car.h"
#include "race/racerecord.h"
#include "render/batch.h"
#include "render/cardraw.h"
#include "render/carpieces.h"
#include "render/sharedtextures.h"
#include "render/view.h"
#include "render/worlddraw.h"

ViewMeasureValues ViewMeasures;

namespace {

constexpr uint32_t kInsetWhite = 0xFFFFFFFFu;
constexpr uint32_t kMirrorFrame = 0xFF000000u;
constexpr uint32_t kDashFrame = 0xFF808080u;
constexpr float kFrameBorder = 0.006f;  // 2D units

// The label: 1.5 m above the car's top, green, fading out over the last fifth of its range.
constexpr float kLabelRise = 1.5f;      // m
constexpr float kLabelMargin = 0.225f;  // m, added to the half width for the clip sphere
constexpr float kNearRange = 30.0f, kFarRange = 60.0f;  // m
constexpr uint32_t kLabelRgb = 0xA0F050u;
constexpr int kExtraTextSize = 64;

void AddInsetQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                  uint32_t colour)
{
    const int a = AddVertex2D(x0, y0, u0, v0, colour);
    const int b = AddVertex2D(x1, y0, u1, v0, colour);
    const int c = AddVertex2D(x1, y1, u1, v1, colour);
    const int d = AddVertex2D(x0, y1, u0, v1, colour);
    AddQuad2D(a, b, c, d);
}

// Four strips between the inner rectangle and the rectangle grown by the frame thickness:
// top and bottom across the whole width, left and right between them.
void DrawInsetFrame(float x0, float y0, float x1, float y1, uint32_t colour)
{
    float tx = 0.0f, ty = 0.0f;
    InsetFrameThickness(tx, ty);
    BeginBatch2D(nullptr);
    AddInsetQuad(x0 - tx, y0 - ty, x1 + tx, y0, 0, 0, 0, 0, colour);
    AddInsetQuad(x0 - tx, y1, x1 + tx, y1 + ty, 0, 0, 0, 0, colour);
    AddInsetQuad(x0 - tx, y0, x0, y1, 0, 0, 0, 0, colour);
    AddInsetQuad(x1, y0, x1 + tx, y1, 0, 0, 0, 0, colour);
    FlushBatch2D();
}

bool InsetsDrawable()
{
    return ViewMeasures.pixelX > 0.0f && ViewMeasures.pixelY > 0.0f;
}

}  // namespace

void InsetFrameThickness(float& tx, float& ty)
{
    const ViewMeasureValues& m = ViewMeasures;
    if (!(m.pixelX > 0.0f && m.pixelY > 0.0f)) {
        tx = ty = 0.0f;
        return;
    }
    // The border in pixels is a ratio of floats: a border of exactly three pixels can come out
    // as 2.9999998 and lose the pixel it gains. Anything within 1/1000 of a pixel below a
    // whole number counts as that number.
    constexpr double kWholeSlack = 1e-3;
    const double rows = std::floor(double(kFrameBorder) / double(m.pixelY) + kWholeSlack) + 1.0;
    const double columns =
        std::floor(double(kFrameBorder) * double(m.heightOverWidth) / double(m.pixelX) +
                   kWholeSlack) +
        1.0;
    ty = float(rows * double(m.pixelY));
    tx = float(columns * double(m.pixelX));
}

void DrawMirrorQuad(Material* material, float pitch, int mirrorView)
{
    if (!InsetsDrawable())
        return;
    float b, a;
    if (mirrorView) {
        b = -0.65f;
        a = 0.075f;
    } else {
        // Looking down by pi/8 or more moves the mirror its full way down.
        constexpr float kPi = 3.14159265f;
        const float c = std::clamp(pitch / (-kPi / 8.0f), 0.0f, 1.0f);
        b = -0.8333f - 0.0666f * c;
        a = 0.08333f;
    }
    // The rows of the square target that hold the mirror's picture, as tall as the quad shows.
    const float e = a * ViewMeasures.heightOverWidth * 1.6666666f;
    const float v0 = 0.5f - e, v1 = 0.5f + e;
    // u runs from right to left, half a texel of the 512-wide target in from each side.
    constexpr float kLeftU = 0.99902344f, kRightU = 0.0009765625f;
    BeginBatch2D(material);
    AddInsetQuad(-0.3f, b - a, 0.3f, b + a, kLeftU, v0, kRightU, v1, kInsetWhite);
    FlushBatch2D();
    DrawInsetFrame(-0.3f, b - a, 0.3f, b + a, kMirrorFrame);
}

void DrawDashInset(Material* material)
{
    if (!InsetsDrawable())
        return;
    BeginBatch2D(material);
    AddInsetQuad(-0.2f, 0.38f, 0.2f, 0.62f, 0.0f, 0.0f, 1.0f, 0.5f, kInsetWhite);
    FlushBatch2D();
    DrawInsetFrame(-0.2f, 0.38f, 0.2f, 0.62f, kDashFrame);
}

void DrawNameOverCar(const PlayerSlot& slot, int nearMode, const NameLabelInputs& in)
{
    if (!slot.Car)
        return;
    const Car& car = *slot.Car;
    CarDrawData* data = FindCarDrawData(car);
    if (!data)
        return;
    const FxVector point = {car.Pos.x, car.Pos.y,
                            FxWrapAdd(car.Pos.z, FxFromFloat(car.MaxZ + kLabelRise))};
    const FxVector v = WorldToView(point);
    if (v.z <= VIEW_NEAR)
        return;
    const float range = nearMode ? kNearRange : kFarRange;
    const float d = float(v.z) * FX_TO_METRES * in.zoom;  // apparent distance, m
    if (d >= range)
        return;

    const char* name = in.ctrlShift && in.connUserName ? in.connUserName : slot.Join.Name;
    CarLabel& label = data->draw.label;
    int codePage = 0;
    if (in.lagging) {
        std::snprintf(label.text, sizeof label.text, "LAG (%.2f)", double(in.lag));
        codePage = in.codePage;
    } else if (in.extraText && in.extraText[0]) {
        char extra[kExtraTextSize];
        CopyTextField(extra, in.extraText, kExtraTextSize);
        if (in.extraCodePage != 0)
            SetCodePagePrefix(extra, kExtraTextSize, in.extraCodePage);
        std::snprintf(label.text, sizeof label.text, "%s^8 (%s)", name, extra);
    } else if (in.lagAfterName) {
        std::snprintf(label.text, sizeof label.text, "%s^8 (%.2f)", name, double(in.lag));
    } else {
        CopyTextField(label.text, name, int(sizeof label.text));
    }

    const float w = SharedFont.codedTextWidth
                        ? SharedFont.codedTextWidth(label.text, CAR_LABEL_CELL, codePage)
                        : 0.0f;
    if (ClipTest(v, FxFromFloat(w / 2.0f + kLabelMargin)) == CLIP_OUTSIDE) {
        label.text[0] = 0;
        return;
    }
    uint32_t alpha = 255;
    if (d > 0.8f * range) {
        const int fade = RoundToInt((d - 0.8f * range) * 255.0f / (0.2f * range));
        alpha = uint32_t(std::clamp(255 - fade, 0, 255));
    }
    label.colour = alpha << 24 | kLabelRgb;
    label.codePage = codePage;
    label.sideMode = uint8_t(nearMode ? 1 : 0);
    const float x = float(v.x) * FX_TO_METRES;
    label.pos[0] = nearMode ? x + w / 2.0f : x - w / 2.0f;
    label.pos[1] = float(v.y) * FX_TO_METRES;
    label.pos[2] = float(v.z) * FX_TO_METRES;
}
