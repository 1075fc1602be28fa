// The race view's insets and the labels over cars on the null device: the frame's whole-pixel
// rounding and where its strips lie, and which label each car gets (range, fading, clipping,
// side) with which text, up to its drawing in the car's transparent pass.
#include "render/insets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/fixed.h"
#include "nulldevice.h"
#include "physics/car.h"
#include "race/racerecord.h"
#include "render/batch.h"
#include "render/buffers.h"
#include "render/cardraw.h"
#include "render/carpieces.h"
#include "render/sharedtextures.h"
#include "render/view.h"

namespace {

constexpr int32_t kMetre = 65536;

void SetInsetView(int vw, int vh)
{
    ViewMeasures = {float(vh) / float(vw), float(vw) / float(vh), 2.0f / float(vw),
                    2.0f / float(vh)};
}

TEST(InsetFrame, BorderRoundsUpToWholePixelsAndAWholeNumberGainsOne)
{
    // The 0.006-unit border is 0.003 x vh pixels; x is scaled to the same pixel count.
    const struct {
        int vw, vh;
        float pixels;
    } rows[] = {
        {800, 600, 2.0f},    // 1.8
        {1333, 1000, 4.0f},  // exactly 3
        {1000, 2000, 7.0f},  // exactly 6
        {400, 300, 1.0f},    // 0.9: at least one
        {200, 100, 1.0f},    // 0.3
    };
    for (const auto& r : rows) {
        SetInsetView(r.vw, r.vh);
        float tx = -1.0f, ty = -1.0f;
        InsetFrameThickness(tx, ty);
        EXPECT_FLOAT_EQ(ty / ViewMeasures.pixelY, r.pixels) << r.vw << " x " << r.vh;
        EXPECT_FLOAT_EQ(tx / ViewMeasures.pixelX, r.pixels) << r.vw << " x " << r.vh;
    }
    ViewMeasures = ViewMeasureValues{};
    float tx = -1.0f, ty = -1.0f;
    InsetFrameThickness(tx, ty);
    EXPECT_EQ(tx, 0.0f) << "nothing drawn";
    EXPECT_EQ(ty, 0.0f);
}

struct InsetVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

class InsetQuads : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        SetInsetView(800, 600);
        SetScreenMapping(0, 0, 1, 1);
    }
    void TearDown() override
    {
        ViewMeasures = ViewMeasureValues{};
        NullScene::TearDown();
    }
    // The pixel box of the last flush's vertices, all of which must have the colour.
    static void LastBatchBox(int count, uint32_t colour, float box[4])
    {
        uint8_t* p = nullptr;
        ASSERT_EQ(LockVertexBuffer(PoolVertexBuffer(POOL_2D), D3DLOCK_READONLY, &p, 0, count), 0);
        const auto* v = reinterpret_cast<const InsetVertex*>(p);
        box[0] = box[1] = 1e9f;
        box[2] = box[3] = -1e9f;
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(v[i].colour, colour) << i;
            box[0] = std::fmin(box[0], v[i].x);
            box[1] = std::fmin(box[1], v[i].y);
            box[2] = std::fmax(box[2], v[i].x);
            box[3] = std::fmax(box[3], v[i].y);
        }
        UnlockVertexBuffer(PoolVertexBuffer(POOL_2D));
    }
};

TEST_F(InsetQuads, FramesSurroundTheInsetsTwoPixelsWide)
{
    struct Case {
        const char* what;
        int dash, mirrorView;
        float pitch;
        float inner[4];  // x0, y0, x1, y1 in 2D units
        uint32_t colour;
    } cases[] = {
        {"level mirror", 0, 0, 0.3f, {-0.3f, -0.91663f, 0.3f, -0.74997f}, 0xFF000000u},
        {"mirror looking down pi/8",
         0,
         0,
         -0.39269908f,
         {-0.3f, -0.98323f, 0.3f, -0.81657f},
         0xFF000000u},
        {"mirror looking further down",
         0,
         0,
         -1.0f,
         {-0.3f, -0.98323f, 0.3f, -0.81657f},
         0xFF000000u},
        {"mirror view", 0, 1, -1.0f, {-0.3f, -0.725f, 0.3f, -0.575f}, 0xFF000000u},
        {"dashboard", 1, 0, 0.0f, {-0.2f, 0.38f, 0.2f, 0.62f}, 0xFF808080u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        null->ClearCalls();
        if (c.dash)
            DrawDashInset(nullptr);
        else
            DrawMirrorQuad(nullptr, c.pitch, c.mirrorView);
        EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 2u) << "the picture, then its frame";
        float box[4];
        LastBatchBox(16, c.colour, box);
        // In pixels of the 800 x 600 view: the inner rectangle grown by two pixels each way.
        const float want[4] = {(c.inner[0] + 1) * 400 - 2, (c.inner[1] + 1) * 300 - 2,
                               (c.inner[2] + 1) * 400 + 2, (c.inner[3] + 1) * 300 + 2};
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(box[i], want[i], 0.02f) << "edge " << i;
    }
    // Nothing is drawn while the view has no pixels.
    ViewMeasures = ViewMeasureValues{};
    null->ClearCalls();
    DrawMirrorQuad(nullptr, 0.0f, 0);
    DrawDashInset(nullptr);
    EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 0u);
}

// ---- labels over cars ----

// Three cells of the label's width per character, whatever the code page.
float LabelWidthThreeCells(const char* text, float w, int)
{
    return 3.0f * w * float(std::strlen(text));
}

struct DrawnLabel {
    std::string text;
    float x = 0, y = 0, z = 0, w = 0, h = 0;
    uint32_t colour = 0;
    int mirrored = -1, codePage = -1;
    int calls = 0;
};
DrawnLabel drawnLabel;

void RecordLabel(const char* text, float x, float y, float z, float w, float h, uint32_t colour,
                 int mirrored, int codePage)
{
    drawnLabel = {text, x, y, z, w, h, colour, mirrored, codePage, drawnLabel.calls + 1};
}

// The eye at the origin looking along +y with the view 2 m wide at 1 m (the normal view);
// one car whose label point (1.5 m above its 0.5 m top) is at eye height.
class NameLabels : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        BuildTrigTables();
        OrthoViewScale = 0;
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -kMetre, 0};
        const float sun[3] = {0.0f, 0.0f, 1.0f};
        InitViewRecord(eye, back, 2.0f, sun);
        BuildViewMatrix();
        SetViewProjection(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
        SharedFont.codedTextWidth = LabelWidthThreeCells;
        SharedFont.drawText3D = RecordLabel;
        drawnLabel = DrawnLabel{};
        car.MaxZ = 0.5f;
        slot.Car = &car;
        std::strcpy(slot.Join.Name, "Ann");
        CarDrawDataOf(car);
    }
    void TearDown() override
    {
        slot.Car = nullptr;
        FreeCarDraw(car);
        SharedFont = SharedFontServices{};
        NullScene::TearDown();
    }
    // The car placed with its label point at (x, y) m in the world, y ahead of the eye.
    void Place(float x, float y) { car.Pos = {FxFromFloat(x), FxFromFloat(y), -FxFromFloat(2.0f)}; }
    CarLabel& Label() { return CarDrawDataOf(car).draw.label; }

    Car car;
    PlayerSlot slot;
};

TEST_F(NameLabels, RangeFadeAndSideOfTheLabel)
{
    struct Case {
        const char* what;
        float x, y;  // m
        int nearMode;
        float zoom;
        bool labelled;
        uint32_t alpha;
    } cases[] = {
        {"at the near plane", 0, 0.25f, 0, 1, false, 0},
        {"just past the near plane", 0, 0.25f + 1.0f / 65536, 0, 1, true, 255},
        {"20 m, full colour", 0, 20, 0, 1, true, 255},
        {"48 m, the fade starts", 0, 48, 0, 1, true, 255},
        {"55 m long range", 0, 55, 0, 1, true, 106},
        {"55 m in the mirror's short range", 0, 55, 1, 1, false, 0},
        {"26 m in the mirror's short range", 0, 26, 1, 1, true, 170},
        {"100 m in the normal view", 0, 100, 0, 1, false, 0},
        {"60 m, the end of the range", 0, 60, 0, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Label() = CarLabel{};
        Place(c.x, c.y);
        NameLabelInputs in;
        in.zoom = c.zoom;
        DrawNameOverCar(slot, c.nearMode, in);
        if (!c.labelled) {
            EXPECT_STREQ(Label().text, "");
            continue;
        }
        EXPECT_STREQ(Label().text, "Ann");
        EXPECT_EQ(Label().colour, c.alpha << 24 | 0xA0F050u);
    }

    // A zoomed view (2 m wide at 2 m: zoom 0.5) sees a car 100 m away as 50 m: still labelled,
    // fading.
    Label() = CarLabel{};
    Place(0, 100);
    NameLabelInputs zoomed;
    zoomed.zoom = 0.5f;
    DrawNameOverCar(slot, 0, zoomed);
    EXPECT_STREQ(Label().text, "Ann");
    const uint32_t alpha = Label().colour >> 24;
    EXPECT_GT(alpha, 200u);
    EXPECT_LT(alpha, 220u);

    // The text is 3 x 0.3 m a character wide (2.7 m): centred on the car, starting left of it
    // in the main view and right of it, drawn leftwards, in the mirror.
    Place(1.0f, 20.0f);
    DrawNameOverCar(slot, 0, NameLabelInputs{});
    EXPECT_NEAR(Label().pos[0], 1.0f - 1.35f, 1e-4f);
    EXPECT_NEAR(Label().pos[1], 0.0f, 1e-4f);
    EXPECT_NEAR(Label().pos[2], 20.0f, 1e-4f);
    EXPECT_EQ(Label().sideMode, 0);
    DrawNameOverCar(slot, 1, NameLabelInputs{});
    EXPECT_NEAR(Label().pos[0], 1.0f + 1.35f, 1e-4f);
    EXPECT_EQ(Label().sideMode, 1);
}

TEST_F(NameLabels, ALabelWhollyOutsideTheViewKeepsNoText)
{
    // 40 m to the right of a car 10 m ahead: far outside the 45-degree half view.
    Place(40.0f, 10.0f);
    std::strcpy(Label().text, "old");
    Label().colour = 0x12345678u;
    DrawNameOverCar(slot, 0, NameLabelInputs{});
    EXPECT_STREQ(Label().text, "");
    EXPECT_EQ(Label().colour, 0x12345678u) << "nothing else changes";

    // The same car's label just inside the edge is kept: its sphere still reaches the view.
    Place(10.0f + 1.35f, 10.0f);
    DrawNameOverCar(slot, 0, NameLabelInputs{});
    EXPECT_STREQ(Label().text, "Ann");

    // A slot without a car, and a car that has no draw data, are left alone.
    PlayerSlot empty;
    DrawNameOverCar(empty, 0, NameLabelInputs{});
    Car bare;
    PlayerSlot bareSlot;
    bareSlot.Car = &bare;
    bare.Pos = car.Pos;
    DrawNameOverCar(bareSlot, 0, NameLabelInputs{});
    EXPECT_EQ(FindCarDrawData(bare), nullptr);
}

TEST_F(NameLabels, TextsForLagExtraTextAndNames)
{
    struct Case {
        const char* what;
        NameLabelInputs in;
        const char* text;
        int codePage;
    } cases[] = {
        {"the name", {}, "Ann", 0},
        {"lagging", {.lagging = 1, .lag = 0.456f, .codePage = 3}, "LAG (0.46)", 3},
        {"lagging beats the extra text",
         {.lagging = 1, .lag = 1.5f, .extraText = "pit", .codePage = 2},
         "LAG (1.50)",
         2},
        {"extra text", {.extraText = "pit", .lagAfterName = 1, .codePage = 3}, "Ann^8 (pit)", 0},
        {"extra text in its own code page",
         {.extraText = "box", .extraCodePage = 2},
         "Ann^8 (^Tbox)",
         0},
        {"lag after the name", {.lag = 0.125f, .lagAfterName = 1}, "Ann^8 (0.12)", 0},
        {"Ctrl and Shift: the user name", {.ctrlShift = 1, .connUserName = "ann_x"}, "ann_x", 0},
        {"Ctrl and Shift without a valid connection", {.ctrlShift = 1}, "Ann", 0},
        {"the user name only with Ctrl and Shift", {.connUserName = "ann_x"}, "Ann", 0},
    };
    Place(0.0f, 10.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Label() = CarLabel{};
        DrawNameOverCar(slot, 0, c.in);
        EXPECT_STREQ(Label().text, c.text);
        EXPECT_EQ(Label().codePage, c.codePage);
    }

    // A long extra text is cut to 63 characters with its prefix and the label stays within its
    // field.
    const std::string longText(200, 'x');
    NameLabelInputs in;
    in.extraText = longText.c_str();
    in.extraCodePage = 1;
    DrawNameOverCar(slot, 0, in);
    const std::string got = Label().text;
    EXPECT_EQ(got.substr(0, 8), "Ann^8 (^");
    EXPECT_LT(got.size(), sizeof Label().text);
}

TEST_F(NameLabels, TheTransparentPassDrawsTheLabelOnceAndEmptiesIt)
{
    Place(2.0f, 20.0f);
    NameLabelInputs in;
    in.lagging = 1;
    in.codePage = 4;
    DrawNameOverCar(slot, 1, in);
    const CarLabel made = Label();
    CarDrawAlpha(car, 0);
    EXPECT_EQ(drawnLabel.calls, 1);
    EXPECT_EQ(drawnLabel.text, made.text);
    EXPECT_EQ(drawnLabel.x, made.pos[0]);
    EXPECT_EQ(drawnLabel.y, made.pos[1]);
    EXPECT_EQ(drawnLabel.z, made.pos[2]);
    EXPECT_EQ(drawnLabel.w, 0.3f);
    EXPECT_EQ(drawnLabel.h, 0.45f);
    EXPECT_EQ(drawnLabel.colour, made.colour);
    EXPECT_EQ(drawnLabel.mirrored, 1);
    EXPECT_EQ(drawnLabel.codePage, 4);
    EXPECT_STREQ(Label().text, "");
    CarDrawAlpha(car, 0);
    EXPECT_EQ(drawnLabel.calls, 1) << "an empty label draws nothing";
}

}  // namespace
