// The Driver tab over profiles in the test's data folder: the gearbox heading table, rename
// (another letter case allowed, a taken or bad name refused), new, switch and delete, the
// first-start page that takes no keys, and the aids rows by control type and car.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/profile.h"
#include "core/session.h"
#include "core/settings.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/window/window.h"
#include "render/humans.h"
#include "screens/menusettings.h"
#include "screens/optdriver.h"
#include "screens/optiontabfixture.h"
#include "screens/optiontabs.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/screen.h"

namespace {

// Exercises the Driver tab against real profile files in data/misc, checking both the profile in
// memory and what is on disk. The tests find buttons by their text, click them or enter text
// through them, then look at LocalPlayer, Player, the message dialog and the .ply files.
// SavePlayer and LoadPlayer work on the driver named in LocalPlayer.name, so a test that needs
// another profile changes that name first. Buttons describes only the last drawn frame, so a
// Frame() has to come between an action and the next search that depends on it.
bool ProfileOnDisk(const char* name)
{
    char path[96];
    return PlayerFilePath(name, path, sizeof path) && IsRegularFile(path);
}

}  // namespace

class DriverTabTest : public OptionTabFixture {
protected:
    void SetUp() override
    {
        OptionTabFixture::SetUp();
        // Files left by another test would show up as drivers and change the buttons. Both
        // spellings of Alice are listed because they are two files where the file system minds
        // letter case.
        for (const char* name : {"Alice", "alice", "Bob", "Carol"}) {
            std::string path = std::string("data/misc/") + name + ".ply";
            std::remove(path.c_str());
        }
        // Each test starts with one driver, Alice, on disk with default options.
        PlayerDefaults();
        std::snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "Alice");
        ASSERT_TRUE(SavePlayer());
    }

    Screen* Open(int firstStart) { return Attach(DriverOptionsNew(&owner_, firstStart)); }
    // The button is looked up in the table as it stands, so the caller draws a frame first if the
    // text has changed. The trace puts the button's name into failure messages.
    void EnterThrough(Screen* tab, const char* button, const char* text)
    {
        SCOPED_TRACE(button);
        EnterAt(tab, Find(button), text);
    }
    // The message dialog's text, then the dialog closed.
    static std::string TakeDialogText()
    {
        // The text is copied before the reset closes the dialog. A closed dialog gives an empty
        // string, so comparing with "" checks that no message came up.
        std::string text = TheMessageDialog.open ? TheMessageDialog.text : "";
        DialogsReset();
        return text;
    }
};

TEST(DriverTab, GearboxHeadingTable)
{
    // For kind 1 the H-pattern heading needs both control type 1 and shift mode 2; either one
    // alone gives the sequential heading with its own help byte. Kinds 2 to 4 share
    // helpSequential. Kind 9 shows that a number above 5 is treated as paddle shift, which has no
    // clutch setting and returns null.
    struct Case {
        int kind, controlType, shiftMode;
        const char* text;
        uint8_t* clutch;
    } cases[] = {
        {1, 1, 2, "H-pattern gearbox", &Player.helpH},
        {1, 1, 1, "sequential operation of H-pattern gearbox", &Player.helpHSequential},
        {1, 0, 2, "sequential operation of H-pattern gearbox", &Player.helpHSequential},
        {2, 1, 1, "motorbike gearbox", &Player.helpSequential},
        {3, 0, 0, "sequential gearbox", &Player.helpSequential},
        {4, 1, 2, "sequential gearbox with ignition cut", &Player.helpSequential},
        {5, 1, 1, "paddle shift gearbox", nullptr},
        {9, 0, 0, "paddle shift gearbox", nullptr},
    };
    for (const Case& c : cases) {
        // Starts at an address that is neither null nor a real help byte, so an output the
        // function forgot to write cannot pass for the expected null.
        uint8_t* clutch = reinterpret_cast<uint8_t*>(1);
        EXPECT_STREQ(GearboxTypeText(c.kind, c.controlType, c.shiftMode, &clutch), c.text)
            << "kind " << c.kind << " control " << c.controlType << " mode " << c.shiftMode;
        EXPECT_EQ(clutch, c.clutch) << "kind " << c.kind;
    }
}

TEST_F(DriverTabTest, RenameKeepsCaseChangesAndRefusesTakenOrBadNames)
{
    Screen* tab = Open(0);
    // Marks Alice's profile, so that the end of the test can tell whether her options moved along
    // with the name.
    Player.driverPosition = 1;
    // Only the letter case differs, so the driver's own file must not count as a name already
    // taken.
    EnterThrough(tab, "Alice", "alice");
    EXPECT_STREQ(LocalPlayer.name, "alice");
    EXPECT_TRUE(ProfileOnDisk("alice"));
    EXPECT_EQ(TakeDialogText(), "");

    // Another driver's name, in any case, is refused and nothing changes.
    PlayerOptions kept = Player;
    // Bob's file is made by borrowing his name for one save; then the name and options of the open
    // driver are put back.
    std::snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "Bob");
    ASSERT_TRUE(SavePlayer());
    std::snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "alice");
    Player = kept;
    Frame();
    // The stored name is Bob, so this entry is refused only if the comparison ignores letter case.
    EnterThrough(tab, "alice", "BOB");
    EXPECT_EQ(TakeDialogText(), "Driver already exists");
    EXPECT_STREQ(LocalPlayer.name, "alice");

    // The empty name has its own message. The other two contain a path separator and are quoted
    // back in the message as they were typed.
    struct Bad {
        const char* text;
        const char* message;
    } bad[] = {{"", "Can't save with no name"},
               {"../x", "Invalid characters ../x"},
               {"a\\b", "Invalid characters a\\b"}};
    for (const Bad& b : bad) {
        Frame();
        EnterThrough(tab, "alice", b.text);
        EXPECT_EQ(TakeDialogText(), b.message) << "name '" << b.text << "'";
        EXPECT_STREQ(LocalPlayer.name, "alice");
    }

    // A new name: the profile moves and keeps its options.
    Frame();
    EnterThrough(tab, "alice", "Carol");
    EXPECT_STREQ(LocalPlayer.name, "Carol");
    EXPECT_TRUE(ProfileOnDisk("Carol"));
    EXPECT_FALSE(IsRegularFile("data/misc/Alice.ply"));
    // Overwritten in memory, so the 1 expected below can only come from Carol's file.
    Player.driverPosition = 0;
    ASSERT_TRUE(LoadPlayer(false));
    EXPECT_EQ(Player.driverPosition, 1);
}

TEST_F(DriverTabTest, NewSwitchAndDeleteDrivers)
{
    // Gives Alice's file a value to recognise her by when she is loaded again.
    Player.speedDisplay = 1;
    ASSERT_TRUE(SavePlayer());
    Screen* tab = Open(0);
    // This caption stands alone while there is no other driver; once there is one, New and Delete
    // take its place.
    ASSERT_GE(Find("add new driver"), 0) << "no other driver yet";

    // Unlike a rename, a new driver may not reuse the current name in another letter case.
    EnterThrough(tab, "add new driver", "alice");
    EXPECT_EQ(TakeDialogText(), "Driver already exists");
    Frame();
    EnterThrough(tab, "add new driver", "Bob");
    EXPECT_STREQ(LocalPlayer.name, "Bob");
    EXPECT_TRUE(ProfileOnDisk("Bob"));
    // The new driver's options are copied first, because PlayerDefaults writes its reference
    // values into the same Player.
    PlayerOptions defaults = Player;
    PlayerDefaults();
    EXPECT_EQ(defaults.speedDisplay, Player.speedDisplay) << "a new driver starts from defaults";

    // Alice is now listed; a click loads her profile.
    int alice = Find("Alice");
    ASSERT_GE(alice, 0);
    ASSERT_GE(Find("New"), 0);
    ASSERT_GE(Find("Delete"), 0);
    // Player holds the defaults at this point, so the speed display of 1 has to be read from
    // Alice's file.
    ClickTableButton(tab, alice);
    EXPECT_STREQ(LocalPlayer.name, "Alice");
    EXPECT_EQ(Player.speedDisplay, 1);
    Frame();

    // Delete Alice: her file goes and Bob, the one other driver, is loaded.
    const int del = Find("Delete");
    ASSERT_GE(del, 0);
    // The click only asks the question; the file is still there until the callback runs.
    ClickTableButton(tab, del);
    ASSERT_TRUE(TheMessageDialog.open);
    // Taken out before the reset clears the dialog, then called directly, which answers yes
    // without clicking in the dialog.
    QuestionCallback yes = TheMessageDialog.callback;
    DialogsReset();
    yes(tab, 0, 0);
    EXPECT_FALSE(ProfileOnDisk("Alice"));
    EXPECT_STREQ(LocalPlayer.name, "Bob");
    Frame();
    // Bob is now the only driver, so the single button is back.
    EXPECT_GE(Find("add new driver"), 0);
}

TEST_F(DriverTabTest, FirstStartPageIgnoresKeysAndOptionsTabClosesWithSave)
{
    Screen* tab = Open(1);
    ASSERT_NE(tab->onKey, nullptr);
    // The keys are cast to int so that the list has one element type. The handler exists, as
    // checked above, but must leave the page open for each of them.
    for (int key : {int(KEY_ESCAPE), int(KEY_RETURN), int('Q'), int('X')})
        tab->onKey(tab, key);
    EXPECT_TRUE(tab->open);
    EXPECT_GE(Find("Welcome to Zynorace"), 0);
    EXPECT_LT(Find("Brake help :"), 0) << "the first page shows languages instead of aids";
    ScreenClose(tab);
    Frame();
    EXPECT_EQ(owner_.child, nullptr);
    // The counter belongs to the fixture and still stands at 0, so the close after this one
    // accounts for the whole 1 expected below.
    EXPECT_EQ(saves, 0) << "the sequence saves at its end";

    tab = Open(0);
    EXPECT_GE(Find("Options - Driver"), 0);
    tab->onKey(tab, KEY_ESCAPE);
    EXPECT_FALSE(tab->open);
    Frame();
    EXPECT_EQ(owner_.child, nullptr);
    EXPECT_EQ(saves, 1);
}

TEST_F(DriverTabTest, AidRowsFollowControlTypeAndGearbox)
{
    // The same car gives different rows by shift mode: mode 2 reads helpH, which is 0, and shows
    // [no]; mode 1 reads helpHSequential, which is 1, and shows [yes]; mode 0 shows no gearbox
    // section. With control type 0 the section disappears when gears shift automatically or no car
    // is selected.
    struct Case {
        int controlType;
        uint8_t shiftMode, autoGear;
        const char* car;
        const char* heading;  // null: no gearbox settings
        const char* clutchText;
    } cases[] = {
        {1, 2, 0, "ARLO CITY", "Settings for H-pattern gearbox :", "[no]"},
        {1, 1, 0, "ARLO CITY", "Settings for sequential operation of H-pattern gearbox :", "[yes]"},
        {1, 0, 0, "ARLO CITY", nullptr, nullptr},
        {0, 0, 1, "LYRA FORMULA", nullptr, nullptr},
        {0, 0, 0, "LYRA FORMULA", "Settings for paddle shift gearbox :", "[yes]"},
        {0, 0, 0, "", nullptr, nullptr},
    };
    Screen* tab = Open(0);
    for (const Case& c : cases) {
        Cfg.controlType = c.controlType;
        Player.gearShiftMode = c.shiftMode;
        Player.autoGearShift = c.autoGear;
        // The two help bytes are set to opposite values, so the text shown tells which one the row
        // reads.
        Player.helpH = 0;
        Player.helpHSequential = 1;
        std::snprintf(Cfg.selectedCar, sizeof Cfg.selectedCar, "%s", c.car);
        Frame();
        SCOPED_TRACE(std::string(c.car) + " control " + std::to_string(c.controlType));
        EXPECT_GE(Find(c.controlType ? "Gear shift mode :" : "Auto gear shift :"), 0);
        const int heading = c.heading ? Find(c.heading) : -1;
        EXPECT_EQ(heading >= 0, c.heading != nullptr);
        const int label = Find("Auto clutch :");
        ASSERT_EQ(label >= 0, c.clutchText != nullptr);
        if (!c.clutchText)
            continue;
        // The tab adds a row's value straight after its label, so label + 1 is the button to read
        // and click.
        const Button& value = Buttons[label + 1];
        // A choice button points at its text's slot; the fixed row holds the text itself.
        const char* shown = value.type == BT_CHOICE
                                ? *reinterpret_cast<const char* const*>(value.text)
                                : reinterpret_cast<const char*>(value.text);
        EXPECT_STREQ(shown, c.clutchText);
        // Paddle shift: a fixed text nobody can click.
        const bool paddle = !std::strcmp(c.car, "LYRA FORMULA");
        EXPECT_EQ(value.owner == nullptr, paddle);
        if (!paddle) {
            ClickTableButton(tab, label + 1);
            Frame();
            // A click flips the byte in use: in mode 2 helpH goes from 0 to 1, in mode 1
            // helpHSequential goes from 1 to 0.
            EXPECT_EQ(c.shiftMode == 2 ? Player.helpH : Player.helpHSequential,
                      c.shiftMode == 2 ? 1 : 0)
                << "the click cycles the gearbox's own help byte";
        }
    }
}

TEST_F(DriverTabTest, ProfileRowsChangeTheProfileItself)
{
    // The plate is handled as 8 bytes, not as a terminated string. PLATE123 fills all 8, which is
    // why the last check uses memcmp.
    std::memcpy(LocalPlayer.plate, "OLD\0\0\0\0\0", 8);
    Screen* tab = Open(0);
    struct Row {
        const char* label;
        uint8_t* target;
    } rows[] = {{"Driver position :", &Player.driverPosition},
                {"Speed display :", &Player.speedDisplay},
                {"Pressure display :", &Player.pressureDisplay}};
    for (const Row& r : rows) {
        const int label = Find(r.label);
        ASSERT_GE(label, 0) << r.label;
        const Button& value = Buttons[label + 1];
        // The button holds the address of the profile's own byte, so a click changes Player at
        // once, with no copy to write back.
        EXPECT_EQ(value.value, PtrWord(r.target)) << r.label;
        const uint8_t before = *r.target;
        ClickTableButton(tab, label + 1);
        // Each of these settings has two values, so a click turns 0 into 1 and 1 into 0.
        EXPECT_EQ(*r.target, uint8_t((before + 1) % 2)) << r.label;
        Frame();
    }
    EnterThrough(tab, "OLD", "PLATE123");
    EXPECT_EQ(std::memcmp(LocalPlayer.plate, "PLATE123", 8), 0);
}

// The arrows under the preview step round over the poses offered to the user, every pose with
// SHIFT and CTRL held; the body button names the body of the pose shown.
TEST_F(DriverTabTest, PoseArrowsSkipPosesNotOffered)
{
    // A dedicated host: the body's name stands for the preview.
    DedicatedLevel = 1;
    Humans.loaded = 1;
    Humans.entryCount = 3;
    Humans.entries.assign(3, HumanPartEntry{});
    // Pose 1 is the one not offered, placed between two that are, so a plain step has to jump over
    // it. The bodies below make poses 0 and 1 a man and pose 2 a woman.
    const int32_t flags[3] = {HUMAN_SELECTABLE, 0, HUMAN_SELECTABLE};
    const int32_t bodies[3] = {0, 0, 1};
    for (int i = 0; i < 3; i++) {
        Humans.entries[size_t(i)].flags = flags[i];
        Humans.entries[size_t(i)].body = bodies[i];
    }
    Player.driverLook = 0;
    Screen* tab = Open(0);
    EXPECT_GE(Find("man"), 0);
    // Each step starts from the pose the one before left. Forward from 0 skips 1 and gives 2,
    // forward again wraps to 0, and back from 0 wraps to 2. With the keys held, back from 2 stops
    // at 1 and forward returns to 2.
    const struct {
        const char* arrow;
        int shiftCtrl, expected;
        const char* body;
    } steps[] = {{"\x9B", 0, 2, "woman"},
                 {"\x9B", 0, 0, "man"},
                 {"\x8B", 0, 2, "woman"},
                 {"\x8B", 1, 1, "man"},
                 {"\x9B", 1, 2, "woman"}};
    for (const auto& s : steps) {
        // One value sets both keys, so the steps cover both held or neither.
        ShiftState = CtrlState = s.shiftCtrl;
        const int arrow = Find(s.arrow);
        ASSERT_GE(arrow, 0);
        ClickTableButton(tab, arrow);
        Frame();
        EXPECT_EQ(Player.driverLook, s.expected);
        EXPECT_GE(Find(s.body), 0) << "pose " << s.expected;
    }
    // The key states, the host level and the made-up poses are globals, so they are put back for
    // the tests that follow.
    ShiftState = CtrlState = 0;
    DedicatedLevel = 0;
    Humans = HumanModel{};
}
