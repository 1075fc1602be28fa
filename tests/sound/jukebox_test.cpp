// The music jukebox: the weighted choice over the generator, the history, the channel rules on
// the race screen and in the menus, and radio.rad read, refused and written.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/session.h"
#include "platform/audio/audio.h"
#include "platform/os/folders.h"
#include "race/session.h"
#include "sound/jukebox.h"
#include "sound/music.h"
#include "sound/musicoutput.h"
#include "sound/sound.h"
#include "zyndata/music_file.h"
#include "zyndata/radio_file.h"

namespace {

struct JbRaceLine {
    std::string text;
    int colour;
};
std::vector<JbRaceLine> jbRaceLines;

void JbRecordRaceLine(const char* text, int colour)
{
    jbRaceLines.push_back({text, colour});
}

// A fifth of a second of a tone: a valid stream that opens quickly.
const std::vector<uint8_t>& JbShortSong()
{
    static std::vector<uint8_t> ogg;
    if (ogg.empty()) {
        std::vector<float> pcm(size_t(8820) * 2);
        for (size_t i = 0; i < pcm.size(); i++)
            pcm[i] = float(0.3 * std::sin(double(i / 2) * 0.05));
        std::string error;
        EXPECT_TRUE(EncodeOggVorbis(pcm.data(), 8820, 2, 44100, 0.1f, {}, &ogg, &error)) << error;
    }
    return ogg;
}

void JbWriteBytes(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(data, 1, size, f), size);
    std::fclose(f);
}

std::vector<uint8_t> JbReadBytes(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    for (int c; (c = std::fgetc(f)) != EOF;)
        out.push_back(uint8_t(c));
    std::fclose(f);
    return out;
}

void JbAddSong(JukeboxTableSet& t, const char* name, std::vector<int> weights)
{
    JukeboxSong& s = t.songs[t.songCount++];
    std::snprintf(s.name, sizeof s.name, "%s", name);
    for (size_t c = 0; c < weights.size(); c++)
        s.weights[c] = uint8_t(weights[c]);
}

bool JbMessageWith(const std::string& part)
{
    for (int i = 0; i < MessageLineCount(); i++)
        if (std::string(MessageLineText(i)).find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace

// Sound on over the manual clock, a music folder of its own, and the jukebox attached to
// settings of the test's: on the race screen of a live race, racing music on, channel 2.
class JukeboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenMusicOutput(&window));
        MakeFolder("jbogg");
        SetMusicFolder("jbogg");
        JukeboxSettings = {&setup, &game, &replay, &channel};
        JukeboxHooks = JukeboxHookTable{};
        JukeboxHooks.raceMessage = JbRecordRaceLine;
        JukeboxTables = JukeboxTableSet{};
        JukeboxHistory = JukeboxHistoryRecord{};
        JukeboxStopRequest = 0;
        JukeboxSetEnabled(1);
        GameMode = GAME_MODE_LIVE;
        MprPlaybackOn = 0;
        FrameRandom = 0;
        jbRaceLines.clear();
        ClearMessages();
        JukeboxTables.channelCount = 3;
        for (int c = 0; c < 3; c++)
            std::snprintf(JukeboxTables.channelNames[c], JUKEBOX_CHANNEL_NAME, "Ch %d", c);
    }
    void TearDown() override
    {
        CloseMusicOutput();
        JukeboxSettings = JukeboxSettingRecord{};
        JukeboxHooks = JukeboxHookTable{};
        JukeboxSetEnabled(0);
        GameMode = GAME_MODE_NONE;
        SetMusicFolder("data\\ogg");
    }

    void Song(const char* name)
    {
        JbWriteBytes(std::string("jbogg/") + name + ".ogg", JbShortSong().data(),
                     JbShortSong().size());
    }
    // The song the next tick starts once the playing one is stopped; -1 when none starts.
    int NextPick()
    {
        MusicStop(1);
        MusicTick(0);
        return MusicStatus().open ? JukeboxTables.current : -1;
    }

    std::vector<uint8_t> window;
    int setup = 1, game = 1, replay = 0, channel = 2;
};

// Weight 3 against weight 1 with an empty history: x mod 4 of the generator's successive
// states runs 0, 1, 2, 3, so every four picks choose A exactly three times. With A in the
// history the next pick is B; with both played the oldest entry is dropped first.
TEST_F(JukeboxTest, WeightedPickAndHistory)
{
    Song("alpha");
    Song("beta");
    JbAddSong(JukeboxTables, "alpha", {0, 0, 3});
    JbAddSong(JukeboxTables, "beta", {1, 1, 1});
    int alpha = 0;
    for (int i = 0; i < 200; i++) {
        JukeboxHistory = JukeboxHistoryRecord{};
        const int pick = NextPick();
        ASSERT_TRUE(pick == 0 || pick == 1) << pick;
        alpha += pick == 0;
    }
    EXPECT_EQ(alpha, 150);

    JukeboxHistory = JukeboxHistoryRecord{};
    FrameRandom = 0;  // the next value is 1: the second candidate, alpha
    EXPECT_EQ(NextPick(), 0);
    EXPECT_EQ(NextPick(), 1) << "alpha is in the history";
    EXPECT_EQ(JukeboxHistory.count, 2);
    // Both played: alpha, the oldest, is dropped and is the only candidate.
    EXPECT_EQ(NextPick(), 0);
    ASSERT_EQ(JukeboxHistory.count, 2);
    EXPECT_EQ(JukeboxHistory.songs[0], 1);
    EXPECT_EQ(JukeboxHistory.songs[1], 0);
    EXPECT_EQ(NextPick(), 1);
    // On the race screen each start is announced in the centre line.
    ASSERT_FALSE(jbRaceLines.empty());
    EXPECT_EQ(jbRaceLines.back().text, "Play : beta");
    EXPECT_EQ(MusicExternal, 0) << "the jukebox's songs are not user-selected";
}

// A song whose file is gone is no candidate and says nothing; a file that does not open as a
// stream fails with a line in the error colour and the pick goes on among the rest; when
// nothing is left the channel becomes -1 and stays silent until another is chosen.
TEST_F(JukeboxTest, MissingAndFailingSongs)
{
    Song("good");
    JbWriteBytes("jbogg/text.ogg", "not a stream at all", 19);
    JbAddSong(JukeboxTables, "gone", {0, 0, 3});
    JbAddSong(JukeboxTables, "good", {0, 0, 1});
    for (int i = 0; i < 8; i++) {
        JukeboxHistory = JukeboxHistoryRecord{};
        EXPECT_EQ(NextPick(), 1);
    }
    EXPECT_EQ(MessageLineCount(), 0) << MessageLineText(0);
    for (const JbRaceLine& l : jbRaceLines)
        EXPECT_EQ(l.text, "Play : good");

    JbAddSong(JukeboxTables, "text", {0, 0, 3});
    jbRaceLines.clear();
    JukeboxHistory = JukeboxHistoryRecord{};
    FrameRandom = 0;  // x = 1: the second of good, text x 3
    EXPECT_EQ(NextPick(), 1);
    ASSERT_EQ(jbRaceLines.size(), 2u);
    EXPECT_EQ(jbRaceLines[0].text, "Failed : text");
    EXPECT_EQ(jbRaceLines[0].colour, MSG_COLOUR_ERROR);
    EXPECT_EQ(jbRaceLines[1].text, "Play : good");

    // Only the failing song is weighted in channel 1.
    channel = 1;
    JukeboxTables.songs[2].weights[1] = 2;
    EXPECT_EQ(NextPick(), -1);
    EXPECT_EQ(channel, -1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(NextPick(), -1);
    JukeboxSetChannel(2);
    EXPECT_EQ(channel, 2);
    JukeboxHistory = JukeboxHistoryRecord{};
    EXPECT_EQ(NextPick(), 1);
}

// A channel without weighted songs sets "Music Channel " to -1; a channel beyond the list is
// limited to the last one and stored.
TEST_F(JukeboxTest, ChannelWithNothingWeighted)
{
    Song("one");
    JbAddSong(JukeboxTables, "one", {1, 0, 2});
    channel = 1;
    EXPECT_EQ(NextPick(), -1);
    EXPECT_EQ(channel, -1);
    channel = 7;
    EXPECT_EQ(NextPick(), 0);
    EXPECT_EQ(channel, 2);
}

// What stops a song: racing music switched off, the current song losing its weight in the
// channel, the setup music switched off in the menus; a paused tick stops nothing.
TEST_F(JukeboxTest, SongsStopWhenNoLongerWanted)
{
    Song("one");
    JbAddSong(JukeboxTables, "one", {1, 0, 2});
    ASSERT_EQ(NextPick(), 0);
    ASSERT_TRUE(MusicPlaying);

    game = 0;
    MusicTick(1);
    MusicTick(1);
    EXPECT_TRUE(MusicStatus().open) << "pause keeps the song";
    MusicTick(0);
    EXPECT_EQ(JukeboxStopRequest, 1);
    MusicTick(0);
    EXPECT_FALSE(MusicStatus().open);
    EXPECT_FALSE(MusicPlaying) << "the tick that closed the song stops the buffer";
    MusicTick(0);
    EXPECT_FALSE(MusicStatus().open) << "nothing starts while racing music is off";

    // A replay plays racing music only with "Music Replay " on.
    GameMode = GAME_MODE_REPLAY;
    MusicTick(0);
    EXPECT_FALSE(MusicStatus().open);
    replay = 1;
    MusicTick(0);
    EXPECT_TRUE(MusicStatus().open);

    JukeboxTables.songs[0].weights[2] = 0;
    MusicTick(0);
    MusicTick(0);
    EXPECT_FALSE(MusicStatus().open) << "weight 0 in the channel";

    // The menus play channel 0 while "Music Setup " is on.
    JukeboxSetEnabled(0);
    GameMode = GAME_MODE_NONE;
    MusicTick(0);
    EXPECT_EQ(JukeboxTables.current, 0);
    setup = 0;
    MusicTick(0);
    MusicTick(0);
    EXPECT_FALSE(MusicStatus().open);
    EXPECT_EQ(JukeboxTables.current, -1);
}

// A file of version 231 with 24-byte names is read; saving writes 40-byte names at 246, and
// the file reads back the same.
TEST_F(JukeboxTest, OldFileReadAndSavedNew)
{
    JukeboxTableSet t;
    t.channelCount = 2;
    std::snprintf(t.channelNames[0], JUKEBOX_CHANNEL_NAME, "Setup");
    std::snprintf(t.channelNames[1], JUKEBOX_CHANNEL_NAME, "%s", std::string(31, 'c').c_str());
    JbAddSong(t, "twenty-three characters", {3, 1});
    JbAddSong(t, "b", {0, 2});
    std::string error;
    ASSERT_TRUE(WriteRadioFileVersion("jbogg/radio.rad", t, 231, &error)) << error;
    EXPECT_EQ(JbReadBytes("jbogg/radio.rad").size(), size_t(8 + 4 + 2 * 32 + 4 + 2 * 32));

    ASSERT_TRUE(JukeboxLoad());
    EXPECT_EQ(MessageLineCount(), 0);
    ASSERT_EQ(JukeboxTables.channelCount, 2);
    ASSERT_EQ(JukeboxTables.songCount, 2);
    EXPECT_STREQ(JukeboxTables.channelNames[1], t.channelNames[1]);
    EXPECT_STREQ(JukeboxTables.songs[0].name, "twenty-three characters");
    EXPECT_EQ(JukeboxTables.songs[0].weights[0], 3);
    EXPECT_EQ(JukeboxTables.songs[1].weights[1], 2);

    std::snprintf(JukeboxTables.songs[1].name, JUKEBOX_SONG_NAME, "%s",
                  std::string(39, 'n').c_str());
    ASSERT_TRUE(JukeboxSave(nullptr));
    const std::vector<uint8_t> saved = JbReadBytes("jbogg/radio.rad");
    ASSERT_EQ(saved.size(), size_t(8 + 4 + 2 * 32 + 4 + 2 * 48));
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 6), "KDRDIO");
    EXPECT_EQ(saved[6] * 256 + saved[7], 246);
    const JukeboxTableSet written = JukeboxTables;
    JukeboxTables = JukeboxTableSet{};
    ASSERT_TRUE(JukeboxLoad());
    EXPECT_EQ(std::memcmp(&JukeboxTables, &written, sizeof written), 0);
}

// Bad files are refused with a line naming the path and leave the lists as they were; a
// missing file leaves them silently. Entries past 8 channels and 64 songs are read and
// dropped, and weights above 3 read as 3.
TEST_F(JukeboxTest, BadFilesAreRefused)
{
    JbAddSong(JukeboxTables, "kept", {1, 2, 3});
    const JukeboxTableSet before = JukeboxTables;
    auto file = [](const char* magic, int version, std::vector<int32_t> ints, size_t pad) {
        std::vector<uint8_t> b(magic, magic + 6);
        b.push_back(uint8_t(version >> 8));
        b.push_back(uint8_t(version));
        for (int32_t v : ints)
            for (int k = 0; k < 4; k++)
                b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        b.resize(b.size() + pad, 0);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"header only", file("KDRDIO", 246, {}, 0), "File is too short :"},
        {"cut in the magic", {'K', 'D', 'R'}, "File failed header check :"},
        {"wrong magic", file("KDRDIX", 246, {0, 0}, 0), "File failed header check :"},
        {"later version", file("KDRDIO", 247, {0, 0}, 0), "File was created by a later version :"},
        {"channels past the end", file("KDRDIO", 246, {3}, 64), "File is too short :"},
        {"huge channel count", file("KDRDIO", 246, {0x7FFFFFFF}, 64), "File is too short :"},
        {"negative channels", file("KDRDIO", 246, {-1}, 64), "File is corrupted :"},
        {"no song count", file("KDRDIO", 246, {1}, 32), "File is too short :"},
        {"songs past the end", file("KDRDIO", 246, {0, 2}, 48 + 47), "File is too short :"},
        {"negative songs", file("KDRDIO", 246, {0, -5}, 0), "File is corrupted :"},
        {"old songs past the end", file("KDRDIO", 231, {0, 1}, 31), "File is too short :"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearMessages();
        JbWriteBytes("jbogg/radio.rad", c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(JukeboxLoad());
        EXPECT_TRUE(JbMessageWith(std::string(c.message) + " jbogg\\radio.rad"))
            << (MessageLineCount() ? MessageLineText(0) : "no line");
        EXPECT_EQ(std::memcmp(&JukeboxTables, &before, sizeof before), 0);
    }
    std::remove("jbogg/radio.rad");
    ClearMessages();
    EXPECT_FALSE(JukeboxLoad());
    EXPECT_EQ(MessageLineCount(), 0);
    EXPECT_EQ(std::memcmp(&JukeboxTables, &before, sizeof before), 0);

    // Ten channels and seventy songs, every weight 9.
    std::vector<uint8_t> big = file("KDRDIO", 246, {10}, 10 * 32);
    big.insert(big.end(), {70, 0, 0, 0});
    for (int i = 0; i < 70; i++) {
        char name[40] = {};
        std::snprintf(name, sizeof name, "s%d", i);
        big.insert(big.end(), name, name + 40);
        big.insert(big.end(), 8, 9);
    }
    JbWriteBytes("jbogg/radio.rad", big.data(), big.size());
    ASSERT_TRUE(JukeboxLoad());
    EXPECT_EQ(JukeboxTables.channelCount, JUKEBOX_CHANNELS);
    EXPECT_EQ(JukeboxTables.songCount, JUKEBOX_SONGS);
    EXPECT_STREQ(JukeboxTables.songs[63].name, "s63");
    EXPECT_EQ(JukeboxTables.songs[63].weights[7], 3);
}

// The default lists name only songs the data folder holds, and give the race channel of a new
// configuration (3) and the setup channel something to play.
TEST(JukeboxDefaults, DefaultListsPlayOutOfTheBox)
{
    JukeboxTableSet t;
    DefaultRadioTables(&t);
    ASSERT_GE(t.channelCount, 4);
    int setupSongs = 0, raceSongs = 0;
    for (int i = 0; i < t.songCount; i++) {
        bool written = false;
        for (int k = 0; k < MusicPieceCount; k++)
            written = written || std::strcmp(MusicPieces[k].name, t.songs[i].name) == 0;
        EXPECT_TRUE(written) << t.songs[i].name;
        setupSongs += t.songs[i].weights[0] > 0;
        raceSongs += t.songs[i].weights[3] > 0;
    }
    EXPECT_EQ(raceSongs, MusicPieceCount);
    EXPECT_GE(setupSongs, 1);
}
