// The music jukebox: the songs of the music folder, up to eight channels that weight them, the
// tick that chooses the next song at random, and the radio.rad file that keeps the lists.
//
// Channel 0 is the setup channel, played in the menus; the race screen plays the channel of
// "Music Channel ". Each song has a weight 0..3 in every channel: a song of weight 3 is three
// times as likely to be chosen as one of weight 1, and a song of weight 0 is never played there.
#pragma once

#include <cstdint>

struct DataFile;
struct Screen;

constexpr int JUKEBOX_CHANNELS = 8;
constexpr int JUKEBOX_SONGS = 64;
constexpr int JUKEBOX_CHANNEL_NAME = 32;  // bytes, terminator included
constexpr int JUKEBOX_SONG_NAME = 40;     // bytes: at most 39 characters
constexpr int JUKEBOX_WEIGHT_MAX = 3;

// radio.rad in the music folder. Before version 232 a song's name field was 24 bytes.
inline constexpr char RADIO_FILE_MAGIC[] = "KDRDIO";
constexpr int RADIO_FILE_VERSION = 246;
constexpr int RADIO_LONG_NAMES_VERSION = 232;
constexpr int RADIO_OLD_SONG_NAME = 24;

// One song: its name is the file name in the music folder without ".ogg".
struct JukeboxSong {
    char name[JUKEBOX_SONG_NAME] = {};
    uint8_t weights[JUKEBOX_CHANNELS] = {};  // 0..3 per channel
};

struct JukeboxTableSet {
    int channelCount = 0;
    char channelNames[JUKEBOX_CHANNELS][JUKEBOX_CHANNEL_NAME] = {};
    int songCount = 0;
    JukeboxSong songs[JUKEBOX_SONGS];
    int current = -1;  // the song the jukebox started and still plays; -1 none (MusicStop)
};
extern JukeboxTableSet JukeboxTables;

// The songs started, oldest first: they are not chosen again until dropped. Lasts the run.
struct JukeboxHistoryRecord {
    int count = 0;
    int songs[JUKEBOX_SONGS] = {};
};
extern JukeboxHistoryRecord JukeboxHistory;

extern int JukeboxStopRequest;  // the open song stops at the next tick that may stop it
extern int JukeboxRaceScreen;   // set while the race screen runs (JukeboxSetEnabled)

// The settings of cfg.txt, pointed at the configuration at start-up; none counts as 0 (and
// the channel as a value of the jukebox's own).
struct JukeboxSettingRecord {
    const int* setup = nullptr;   // "Music Setup ": play in the menus
    const int* game = nullptr;    // "Music Game ": play while racing
    const int* replay = nullptr;  // "Music Replay ": play during replays
    int* channel = nullptr;       // "Music Channel ": -1 once nothing could be played
};
extern JukeboxSettingRecord JukeboxSettings;

// What the jukebox asks of the layers above it; empty entries are left alone.
struct JukeboxHookTable {
    // Non-zero while the interface holds the whole program (no song is chosen meanwhile).
    int (*suspended)() = nullptr;
    // A line for the race screen's centre message line; empty: the message list.
    void (*raceMessage)(const char* text, int colour) = nullptr;
    // The current language's "Play : %s" and "Failed : %s"; empty: the English texts.
    const char* const* playFormat = nullptr;
    const char* const* failFormat = nullptr;
};
extern JukeboxHookTable JukeboxHooks;

// Every frame of the menus and the race screen: the jukebox's tick, and the music buffer stops
// when the tick closed the song. pause: only refill the window of the playing song.
void MusicTick(int pause);
// The tick itself: refills the window, stops a song that is no longer wanted, chooses the next.
void JukeboxNext(int pause);
void JukeboxSetEnabled(int on);
void JukeboxSetChannel(int channel);

// "<music folder>\radio.rad"; false when it does not fit.
bool JukeboxFilePath(char* out, int size);
// Replaces the tables with radio.rad's; a missing file leaves them as they are (false, no
// message), a bad one is refused with a message and leaves them too.
bool JukeboxLoad();
// Writes the tables to radio.rad; a failure shows over the owner (or in the message list).
bool JukeboxSave(Screen* owner);

// The reader and writer behind them. JukeboxRead takes the fields after the header of a file of
// that version; on failure out is undefined and *why names the fault ("File is too short :").
bool JukeboxRead(DataFile& f, int version, JukeboxTableSet& out, const char** why);
bool JukeboxWrite(const char* path, const JukeboxTableSet& tables, Screen* owner);
