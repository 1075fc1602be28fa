// The music jukebox: the weighted choice of the next song and radio.rad.
#include "sound/jukebox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/session.h"
#include "core/strings.h"
#include "race/session.h"
#include "sound/music.h"
#include "sound/sound.h"

JukeboxTableSet JukeboxTables;
JukeboxHistoryRecord JukeboxHistory;
int JukeboxStopRequest = 0;
int JukeboxRaceScreen = 0;
JukeboxSettingRecord JukeboxSettings;
JukeboxHookTable JukeboxHooks;

namespace {

constexpr int PATH_SIZE = 128;
// A radio.rad of eight channels and 64 songs is about 3.4 KB; far larger files are not lists.
constexpr uint64_t RADIO_FILE_MAX_BYTES = 1u << 20;
constexpr int CANDIDATE_MAX = JUKEBOX_SONGS * JUKEBOX_WEIGHT_MAX;

const char* const kTooShort = "File is too short :";
const char* const kCorrupted = "File is corrupted :";

// The channel value used while no configuration is attached.
int ownChannel = 3;

int Setting(const int* value)
{
    return value ? *value : 0;
}

int& ChannelSetting()
{
    return JukeboxSettings.channel ? *JukeboxSettings.channel : ownChannel;
}

const char* Format(const char* const* translated, const char* english)
{
    return translated && *translated ? *translated : english;
}

// The tables are open to the screens: counts and weights are taken within their limits here, so
// that the candidate list cannot outgrow its array.
int SongCount()
{
    return std::clamp(JukeboxTables.songCount, 0, JUKEBOX_SONGS);
}

int Weight(int song, int channel)
{
    if (song < 0 || song >= SongCount() || channel < 0 ||
        channel >= std::min(JukeboxTables.channelCount, JUKEBOX_CHANNELS))
        return 0;
    return std::min<int>(JukeboxTables.songs[song].weights[channel], JUKEBOX_WEIGHT_MAX);
}

bool InHistory(int song)
{
    for (int i = 0; i < JukeboxHistory.count; i++)
        if (JukeboxHistory.songs[i] == song)
            return true;
    return false;
}

void DropOldestHistory()
{
    if (JukeboxHistory.count <= 0)
        return;
    std::memmove(JukeboxHistory.songs, JukeboxHistory.songs + 1,
                 sizeof(int) * size_t(JukeboxHistory.count - 1));
    JukeboxHistory.count--;
}

void AddHistory(int song)
{
    if (JukeboxHistory.count >= JUKEBOX_SONGS)
        DropOldestHistory();
    JukeboxHistory.songs[JukeboxHistory.count++] = song;
}

bool SongFileExists(int song)
{
    char path[PATH_SIZE];
    return MusicSongPath(JukeboxTables.songs[song].name, path, sizeof path) && FileExists(path);
}

// A line about a song: on the race screen in its centre line when it has one, else in the list.
void SongMessage(const char* const* translated, const char* english, int song, int colour)
{
    char line[MESSAGE_FORMAT_SIZE];
    std::snprintf(line, sizeof line, Format(translated, english), JukeboxTables.songs[song].name);
    if (JukeboxRaceScreen && JukeboxHooks.raceMessage)
        JukeboxHooks.raceMessage(line, colour);
    else
        AddMessage(line, colour);
}

// Whether music is wanted now, and in which channel (-1: a race channel with nothing left to
// play). A song open where none is wanted gets a stop request.
bool WantedChannel(bool open, int* channel)
{
    if (JukeboxRaceScreen) {
        const bool live = Setting(JukeboxSettings.game) && GameMode == GAME_MODE_LIVE;
        const bool replay =
            Setting(JukeboxSettings.replay) && (MprPlaybackOn || GameMode == GAME_MODE_REPLAY);
        if (!live && !replay) {
            if (open)
                JukeboxStopRequest = 1;
            return false;
        }
        int& setting = ChannelSetting();
        setting = std::min(setting, JukeboxTables.channelCount - 1);
        *channel = setting;
        return true;
    }
    if (!Setting(JukeboxSettings.setup)) {
        if (open && JukeboxTables.current >= 0)
            JukeboxStopRequest = 1;
        return false;
    }
    *channel = 0;
    return true;
}

// The songs of the channel that may play next, each as many times as its weight: songs not in
// the history whose file is there. The oldest history entries are dropped until one is found.
int Candidates(int channel, int* out)
{
    bool exists[JUKEBOX_SONGS];
    for (int i = 0; i < SongCount(); i++)
        exists[i] = Weight(i, channel) > 0 && SongFileExists(i);
    for (;;) {
        int n = 0;
        for (int i = 0; i < SongCount(); i++) {
            if (!exists[i] || InHistory(i))
                continue;
            for (int w = Weight(i, channel); w > 0; w--)
                out[n++] = i;
        }
        if (n > 0 || JukeboxHistory.count == 0)
            return n;
        DropOldestHistory();
    }
}

// Removes every copy of the song from the candidates; the count left.
int RemoveCandidate(int* candidates, int n, int song)
{
    return int(std::remove(candidates, candidates + n, song) - candidates);
}

}  // namespace

void JukeboxSetEnabled(int on)
{
    JukeboxRaceScreen = on ? 1 : 0;
}

void JukeboxSetChannel(int channel)
{
    ChannelSetting() = channel;
}

void MusicTick(int pause)
{
    const bool wasOpen = MusicStatus().open;
    JukeboxNext(pause);
    if (wasOpen && !MusicStatus().open)
        MusicStop(1);
}

void JukeboxNext(int pause)
{
    if (SoundState == 0 || (JukeboxHooks.suspended && JukeboxHooks.suspended()))
        return;
    const MusicFileStatus status = MusicStatus();
    if (status.open) {
        if (!status.streamOk)
            MusicStop(0);
        else if (MusicWindowWanted())
            MusicWindowRefill();
    }
    if (pause || MusicExternal) {
        JukeboxStopRequest = 0;
        return;
    }
    if (JukeboxStopRequest) {
        MusicStop(0);
        JukeboxStopRequest = 0;
    }
    const bool open = MusicStatus().open;
    int channel = -1;
    if (!WantedChannel(open, &channel))
        return;
    if (open) {
        const int current = JukeboxTables.current;
        if ((current >= 0 && Weight(current, channel) == 0) || (JukeboxRaceScreen && current < 0))
            JukeboxStopRequest = 1;
        return;
    }
    int candidates[CANDIDATE_MAX];
    int n = Candidates(channel, candidates);
    while (n > 0) {
        const int song = candidates[NextRandom(&FrameRandom) % n];
        MusicPlayFile(JukeboxTables.songs[song].name);
        MusicExternal = 0;
        if (MusicStatus().open) {
            if (JukeboxRaceScreen)
                SongMessage(JukeboxHooks.playFormat, "Play : %s", song, MSG_COLOUR_NORMAL);
            AddHistory(song);
            JukeboxTables.current = song;
            return;
        }
        SongMessage(JukeboxHooks.failFormat, "Failed : %s", song, MSG_COLOUR_ERROR);
        n = RemoveCandidate(candidates, n, song);
    }
    ChannelSetting() = -1;
}

bool JukeboxFilePath(char* out, int size)
{
    const int n = std::snprintf(out, size_t(size), "%s\\radio.rad", MusicFolderName());
    if (n < 0 || n >= size) {
        if (size > 0)
            out[0] = 0;
        return false;
    }
    return true;
}

bool JukeboxRead(DataFile& f, int version, JukeboxTableSet& out, const char** why)
{
    const int current = out.current;
    out = JukeboxTableSet{};
    out.current = current;
    *why = kTooShort;
    const int channels = ReadInt(f);
    if (!DataFileOk(f))
        return false;
    if (channels < 0) {
        *why = kCorrupted;
        return false;
    }
    if (uint64_t(channels) * JUKEBOX_CHANNEL_NAME > DataFileRemaining(f))
        return false;
    for (int i = 0; i < channels; i++) {
        char name[JUKEBOX_CHANNEL_NAME];
        ReadBytes(f, name, JUKEBOX_CHANNEL_NAME);
        if (i >= JUKEBOX_CHANNELS)
            continue;
        name[JUKEBOX_CHANNEL_NAME - 1] = 0;
        std::memcpy(out.channelNames[i], name, sizeof name);
    }
    out.channelCount = std::min(channels, JUKEBOX_CHANNELS);
    const int songs = ReadInt(f);
    if (!DataFileOk(f))
        return false;
    if (songs < 0) {
        *why = kCorrupted;
        return false;
    }
    const int nameBytes =
        version < RADIO_LONG_NAMES_VERSION ? RADIO_OLD_SONG_NAME : JUKEBOX_SONG_NAME;
    if (uint64_t(songs) * uint64_t(nameBytes + JUKEBOX_CHANNELS) > DataFileRemaining(f))
        return false;
    for (int i = 0; i < songs; i++) {
        JukeboxSong song;
        ReadBytes(f, song.name, nameBytes);
        song.name[nameBytes - 1] = 0;
        ReadBytes(f, song.weights, JUKEBOX_CHANNELS);
        if (i >= JUKEBOX_SONGS)
            continue;
        // The screen offers 0..3; a larger weight would only crowd out the other songs.
        for (uint8_t& w : song.weights)
            w = std::min<uint8_t>(w, JUKEBOX_WEIGHT_MAX);
        out.songs[i] = song;
    }
    out.songCount = std::min(songs, JUKEBOX_SONGS);
    return DataFileOk(f);
}

bool JukeboxWrite(const char* path, const JukeboxTableSet& tables, Screen* owner)
{
    DataFile f;
    if (!CreateDataFile(f, owner, path, RADIO_FILE_MAGIC, RADIO_FILE_VERSION)) {
        // With an owner the failure shows in its dialog.
        if (!owner)
            AddMessagePair(f.error ? f.error : "Could not create file :", path, MSG_COLOUR_ERROR);
        return false;
    }
    const int channels = std::clamp(tables.channelCount, 0, JUKEBOX_CHANNELS);
    const int songs = std::clamp(tables.songCount, 0, JUKEBOX_SONGS);
    WriteInt(f, channels);
    for (int i = 0; i < channels; i++)
        WriteString(f, tables.channelNames[i], JUKEBOX_CHANNEL_NAME);
    WriteInt(f, songs);
    for (int i = 0; i < songs; i++) {
        WriteString(f, tables.songs[i].name, JUKEBOX_SONG_NAME);
        WriteBlock(f, tables.songs[i].weights, JUKEBOX_CHANNELS);
    }
    if (CloseDataFile(f))
        return true;
    // The old file stays as it was.
    AddMessagePair("Could not write file :", path, MSG_COLOUR_ERROR);
    return false;
}

bool JukeboxLoad()
{
    char path[PATH_SIZE];
    if (!JukeboxFilePath(path, sizeof path) || !FileExists(path))
        return false;
    DataFile f;
    int version = 0;
    if (!OpenDataFileBounded(f, nullptr, path, RADIO_FILE_MAGIC, &version, RADIO_FILE_VERSION,
                             RADIO_FILE_MAX_BYTES)) {
        AddMessagePair(f.error ? f.error : "Could not open file :", path, MSG_COLOUR_ERROR);
        return false;
    }
    // Read aside: a file refused half-way leaves the lists in use as they were.
    static JukeboxTableSet read;
    read.current = JukeboxTables.current;
    const char* why = nullptr;
    const bool ok = JukeboxRead(f, version, read, &why);
    CloseDataFile(f);
    if (!ok) {
        AddMessagePair(why, path, MSG_COLOUR_ERROR);
        return false;
    }
    if (read.current >= read.songCount)
        read.current = -1;
    JukeboxTables = read;
    return true;
}

bool JukeboxSave(Screen* owner)
{
    char path[PATH_SIZE];
    if (!JukeboxFilePath(path, sizeof path))
        return false;
    return JukeboxWrite(path, JukeboxTables, owner);
}
