// The shared dialogs over a running screen: synthetic keys and clicks, their answers, the
// entry dialog's file states (no name, no files, not found, rename, delete, overwrite), the
// choice dialog and the openers' refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/gametime.h"
#include "core/messages.h"
#include "core/session.h"
#include "platform/os/clock.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/font.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/textentry.h"
#include "ui/uisettings.h"

namespace {

namespace fs = std::filesystem;

// The callbacks below only append a line here, so a test compares the whole vector and one
// expectation catches a missing answer, a second answer and wrong arguments. The log is a global
// because the callbacks are plain functions without a test object; SetUp and the case loops empty
// it.
struct DialogAnswers {
    std::vector<std::string> log;  // one line per callback
};
DialogAnswers dialogAnswers;

// Runs for a yes only: user values 7 and 9 are logged as "yes 7 9", and a no leaves the log empty.
void RecordQuestion(Screen*, int a, int b)
{
    dialogAnswers.log.push_back("yes " + std::to_string(a) + " " + std::to_string(b));
}
// The entry's text comes first and the caller's user value last, so "abc" with user value 4 is
// logged as "entry abc 4".
void RecordEntry(Screen*, const char* text, int userValue)
{
    dialogAnswers.log.push_back(std::string("entry ") + text + " " + std::to_string(userValue));
}
// The user value comes before the index: "choice 5 2" is user value 5 and the third item.
void RecordChoice(Screen*, int userValue, int index)
{
    dialogAnswers.log.push_back("choice " + std::to_string(userValue) + " " +
                                std::to_string(index));
}

// Adds no buttons of its own and only runs the child, so the buttons a test finds after a frame
// were added further down the chain of dialogs.
Screen* DialogOwnerFrame(Screen* self)
{
    ScreenRunChild(self);
    return self;
}

// Maps -1..1 to 0..800, where 400 is half the ScreenWidth set in SetUp: x = 0.5 gives pixel 600.
// It rounds to the nearest pixel instead of cutting off.
int DialogPixelX(float x)
{
    return int(std::lrint((x + 1.0f) * 400.0f));
}
// The same for the height of 600: y = -0.5 gives pixel 150.
int DialogPixelY(float y)
{
    return int(std::lrint((y + 1.0f) * 300.0f));
}

// Every test starts with owner_ as the active screen, no dialog open and an empty file folder. The
// dialogs, buttons, messages and flags are globals shared by all tests, so SetUp puts them back
// instead of relying on how the previous test ended.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this the openers refuse and messages go to the list, as the refusal test shows.
        GraphicsWanted = 1;
        QuitRequested = 0;
        NoDrawFrame = 0;
        // The size must agree with the factors 400 and 300 in DialogPixelX and DialogPixelY.
        ScreenWidth = 800;
        ScreenHeight = 600;
        CtrlState = 0;
        DialogOpen = TextEntryOpen = 0;
        ButtonPress = PendingPress{};
        ButtonsReset();
        ClearMessages();
        DialogsReset();
        dialogAnswers = DialogAnswers{};
        ScreenInit(&owner_, nullptr, DialogOwnerFrame, ScreenDefaultKeys, ScreenDefaultMouse,
                   nullptr, 1);
        SetActiveScreen(&owner_);
        // The folder lies under the current directory because the entry dialogs get the relative
        // pattern "dialogfiles\%s.set".
        folder_ = fs::current_path() / "dialogfiles";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        // The shared dialogs outlive owner_, which is a member of the test object, so they are
        // reset while it still exists.
        DialogsReset();
        ButtonsReset();
        // ActiveScreen would otherwise keep pointing at owner_ after the test object is destroyed.
        SetActiveScreen(nullptr);
        CtrlState = 0;
        GraphicsWanted = 0;
        fs::remove_all(folder_);
    }

    // Builds the buttons anew from the current state. Without the reset, Labelled could still find
    // a button that the dialog no longer adds.
    void Frame()
    {
        ButtonsReset();
        owner_.update(&owner_);
    }
    // A key to the screen that has the input.
    static void Key(int code)
    {
        // A failed assertion returns from this helper only; the calling test goes on with its next
        // line.
        ASSERT_NE(ActiveScreen, nullptr);
        ActiveScreen->onKey(ActiveScreen, code);
    }
    // The cast keeps bytes above 127 positive, so 0xE9 arrives as 233 and not as -23. Key looks up
    // the active screen for each character, so the input follows a dialog that opens or closes in
    // between.
    static void Type(const char* text)
    {
        for (; *text; text++)
            Key(static_cast<unsigned char>(*text));
    }
    // Code 8 is backspace. Sending more than the text holds is allowed, and the tests do so to
    // check that a protected prefix stays.
    static void Erase(int n)
    {
        for (int i = 0; i < n; i++)
            Key(8);
    }
    // The button of the current frame with that text (the last one: later ones lie on top).
    static const Button* Labelled(const char* text)
    {
        // The result points into the Buttons table, so it must be read before the next Frame
        // refills it.
        for (int i = ButtonCount - 1; i >= 0; i--)
            if (Buttons[i].text &&
                !std::strcmp(reinterpret_cast<const char*>(Buttons[i].text), text))
                return &Buttons[i];
        return nullptr;
    }
    // The buttons of the current frame of one type, in the order added.
    static std::vector<const Button*> ButtonsOfType(int type)
    {
        std::vector<const Button*> found;
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].type == type)
                found.push_back(&Buttons[i]);
        return found;
    }
    // Runs a whole frame before it looks, so it sees the effect of the last key. That frame also
    // counts for anything timed by frames, and button pointers taken earlier no longer describe
    // the same buttons.
    bool Shows(const char* text)
    {
        Frame();
        return Labelled(text) != nullptr;
    }
    // A left click in the middle of the labelled button of a fresh frame: press and release
    // through the active screen's mouse callback.
    void ClickLabel(const char* text)
    {
        Frame();
        const Button* b = Labelled(text);
        ASSERT_NE(b, nullptr) << "no button \"" << text << "\"";
        // The middle keeps the click clear of the edges: a button from 0.2 to 0.4 is hit at 0.3,
        // which is pixel 520.
        const float x = (b->x1 + b->x2) * 0.5f, y = (b->y1 + b->y2) * 0.5f;
        // The position is set in both units, so the two agree whichever one the mouse callback
        // reads.
        MouseX = x;
        MouseY = y;
        MousePixelX = DialogPixelX(x);
        MousePixelY = DialogPixelY(y);
        MouseState m{};
        m.buttonDown = 1;
        m.leftHeld = 1;
        // The release goes to the screen that got the press, even if the press has already changed
        // ActiveScreen.
        Screen* active = ActiveScreen;
        active->onMouse(active, m);
        // Starts from an empty state so that the press's buttonDown and leftHeld are not repeated
        // with the release.
        m = MouseState{};
        m.buttonUp = 1;
        active->onMouse(active, m);
    }
    std::string File(const char* name) const { return (folder_ / name).string(); }
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // dialog lists the folder.
    void MakeFile(const char* name) const { std::ofstream(folder_ / name) << "data"; }
    // An entry dialog over the owner listing dialogfiles\<name>.set.
    void OpenFileEntry(int kind, const char* initial = "", int prefixLen = 0)
    {
        // The user value 4 is the number at the end of the logged answers in the file tests.
        Screen* d = TextEntryDialog(&owner_, RecordEntry, "Choose", 32, 4, initial, prefixLen, kind,
                                    "dialogfiles\\%s.set");
        // The opener returns the entry dialog when it opens and the parent screen when it refuses.
        ASSERT_EQ(d, &TheEntryDialog);
    }
    // Returns a std::string so that EXPECT_EQ compares the characters and not two addresses.
    static std::string EntryText() { return TextEntry.coded; }
    // An open dialog leaves four traces: the child link, the active screen and two flags. Checking
    // them together catches a dialog that closes but leaves a flag set.
    bool OwnerFree() const
    {
        return owner_.child == nullptr && ActiveScreen == &owner_ && DialogOpen == 0 &&
               TextEntryOpen == 0;
    }

    Screen owner_;
    fs::path folder_;
};

// Space and the left arrow count as no here, although space acknowledges a plain message. All
// cases share one owner, so each must leave it free or the next question would be refused.
TEST_F(Dialogs, QuestionAnswersByKeyAndButton)
{
    struct Case {
        int key;             // 0: click the button named
        const char* button;  // for clicks
        int style;
        bool yes;
    } cases[] = {
        {13, nullptr, QUESTION_YES_NO, true},    {'Y', nullptr, QUESTION_YES_NO, true},
        {27, nullptr, QUESTION_YES_NO, false},   {'N', nullptr, QUESTION_YES_NO, false},
        {' ', nullptr, QUESTION_YES_NO, false},  {EDIT_LEFT, nullptr, QUESTION_YES_NO, false},
        {0, "yes", QUESTION_YES_NO, true},       {0, "no", QUESTION_YES_NO, false},
        {0, "OK", QUESTION_OK_CANCEL, true},     {0, "cancel", QUESTION_OK_CANCEL, false},
        {0, "yes", QUESTION_YES_NO_LATIN, true},
    };
    for (const Case& c : cases) {
        dialogAnswers = DialogAnswers{};
        QuestionDialog(&owner_, RecordQuestion, "Delete setup?", "name", 7, 9, c.style);
        ASSERT_EQ(owner_.child, &TheMessageDialog);
        EXPECT_EQ(ActiveScreen, &TheMessageDialog);
        EXPECT_EQ(DialogOpen, 2);
        // A question sets this flag too, although it has no text to type.
        EXPECT_EQ(TextEntryOpen, 1);
        if (c.key)
            Key(c.key);
        else
            ClickLabel(c.button);
        EXPECT_TRUE(OwnerFree()) << "key " << c.key;
        // A no is never reported: the callback stays silent and the log empty.
        EXPECT_EQ(dialogAnswers.log,
                  c.yes ? std::vector<std::string>{"yes 7 9"} : std::vector<std::string>{})
            << "key " << c.key << " button " << (c.button ? c.button : "");
    }
}

TEST_F(Dialogs, MessageWithoutCallbackClosesOnEnterEscapeSpaceOnly)
{
    // The cast makes all list elements int; a mix of int and char would not deduce a type for the
    // loop.
    for (int key : {13, 27, int(' ')}) {
        ShowDialogMessage(&owner_, "Could not save setup");
        ASSERT_EQ(owner_.child, &TheMessageDialog);
        EXPECT_EQ(MessageLineCount(), 0) << "the text opens over the screen";
        // 'Y' answers a question but means nothing to a message that only has to be acknowledged.
        for (int ignored : {int('Y'), int('A'), int(EDIT_UP)})
            Key(ignored);
        EXPECT_EQ(owner_.child, &TheMessageDialog) << "other keys are ignored";
        EXPECT_TRUE(Shows("Could not save setup"));
        EXPECT_TRUE(Shows("OK"));
        // A "no" button would mean that the dialog had opened as a question.
        EXPECT_FALSE(Shows("no"));
        Key(key);
        EXPECT_TRUE(OwnerFree()) << "key " << key;
    }
    // The pair is joined by a space into the one text, unlike the two-line form below, which keeps
    // its second line in text2.
    ShowDialogMessagePair(&owner_, "Could not open", "x.set");
    EXPECT_STREQ(TheMessageDialog.text, "Could not open x.set");
    ClickLabel("OK");
    EXPECT_TRUE(OwnerFree());
    ShowDialogPrintf(&owner_, "%d laps", 12);
    EXPECT_STREQ(TheMessageDialog.text, "12 laps");
    Key(13);
    ShowDialogTwoLines(&owner_, "Could not load", "caf\xE9");
    EXPECT_STREQ(TheMessageDialog.text2, "caf\xE9");
    Frame();
    // The name holds the single byte 0xE9, whose meaning depends on the code page, so the button
    // must carry the page along with the text.
    const Button* name = Labelled("caf\xE9");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->codePage, 0) << "the name in code page L";
    Key(13);
    // Checked once at the end, this covers every message above: none was given a callback, so none
    // may answer.
    EXPECT_TRUE(dialogAnswers.log.empty());
}

TEST_F(Dialogs, OpenersRefuseAScreenWithAChildAndFallBackToTheList)
{
    Screen other;
    // Any child at all blocks the openers, so a bare screen that is never run is enough.
    owner_.child = &other;
    ShowDialogMessage(&owner_, "first");
    // The question is dropped here, while the message before it goes to the list. Only without
    // graphics, in the second half, does a question reach the list as well.
    QuestionDialog(&owner_, RecordQuestion, "second", nullptr, 0, 0, 0);
    EXPECT_EQ(TextEntryDialog(&owner_, RecordEntry, "t", 32, 0, "", 0, ENTRY_TEXT, nullptr),
              &owner_);
    const char* items[] = {"a", "b"};
    ChoiceDialog(&owner_, RecordChoice, "t", items, 2, 0, 0);
    OpenChatEntry(&owner_, "/");
    EXPECT_EQ(owner_.child, &other);
    EXPECT_FALSE(TheMessageDialog.open || TheEntryDialog.open || TheChoiceDialog.open);
    ASSERT_EQ(MessageLineCount(), 1) << "only the message goes to the list";
    EXPECT_STREQ(MessageLineText(0), "first");
    // Unlinks the local screen before it goes out of scope, and leaves GraphicsWanted as the only
    // reason for the refusals that follow.
    owner_.child = nullptr;

    // Without graphics nothing opens; messages and questions go to the list.
    GraphicsWanted = 0;
    // Removes "first", so the count of one below belongs to the question alone.
    ClearMessages();
    QuestionDialog(&owner_, RecordQuestion, "question", nullptr, 0, 0, 0);
    EXPECT_EQ(TextEntryDialog(&owner_, RecordEntry, "t", 32, 0, "", 0, ENTRY_TEXT, nullptr),
              &owner_);
    EXPECT_EQ(owner_.child, nullptr);
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_STREQ(MessageLineText(0), "question");

    // A text of 128 characters or more shows as the empty text.
    GraphicsWanted = 1;
    // 128 characters is the shortest text over the limit. The dialog still opens and is left for
    // TearDown to reset.
    ShowDialogMessage(&owner_, std::string(128, 'x').c_str());
    EXPECT_STREQ(TheMessageDialog.text, "");
}

// The first prefixLen characters of the initial text cannot be erased. With "pre" and 3, five
// backspaces change nothing and Enter answers "pre"; with "old" and 0, three of the four
// backspaces clear the text and the last has nothing to remove.
TEST_F(Dialogs, EntryOkCancelAndPrefix)
{
    struct Case {
        const char* initial;
        int prefixLen;
        const char* typed;
        int erase;
        int finish;  // 13 Enter, 27 Escape, 1 click OK, 2 click cancel
        const char* answer;
    } cases[] = {
        {"", 0, "abc", 0, 13, "entry abc 4"}, {"", 0, "abc", 0, 1, "entry abc 4"},
        {"", 0, "abc", 0, 27, nullptr},       {"", 0, "abc", 0, 2, nullptr},
        {"old", 0, "x", 4, 13, "entry x 4"},  {"pre", 3, "", 5, 13, "entry pre 4"},
    };
    for (const Case& c : cases) {
        dialogAnswers = DialogAnswers{};
        ASSERT_EQ(TextEntryDialog(&owner_, RecordEntry, "Name", 32, 4, c.initial, c.prefixLen,
                                  ENTRY_TEXT, nullptr),
                  &TheEntryDialog);
        EXPECT_EQ(DialogOpen, 2);
        EXPECT_EQ(TextEntryOpen, 1);
        // Erasing comes before typing, so it takes the initial text and not the typed one.
        Erase(c.erase);
        Type(c.typed);
        if (c.finish == 1)
            ClickLabel("OK");
        else if (c.finish == 2)
            ClickLabel("cancel");
        else
            Key(c.finish);
        EXPECT_TRUE(OwnerFree()) << c.typed;
        EXPECT_EQ(dialogAnswers.log,
                  c.answer ? std::vector<std::string>{c.answer} : std::vector<std::string>{})
            << c.initial << " + " << c.typed;
    }
}

// Answers the entry refuses are told in the dialog's title line; the acknowledging key goes
// back to editing, and a good text then answers.
TEST_F(Dialogs, RefusedAnswersShowInTheDialog)
{
    // One file serves the save and the load cases: "keep" is the name that exists, and without it
    // the load dialog would open in its no-files state instead of the edit state.
    MakeFile("keep.set");
    struct Case {
        int kind;
        const char* initial;
        int prefixLen;
        const char* refused;  // typed, then Enter
        int state;
        const char* shown;
        int ack;               // the key that goes back to editing
        const char* accepted;  // typed after erasing the refused text, then Enter
        const char* answer;
    } cases[] = {
        {ENTRY_SAVE, "XRT_", 4, "", ES_NO_NAME, "Can't save with no name", 13, "race",
         "entry XRT_race 4"},
        {ENTRY_SAVE, "", 0, "keep", ES_OVERWRITE, "Overwrite existing file?", 'n', "new",
         "entry new 4"},
        {ENTRY_LOAD, "", 0, "beta", ES_NOT_FOUND, "Could not find file", ' ', "keep",
         "entry keep 4"},
    };
    for (const Case& c : cases) {
        dialogAnswers = DialogAnswers{};
        OpenFileEntry(c.kind, c.initial, c.prefixLen);
        Type(c.refused);
        Key(13);
        EXPECT_EQ(TheEntryDialog.state, c.state) << c.shown;
        EXPECT_TRUE(Shows(c.shown));
        // The overwrite state is a yes/no question and not a notice to acknowledge, so it is left
        // out of the check for ignored keys.
        if (c.state != ES_OVERWRITE) {
            Key('a');
            EXPECT_EQ(TheEntryDialog.state, c.state) << "other keys are ignored";
        }
        Key(c.ack);
        EXPECT_EQ(TheEntryDialog.state, ES_EDIT) << c.shown;
        EXPECT_TRUE(Shows("Choose"));
        // In the first case nothing was typed, so nothing is erased and "race" joins the prefix to
        // "XRT_race". The prefix alone had counted as no name.
        Erase(int(std::strlen(c.refused)));
        Type(c.accepted);
        Key(13);
        EXPECT_EQ(dialogAnswers.log, std::vector<std::string>{c.answer}) << c.shown;
        EXPECT_TRUE(OwnerFree());
    }
}

// Enter only raises the overwrite question; the name reaches the callback with the yes.
TEST_F(Dialogs, SaveOverAnExistingFileByYes)
{
    MakeFile("keep.set");
    OpenFileEntry(ENTRY_SAVE);
    EXPECT_EQ(TheEntryDialog.order, 0) << "a save without a text lists by name";
    EXPECT_STREQ(TheEntryDialog.prefix, "");
    Type("keep");
    Key(13);
    Key('y');
    EXPECT_EQ(dialogAnswers.log, std::vector<std::string>{"entry keep 4"});
    EXPECT_TRUE(OwnerFree());
}

TEST_F(Dialogs, LoadWithNoFilesClosesWithoutAnAnswer)
{
    // The folder is not empty, so the state shows that the list goes by the pattern's extension
    // and not by whether files exist at all.
    MakeFile("other.txt");
    OpenFileEntry(ENTRY_LOAD);
    // The state is set by the opening itself, before a key or a frame.
    EXPECT_EQ(TheEntryDialog.state, ES_NO_FILES);
    EXPECT_TRUE(Shows("No files to load"));
    EXPECT_TRUE(Shows("Choose")) << "the title stays";
    ClickLabel("OK");
    EXPECT_TRUE(OwnerFree());
    EXPECT_TRUE(dialogAnswers.log.empty());
}

TEST_F(Dialogs, LoadByClickingAListedName)
{
    MakeFile("alpha.set");
    OpenFileEntry(ENTRY_LOAD);
    // The list holds "alpha" without the extension, which the pattern supplies.
    EXPECT_EQ(TheEntryDialog.list.count, 1);
    // A click on a listed name takes it; a second click on the same row is OK.
    ClickLabel("alpha");
    EXPECT_EQ(EntryText(), "alpha");
    EXPECT_TRUE(dialogAnswers.log.empty());
    // The row's colour is chosen when the buttons are added, so the buttons from before the click
    // cannot show the selection yet.
    Frame();
    ASSERT_NE(Labelled("alpha"), nullptr);
    EXPECT_EQ(Labelled("alpha")->colour, &UiTextSelected) << "the row of the typed name";
    ClickLabel("alpha");
    EXPECT_EQ(dialogAnswers.log, std::vector<std::string>{"entry alpha 4"});
}

// Walks the rename path twice, first into a name that is taken and back out by Escape, then to a
// free name. Each step relies on the text the step before left in the entry.
TEST_F(Dialogs, RenameStates)
{
    MakeFile("alpha.set");
    MakeFile("beta.set");
    OpenFileEntry(ENTRY_LOAD);
    EXPECT_FALSE(Shows("Rename"));
    EXPECT_TRUE(Shows("Latin 1")) << "the code-page button while no listed name is typed";
    // Typed in capitals although the file is alpha.set: the match ignores case, and the entry
    // keeps the text as typed.
    Type("ALPHA");
    EXPECT_TRUE(Shows("Rename")) << "a listed name (any case) offers rename and delete";
    EXPECT_TRUE(Shows("Delete"));
    EXPECT_FALSE(Shows("Latin 1"));
    // Ctrl is read while a frame is built, so the next Shows already sees the other buttons.
    CtrlState = 1;
    EXPECT_FALSE(Shows("Rename")) << "hidden while Ctrl is held";
    EXPECT_TRUE(Shows("Latin 1"));
    CtrlState = 0;

    ClickLabel("Rename");
    EXPECT_EQ(TheEntryDialog.state, ES_RENAME);
    EXPECT_TRUE(Shows("Enter new name for file"));
    // The rename starts with the current name in the entry, so the five letters of "ALPHA" go
    // first.
    Erase(5);
    Type("beta");
    Key(13);
    EXPECT_EQ(TheEntryDialog.state, ES_EXISTS);
    EXPECT_TRUE(Shows("File name already exists"));
    // Acknowledging returns to the rename and not to the edit state, so another name can be tried
    // at once.
    Key(13);
    EXPECT_EQ(TheEntryDialog.state, ES_RENAME);
    EXPECT_EQ(EntryText(), "beta") << "the typed text is kept";
    Key(27);
    EXPECT_EQ(TheEntryDialog.state, ES_EDIT);
    EXPECT_EQ(EntryText(), "ALPHA") << "cancel restores the old name";

    ClickLabel("Rename");
    Erase(5);
    Type("gamma");
    ClickLabel("OK");
    EXPECT_EQ(TheEntryDialog.state, ES_EDIT);
    // The typed name was "ALPHA", yet it is alpha.set on disk that must have moved.
    EXPECT_FALSE(fs::exists(File("alpha.set")));
    EXPECT_TRUE(fs::exists(File("gamma.set")));
    // The two names are now beta and gamma.
    EXPECT_EQ(TheEntryDialog.list.count, 2) << "the list is rebuilt";
    // Renaming is work inside the dialog and not an answer, so the caller hears nothing of it.
    EXPECT_TRUE(dialogAnswers.log.empty());
}

TEST_F(Dialogs, RenameRefusesNamesOutsideTheFolder)
{
    MakeFile("alpha.set");
    OpenFileEntry(ENTRY_LIST);
    Type("alpha");
    ClickLabel("Rename");
    Erase(5);
    // A file-name entry escapes separators as it composes; the dialog refuses such a name
    // even when a line without that escaping reaches it.
    TextEntry.charset = CHARSET_ANY;
    // Put into the pattern, this name would lead out of dialogfiles to alpha.set in its parent,
    // which is the path checked below.
    Type("../alpha");
    Key(13);
    // The message opens over the entry and not over the owner, so the entry stays open beneath it
    // with its text.
    ASSERT_EQ(TheEntryDialog.child, &TheMessageDialog) << "refused with a message";
    EXPECT_STREQ(TheMessageDialog.text, "Invalid characters");
    EXPECT_EQ(DialogOpen, 2);
    // Enter goes to the message, the active screen, and closes only that.
    Key(13);
    EXPECT_EQ(ActiveScreen, &TheEntryDialog);
    EXPECT_EQ(TextEntryOpen, 1) << "the entry under the message keeps its flag";
    EXPECT_EQ(DialogOpen, 2);
    EXPECT_TRUE(fs::exists(File("alpha.set")));
    EXPECT_FALSE(fs::exists(folder_.parent_path() / "alpha.set"));
    // The dialog is still renaming, so the name can be corrected.
    EXPECT_EQ(TheEntryDialog.state, ES_RENAME);
}

TEST_F(Dialogs, DeleteAsksFirst)
{
    MakeFile("alpha.set");
    MakeFile("beta.set");
    OpenFileEntry(ENTRY_LOAD);
    Type("beta");
    ClickLabel("Delete");
    EXPECT_EQ(TheEntryDialog.state, ES_DELETE);
    EXPECT_TRUE(Shows("Delete existing file?"));
    // The refusal is clicked and the later yes is typed, so both ways of answering are used.
    ClickLabel("no");
    EXPECT_EQ(TheEntryDialog.state, ES_EDIT);
    EXPECT_TRUE(fs::exists(File("beta.set")));
    // After the no, "beta" is still in the entry, which is why Delete is offered again without
    // typing.
    ClickLabel("Delete");
    Key('y');
    EXPECT_EQ(TheEntryDialog.state, ES_EDIT);
    EXPECT_FALSE(fs::exists(File("beta.set")));
    EXPECT_EQ(TheEntryDialog.list.count, 1);
    EXPECT_TRUE(dialogAnswers.log.empty());
}

TEST_F(Dialogs, ListScrollsToTheTextAndPages)
{
    // Counting from 100 gives each name three digits, so the order by name is also the order by
    // number and f120 is entry 20.
    for (int i = 0; i < 40; i++)
        MakeFile(("f" + std::to_string(100 + i) + ".set").c_str());
    OpenFileEntry(ENTRY_FILE);
    EntryDialogScreen& d = TheEntryDialog;
    ASSERT_EQ(d.list.count, 40);
    // Selects the order by name, on which the entry numbers below depend.
    ClickLabel("name");
    EXPECT_EQ(d.order, 0);
    Type("f12");
    // A part of a name is enough: "f12" finds f120, the first name that begins with it.
    EXPECT_EQ(d.list.firstVisible, 13) << "entry 20 (f120) minus 7";
    // A page is 15 rows, one fewer than are visible: 13 + 15 = 28 is limited to 40 - 16 = 24.
    Key(EDIT_PAGEDOWN);
    EXPECT_EQ(d.list.firstVisible, 24) << "at most count - 16";
    Key(EDIT_PAGEUP);
    // 24 - 15 = 9; the next page up would give -6 and stops at 0.
    EXPECT_EQ(d.list.firstVisible, 9);
    Key(EDIT_PAGEUP);
    EXPECT_EQ(d.list.firstVisible, 0);
    Frame();
    int rows = 0;
    // Push buttons are used for more than rows, so the rows are picked out by their left edge and
    // by lying at or below -0.11.
    for (int i = 0; i < ButtonCount; i++)
        if (Buttons[i].type == BT_PUSH && Buttons[i].y1 >= -0.11f && Buttons[i].x1 == -0.35f)
            rows++;
    EXPECT_EQ(rows, 16);
    const Button* first = Labelled("f100");
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->x2, 0.325f) << "the rows end where the scroll bar begins";
}

// The list opens with index 1, "Greek", selected and user value 5. A click answers with the item's
// index, so "Korean" gives "choice 5 2". The last case presses a key instead, which closes the
// dialog as cancel does.
TEST_F(Dialogs, ChoiceClickAndCancel)
{
    const char* items[] = {"Latin 1", "Greek", "Korean"};
    struct Case {
        const char* click;  // null: a key
        const char* answer;
    } cases[] = {{"Korean", "choice 5 2"},
                 {"Latin 1", "choice 5 0"},
                 {"cancel", nullptr},
                 {nullptr, nullptr}};
    for (const Case& c : cases) {
        dialogAnswers = DialogAnswers{};
        ChoiceDialog(&owner_, RecordChoice, "Select default code page", items, 3, 5, 1);
        ASSERT_EQ(owner_.child, &TheChoiceDialog);
        Frame();
        // The item given at the opening is marked before any input.
        const Button* selected = Labelled("Greek");
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->colour, &UiTextSelected);
        if (c.click)
            ClickLabel(c.click);
        else
            Key('A');
        EXPECT_TRUE(OwnerFree());
        EXPECT_EQ(dialogAnswers.log,
                  c.answer ? std::vector<std::string>{c.answer} : std::vector<std::string>{});
    }
}

TEST_F(Dialogs, CodePageChoiceOverTheEntry)
{
    ASSERT_EQ(TextEntryDialog(&owner_, RecordEntry, "Name", 32, 0, "", 0, ENTRY_TEXT, nullptr),
              &TheEntryDialog);
    ClickLabel("Latin 1");
    // The choice opens over the entry, which stays open and becomes active again once an item is
    // taken.
    ASSERT_EQ(TheEntryDialog.child, &TheChoiceDialog);
    EXPECT_EQ(TheChoiceDialog.count, 10);
    ClickLabel("Korean");
    EXPECT_EQ(ActiveScreen, &TheEntryDialog);
    EXPECT_EQ(TextEntryOpen, 1);
    // No code page in use counts as one, so the limit never falls below page 0. "Korean" asks for
    // page 9: with three pages the result is 2, with ten or more it is 9.
    const int pages = FontCodePagesInUse() > 0 ? FontCodePagesInUse() : 1;
    EXPECT_EQ(KeyboardCodePage, pages > 9 ? 9 : pages - 1)
        << "clamped to the code pages of the loaded font";
    // SetUp does not reset the code page, so it is put back here for the tests that follow.
    KeyboardCodePage = 0;
    Key(27);
    EXPECT_TRUE(OwnerFree());
}

TEST_F(Dialogs, ChatLineOpensOnceWithItsPrefix)
{
    OpenChatEntry(&owner_, "/");
    ASSERT_EQ(owner_.child, &TheEntryDialog);
    EXPECT_STREQ(TheEntryDialog.title, "Enter message");
    EXPECT_EQ(EntryText(), "/");
    OpenChatEntry(&owner_, "/");
    EXPECT_EQ(owner_.child, &TheEntryDialog) << "a second request while open does nothing";
    // Three backspaces against one character: any that got through would remove the slash.
    Erase(3);
    EXPECT_EQ(EntryText(), "/") << "the slash is a protected prefix";
    Type("help");
    Key(13);
    // OpenChatEntry takes no callback, so the closing is checked and not an answer in the log.
    EXPECT_TRUE(OwnerFree());
}

// A chat line asked for again within 500 ms of the last one does not open; the refusal sounds.
TEST_F(Dialogs, ChatLineRequestedTwiceWithinTheFloodGapOpensOnce)
{
    // Static so that the lambda can count in it without a capture, and set to zero separately
    // because it keeps its value if the test runs again in the same process.
    static int invalidKeys;
    invalidKeys = 0;
    const MessageHookTable savedHooks = MessageHooks;
    // Counts sample 3 only, so other interface sounds do not disturb the count.
    MessageHooks.playUiSample = [](int n) { invalidKeys += n == 3; };
    ManualClock clock;
    clock.nowMs = 4000000;
    // The clock moves only when the test adds to it, so the gaps are exact however slowly the test
    // runs.
    ManualClockScope scope(&clock);
    OpenChatEntry(&owner_, nullptr);
    ASSERT_EQ(owner_.child, &TheEntryDialog);
    Key(27);
    ASSERT_TRUE(OwnerFree());
    // 300 ms after the first opening, which is inside the 500 ms gap.
    clock.nowMs += 300;
    OpenChatEntry(&owner_, nullptr);
    EXPECT_TRUE(OwnerFree()) << "refused inside the gap";
    EXPECT_EQ(invalidKeys, 1);
    // Now 801 ms after the opening and 501 ms after the refused request, so the gap is over
    // counted from either one.
    clock.nowMs += 501;
    OpenChatEntry(&owner_, nullptr);
    EXPECT_EQ(owner_.child, &TheEntryDialog);
    Key(27);
    MessageHooks = savedHooks;
}

TEST_F(Dialogs, ColourButtonsWhileCtrlIsHeld)
{
    ASSERT_EQ(TextEntryDialog(&owner_, RecordEntry, "Name", 32, 0, "", 0, ENTRY_TEXT, nullptr),
              &TheEntryDialog);
    auto colourBoxes = [] { return ButtonsOfType(BT_COLOUR_BOX); };
    Frame();
    EXPECT_TRUE(colourBoxes().empty());
    CtrlState = 1;
    Frame();
    const std::vector<const Button*> boxes = colourBoxes();
    ASSERT_EQ(boxes.size(), 9u);
    EXPECT_NE(boxes[8]->text, 0) << "the default colour is the current one";
    // The boxes are told apart by their position in the list and not by a label, so the callback
    // is called directly with the arguments stored in the button.
    boxes[2]->callback(boxes[2]->owner, 1, boxes[2]->value);
    EXPECT_EQ(TextEntry.colour, 2);
}

// A Chinese input method's name shows under the tools for three seconds of real time, and the
// colour buttons that share its row wait until it is gone.
TEST_F(Dialogs, KeyboardLayoutNameShowsForItsTime)
{
    const int savedPage = KeyboardCodePage, savedFrameMs = FrameRealMs;
    std::snprintf(KeyboardLayoutName, sizeof KeyboardLayoutName, "Pinyin");
    // Each frame uses up 1000 of the 3000 ms, and Shows runs a frame too. The name is looked for
    // in the second frame, where it must still show, and in the fourth, where it must be gone.
    KeyboardLayoutNameTime = 3000;
    FrameRealMs = 1000;
    CtrlState = 1;
    ASSERT_EQ(TextEntryDialog(&owner_, RecordEntry, "Name", 32, 0, "", 0, ENTRY_TEXT, nullptr),
              &TheEntryDialog);
    KeyboardCodePage = CODEPAGE_SIMPLIFIED_CHINESE;  // after the opening, which checks it
    Frame();
    EXPECT_TRUE(Shows("Pinyin"));
    EXPECT_TRUE(ButtonsOfType(BT_COLOUR_BOX).empty());
    Frame();
    EXPECT_FALSE(Shows("Pinyin"));
    EXPECT_EQ(ButtonsOfType(BT_COLOUR_BOX).size(), 9u);
    // These globals are not part of SetUp, so the test puts them back itself.
    KeyboardCodePage = savedPage;
    FrameRealMs = savedFrameMs;
    KeyboardLayoutName[0] = 0;
    KeyboardLayoutNameTime = 0;
}

// The character map over a font of one code page: 'A' and '_' have glyphs, byte 0x81 leads a
// double-byte page that holds one character (trail byte 0x40).
TEST_F(Dialogs, CharacterMapTypesAndOpensALeadBytePage)
{
    // The font tables are globals that other tests may use, so whole copies are kept and put back
    // at the end.
    const std::vector<FontTable> savedTables = FontTables;
    const std::vector<DbPage> savedPages = DbPages;
    FontTables.assign(1, FontTable{});
    // The map starts at byte 32, so 'A' (65) is entry 33 and '_' (95) is entry 63.
    FontTables[0].map['A' - 32].slot = 33;
    FontTables[0].map['_' - 32].slot = 63;
    // The lead byte has no glyph of its own; its entry is marked as leading to a double-byte page.
    FontTables[0].map[0x81 - 32] = FontMapEntry{0, 0, FONTMAP_LEAD_PAGE};
    DbPages.assign(1, DbPage{});
    DbPages[0].entries[0].unit = 0x3042;
    // The map shows the current code page, and page 0 is the only one with a table here.
    KeyboardCodePage = 0;

    ASSERT_EQ(TextEntryDialog(&owner_, RecordEntry, "Name", 32, 0, "", 0, ENTRY_TEXT, nullptr),
              &TheEntryDialog);
    ClickLabel("?");
    ASSERT_EQ(TheEntryDialog.charMap, 1);
    auto cells = [] { return ButtonsOfType(BT_CHAR_CELL); };
    Frame();
    std::vector<const Button*> shown = cells();
    ASSERT_EQ(shown.size(), 2u) << "'A' and the lead byte; '_' (95) and glyph-less bytes blank";
    EXPECT_FLOAT_EQ(shown[0]->x1, -0.35f + 0.04375f * 1);  // 'A' = 65: row 2, column 1
    // A row holds 32 bytes and 65 = 2 * 32 + 1, so the cell starts at x = -0.30625 and y = -0.1.
    EXPECT_FLOAT_EQ(shown[0]->y1, -0.19f + 0.045f * 2);
    shown[0]->callback(shown[0]->owner, 1, shown[0]->value);
    EXPECT_EQ(EntryText(), "A");
    // A lead byte is only half a character, so its cell opens the page and types nothing.
    shown[1]->callback(shown[1]->owner, 1, shown[1]->value);
    EXPECT_EQ(TheEntryDialog.leadByte, 0x81);
    Frame();
    // The frame has refilled the button table, so the list is taken again. The first two cells
    // keep their places and the page's character follows them.
    shown = cells();
    ASSERT_EQ(shown.size(), 3u) << "the lead byte's page shows its one character";
    EXPECT_FLOAT_EQ(shown[2]->y1, 0.45f);
    shown[2]->callback(shown[2]->owner, 1, shown[2]->value);
    // Both bytes are entered by the one click, after the 'A' from before.
    EXPECT_EQ(EntryText(), "A\x81\x40");
    shown[1]->callback(shown[1]->owner, 1, shown[1]->value);
    EXPECT_EQ(TheEntryDialog.leadByte, 0) << "a second click closes the page";
    // The entry is closed while the small font is still in place, before the saved tables return.
    Key(27);
    FontTables = savedTables;
    DbPages = savedPages;
}

TEST_F(Dialogs, QuittingUnwindsNestedDialogsAndRestoresTheFlags)
{
    ASSERT_EQ(TextEntryDialog(&owner_, RecordEntry, "Name", 32, 0, "abc", 0, ENTRY_TEXT, nullptr),
              &TheEntryDialog);
    // The entry is the parent this time, which makes a chain of three screens: owner, entry and
    // message.
    ShowDialogMessage(&TheEntryDialog, "over the entry");
    ASSERT_EQ(TheEntryDialog.child, &TheMessageDialog);
    QuitRequested = 1;
    // One frame of the owner has to take down both levels.
    Frame();
    QuitRequested = 0;
    EXPECT_FALSE(TheMessageDialog.open || TheEntryDialog.open);
    EXPECT_TRUE(OwnerFree());
    EXPECT_TRUE(dialogAnswers.log.empty()) << "quitting answers nothing";
}

}  // namespace
