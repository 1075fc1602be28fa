// View layouts: the split of a window into screens with each screen's projection, the field of
// view's limits, the layouts file and the View tab's layout rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "hud/cockpit.h"
#include "hud/views.h"
#include "ui/buttons.h"
#include "ui/language.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

class ViewLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories("data/misc");
        fs::create_directories("data/views");
        DefaultViewLayouts();
        CockpitViews = CockpitViewsRecord();
        ViewLayoutServices = ViewLayoutServiceTable();
        ClearMessages();
    }
    void TearDown() override
    {
        DefaultViewLayouts();
        CockpitViews = CockpitViewsRecord();
        ApplyViewLayoutFor(0, 0, 0);
    }

    ScopedWorkDir dir_;
};

// The texts of the labels and sliders BuildViewLayoutPanel adds, filled as drawn.
std::vector<std::string> PanelTexts(int withFov, float* bottom = nullptr)
{
    ButtonsReset();
    Screen owner{};
    float y = -0.5f;
    BuildViewLayoutPanel(&owner, y, withFov);
    if (bottom)
        *bottom = y;
    std::vector<std::string> out;
    for (int i = 0; i < ButtonCount; i++) {
        const Button& b = Buttons[i];
        if (b.type == BT_ROW_LABEL || b.type == BT_FLOAT_LEFT)
            out.push_back(reinterpret_cast<const char*>(b.text));
    }
    return out;
}

bool Has(const std::vector<std::string>& texts, const std::string& text)
{
    for (const std::string& t : texts)
        if (t == text)
            return true;
    return false;
}

std::string Format(const char* format, int value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bool LayoutMessageShown(const char* start)
{
    for (int i = 0; i < CurrentMessageCount; i++)
        if (std::strncmp(CurrentMessages[i].text, start, std::strlen(start)) == 0)
            return true;
    return false;
}

}  // namespace

TEST_F(ViewLayoutTest, ThreeScreensSideBySideGiveThreeEqualViews)
{
    // 5760 x 1080 is three times as wide as high: the wide record, one screen each side.
    ApplyViewLayoutFor(5760, 1080, 0);
    EXPECT_EQ(WideLayoutSelected, 1);
    EXPECT_EQ(SplitMode, 1);
    EXPECT_EQ(PhysicalSplit, 2);
    EXPECT_EQ(TooNarrowForScreens, 0);
    ASSERT_EQ(ScreenViewCount, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ScreenViews[i].firstColumn, 1920 * i) << i;
        EXPECT_EQ(ScreenViews[i].endColumn, 1920 * (i + 1)) << i;
    }
    EXPECT_EQ(CentreColumns[0], 1920);
    EXPECT_EQ(CentreColumns[1], 3840);
    EXPECT_NEAR(MainViewWidthShare, 1.0f / 3.0f, 1e-6f);
    EXPECT_EQ(MainViewHeightShare, 1.0f);

    // Field of view 60 degrees, screens 30 degrees apart: each side screen meets the centre's
    // 30-degree edge square on, one metre from the eye, and reaches out to 75 degrees.
    const ScreenViewRecord& left = ScreenViews[0];
    const ScreenViewRecord& centre = ScreenViews[1];
    const ScreenViewRecord& right = ScreenViews[2];
    EXPECT_NEAR(centre.leftEdge, 30.0f * kDeg, 1e-5f);
    EXPECT_NEAR(left.heading, 30.0f * kDeg, 1e-6f);
    EXPECT_NEAR(right.heading, -30.0f * kDeg, 1e-6f);
    EXPECT_NEAR(left.span, 1.0f, 1e-5f);
    EXPECT_NEAR(left.shift, 1.0f, 1e-5f);
    EXPECT_NEAR(right.shift, -1.0f, 1e-5f);
    EXPECT_NEAR(left.leftEdge, 75.0f * kDeg, 1e-5f);
    EXPECT_NEAR(left.rightEdge, centre.leftEdge, 1e-6f);
    EXPECT_NEAR(right.leftEdge, centre.rightEdge, 1e-6f);
    EXPECT_NEAR(ViewTotalAngle, 150.0f * kDeg, 1e-5f);

    // Bezel compensation narrows every span and widens the shifts alike.
    ViewLayout[1].bezel = 10.0f;
    ApplyViewLayoutFor(5760, 1080, 0);
    EXPECT_NEAR(ScreenViews[0].span, 0.9f, 1e-5f);
    EXPECT_NEAR(ScreenViews[0].shift, 1.0f / 0.9f, 1e-5f);

    // Unequal widths: the side screens take their share of the window.
    ViewLayout[1].bezel = 0.0f;
    ViewLayout[1].equalWidths = 0;
    ViewLayout[1].centreWidth = 2048;
    ApplyViewLayoutFor(4096, 1024, 0);
    EXPECT_EQ(ScreenViews[0].endColumn, 1024);
    EXPECT_EQ(ScreenViews[1].endColumn, 3072);
    EXPECT_EQ(CentreColumns[0], 1024);
    EXPECT_EQ(CentreColumns[1], 3072);
}

TEST_F(ViewLayoutTest, TooNarrowAndWideSingleWindows)
{
    // One left and one right on a window narrower than three squares: one view, and the
    // external views in a centred 16:9 area.
    ViewLayout[0].leftScreens = ViewLayout[0].rightScreens = 1;
    ApplyViewLayoutFor(2000, 1080, 0);
    EXPECT_EQ(WideLayoutSelected, 0);
    EXPECT_EQ(TooNarrowForScreens, 1);
    EXPECT_EQ(ScreenViewCount, 1);
    EXPECT_EQ(ScreenViews[0].firstColumn, 0);
    EXPECT_EQ(ScreenViews[0].endColumn, 2000);
    EXPECT_EQ(SplitMode, 2);
    std::vector<std::string> texts = PanelTexts(1);
    EXPECT_TRUE(Has(texts, Format(Msg(M_3h_notwidex), 3)));
    EXPECT_TRUE(Has(texts, Msg(M_3h_drivuse1)));

    // One screen on 2560 x 1080 (wider than 16:9, narrower than 3:1).
    ViewLayout[0].leftScreens = ViewLayout[0].rightScreens = 0;
    ApplyViewLayoutFor(2560, 1080, 0);
    EXPECT_EQ(SplitMode, 2);
    EXPECT_EQ(PhysicalSplit, 0);
    EXPECT_EQ(CentreColumns[0], 320);
    EXPECT_EQ(CentreColumns[1], 2240);
    EXPECT_NEAR(MainViewWidthShare, 0.75f, 1e-6f);
    EXPECT_EQ(ScreenViews[0].endColumn, 2560) << "the driving view keeps the whole width";
    char aspect[80];
    std::snprintf(aspect, sizeof aspect, Msg(M_3h_extvxxar), 16, 9);
    texts = PanelTexts(0);
    EXPECT_TRUE(Has(texts, aspect));
    EXPECT_FALSE(Has(texts, Format(Msg(M_3h_notwidex), 3)));
    // The full-width flag applies only while a split is in effect.
    EXPECT_FALSE(Has(texts, Msg(M_3h_fullwext)));

    // A 4:3 window: no split, the whole width for everything.
    ApplyViewLayoutFor(1024, 768, 0);
    EXPECT_EQ(SplitMode, 0);
    EXPECT_EQ(CentreColumns[0], 0);
    EXPECT_EQ(CentreColumns[1], 1024);
    EXPECT_EQ(MainViewWidthShare, 1.0f);
    EXPECT_NEAR(ViewTotalAngle, 90.0f * kDeg, 1e-5f);
    EXPECT_TRUE(Has(PanelTexts(0), Msg(M_3h_extvfull)));
}

TEST_F(ViewLayoutTest, FieldOfViewLimits)
{
    struct Case {
        int left, right;
        float lo, hi;
    };
    for (const Case c :
         {Case{0, 0, 30, 160}, Case{1, 1, 10, 90}, Case{1, 0, 15, 90}, Case{5, 5, 3, 33}}) {
        SCOPED_TRACE(std::to_string(c.left) + " + " + std::to_string(c.right));
        ViewLayout[0].leftScreens = c.left;
        ViewLayout[0].rightScreens = c.right;
        float lo = 0, hi = 0, angle = -1;
        for (float asked : {0.0f, 500.0f, NAN}) {
            ViewLayout[0].fieldOfView = asked;
            const float got = ClampFieldOfView(0, &lo, &hi, &angle);
            EXPECT_EQ(lo, c.lo);
            EXPECT_EQ(hi, c.hi);
            EXPECT_EQ(got, asked > 100.0f ? c.hi : c.lo);
            EXPECT_EQ(ViewLayout[0].fieldOfView, got);
        }
        EXPECT_EQ(angle, c.left + c.right ? 30.0f : 0.0f);
    }
    // The custom view edits its own field of view, the wide one on the wide layout, but only
    // with a cockpit-view car.
    ViewLayout[0] = ViewLayoutRecord();
    CockpitViews.customFov = 200.0f;
    EXPECT_EQ(&ClampFieldOfView(4, nullptr, nullptr), &ViewLayout[0].fieldOfView);
    std::memcpy(CockpitViews.carCode, "XRT", 4);
    EXPECT_EQ(&ClampFieldOfView(4, nullptr, nullptr), &CockpitViews.customFov);
    EXPECT_EQ(CockpitViews.customFov, 160.0f);
    ApplyViewLayoutFor(5760, 1080, 4);
    EXPECT_EQ(&ClampFieldOfView(4, nullptr, nullptr), &CockpitViews.customWideFov);
    EXPECT_EQ(CockpitViews.customWideFov, 90.0f);
}

TEST_F(ViewLayoutTest, ScreenAngleAndImpossibleSetups)
{
    // A screen angle beyond the field of view is reduced to it: the side screens then abut
    // the centre square on, each as wide in angle as the centre.
    ViewLayout[1].screenAngle = 80.0f;
    ApplyViewLayoutFor(5760, 1080, 0);
    EXPECT_EQ(ViewLayout[1].screenAngle, 60.0f);
    EXPECT_NEAR(ViewTotalAngle, 180.0f * kDeg, 1e-4f);
    EXPECT_NEAR(ScreenViews[0].shift, 0.0f, 1e-5f);

    // Two narrow screens on the right of a wide centre whose view is pushed to the left: the
    // outer one would stand nearly edge on (d below 0.1), so the whole setup is refused.
    ViewLayoutRecord& r = ViewLayout[1];
    r.leftScreens = 0;
    r.rightScreens = 2;
    r.equalWidths = 0;
    r.centreWidth = 4096;
    r.sideWidth = 1024;
    r.fieldOfView = r.screenAngle = 56.0f;
    r.viewOffset = 0.75f;
    ApplyViewLayoutFor(6144, 1080, 0);
    EXPECT_EQ(ScreenViews[1].endColumn - ScreenViews[1].firstColumn, 1024);
    EXPECT_EQ(ViewTotalAngle, 0.0f);
    EXPECT_TRUE(Has(PanelTexts(1), Msg(M_3h_fovinval)));
}

TEST_F(ViewLayoutTest, LayoutsFileWrittenAndRead)
{
    ViewLayout[0].leftScreens = 2;
    ViewLayout[0].equalWidths = 0;
    ViewLayout[0].fullWidthExternal = 1;
    ViewLayout[0].centreWidth = 2000;
    ViewLayout[0].screenAngle = 25.0f;
    ViewLayout[0].viewOffset = -0.5f;
    ViewLayout[1].bezel = 5.0f;
    ViewLayout[1].fieldOfView = 45.0f;
    const ViewLayoutRecord written[2] = {ViewLayout[0], ViewLayout[1]};
    SaveViewLayouts();
    ASSERT_EQ(fs::file_size("data/misc/views.bin"), 8u + 4u + 2u * 48u);
    DefaultViewLayouts();
    LoadViewLayouts();
    EXPECT_EQ(CurrentMessageCount, 0);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(std::memcmp(&ViewLayout[i], &written[i], sizeof written[i]), 0) << i;

    // Out-of-range values are clamped on reading: 7 left screens read as 5.
    ViewLayout[0].leftScreens = 7;
    ViewLayout[0].rightScreens = -2;
    ViewLayout[0].bezel = 50.0f;
    ViewLayout[0].centreWidth = 100;
    ViewLayout[0].viewOffset = 3.0f;
    SaveViewLayouts();
    LoadViewLayouts();
    EXPECT_EQ(ViewLayout[0].leftScreens, 5);
    EXPECT_EQ(ViewLayout[0].rightScreens, 0);
    EXPECT_EQ(ViewLayout[0].bezel, 20.0f);
    EXPECT_EQ(ViewLayout[0].centreWidth, 1024);
    EXPECT_EQ(ViewLayout[0].viewOffset, 0.75f);
}

TEST_F(ViewLayoutTest, VersionZeroAndBrokenFiles)
{
    // Version 0: 32-byte records without the screen angle and the view offset.
    {
        DataFile f;
        ASSERT_TRUE(CreateDataFile(f, nullptr, "data\\misc\\views.bin", VIEW_LAYOUTS_MAGIC, 0));
        WriteInt(f, 0);
        for (int r = 0; r < 2; r++) {
            WriteByte(f, 1);
            WriteByte(f, 0);
            WriteByte(f, 0);
            WriteByte(f, 0);
            WriteInt(f, r);  // left
            WriteInt(f, 1);  // right
            WriteInt(f, 0);
            WriteFloat(f, 70.0f + float(r));
            WriteFloat(f, 2.0f);
            WriteInt(f, 1024);
            WriteInt(f, 1280);
        }
        ASSERT_TRUE(CloseDataFile(f));
    }
    LoadViewLayouts();
    EXPECT_EQ(ViewLayout[0].leftScreens, 0);
    EXPECT_EQ(ViewLayout[1].leftScreens, 1);
    EXPECT_EQ(ViewLayout[1].rightScreens, 1);
    EXPECT_EQ(ViewLayout[1].fieldOfView, 71.0f);
    EXPECT_EQ(ViewLayout[1].sideWidth, 1280);
    EXPECT_EQ(ViewLayout[0].screenAngle, 30.0f);
    EXPECT_EQ(ViewLayout[0].viewOffset, 0.0f);
    EXPECT_EQ(CurrentMessageCount, 0);

    // Cut short, or of a later version: both records keep their defaults, with a message.
    struct Case {
        int cut;
        int version;
        const char* message;
    };
    for (const Case c : {Case{60, 1, "File is damaged"},
                         Case{0, 2, "File was created by a later version"}, Case{0, 1, nullptr}}) {
        SCOPED_TRACE(c.version);
        ViewLayout[0].leftScreens = 3;
        SaveViewLayouts();
        if (c.version != 1) {
            DataFile f;
            ASSERT_TRUE(
                CreateDataFile(f, nullptr, "data\\misc\\views.bin", VIEW_LAYOUTS_MAGIC, c.version));
            WriteZeros(f, 100);
            ASSERT_TRUE(CloseDataFile(f));
        }
        if (c.cut)
            fs::resize_file("data/misc/views.bin", uintmax_t(c.cut));
        ClearMessages();
        LoadViewLayouts();
        if (c.message) {
            EXPECT_TRUE(LayoutMessageShown(c.message));
            EXPECT_EQ(ViewLayout[0].leftScreens, 0);
            EXPECT_EQ(ViewLayout[1].fieldOfView, 60.0f);
        } else {
            EXPECT_EQ(ViewLayout[0].leftScreens, 3);
        }
    }
}

TEST_F(ViewLayoutTest, PanelRowsFollowTheLayout)
{
    // One screen on a 4:3 window, with the field-of-view rows.
    ApplyViewLayoutFor(1024, 768, 0);
    float bottom = 0.0f;
    std::vector<std::string> texts = PanelTexts(1, &bottom);
    for (const char* t : {Msg(M_3a_normlfov), Msg(M_3h_viewoffs), Msg(M_3h_multiscl),
                          Msg(M_3h_onebutlk), Msg(M_3h_drivuse1), Msg(M_3h_extvfull)})
        EXPECT_TRUE(Has(texts, t)) << t;
    for (const char* t : {Msg(M_3h_mainsfov), Msg(M_3h_monangle), Msg(M_3h_scwidths),
                          Msg(M_3h_bezelcom), Msg(M_3h_fovinval)})
        EXPECT_FALSE(Has(texts, t)) << t;
    char resulting[80];
    std::snprintf(resulting, sizeof resulting, Msg(M_3h_resulfov), 90.0);
    EXPECT_TRUE(Has(texts, resulting));
    EXPECT_TRUE(Has(texts, "\x8B 45.0\xB0 - 45.0\xB0 \x9B"));
    EXPECT_GT(bottom, -0.5f);

    // Three screens side by side.
    ApplyViewLayoutFor(5760, 1080, 0);
    texts = PanelTexts(1);
    for (const char* t : {Msg(M_3h_mainsfov), Msg(M_3h_monangle), Msg(M_3h_scwidths),
                          Msg(M_3h_bezelcom), Msg(M_3h_extvmain)})
        EXPECT_TRUE(Has(texts, t)) << t;
    EXPECT_TRUE(Has(texts, Format(Msg(M_3h_drivusex), 3)));
    texts = PanelTexts(0);
    EXPECT_TRUE(Has(texts, Msg(M_3h_fullwext)));
    EXPECT_FALSE(Has(texts, Msg(M_3h_bezelcom)));
}

// Before any file is read (the program's first start) the wide record already has its own
// defaults.
TEST(ViewLayoutDefaults, WideRecordStartsWithItsDefaults)
{
    const ViewLayoutRecord wide = ViewLayout[1];
    DefaultViewLayouts();
    EXPECT_EQ(std::memcmp(&wide, &ViewLayout[1], sizeof wide), 0);
    EXPECT_EQ(ViewLayout[1].leftScreens, 1);
}
