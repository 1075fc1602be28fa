// The Audio tab over an owner: the interface-volume slider rebuilding the sample buffers once,
// 8 frames after its last change; the status lines and sliders with sound off; the channel
// buttons of the in-game music.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/config.h"
#include "core/messages.h"
#include "platform/audio/audio.h"
#include "screens/optiontabs.h"
#include "sound/jukebox.h"
#include "sound/sound.h"
#include "sound/volume.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/screen.h"

#include "screens/optionshellfixture.h"

namespace {

// Runs the Audio tab as the child of an owner screen and checks what its clicks do to Cfg, to the
// button colours and to the message lines. Frame() draws the tab into Buttons, a search returns an
// index there, and ClickTableButton clicks it, so an index is good only for the table it was found
// in. The volume getter, sound state and jukebox tables are globals: SetUp or the test fills them
// before the first frame, and TearDown puts them back after closing the tab.
class AudioTabTest : public OptionShellFixture {
protected:
    void SetUp() override
    {
        OptionShellFixture::SetUp();
        // The getter reads Cfg at each call, so a slider click is seen without copying the value
        // anywhere.
        VolumeSettings.beeps = [] { return Cfg.beepsVolume; };
        JukeboxTables = JukeboxTableSet{};
        ScreenSetChild(&owner_, AudioOptionsNew(&owner_));
    }
    void TearDown() override
    {
        OptionShellFixture::TearDown();
        // The rebuild test passes with its second failure still armed, so it is cleared here, or
        // it would hit a later test's buffer.
        AudioInjectFailure(AUDIO_CALL_COUNT, 0);
        SoundFinal();
        VolumeSettings = VolumeSettingTable{};
        JukeboxTables = JukeboxTableSet{};
    }
    // The type is part of the match because a slider's plus and minus buttons share one target.
    // Returns -1 when nothing matches.
    int Find(uint8_t type, const void* target)
    {
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].type == type && Buttons[i].value == PtrWord(target))
                return i;
        return -1;
    }
    bool HasLabel(const char* text)
    {
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].type == BT_ROW_LABEL &&
                std::strcmp(reinterpret_cast<const char*>(Buttons[i].text), text) == 0)
                return true;
        return false;
    }
    int SoundErrors()
    {
        int n = 0;
        for (int i = 0; i < MessageLineCount(); i++)
            if (std::strstr(MessageLineText(i), "CreateSoundBuffer:S"))
                n++;
        return n;
    }
};

TEST_F(AudioTabTest, InterfaceVolumeRebuildsTheSamplesOnce8FramesAfterTheLastChange)
{
    SoundBackend = AUDIO_MANUAL;
    Samples[0].count = 64;
    // Samples owns its array, so the old one is freed before 64 zeroed values replace it and give
    // SoundInit something to build.
    delete[] Samples[0].samples;
    Samples[0].samples = new int16_t[64]();
    SoundInit();
    ASSERT_NE(SoundState, 0);
    // Every rebuild's first buffer fails and says so: the rebuilds can be counted.
    AudioInjectFailure(AUDIO_CALL_CREATE, AUDIO_ERR_DEVICE);
    Frame();
    for (int i = 0; i < 3; i++) {
        const int plus = Find(BT_FLOAT_PLUS, &Cfg.beepsVolume);
        ASSERT_GE(plus, 0);
        ClickTableButton(owner_.child, plus);
        Frame();
    }
    // Three clicks of 0.1 from 10.0.
    EXPECT_FLOAT_EQ(Cfg.beepsVolume, 10.3f);
    // Starts at 1 because the last click was already followed by a Frame(). The limit of 20 turns
    // a rebuild that never comes into a failed check instead of an endless loop.
    int frames = 1;
    while (SoundErrors() == 0 && frames < 20) {
        Frame();
        frames++;
    }
    EXPECT_EQ(frames, 8) << "frames from the last change to the rebuild";
    // Armed again so that a second rebuild would also leave a message. Twenty frames are well past
    // the wait of 8.
    AudioInjectFailure(AUDIO_CALL_CREATE, AUDIO_ERR_DEVICE);
    for (int i = 0; i < 20; i++)
        Frame();
    EXPECT_EQ(SoundErrors(), 1) << "one rebuild";
    delete[] Samples[0].samples;
    Samples[0].samples = nullptr;
    Samples[0].count = 0;
}

TEST_F(AudioTabTest, SoundOffShowsOffAndSlidersStillChangeTheSettings)
{
    ASSERT_EQ(SoundState, 0);
    Frame();
    for (MessageId line : {M_3g_status_a, M_3g_status_m, M_3g_status_c}) {
        char text[64];
        // Each status message is a format with a place for the state, filled here with the word
        // for off.
        std::snprintf(text, sizeof text, Msg(line), Msg(M_3a_off_butt));
        EXPECT_TRUE(HasLabel(text)) << text;
    }
    const float before = Cfg.carVolume;
    ClickTableButton(owner_.child, Find(BT_FLOAT_MINUS, &Cfg.carVolume));
    EXPECT_FLOAT_EQ(Cfg.carVolume, before - 0.1f);
}

TEST_F(AudioTabTest, ChannelButtonsLeaveOutTheSetupChannel)
{
    JukeboxTables.channelCount = 1;
    std::strcpy(JukeboxTables.channelNames[0], "setup");
    Frame();
    auto channelButtons = [] {
        std::vector<int> found;
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].type == BT_PUSH_VALUE &&
                std::strncmp(reinterpret_cast<const char*>(Buttons[i].text), "chan", 4) == 0)
                found.push_back(i);
        return found;
    };
    EXPECT_TRUE(channelButtons().empty());

    JukeboxTables.channelCount = 3;
    std::strcpy(JukeboxTables.channelNames[1], "chan one");
    std::strcpy(JukeboxTables.channelNames[2], "chan two");
    Cfg.musicChannel = 2;
    // The jukebox reaches the channel through this pointer, so a click writes Cfg.musicChannel
    // itself.
    JukeboxSettings.channel = &Cfg.musicChannel;
    Frame();
    std::vector<int> buttons = channelButtons();
    ASSERT_EQ(buttons.size(), 2u);
    // Channel 0 has no button, so button 1 stands for channel 2.
    EXPECT_EQ(Buttons[buttons[1]].colour, &UiTextSelected);
    ClickTableButton(owner_.child, buttons[1]);
    EXPECT_EQ(Cfg.musicChannel, 2) << "the highlighted channel";
    Frame();
    ClickTableButton(owner_.child, channelButtons()[0]);
    EXPECT_EQ(Cfg.musicChannel, 1);
    // Reset here because TearDown leaves JukeboxSettings alone.
    JukeboxSettings = JukeboxSettingRecord{};
}

}  // namespace
