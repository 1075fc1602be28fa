// The music channels screen driven by synthetic clicks and keys over an owner screen: the
// weight buttons, new and del with their limits and refusals, naming a song from the music
// folder, save and undo, and the question before closing with changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/session.h"
#include "platform/os/folders.h"
#include "screens/jukeboxscreen.h"
#include "sound/jukebox.h"
#include "sound/music.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/filelist.h"
#include "ui/screen.h"

namespace {

Screen* JbsOwnerFrame(Screen* self)
{
    ScreenRunChild(self);
    return self;
}

}  // namespace

class JukeboxScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        NoDrawFrame = 0;
        DialogOpen = TextEntryOpen = 0;
        ClearMessages();
        DialogsReset();
        MakeFolder("jbsogg");
        SetMusicFolder("jbsogg");
        std::remove("jbsogg/radio.rad");
        JukeboxTables = JukeboxTableSet{};
        JukeboxHistory = JukeboxHistoryRecord{};
        JukeboxTableSet& t = JukeboxTables;
        t.channelCount = 3;
        for (int c = 0; c < 3; c++)
            std::snprintf(t.channelNames[c], JUKEBOX_CHANNEL_NAME, "Ch %d", c);
        t.songCount = 2;
        std::snprintf(t.songs[0].name, JUKEBOX_SONG_NAME, "first");
        std::snprintf(t.songs[1].name, JUKEBOX_SONG_NAME, "second");
        t.songs[1].weights[0] = 2;
        ScreenInit(&owner_, nullptr, JbsOwnerFrame, ScreenDefaultKeys, ScreenDefaultMouse, nullptr,
                   1);
        SetActiveScreen(&owner_);
        ASSERT_EQ(JukeboxScreenNew(&owner_), &JukeboxScreen);
        ASSERT_EQ(owner_.child, &JukeboxScreen);
        ASSERT_EQ(ActiveScreen, &JukeboxScreen);
    }
    void TearDown() override
    {
        DialogsReset();
        FileDialogRelease();
        ButtonsReset();
        SetActiveScreen(nullptr);
        GraphicsWanted = 0;
        SetMusicFolder("data\\ogg");
    }

    void Frame()
    {
        ButtonsReset();
        owner_.update(&owner_);
    }
    static void Key(int code) { ActiveScreen->onKey(ActiveScreen, code); }
    // The last button of this frame with that text whose left edge lies in x1..x2 (and, when
    // given, whose top is y).
    static const Button* Find(const char* text, float x1 = -2, float x2 = 2, float y = -9)
    {
        for (int i = ButtonCount - 1; i >= 0; i--) {
            const Button& b = Buttons[i];
            if (b.text && !std::strcmp(reinterpret_cast<const char*>(b.text), text) && b.x1 >= x1 &&
                b.x1 <= x2 && (y < -5 || std::fabs(b.y1 - y) < 1e-4f))
                return &b;
        }
        return nullptr;
    }
    // A fresh frame, then a left click in the middle of the button found.
    void Click(const char* text, float x1 = -2, float x2 = 2, float y = -9)
    {
        Frame();
        const Button* b = Find(text, x1, x2, y);
        ASSERT_NE(b, nullptr) << "no button \"" << text << "\"";
        ClickTableButton(ActiveScreen, int(b - Buttons));
    }
    void ChannelButton(const char* text) { Click(text, -1.0f, -0.5f); }
    void SongButton(const char* text) { Click(text, -0.41f, 0.5f); }
    // The weight arrows of a song row on the first page.
    void Weight(int row, int step)
    {
        Click(step < 0 ? "\x8B" : "\x9B", 0.2f, 1.0f, -0.8f + 0.05f * float(row));
    }

    Screen owner_;
};

// The selected channel's column has the arrows: weights stay within 0..3 and a change marks the
// lists as changed; the other columns show "-", "1", "2", "3".
TEST_F(JukeboxScreenTest, WeightButtonsStayWithinRange)
{
    ChannelButton("Ch 2");
    EXPECT_EQ(JukeboxScreen.channel, 2);
    EXPECT_EQ(JukeboxScreen.changed, 0);
    for (int i = 0; i < 5; i++)
        Weight(0, 1);
    EXPECT_EQ(JukeboxTables.songs[0].weights[2], 3);
    EXPECT_EQ(JukeboxScreen.changed, 1);
    Frame();
    EXPECT_NE(Find("3", 0.2f, 1.0f, -0.8f), nullptr);
    EXPECT_NE(Find("2", 0.2f, 0.3f, -0.75f), nullptr) << "song 1's weight in channel 0";
    for (int i = 0; i < 5; i++)
        Weight(0, -1);
    EXPECT_EQ(JukeboxTables.songs[0].weights[2], 0);
    EXPECT_EQ(JukeboxTables.songs[1].weights[0], 2) << "other cells untouched";
}

// new and del of channels: at most eight, the setup channel refused, the last channel moving
// into the deleted slot with its weights after the question is answered.
TEST_F(JukeboxScreenTest, ChannelNewAndDelete)
{
    for (int i = 0; i < 6; i++)
        Click("new", -1.0f, -0.9f);
    EXPECT_EQ(JukeboxTables.channelCount, JUKEBOX_CHANNELS);
    EXPECT_STREQ(JukeboxTables.channelNames[7], "Channel 8");
    EXPECT_EQ(JukeboxScreen.channel, 7);
    JukeboxTables.songs[0].weights[7] = 3;

    ChannelButton("Ch 0");
    Click("del", -0.8f, -0.7f);
    ASSERT_EQ(owner_.child->child, &TheMessageDialog);
    EXPECT_STREQ(TheMessageDialog.text, "Can't delete the setup channel");
    Key(13);
    Click("name", -0.62f, -0.5f);
    EXPECT_STREQ(TheMessageDialog.text, "Can't rename the setup channel");
    Key(13);
    EXPECT_EQ(JukeboxTables.channelCount, JUKEBOX_CHANNELS);

    ChannelButton("Ch 1");
    Click("del", -0.8f, -0.7f);
    EXPECT_STREQ(TheMessageDialog.text, "Delete channel?");
    Key('N');
    EXPECT_EQ(JukeboxTables.channelCount, JUKEBOX_CHANNELS);
    Click("del", -0.8f, -0.7f);
    Key('Y');
    EXPECT_EQ(JukeboxTables.channelCount, 7);
    EXPECT_STREQ(JukeboxTables.channelNames[1], "Channel 8");
    EXPECT_EQ(JukeboxTables.songs[0].weights[1], 3);
    EXPECT_EQ(JukeboxTables.songs[0].weights[7], 0);
}

// new and del of songs: at most 64 named "Track %d", the new song's page shown; deleting moves
// the last song into the slot, and the playing song keeps its identity or becomes none.
TEST_F(JukeboxScreenTest, SongNewDeleteAndPages)
{
    for (int i = 0; i < 63; i++)
        Click("new", -0.41f, -0.3f);
    EXPECT_EQ(JukeboxTables.songCount, JUKEBOX_SONGS);
    EXPECT_STREQ(JukeboxTables.songs[63].name, "Track 64");
    EXPECT_EQ(JukeboxScreen.song, 63);
    EXPECT_EQ(JukeboxScreen.page, 2);
    Key(EDIT_PAGEDOWN);
    EXPECT_EQ(JukeboxScreen.page, 2);
    Key(EDIT_PAGEUP);
    Key(EDIT_PAGEUP);
    Key(EDIT_PAGEUP);
    EXPECT_EQ(JukeboxScreen.page, 0);
    Click("\x9B", 0.7f, 0.9f, 0.45f);
    EXPECT_EQ(JukeboxScreen.page, 1);

    JukeboxTables.current = 63;
    JukeboxHistory.count = 2;
    JukeboxHistory.songs[0] = 5;
    JukeboxHistory.songs[1] = 63;
    SongButton("Track 30");
    EXPECT_EQ(JukeboxScreen.song, 29);
    JukeboxScreen.song = 5;
    Click("del", -0.24f, -0.2f);
    EXPECT_EQ(JukeboxTables.songCount, 63);
    EXPECT_STREQ(JukeboxTables.songs[5].name, "Track 64");
    EXPECT_EQ(JukeboxTables.current, 5) << "the playing song moved";
    ASSERT_EQ(JukeboxHistory.count, 1);
    EXPECT_EQ(JukeboxHistory.songs[0], 5);
    Click("del", -0.24f, -0.2f);
    EXPECT_EQ(JukeboxTables.current, -1) << "the playing song was deleted";
    EXPECT_EQ(JukeboxHistory.count, 0);
}

// "name" of a song offers the Ogg files of the music folder; the chosen one names the song.
TEST_F(JukeboxScreenTest, SongNameFromTheMusicFolder)
{
    for (const char* name : {"jbsogg/alpha.ogg", "jbsogg/omega.ogg"}) {
        FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    SongButton("second");
    Click("name", -0.1f, 0.0f);
    ASSERT_NE(owner_.child->child, nullptr);
    Click("omega");
    Frame();
    EXPECT_STREQ(JukeboxTables.songs[1].name, "omega");
    EXPECT_EQ(JukeboxScreen.changed, 1);
    EXPECT_EQ(ActiveScreen, &JukeboxScreen);
}

// save writes radio.rad and clears the changes; undo loads it back and resets the selections;
// closing with changes asks first, without them it does not.
TEST_F(JukeboxScreenTest, SaveUndoAndClose)
{
    ChannelButton("Ch 1");
    Weight(1, 1);
    Click("save", 0.7f, 0.8f);
    EXPECT_EQ(JukeboxScreen.changed, 0);
    ASSERT_GT(MessageLineCount(), 0);
    EXPECT_STREQ(MessageLineText(MessageLineCount() - 1), "Saved radio.rad");

    Weight(1, 1);
    EXPECT_EQ(JukeboxTables.songs[1].weights[1], 2);
    Click("undo", 0.45f, 0.55f);
    EXPECT_EQ(JukeboxTables.songs[1].weights[1], 1);
    EXPECT_EQ(JukeboxScreen.changed, 0);
    EXPECT_EQ(JukeboxScreen.channel, 0);

    Weight(1, 1);
    Key(27);
    ASSERT_EQ(owner_.child->child, &TheMessageDialog);
    EXPECT_STREQ(TheMessageDialog.text, "Changes may be lost");
    EXPECT_STREQ(TheMessageDialog.text2, "Exit without saving?");
    Key('N');
    Frame();
    EXPECT_EQ(owner_.child, &JukeboxScreen);
    Key('Q');
    Key('Y');
    Frame();
    EXPECT_EQ(owner_.child, nullptr);
    EXPECT_EQ(ActiveScreen, &owner_);

    JukeboxScreenNew(&owner_);
    Key('X');
    Frame();
    EXPECT_EQ(owner_.child, nullptr) << "nothing changed: no question";
}
