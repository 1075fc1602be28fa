// The Game tab: its rows point at the settings and tables they change, the language list
// shrinks to fit, the font weight stays in 100..900, a Latin language shows no font rows, and
// closing writes the AI names and function-key messages even when nothing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/window/window.h"
#include "race/ainames.h"
#include "screens/menusettings.h"
#include "screens/optgame.h"
#include "screens/optiontabfixture.h"
#include "screens/optiontabs.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/screen.h"

// Drives the Game tab one frame at a time on top of OptionTabFixture, which keeps and puts back
// the settings and counts the saves. SetUp adds default AI names, and Open attaches the tab and
// runs a frame, which fills the Buttons table. The tests look a button up by its text, check the
// address it edits, click it and run another frame, because the table is rebuilt per frame. The
// scale and font weight checks are plain function calls and need no screen.
class GameTabTest : public OptionTabFixture {
protected:
    void SetUp() override
    {
        OptionTabFixture::SetUp();
        DefaultAiNames();
    }
    void TearDown() override
    {
        // The tab is closed by the base class before the language files go. Removing a file that
        // was not made just fails, so this suits the tests that create none.
        OptionTabFixture::TearDown();
        for (int i = 0; i < 40; i++) {
            char path[64];
            std::snprintf(path, sizeof path, "data/language/L%02d.txt", i);
            std::remove(path);
        }
    }

    Screen* Open() { return Attach(GameOptionsNew(&owner_)); }
};

TEST(GameTab, ListScaleAndFontWeightLimits)
{
    const struct {
        int count;
        // Up to 38 entries keep full size; beyond that the scale is 38 / count, so 76 entries give
        // 0.5. An empty list gives 1 and not a division by zero.
        float scale;
    } scales[] = {{0, 1.0f}, {12, 1.0f}, {38, 1.0f}, {39, 38.0f / 39.0f}, {76, 0.5f}};
    for (const auto& c : scales)
        EXPECT_FLOAT_EQ(LanguageListScale(c.count), c.scale) << c.count << " entries";
    const struct {
        // One step is 100, and the result is held in range even for a start outside it: 950 up
        // gives 900, not 1050.
        int weight, direction, expected;
    } weights[] = {{900, 1, 900}, {800, 1, 900}, {600, -1, 500}, {100, -1, 100}, {950, 1, 900}};
    for (const auto& c : weights)
        EXPECT_EQ(StepFontWeight(c.weight, c.direction), c.expected)
            << c.weight << (c.direction > 0 ? " up" : " down");
}

TEST_F(GameTabTest, ManyLanguagesFitAndLatinShowsNoFontRows)
{
    // Forty files are two more than fit at full size, so the list has to shrink, here to 38 / 40 =
    // 0.95. Empty files are enough, as only the names are looked at.
    for (int i = 0; i < 40; i++) {
        char path[64];
        std::snprintf(path, sizeof path, "data/language/L%02d.txt", i);
        FILE* f = std::fopen(path, "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    Open();
    int rows = 0;
    float bottom = -1.0f;
    for (int i = 0; i < ButtonCount; i++) {
        const char* text = reinterpret_cast<const char*>(Buttons[i].text);
        // The type is tested first because text is not a plain string for every type: a BT_CHOICE
        // button points at a message slot.
        if (Buttons[i].type == BT_PUSH && text && text[0] == 'L' && std::strlen(text) == 3) {
            rows++;
            bottom = std::max(bottom, Buttons[i].y2);
            EXPECT_GE(Buttons[i].y1, -0.95f - 1e-4f) << text;
        }
    }
    // At least 40 and not exactly 40, since another language in the folder could have a name of
    // the same shape.
    EXPECT_GE(rows, 40);
    EXPECT_LE(bottom, 0.95f + 1e-4f);
    EXPECT_LT(Find("Font weight :"), 0);
    EXPECT_LT(Find("Font :"), 0);
}

TEST_F(GameTabTest, RowsEditSettingsAndAiRecords)
{
    Screen* tab = Open();
    struct Row {
        const char* label;
        int* target;
        // count is the number of values of the setting. Starting from the last one, count - 1,
        // makes a single click show the wrap to 0.
        int count;
    } rows[] = {{"Single player replay save :", &Cfg.sprAutoSave, 3},
                {"Multiplayer replay save :", &Cfg.mprAutoSave, 3},
                {"Non-qualifying race restart :", &Cfg.raceStart, 4}};
    for (const Row& r : rows) {
        const int label = Find(r.label);
        ASSERT_GE(label, 0) << r.label;
        // The button that edits the setting directly follows its label in the table, hence label +
        // 1 here and for the AI names.
        EXPECT_EQ(Buttons[label + 1].value, PtrWord(r.target)) << r.label;
        *r.target = r.count - 1;
        ClickTableButton(tab, label + 1);
        EXPECT_EQ(*r.target, 0) << r.label << " wraps round";
        Frame();
    }

    // The AI page: the name field edits the record, the plate keeps all eight characters and
    // the body button toggles the record's flag.
    const int label = Find("AI driver 1 :");
    ASSERT_GE(label, 0);
    EXPECT_EQ(Buttons[label + 1].type, BT_ENTRY);
    EXPECT_EQ(Buttons[label + 1].value, PtrWord(AiNames[0].Name));
    // Find searches from the end of the table, so among equal texts it returns the last AI
    // record's button.
    const int body = Find("man");  // the last row's
    ASSERT_GE(body, 0);
    EXPECT_EQ(Buttons[body].value, PtrWord(&AiNames[AI_NAME_COUNT - 1].Woman));
    ClickTableButton(tab, body);
    Frame();
    EXPECT_EQ(AiNames[AI_NAME_COUNT - 1].Woman, 1);
    EXPECT_GE(Find("woman"), 0);

    int plate = -1;
    // The plate button is known by the record address in value2, as its text depends on the
    // plate's contents.
    for (int i = 0; i < ButtonCount; i++)
        if (Buttons[i].value2 == PtrWord(AiNames[0].Plate))
            plate = i;
    ASSERT_GE(plate, 0);
    EnterAt(tab, plate, "ABCDEFGH");
    // Exactly eight bytes are compared, so the check does not count on a terminator after the
    // eighth character.
    EXPECT_EQ(std::memcmp(AiNames[0].Plate, "ABCDEFGH", 8), 0);

    // The function-key pages edit the messages table.
    // The page buttons show their text through the message slot; "CTRL +" is page 2.
    int ctrl = -1;
    for (int i = 0; i < ButtonCount; i++)
        if (Buttons[i].type == BT_CHOICE && Buttons[i].value2 == 2)
            ctrl = i;
    ASSERT_GE(ctrl, 0);
    EXPECT_STREQ(*reinterpret_cast<const char* const*>(Buttons[ctrl].text), "CTRL +");
    ClickTableButton(tab, ctrl);
    Frame();
    const int f1 = Find("CTRL + F1");
    ASSERT_GE(f1, 0);
    EXPECT_EQ(Buttons[f1 + 1].value, PtrWord(FkeyMessages[8]));
    EXPECT_GE(Find("CTRL + F12"), 0);
    EXPECT_LT(Find("AI driver 1 :"), 0);
}

TEST_F(GameTabTest, ClosingWritesAiNamesAndFkeys)
{
    // With both files gone beforehand, finding them later proves that this close wrote them.
    std::remove("data/misc/drv.nam");
    std::remove("data/misc/fkeys.msg");
    Screen* tab = Open();
    tab->onKey(tab, KEY_ESCAPE);
    Frame();
    EXPECT_EQ(owner_.child, nullptr);
    EXPECT_TRUE(IsRegularFile("data/misc/drv.nam"));
    EXPECT_TRUE(IsRegularFile("data/misc/fkeys.msg"));
    EXPECT_EQ(saves, 1);
}
