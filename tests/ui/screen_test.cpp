// The screen framework: chaining, closing, refocusing, the default key callback and the key
// delivery rules of the window layer that screens rely on.
#include <gtest/gtest.h>

#include <vector>

#include "app/window.h"
#include "core/messages.h"
#include "core/session.h"
#include "ui/buttons.h"
#include "ui/screen.h"

namespace {

// What the service hooks saw in one test. The race keys are kept as a list so that their order can
// be checked too.
struct HookCounts {
    int replayBar = 0, sound = 0;
    std::vector<int> raceKeys;
};
// Global because the hooks are plain functions without a context argument; SetUp replaces it with
// a fresh one.
HookCounts screenHooks;

void CountReplayBar()
{
    screenHooks.replayBar++;
}
void CountSound()
{
    screenHooks.sound++;
}
void CountRaceKey(int code)
{
    screenHooks.raceKeys.push_back(code);
}

// An update that returns its own screen keeps that screen open.
Screen* StayOpen(Screen* self)
{
    return self;
}
// An update that returns null tells the parent to drop the child.
Screen* ReturnNone(Screen*)
{
    return nullptr;
}

class ScreenFramework : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetWindowInput();
        // Must be set before ScreenInit, which forces keyDownCodes to 0 when there are no
        // graphics.
        GraphicsWanted = 1;
        QuitRequested = 0;
        NoDrawFrame = 0;
        screenHooks = HookCounts{};
        ScreenServices.replayBarRelease = CountReplayBar;
        ScreenServices.soundToggle = CountSound;
        ScreenServices.raceScreenCommand = CountRaceKey;
        ScreenInit(&root_, nullptr, StayOpen, ScreenDefaultKeys, ScreenDefaultMouse, nullptr, 1);
        SetActiveScreen(&root_);
    }
    void TearDown() override
    {
        // Takes the counting hooks out again so that later tests don't call them.
        ScreenServices = ScreenServiceTable{};
        ResetWindowInput();
        GraphicsWanted = 0;
        QuitRequested = 0;
    }
    // Opens child over parent the way every screen does.
    static void Open(Screen* parent, Screen* child, Screen* (*update)(Screen*), int keyDown)
    {
        // The order matters: ScreenInit clears the child's own links first, then the child gets
        // the input, then the parent links it. The last step also runs the replay bar hook once,
        // which the tests count.
        ScreenInit(child, parent, update, ScreenDefaultKeys, ScreenDefaultMouse, nullptr, keyDown);
        SetActiveScreen(child);
        ScreenSetChild(parent, child);
    }

    Screen root_;
};

TEST_F(ScreenFramework, InitSetsTheFieldsAndForcesCharactersWithoutGraphics)
{
    // Key-down codes are kept only when graphics are on and the caller asks for them; the other
    // three combinations give 0.
    struct Case {
        int graphics;
        int asked;
        uint8_t expected;
    } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        GraphicsWanted = c.graphics;
        Screen s;
        // A stale child is planted to show that ScreenInit clears it.
        s.child = &root_;
        ASSERT_EQ(ScreenInit(&s, &root_, StayOpen, nullptr, nullptr, "garage", c.asked), &s);
        EXPECT_EQ(s.keyDownCodes, c.expected) << "graphics " << c.graphics << " asked " << c.asked;
        EXPECT_EQ(s.parent, &root_);
        EXPECT_EQ(s.child, nullptr);
        EXPECT_EQ(s.open, 1);
        EXPECT_STREQ(s.backgroundName, "garage");
    }
}

TEST_F(ScreenFramework, NullChildKeepsTheChildAndStillEndsTheReplayBarDrag)
{
    Screen child;
    Open(&root_, &child, StayOpen, 1);
    EXPECT_EQ(screenHooks.replayBar, 1);
    // Passing null returns null and leaves the link alone, yet the replay bar hook runs a second
    // time after the one from Open.
    EXPECT_EQ(ScreenSetChild(&root_, nullptr), nullptr);
    EXPECT_EQ(root_.child, &child);
    EXPECT_EQ(screenHooks.replayBar, 2);
}

TEST_F(ScreenFramework, ChildReturningNoneIsDroppedAndTheParentDrawsThatFrame)
{
    struct Parent {
        Screen screen;
        int drawn = 0;
    };
    // Static because a lambda without captures is needed for the update pointer, and such a lambda
    // can't reach a local variable. It is reset below since it survives a repeated run of the
    // test.
    static Parent parent;
    parent = Parent{};
    auto update = [](Screen* self) -> Screen* {
        // The child runs before the busy check. When it returns null the link is already cleared
        // by the time ScreenIsBusy looks, so the parent draws in that same frame; the other order
        // would leave one frame with nothing drawn.
        ScreenRunChild(self);
        if (ScreenIsBusy(self))
            return self;
        parent.drawn++;
        return self;
    };
    ScreenInit(&parent.screen, nullptr, update, nullptr, nullptr, nullptr, 1);
    Screen child;
    Open(&parent.screen, &child, StayOpen, 1);
    parent.screen.update(&parent.screen);
    EXPECT_EQ(parent.drawn, 0) << "busy while the child runs";
    // Changes only the child's answer, so the next update of the parent meets a child that ends.
    child.update = ReturnNone;
    parent.screen.update(&parent.screen);
    EXPECT_EQ(parent.screen.child, nullptr);
    EXPECT_EQ(parent.drawn, 1) << "drawn in the frame the child went";
}

TEST_F(ScreenFramework, ClosingKeysReturnTheInputToTheParent)
{
    // 13 is Enter and 27 is Escape.
    const int codes[] = {13, 27, 'Q', 'X'};
    for (int code : codes) {
        Screen child;
        Open(&root_, &child, StayOpen, 1);
        ASSERT_EQ(ActiveScreen, &child);
        ScreenDefaultKeys(&child, code);
        EXPECT_EQ(ActiveScreen, &root_) << "key " << code;
        EXPECT_EQ(child.open, 0) << "key " << code;
        // A key that closes a screen is used up and must not also reach the race.
        EXPECT_TRUE(screenHooks.raceKeys.empty()) << "key " << code;
    }
}

TEST_F(ScreenFramework, ShiftNTogglesSoundAndNAloneGoesToTheRace)
{
    // The key callback reads the shift state from this global, not from the code, which is 'N'
    // both times.
    ShiftState = 1;
    ScreenDefaultKeys(&root_, 'N');
    EXPECT_EQ(screenHooks.sound, 1);
    EXPECT_TRUE(screenHooks.raceKeys.empty());
    ShiftState = 0;
    ScreenDefaultKeys(&root_, 'N');
    // Still 1: without shift the key went to the race hook and left the sound alone.
    EXPECT_EQ(screenHooks.sound, 1);
    EXPECT_EQ(screenHooks.raceKeys, std::vector<int>{'N'});
    ScreenDefaultKeys(&root_, 'P');
    EXPECT_EQ(screenHooks.raceKeys, (std::vector<int>{'N', 'P'}));
    // Without a race screen behind the hook the key is simply not used.
    ScreenServices.raceScreenCommand = nullptr;
    ScreenDefaultKeys(&root_, 'P');
    // A null hook is allowed, and the unused key must not close the screen either.
    EXPECT_EQ(root_.open, 1);
}

TEST_F(ScreenFramework, HShowsAndHidesTheEarlierMessageLines)
{
    // Set by hand because the value is global and H only flips it.
    MessageDisplay = 0;
    ScreenDefaultKeys(&root_, 'H');
    EXPECT_EQ(MessageDisplay, 1);
    ScreenDefaultKeys(&root_, 'H');
    EXPECT_EQ(MessageDisplay, 0);
}

// A screen that T opens takes characters: the 't' of that same key press is not for it.
struct TypingScreen {
    Screen screen;
    std::vector<int> got;
};
// Global because TypingKey gets no context beyond the screen, which it ignores.
TypingScreen typingScreen;

void TypingKey(Screen*, int code)
{
    typingScreen.got.push_back(code);
}
void OpenTypingOnT(Screen* self, int code)
{
    if (code != 'T')
        return;
    typingScreen = TypingScreen{};
    // The last argument is 0, so this screen takes characters rather than key-down codes.
    ScreenInit(&typingScreen.screen, self, StayOpen, TypingKey, nullptr, nullptr, 0);
    SetActiveScreen(&typingScreen.screen);
    ScreenSetChild(self, &typingScreen.screen);
}

TEST_F(ScreenFramework, ScreenOpenedByAKeyDoesNotGetItsCharacter)
{
    root_.onKey = OpenTypingOnT;
    OnKeyDown('T');
    ASSERT_EQ(ActiveScreen, &typingScreen.screen);
    EXPECT_EQ(KeyDownDelivering, 0);
    // The new screen is already active when the character of the same key press arrives, so the
    // window layer must remember to drop it.
    EXPECT_EQ(DropNextCharacter, 1);
    OnChar('t');
    EXPECT_TRUE(typingScreen.got.empty());
    OnKeyUp('T');
    OnKeyDown('U');
    OnChar('u');
    // Only the character 'u' arrives: 't' was dropped with its key press, and 'U' is a key-down
    // code, which this screen doesn't take.
    EXPECT_EQ(typingScreen.got, std::vector<int>{'u'});
}

TEST_F(ScreenFramework, KeyDuringAValueDragOnlyCancelsIt)
{
    std::vector<int> got;
    // The lambda can't capture, so it reaches the local vector through this static pointer, set
    // again on each run.
    static std::vector<int>* sink = nullptr;
    sink = &got;
    root_.onKey = [](Screen*, int code) { sink->push_back(code); };
    float value = 2.0f;
    ValueDrag = ValueDragState{};
    ValueDrag.kind = DRAG_FLOAT;
    ValueDrag.target = &value;
    // The drag began at 1 and has moved the target to 2, so a cancelled drag must bring back 1.
    ValueDrag.startFloat = 1.0f;
    OnKeyDown('A');
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(ValueDrag.kind, DRAG_NONE);
    // The same key again, now with no drag running, reaches the screen as usual.
    OnKeyDown('A');
    EXPECT_EQ(got, std::vector<int>{'A'});
}

TEST_F(ScreenFramework, RefocusAndQuitting)
{
    Screen child;
    Open(&root_, &child, StayOpen, 1);
    TextEntryOpen = 1;
    // Refocusing drops the child, ends any text entry and gives the input back to root_.
    ScreenRefocus(&root_);
    EXPECT_EQ(root_.child, nullptr);
    EXPECT_EQ(TextEntryOpen, 0);
    EXPECT_EQ(ActiveScreen, &root_);

    // While quitting a screen without a child closes itself; one with a child waits for it.
    Open(&root_, &child, StayOpen, 1);
    QuitRequested = 1;
    // Root is asked first, while its child is still open; it reports busy and stays open. The
    // child has no child of its own, so the next call closes it and hands the input to root_.
    EXPECT_EQ(ScreenIsBusy(&root_), 1);
    EXPECT_EQ(root_.open, 1);
    EXPECT_EQ(ScreenIsBusy(&child), 0);
    EXPECT_EQ(child.open, 0);
    EXPECT_EQ(ActiveScreen, &root_);
    QuitRequested = 0;
    NoDrawFrame = 1;
    // Without a child, and with quitting off, only NoDrawFrame can make the screen busy.
    root_.child = nullptr;
    EXPECT_EQ(ScreenIsBusy(&root_), 1) << "a frame that cannot be drawn";
    // TearDown does not reset this flag, so the test does.
    NoDrawFrame = 0;
}

}  // namespace
