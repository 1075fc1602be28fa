/*
 * Fills a jukebox table set with default channels and songs and saves it as radio.rad. The default
 * path builds the tables, checks every song name against the music pieces, then hands them to the
 * jukebox's own writer. A second path takes the caller's tables and writes them field by field in
 * a chosen file version, without that check. Failures return false and write a reason through the
 * error pointer, which must not be null.
 */
#include "zyndata/radio_file.h"

#include <cstring>

#include "core/datafile.h"
#include "core/strings.h"
#include "sound/jukebox.h"
#include "zyndata/music_file.h"

namespace {

struct DefaultChannelSong {
    const char* name;
    // One column per entry of kDefaultChannels, in the same order: nightlap holds 3 of the 5
    // points in Setup and none in Fast.
    uint8_t weights[4];  // Setup, Calm, Fast, All
};

// Setup leans to the slowest piece; Calm and Fast split the pieces by tempo; All plays them
// evenly.
const DefaultChannelSong kDefaultSongs[] = {
    {"nightlap", {3, 3, 0, 2}},  // 96 bpm
    {"gridrun", {1, 1, 3, 2}},   // 128 bpm
    {"pitlane", {1, 0, 3, 2}},   // 140 bpm
};
const char* const kDefaultChannels[] = {"Setup", "Calm", "Fast", "All"};

}  // namespace

void DefaultRadioTables(JukeboxTableSet* tables)
{
    *tables = JukeboxTableSet{};
    tables->channelCount = int(sizeof kDefaultChannels / sizeof kDefaultChannels[0]);
    for (int i = 0; i < tables->channelCount; i++)
        CopyTextField(tables->channelNames[i], kDefaultChannels[i], JUKEBOX_CHANNEL_NAME);
    for (const DefaultChannelSong& s : kDefaultSongs) {
        // Takes the next free slot, counting on the reset above to start songCount at zero.
        JukeboxSong& song = tables->songs[tables->songCount++];
        CopyTextField(song.name, s.name, JUKEBOX_SONG_NAME);
        std::memcpy(song.weights, s.weights, sizeof s.weights);
    }
}

bool WriteDefaultRadioFile(const char* folder, std::string* error)
{
    JukeboxTableSet tables;
    DefaultRadioTables(&tables);
    // Every listed song is one the music folder holds.
    for (int i = 0; i < tables.songCount; i++) {
        // Names must match exactly, including case. The check comes before the write, so a
        // mismatch leaves the file untouched.
        bool found = false;
        for (int k = 0; k < MusicPieceCount; k++)
            found = found || std::strcmp(MusicPieces[k].name, tables.songs[i].name) == 0;
        if (!found) {
            *error =
                std::string("radio.rad lists a song that is not written: ") + tables.songs[i].name;
            return false;
        }
    }
    const std::string path = std::string(folder) + "/ogg/radio.rad";
    if (JukeboxWrite(path.c_str(), tables, nullptr))
        return true;
    *error = "could not write " + path;
    return false;
}

bool WriteRadioFileVersion(const char* path, const JukeboxTableSet& tables, int version,
                           std::string* error)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, RADIO_FILE_MAGIC, version)) {
        *error = std::string("could not create ") + path;
        return false;
    }
    // The field width follows the version: 231 gets the short names, 232 the long ones.
    const int nameBytes =
        version < RADIO_LONG_NAMES_VERSION ? RADIO_OLD_SONG_NAME : JUKEBOX_SONG_NAME;
    WriteInt(f, tables.channelCount);
    for (int i = 0; i < tables.channelCount; i++)
        WriteString(f, tables.channelNames[i], JUKEBOX_CHANNEL_NAME);
    WriteInt(f, tables.songCount);
    for (int i = 0; i < tables.songCount; i++) {
        WriteString(f, tables.songs[i].name, nameBytes);
        WriteBlock(f, tables.songs[i].weights, JUKEBOX_CHANNELS);
    }
    // The single writes are not checked, so the close decides success.
    if (CloseDataFile(f))
        return true;
    *error = std::string("could not write ") + path;
    return false;
}
