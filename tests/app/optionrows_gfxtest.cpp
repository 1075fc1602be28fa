// Every option row of every tab, after the program's own start-up: the rows are taken from the
// buttons each tab builds in a frame (so a row added to a tab is walked without a change here),
// each row's controls are clicked until its setting changes, and the changed value must
// survive being written to the files the options are kept in and read back from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/programstart.h"
#include "core/profile.h"
#include "hud/cockpit.h"
#include "hud/views.h"
#include "input/bindings.h"
#include "render/device.h"
#include "screens/optiontabs.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/helppage.h"
#include "ui/interface.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

// Writes every file an option can live in.
void SaveAllOptionFiles()
{
    ASSERT_TRUE(WriteConfig());
    SavePlayer();
    SaveControls();
    WriteCardConfig();
    InterfaceCfgWrite();
    SaveCockpitViews();
    SaveViewLayouts();
}

// Reads them all again, as the next start does.
void ReadAllOptionFiles()
{
    ReadConfig();
    LoadPlayer(false);
    LoadControls();
    ReadCardConfig();
    InterfaceCfgRead();
    LoadCockpitViews();
    LoadViewLayouts();
}

bool IsDragged(const Button& b)
{
    return (b.type >= BT_SLIDER && b.type <= BT_SHORT_VALUE) && b.type != BT_BYTE_PLUS;
}

// A click on button i, or for a slider or bar a drag from its middle, to the right on even
// attempts and to the left on odd ones.
void Operate(Screen* tab, int i, int attempt)
{
    if (!IsDragged(Buttons[i])) {
        ClickTableButton(tab, i);
        return;
    }
    const Button b = Buttons[i];
    const float x = (b.x1 + b.x2) * 0.5f, y = (b.y1 + b.y2) * 0.5f;
    const float to = x + (attempt % 2 ? -0.25f : 0.25f) * (b.x2 - b.x1);
    SyntheticMouseEvent(tab, x, y, 1, 0, 1);
    SyntheticMouseEvent(tab, to, y, 0, 0, 1);
    SyntheticMouseEvent(tab, to, y, 0, 1, 0);
    ButtonsReset();
}

// The controls that change a value in place: the value's address is the button's value word.
enum class Width { None, Byte, Short, Int, Float };

Width TargetWidth(const Button& b)
{
    switch (b.type) {
    case BT_BYTE_PLUS:
    case BT_BYTE_MINUS: return Width::Byte;
    case BT_SHORT_PLUS:
    case BT_SHORT_MINUS: return Width::Short;
    case BT_FLOAT_PLUS:
    case BT_FLOAT_MINUS:
    case BT_SLIDER:
    case BT_SLIDER_MILLI:
    case BT_SLIDER_ANGLE: return Width::Float;
    case BT_BYTE_BAR:
    case BT_BYTE_SLIDER: return Width::Byte;
    case BT_SHORT_VALUE: return Width::Short;
    case BT_CYCLE:
    case BT_FLAG:
    case BT_CHOICE:
        if (b.callback == CycleNextByte)
            return Width::Byte;
        if (b.callback == CycleNext || b.callback == FlagToggle || b.callback == ChoiceSet)
            return Width::Int;
        return Width::None;
    default: return Width::None;
    }
}

double ReadTarget(const void* p, Width w)
{
    switch (w) {
    case Width::Byte: return *static_cast<const uint8_t*>(p);
    case Width::Short: return *static_cast<const uint16_t*>(p);
    case Width::Int: return *static_cast<const int*>(p);
    case Width::Float: return *static_cast<const float*>(p);
    default: return 0;
    }
}

void WriteTarget(void* p, Width w, double v)
{
    switch (w) {
    case Width::Byte: *static_cast<uint8_t*>(p) = uint8_t(v); break;
    case Width::Short: *static_cast<uint16_t*>(p) = uint16_t(v); break;
    case Width::Int: *static_cast<int*>(p) = int(v); break;
    case Width::Float: *static_cast<float*>(p) = float(v); break;
    default: break;
    }
}

struct Target {
    void* address;
    intptr_t mask;  // a flag row's bit; 0 for the other rows
    Width width;
    std::string label;  // the row's label, for the failure message
};

class OptionTabRows : public ProgramStart {
protected:
    using Open = Screen* (*)(Screen*);

    void SetUp() override
    {
        ProgramStart::SetUp();
        ASSERT_TRUE(Start(""));
        // A named driver, so the profile is written.
        std::snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "%s", "Tester");
        ScreenInit(&owner_, nullptr, RunChildFrame, nullptr, nullptr, nullptr, 1);
    }
    void TearDown() override
    {
        CloseTab();
        ProgramStart::TearDown();
    }

    // One frame as the loop runs it with a window: the table refilled by the screens, then
    // drawn (the buttons' texts are read after the screens have returned).
    void Frame()
    {
        NoDrawFrame = 0;
        ButtonsReset();
        owner_.update(&owner_);
        DrawInterface();
    }
    void CloseTab()
    {
        DialogsReset();
        if (owner_.child) {
            ScreenClose(owner_.child);
            Frame();
            Frame();
        }
    }
    // A dialog, help page or list the click opened closes again without an answer.
    // A help page that asks for consent is accepted, as the user choosing it does.
    void CloseChildren()
    {
        DialogsReset();
        Screen* tab = owner_.child;
        if (tab && tab->child) {
            HelpAccepted = 1;
            ScreenClose(tab->child);
            Frame();
        }
    }

    // Runs frames until the tab draws its rows again: a reload of the graphics converts the
    // skins one a frame first.
    void Settle(Screen* tab)
    {
        Frame();
        for (int i = 0; i < 2000 && !OwnsAButton(tab); i++)
            Frame();
    }
    static bool OwnsAButton(Screen* tab)
    {
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].owner == tab)
                return true;
        return false;
    }

    // The label of the row at button i: the nearest row label on the same line.
    static std::string RowLabel(int i)
    {
        for (int j = 0; j < ButtonCount; j++)
            if ((Buttons[j].type == BT_ROW_LABEL || Buttons[j].type == BT_LABEL ||
                 (Buttons[j].type >= BT_FLOAT_RIGHT && Buttons[j].type <= BT_ANGLE)) &&
                Buttons[j].text && std::fabs(Buttons[j].y1 - Buttons[i].y1) < 1e-3f)
                return reinterpret_cast<const char*>(Buttons[j].text);
        return "(row at y " + std::to_string(Buttons[i].y1) + ")";
    }

    // Values that are not settings: the tab's own page and list choices live in its record
    // (every tab record is well under 64 KB).
    static bool IsViewState(Screen* tab, const void* address)
    {
        const char* a = static_cast<const char*>(address);
        const char* t = reinterpret_cast<const char*>(tab);
        return a >= t && a < t + 65536;
    }

    // The value controls of the tab's current frame, one entry per setting.
    std::vector<Target> Targets(Screen* tab)
    {
        std::vector<Target> out;
        for (int i = 0; i < ButtonCount; i++) {
            const Button& b = Buttons[i];
            const Width w = TargetWidth(b);
            if (b.owner != tab || w == Width::None || !b.value)
                continue;
            void* address = reinterpret_cast<void*>(b.value);
            if (IsViewState(tab, address))
                continue;
            const intptr_t mask = b.type == BT_FLAG ? b.value2 : 0;
            bool known = false;
            for (const Target& t : out)
                known = known || (t.address == address && t.mask == mask);
            if (!known)
                out.push_back({address, mask, w, RowLabel(i)});
        }
        return out;
    }

    static std::string Describe(const Target& t)
    {
        std::string out;
        for (int i = 0; i < ButtonCount; i++)
            if (reinterpret_cast<void*>(Buttons[i].value) == t.address)
                out += " [type " + std::to_string(Buttons[i].type) + " v2 " +
                       std::to_string(Buttons[i].value2) + " v3 " +
                       std::to_string(Buttons[i].value3) + "]";
        return out;
    }

    // Clicks the target's controls in turn until its value changes; then the changed value
    // must come back from the files after the value in memory was set back. The value it
    // had is put back and kept afterwards, so the rows after it see the tab as it opened.
    void Walk(Screen* tab, const Target& t, const char* tabName)
    {
        SCOPED_TRACE(std::string(tabName) + ": " + t.label);
        const double before = ReadTarget(t.address, t.width);
        double after = before;
        for (int attempt = 0; attempt < 8 && after == before; attempt++) {
            Settle(tab);
            std::vector<int> controls;
            for (int i = 0; i < ButtonCount; i++)
                if (Buttons[i].owner == tab && TargetWidth(Buttons[i]) != Width::None &&
                    reinterpret_cast<void*>(Buttons[i].value) == t.address &&
                    (Buttons[i].type == BT_FLAG ? Buttons[i].value2 : 0) == t.mask)
                    controls.push_back(i);
            if (controls.empty())
                break;
            Operate(tab, controls[size_t(attempt) % controls.size()], attempt);
            CloseChildren();
            after = ReadTarget(t.address, t.width);
        }
        if (after == before)
            Frame();
        ASSERT_NE(after, before) << "no control of the row changes its setting" << Describe(t);
        SaveAllOptionFiles();
        WriteTarget(t.address, t.width, before);
        ReadAllOptionFiles();
        const double back = ReadTarget(t.address, t.width);
        if (t.width == Width::Float)
            EXPECT_NEAR(back, after, 1e-3) << "the changed value is not what the files keep";
        else
            EXPECT_EQ(back, after) << "the changed value is not what the files keep";
        WriteTarget(t.address, t.width, before);
        SaveAllOptionFiles();
    }

    // Walks every setting the tab's first frame shows, each on the tab opened afresh (a
    // setting's own actions may change what the tab shows); the count of settings walked.
    int WalkTab(Screen* (*open)(Screen*), const char* tabName)
    {
        ScreenSetChild(&owner_, open(&owner_));
        Frame();
        const std::vector<Target> targets = Targets(owner_.child);
        CloseTab();
        for (const Target& t : targets) {
            Screen* tab = open(&owner_);
            ScreenSetChild(&owner_, tab);
            Frame();
            Walk(tab, t, tabName);
            CloseTab();
            if (::testing::Test::HasFatalFailure())
                break;
        }
        return int(targets.size());
    }

    Screen owner_;
};

struct TabCase {
    const char* name;
    Screen* (*open)(Screen* parent);
    int atLeast;  // settings the tab shows at the least (a colour counts its three bytes)
};

const TabCase kTabs[] = {
    {"Audio", [](Screen* p) { return AudioOptionsNew(p); }, 9},
    {"Screen", [](Screen* p) { return ScreenOptionsNew(p, 0); }, 2},
    {"Graphics", [](Screen* p) { return GraphicsOptionsNew(p, 0); }, 15},
    {"View", [](Screen* p) { return ViewOptionsNew(p); }, 11},
    {"Display", [](Screen* p) { return DisplayOptionsNew(p); }, 32},
    {"Interface colours", [](Screen* p) { return InterfaceColoursNew(p); }, 62},
    {"Driver", [](Screen* p) { return DriverOptionsNew(p, 0); }, 5},
    {"Controls", [](Screen* p) { return ControlsOptionsNew(p, 0); }, 4},
    {"Game", [](Screen* p) { return GameOptionsNew(p); }, 3},
    {"Misc", [](Screen* p) { return MiscOptionsNew(p); }, 18},
};

TEST_F(OptionTabRows, EveryRowOfEveryTabChangesItsSettingAndTheFilesKeepIt)
{
    for (const TabCase& c : kTabs) {
        const int walked = WalkTab(c.open, c.name);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        EXPECT_GE(walked, c.atLeast) << c.name << ": fewer settings than the tab has";
    }
}

// The Controls tab shows other rows for a wheel: those are walked too.
TEST_F(OptionTabRows, ControlsRowsForAWheelAreKeptToo)
{
    Cfg.controlType = 1;
    const int walked =
        WalkTab([](Screen* p) { return ControlsOptionsNew(p, 0); }, "Controls (wheel)");
    EXPECT_GE(walked, 6);
}

}  // namespace
