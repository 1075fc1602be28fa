// The Graphics tab over an owner on the null graphics system: the antialiasing row only where
// the card multisamples, the filtering buttons by anisotropy, the depth choice's restart
// message, full-size textures refused by the card, and the simple-track row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/config.h"
#include "platform/gfx/device.h"
#include "platform/gfx/format.h"
#include "platform/gfx/null_device.h"
#include "render/device.h"
#include "screens/optgraphics.h"
#include "screens/options.h"
#include "screens/optiontabs.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/screen.h"

#include "screens/optionshellfixture.h"

namespace {

// Runs the Graphics tab on a null graphics system whose adapter the tests describe. Open starts
// graphics with a given multisample limit, puts the tab under the owner and runs one frame.
// LabelRow then finds a label, and RowButtons collects the value buttons at the same height. The
// hooks lead to grfReloads and grfFullSize, so a test can count reloads and let the card refuse
// full-size textures. A changed setting or adapter value shows in the table only after another
// Frame.
int grfReloads = 0;
int grfFullSize = 1;

class GraphicsTabTest : public OptionShellFixture {
protected:
    void SetUp() override
    {
        OptionShellFixture::SetUp();
        grfReloads = 0;
        grfFullSize = 1;
        OptionsHooks.reloadGraphicsForWorld = [] { grfReloads++; };
        OptionsHooks.fullSizeTextures = &grfFullSize;
        // Open initialises graphics itself, so whatever was still running is shut down first.
        ShutdownGraphics();
    }
    void TearDown() override
    {
        // The base class closes the tab while graphics still exist and clears OptionsHooks, which
        // points at this file's variables; only then is the device shut down.
        OptionShellFixture::TearDown();
        ShutdownGraphics();
    }
    void Open(uint32_t maxMultiSample)
    {
        NullSystemConfig c = DefaultNullConfig();
        c.adapters[0].maxMultiSample = maxMultiSample;
        ASSERT_EQ(InitGraphicsOn(CreateNullSystem(c), -1, 0), 0);
        ScreenSetChild(&owner_, GraphicsOptionsNew(&owner_, 0));
        Frame();
    }
    int LabelRow(const char* text)
    {
        // Compares the text's address, not its characters, so the caller must pass the very string
        // Msg returns. A label built with snprintf cannot be found this way.
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].type == BT_ROW_LABEL && Buttons[i].text == PtrWord(text))
                return i;
        return -1;
    }
    // The value buttons on the row of the label.
    std::vector<int> RowButtons(const char* label)
    {
        std::vector<int> found;
        const int l = LabelRow(label);
        // Testing l in the loop condition keeps Buttons[-1] from being read and gives an empty
        // list for a missing label. The owner test drops buttons of other screens at the same
        // height.
        for (int i = 0; l >= 0 && i < ButtonCount; i++)
            if (Buttons[i].owner == owner_.child && Buttons[i].y1 == Buttons[l].y1 &&
                (Buttons[i].type == BT_PUSH_VALUE || Buttons[i].type == BT_CHOICE))
                found.push_back(i);
        return found;
    }
};

TEST_F(GraphicsTabTest, AntialiasingRowOnlyWithMultisampling)
{
    Open(1);
    EXPECT_EQ(LabelRow(Msg(M_3h_fsaa_txt)), -1);
    // Without the antialiasing row, filtering takes its place; the height is kept as a number
    // because the table is rebuilt before the comparison.
    const float filterY = Buttons[LabelRow(Msg(M_3h_mip_type))].y1;
    DialogsReset();
    ScreenClose(owner_.child);
    Frame();
    // Open starts graphics anew, so the first tab must be closed and the device shut down before
    // the second call.
    ShutdownGraphics();

    Open(4);
    const int aa = LabelRow(Msg(M_3h_fsaa_txt));
    ASSERT_GE(aa, 0);
    EXPECT_FLOAT_EQ(Buttons[aa].y1, filterY) << "the filtering row moves up without it";
    EXPECT_EQ(RowButtons(Msg(M_3h_fsaa_txt)).size(), 4u) << "none, 2x, 3x, 4x";
}

TEST_F(GraphicsTabTest, FilteringButtonsFollowTheAnisotropy)
{
    struct Case {
        int anisotropy, buttons;
    } cases[] = {{16, 5}, {15, 4}, {8, 4}, {7, 3}, {4, 3}, {3, 2}, {2, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(MipFilterButtons(c.anisotropy), c.buttons) << c.anisotropy;
    int anisotropy = 4;
    OptionsHooks.maxAnisotropy = &anisotropy;
    Open(1);
    std::vector<int> row = RowButtons(Msg(M_3h_mip_type));
    // MipFilterButtons(4) is 3, yet the row holds four value buttons, the last of them "4x".
    ASSERT_EQ(row.size(), 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(Buttons[row[3]].text), "4x");

    FILE* f = std::tmpfile();
    std::fputs("Mip Filter 3\n", f);
    std::rewind(f);
    ReadConfigFrom(f);
    std::fclose(f);
    EXPECT_EQ(Cfg.mipFilter, 0) << "3 is no filter value";
}

TEST_F(GraphicsTabTest, DepthChoiceWarnsOnlyWhenItDiffersFromTheDepthInUse)
{
    Open(1);
    // This format has 24 depth bits, so 24 is the depth in use. It is set after Open, hence the
    // extra Frame before the row is looked for.
    GraphicsState.presentParams.AutoDepthStencilFormat = D3DFMT_D24X8;
    for (int& a : GraphicsState.depthClassAvailable)
        a = 1;
    Frame();
    char label[48];
    // The label is formatted with the depth in use, so it has to be compared by its characters.
    std::snprintf(label, sizeof label, Msg(M_3e_zbdopt_d), 24);
    int row = -1;
    for (int i = 0; i < ButtonCount; i++)
        if (Buttons[i].type == BT_ROW_LABEL &&
            std::strcmp(reinterpret_cast<const char*>(Buttons[i].text), label) == 0)
            row = i;
    ASSERT_GE(row, 0);
    std::vector<int> depth;
    for (int i = 0; i < ButtonCount; i++)
        if (Buttons[i].y1 == Buttons[row].y1 && Buttons[i].type == BT_PUSH_VALUE)
            depth.push_back(i);
    ASSERT_EQ(depth.size(), 4u);
    // The third button stands for the 24-bit depth already in use, so the choice is stored without
    // a message.
    ClickTableButton(owner_.child, depth[2]);
    EXPECT_EQ(CardZbdSelect, 2);
    EXPECT_EQ(owner_.child->child, nullptr) << "the depth in use: no message";
    Frame();
    // Another depth is stored just the same, but a message dialog opens as the tab's child.
    ClickTableButton(owner_.child, depth[1]);
    EXPECT_EQ(CardZbdSelect, 1);
    ASSERT_NE(owner_.child->child, nullptr);
    EXPECT_STREQ(TheMessageDialog.text, Msg(M_3e_rszynzbd));
}

TEST_F(GraphicsTabTest, FullSizeTexturesRefusedByTheCardStayLow)
{
    Open(1);
    // Starting at low res makes the click on "high res" a real change.
    Cfg.halfTexRes = 1;
    Frame();
    // Left to right: "low res" (1), "high res" (0).
    std::vector<int> row = RowButtons(Msg(M_3h_text_res));
    ASSERT_EQ(row.size(), 2u);

    // A refusal must leave the setting at 1 and skip the reload; only the message appears.
    grfFullSize = 0;
    ClickTableButton(owner_.child, row[1]);
    EXPECT_EQ(Cfg.halfTexRes, 1);
    EXPECT_EQ(grfReloads, 0);
    EXPECT_STREQ(TheMessageDialog.text, Msg(M_3g_crdnoftx));
    DialogsReset();

    grfFullSize = 1;
    Frame();
    ClickTableButton(owner_.child, row[1]);
    EXPECT_EQ(Cfg.halfTexRes, 0);
    EXPECT_EQ(grfReloads, 1);
}

TEST_F(GraphicsTabTest, SimpleTrackRowOnlyWithoutHardwareVertexShading)
{
    Open(1);
    // Stays 1 to the end, which shows that hiding the row does not reset the choice.
    CardSimpleTrack = 1;
    Adapters[0].hardwareVertexShading = 1;
    Frame();
    EXPECT_EQ(LabelRow(Msg(M_3a_smpltopt)), -1);
    EXPECT_EQ(LabelRow(Msg(M_3h_hvsnotav)), -1);
    Adapters[0].hardwareVertexShading = 0;
    Frame();
    EXPECT_GE(LabelRow(Msg(M_3a_smpltopt)), 0);
    EXPECT_GE(LabelRow(Msg(M_3h_hvsnotav)), 0);
    EXPECT_EQ(CardSimpleTrack, 1);
}

}  // namespace
