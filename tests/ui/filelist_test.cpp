// File lists over a temporary folder: the orders, the name rules, selection and removal, and
// the file-select screen with its columns, scroll bar and chosen name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/session.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/filelist.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;

// A file with a write time of base + seconds (file-system clock).
void WriteListedFile(const fs::path& path, int seconds)
{
    // The stream is closed by the end of this statement; a later write or close could replace the
    // time set below.
    std::ofstream(path) << "x";
    // The base is read anew in each call, so two calls with the same seconds still get slightly
    // different times. Differences of whole seconds decide the order as long as the calls follow
    // each other quickly.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(path, base + std::chrono::seconds(seconds));
}

// Copies the names so that they compare directly with a braced list. An empty list has null
// entries, which the loop never reads because the count is 0.
std::vector<std::string> ListedNames(const FileList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.count; i++)
        names.push_back(list.entries[i].name);
    return names;
}

using Names = std::vector<std::string>;

// Gives each test an empty folder and an initialised list. A test may build the same list
// repeatedly, since every build replaces what the one before it left.
class FileLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::current_path() / "listfiles";
        // Clears what an interrupted run may have left, as a stray file would appear in the lists.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        FileListInit(&list_);
    }
    void TearDown() override
    {
        FileListFree(&list_);
        fs::remove_all(folder_);
    }
    // "listfiles\<pattern>", with the separator the data names use.
    std::string Pattern(const char* last) const { return std::string("listfiles\\") + last; }

    fs::path folder_;
    FileList list_;
};

TEST_F(FileLists, OrdersAndExtensions)
{
    // Written oldest first: gamma, alpha, beta.
    WriteListedFile(folder_ / "gamma.set", 10);
    WriteListedFile(folder_ / "Alpha.set", 20);
    WriteListedFile(folder_ / "beta.set", 30);
    WriteListedFile(folder_ / "other.txt", 40);
    // Orders outside the known range, here -4 and 9, fall back to the order by name. By date the
    // newest comes first, so 30, 20 and 10 seconds give beta, Alpha, gamma. The extension is
    // dropped when the pattern names one and stays for "*" and "b*". A folder that does not exist
    // gives an empty list.
    struct Case {
        const char* pattern;
        int order;
        Names expected;
    } cases[] = {
        {"*.set", FILE_ORDER_NAME, {"Alpha", "beta", "gamma"}},
        {"*.set", -4, {"Alpha", "beta", "gamma"}},
        {"*.set", 9, {"Alpha", "beta", "gamma"}},
        {"*.set", FILE_ORDER_DATE, {"beta", "Alpha", "gamma"}},
        {"*", FILE_ORDER_NAME, {"Alpha.set", "beta.set", "gamma.set", "other.txt"}},
        {"b*", FILE_ORDER_NAME, {"beta.set"}},
        {"*.none", FILE_ORDER_NAME, {}},
        {"missing\\*.set", FILE_ORDER_NAME, {}},
    };
    for (const Case& c : cases) {
        const int n =
            FileListBuild(&list_, Pattern(c.pattern).c_str(), c.order, 64, nullptr, 0, nullptr, 0);
        EXPECT_EQ(ListedNames(list_), c.expected) << c.pattern << " order " << c.order;
        EXPECT_EQ(n, int(c.expected.size()));
        // Building selects nothing; that is left to FileListSelect.
        EXPECT_EQ(list_.current, -1);
        if (c.expected.empty()) {
            EXPECT_EQ(list_.entries, nullptr) << "an empty list holds no entries";
        }
    }
}

TEST_F(FileLists, SameTimeKeepsTheLaterFoundFirst)
{
    WriteListedFile(folder_ / "a.rpl", 5);
    fs::copy_file(folder_ / "a.rpl", folder_ / "b.rpl");
    // The time is copied from the other file because two calls of WriteListedFile would not give
    // exactly equal times.
    fs::last_write_time(folder_ / "b.rpl", fs::last_write_time(folder_ / "a.rpl"));
    FileListBuild(&list_, Pattern("*.rpl").c_str(), FILE_ORDER_DATE, 64, nullptr, 0, nullptr, 0);
    // The file found second is placed before an equal one, so b precedes a.
    EXPECT_EQ(ListedNames(list_), (Names{"b", "a"}));
    EXPECT_EQ(FileListNewest(&list_), 0) << "the first of two equal times";
}

TEST_F(FileLists, SkinAndLanguageOrders)
{
    // Only the first and fourth names fit. "abcdx" has no '_' in fourth place, "ab_c" has it too
    // early, and the last has sixteen characters after it.
    const char* files[] = {"abc_x.jpg", "abcdx.jpg", "ab_c.jpg", "xyz_123456789012345.jpg",
                           "xyz_1234567890123456.jpg"};
    // The index is also the age order: file 3 is newer than file 0, so the xyz name comes first.
    for (int i = 0; i < 5; i++)
        WriteListedFile(folder_ / files[i], i);
    FileListBuild(&list_, Pattern("*.jpg").c_str(), FILE_ORDER_SKIN, 64, nullptr, 0, nullptr, 0);
    EXPECT_EQ(ListedNames(list_), (Names{"xyz_123456789012345", "abc_x"}))
        << "three letters, '_' and one to fifteen characters, newest first";

    // Zulu and Aaa stand for languages without a place of their own. They come after the known
    // ones, and their order between themselves is not checked.
    for (const char* name : {"Zulu.txt", "French.txt", "English.txt", "Deutsch.txt", "Aaa.txt"})
        WriteListedFile(folder_ / name, 0);
    FileListBuild(&list_, Pattern("*.txt").c_str(), FILE_ORDER_LANGUAGE, 64, nullptr, 0, nullptr,
                  0);
    const Names names = ListedNames(list_);
    // Stops the test here if files are missing, since the lines below index up to entry 4.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "English");
    EXPECT_EQ(names[1], "Deutsch");
    EXPECT_EQ(names[2], "French");
    EXPECT_EQ(list_.entries[0].languageKey, 0);
    EXPECT_EQ(list_.entries[4].languageKey, LANGUAGE_KEY_OTHER);
}

TEST_F(FileLists, NameRulesSecondPatternAndCuts)
{
    WriteListedFile(folder_ / "keep.set", 1);
    WriteListedFile(folder_ / "_hidden.set", 2);
    WriteListedFile(folder_ / "caf\xE9.set", 3);
    WriteListedFile(folder_ / "keep.lyt", 4);
    WriteListedFile(folder_ / "extra.lyt", 5);
    WriteListedFile(folder_ / "averyveryverylongname.set", 6);
    // The name size of 8 includes the terminating zero, so seven characters remain:
    // "averyveryverylongname" becomes "averyve". "keep" exists under both patterns and is listed
    // once.
    FileListBuild(&list_, Pattern("*.set").c_str(), FILE_ORDER_NAME, 8, "_H", 1,
                  Pattern("*.lyt").c_str(), 1);
    EXPECT_EQ(ListedNames(list_), (Names{"averyve", "extra", "keep"}))
        << "prefix and non-ASCII names left out, names cut to 7, the duplicate skipped";
    // The mark tells where a name came from. "extra" was found by the second pattern and has 1;
    // "keep" was already listed by the first and stays 0.
    for (int i = 0; i < list_.count; i++)
        EXPECT_EQ(list_.entries[i].mark, std::string(list_.entries[i].name) == "extra" ? 1 : 0);
    FileListMarkAll(&list_);
    EXPECT_EQ(list_.entries[0].mark, 1);

    // The second pattern still lists when the first finds nothing.
    FileListBuild(&list_, Pattern("*.none").c_str(), FILE_ORDER_NAME, 64, nullptr, 0,
                  Pattern("*.lyt").c_str(), 0);
    EXPECT_EQ(ListedNames(list_), (Names{"extra", "keep"}));
}

TEST_F(FileLists, SelectFindRemove)
{
    WriteListedFile(folder_ / "alpha.set", 1);
    WriteListedFile(folder_ / "beta.set", 2);
    FileListBuild(&list_, Pattern("*.set").c_str(), FILE_ORDER_NAME, 64, nullptr, 0, nullptr, 0);
    // Cut to "BETA", the name matches "beta" without regard to case.
    FileListSelect(&list_, "BETA.set");
    EXPECT_EQ(list_.current, 1) << "the name is cut at its first '.'";
    // A name that is not listed clears the earlier selection instead of leaving it.
    FileListSelect(&list_, "gamma");
    EXPECT_EQ(list_.current, -1);
    // The text only has to begin the name, again in any case.
    EXPECT_EQ(FileListFindPrefix(&list_, "Be"), 1);
    EXPECT_EQ(FileListFindPrefix(&list_, "x"), -1);
    // A name size of 64 leaves room for 63 characters, so 64 is the shortest text that cannot
    // match.
    EXPECT_EQ(FileListFindPrefix(&list_, std::string(64, 'a').c_str()), -1)
        << "a text longer than any name finds nothing";

    // Removal ignores case too, and the remaining entry moves up to index 0.
    FileListRemove(&list_, "ALPHA");
    EXPECT_EQ(ListedNames(list_), (Names{"beta"}));
    FileListRemove(&list_, "beta");
    EXPECT_EQ(list_.count, 0);
    EXPECT_EQ(list_.entries, nullptr) << "removing the only entry frees the list";
}

// File times count steps of 100 ns from the start of 1601 in UTC, so 0 is 1/1/01. Day and month
// have no leading zero and the year keeps two digits. The second case is the last second of
// February in a year without a leap day.
TEST(FileTimeTextsTest, UtcCalendarTexts)
{
    struct Case {
        uint64_t fileTime;
        const char* time;
        const char* date;
    } cases[] = {
        {134419971090000000ull, "16:05.09", "17/12/26"},
        {125647199990000000ull, "23:59.59", "28/2/99"},
        {0, "00:00.00", "1/1/01"},
    };
    for (const Case& c : cases) {
        char timeText[12], dateText[12];
        FileTimeTexts(c.fileTime, timeText, dateText);
        EXPECT_STREQ(timeText, c.time);
        EXPECT_STREQ(dateText, c.date);
    }
}

// ---- the file-select screen ----

struct ChosenFile {
    Screen* owner = nullptr;
    std::string name;
    // These starting values show that the callback has not run: no real index is -1.
    int index = -1, calls = 0;
};
ChosenFile chosenFile;

// The name is copied into a std::string, so it can be checked after the screen that owned it has
// closed and freed its list.
void RecordChosenFile(Screen* owner, const char* name, int index)
{
    chosenFile.owner = owner;
    chosenFile.name = name;
    chosenFile.index = index;
    chosenFile.calls++;
}

// The owner adds nothing itself, so the buttons counted in these tests belong to the file-select
// screen or a dialog over it.
Screen* RunChildFrame(Screen* self)
{
    ScreenRunChild(self);
    return self;
}

// Adds a running owner screen to the list folder. list_ of the base stays unused here, because the
// file-select screen keeps its own list.
class FileSelect : public FileLists {
protected:
    void SetUp() override
    {
        FileLists::SetUp();
        GraphicsWanted = 1;
        ButtonsReset();
        chosenFile = ChosenFile{};
        ScreenInit(&owner_, nullptr, RunChildFrame, ScreenDefaultKeys, ScreenDefaultMouse, nullptr,
                   1);
        SetActiveScreen(&owner_);
    }
    void TearDown() override
    {
        DialogsReset();
        // DialogsReset covers the shared dialogs. A file-select screen that a test left open, as
        // the order test does, is closed here.
        if (owner_.child)
            ScreenClose(owner_.child);
        Frame();
        ButtonsReset();
        SetActiveScreen(nullptr);
        GraphicsWanted = 0;
        // The folder goes last, after the screen that lists it.
        FileLists::TearDown();
    }
    void Frame()
    {
        ButtonsReset();
        owner_.update(&owner_);
    }
    // Clicks the header button of an order (1 name, 2 date).
    static void ClickOrderHeader(int value)
    {
        // A row may carry the same value as a header, so the top edge at -0.95 tells them apart;
        // the rows start lower, at -0.875.
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].type == BT_PUSH && Buttons[i].value == value && Buttons[i].y1 == -0.95f)
                Buttons[i].callback(Buttons[i].owner, 1, Buttons[i].value);
    }
    // The date labels: label buttons right of the name column.
    std::vector<const Button*> DateLabels() const
    {
        // The labels come in the order they were added, so the first belongs to the top row. The
        // pointers hold until the next Frame.
        std::vector<const Button*> dates;
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].type == BT_LABEL && Buttons[i].x1 == 0.75f)
                dates.push_back(&Buttons[i]);
        return dates;
    }

    // The file-select screen over the owner listing listfiles\*.spr.
    FileSelectScreen* OpenReplays(int longest, const char* select = nullptr)
    {
        return FileDialogOpen(&owner_, RecordChosenFile, "Replays", Pattern("*.spr").c_str(),
                              longest, select, 0, nullptr);
    }

    Screen owner_;
};

// 36 rows fit on the screen, so 36 files are the most without a scroll bar and 37 the fewest with
// one.
TEST_F(FileSelect, ThirtySevenEntriesScrollAndNarrowTheDates)
{
    for (int files : {36, 37}) {
        // The folder is made anew so that the second pass has exactly 37 files.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (int i = 0; i < files; i++)
            WriteListedFile(folder_ / ("file" + std::to_string(100 + i) + ".spr"), i);
        // The third argument list names the file to select; numbering from 100 makes file105 entry
        // 5 in name order.
        FileSelectScreen* s = OpenReplays(32, "file105");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(owner_.child, s);
        EXPECT_EQ(ActiveScreen, s);
        EXPECT_EQ(s->list.count, files);
        EXPECT_EQ(s->list.current, 5);
        // Set far out of range on purpose: the next frame must bring it back to 0 for 36 files and
        // to 1 for 37.
        s->list.firstVisible = 99;
        Frame();
        const std::vector<const Button*> dates = DateLabels();
        ASSERT_EQ(dates.size(), 36u) << files << " files";
        // The scroll bar takes the strip from 0.925 to 0.95, and the date column gives up exactly
        // that width.
        const float right = files > 36 ? 0.925f : 0.95f;
        EXPECT_FLOAT_EQ(dates[0]->x2, right) << files << " files: the date column";
        EXPECT_EQ(s->list.firstVisible, files - 36) << "clamped to count - 36";
        EXPECT_FLOAT_EQ(dates[0]->y1, -0.875f);
        // 36 rows of 0.05 are 1.8 high, so the last one ends at 0.925.
        EXPECT_FLOAT_EQ(dates[35]->y2, -0.875f + 36 * 0.05f);
        int arrows = 0;
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].type == BT_SCROLL_UP || Buttons[i].type == BT_SCROLL_DOWN) {
                arrows++;
                EXPECT_FLOAT_EQ(Buttons[i].x1, 0.925f);
                EXPECT_FLOAT_EQ(Buttons[i].x2, 0.95f);
            }
        EXPECT_EQ(arrows, files > 36 ? 2 : 0) << files << " files: the scroll bar's arrows";
        // Without closing, the second pass would be refused, because the owner would still have a
        // child.
        ScreenClose(s);
        Frame();
        EXPECT_EQ(owner_.child, nullptr);
        EXPECT_EQ(ActiveScreen, &owner_);
    }
}

TEST_F(FileSelect, ChosenNameGoesToTheCallbackAndALongOneIsRefused)
{
    WriteListedFile(folder_ / "short.spr", 1);
    WriteListedFile(folder_ / "exactlyfifteen1.spr", 2);
    // With a longest value of 16, a name of 15 characters is already refused.
    FileSelectScreen* s = OpenReplays(16);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(OpenReplays(16), nullptr) << "nothing opens over a screen with a child";
    Frame();
    // Rows in name order: "exactlyfifteen1" (15 characters, the limit) then "short".
    int longRow = -1, shortRow = -1;
    // Rows are remembered by index, and no frame is run before both have been clicked, so the
    // indexes stay valid.
    for (int i = 0; i < ButtonCount; i++) {
        if (Buttons[i].type != BT_PUSH || !Buttons[i].text)
            continue;
        const char* text = reinterpret_cast<const char*>(Buttons[i].text);
        if (!std::strcmp(text, "exactlyfifteen1"))
            longRow = i;
        if (!std::strcmp(text, "short"))
            shortRow = i;
    }
    ASSERT_GE(longRow, 0);
    ASSERT_GE(shortRow, 0);
    Buttons[longRow].callback(Buttons[longRow].owner, 1, Buttons[longRow].value);
    // The refused name neither reaches the callback nor closes the screen; a message opens over it
    // instead.
    EXPECT_EQ(chosenFile.calls, 0);
    ASSERT_EQ(s->child, &TheMessageDialog);
    EXPECT_STREQ(TheMessageDialog.text, "Name is too long");
    // After the acknowledgement the list is open as before, so another file can be chosen.
    TheMessageDialog.onKey(&TheMessageDialog, 13);
    EXPECT_EQ(s->child, nullptr);

    Buttons[shortRow].callback(Buttons[shortRow].owner, 1, Buttons[shortRow].value);
    EXPECT_EQ(chosenFile.calls, 1);
    EXPECT_EQ(chosenFile.name, "short");
    // The index is the position in the list by name, where "short" comes second.
    EXPECT_EQ(chosenFile.index, 1);
    EXPECT_EQ(chosenFile.owner, &owner_);
    EXPECT_EQ(owner_.child, nullptr) << "closed before the callback, so it may open another";
    EXPECT_EQ(ActiveScreen, &owner_);
}

TEST_F(FileSelect, OrderButtonsRebuild)
{
    WriteListedFile(folder_ / "old.spr", 1);
    WriteListedFile(folder_ / "new.spr", 2);
    FileSelectScreen* s = OpenReplays(32);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ListedNames(s->list), (Names{"new", "old"}));
    Frame();
    ClickOrderHeader(2);
    // By name and by date the two files come in the same order, so only this field shows that the
    // click took effect.
    EXPECT_EQ(s->order, FILE_ORDER_DATE);
    EXPECT_EQ(ListedNames(s->list), (Names{"new", "old"}));
    // Written again with second 0, "new" becomes older than "old", which has second 1. The list on
    // the screen does not know this yet.
    WriteListedFile(folder_ / "new.spr", 0);
    Frame();
    // The same header is clicked again although its order is already chosen: the click must read
    // the folder once more and not just return.
    ClickOrderHeader(2);
    EXPECT_EQ(ListedNames(s->list), (Names{"old", "new"})) << "rebuilt from the folder";
}

}  // namespace
