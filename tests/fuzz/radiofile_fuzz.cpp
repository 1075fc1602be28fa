// Fuzz target: radio.rad images (an 8-byte header, its version in bytes 6 and 7) read as the
// jukebox reads them, onto lists that already hold entries. An accepted file must give counts
// within the tables, ended names and weights of 0..3; a refused one must name its fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/datafile.h"
#include "sound/jukebox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static JukeboxTableSet tables;
    tables = JukeboxTableSet{};
    tables.channelCount = 1;
    tables.songCount = 1;
    tables.current = 0;
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    const char* why = nullptr;
    // The magic is the header check's; the reader takes what follows, so any six bytes do.
    if (version > RADIO_FILE_VERSION)
        return 0;
    if (!JukeboxRead(f, version, tables, &why)) {
        if (!why)
            std::abort();
        return 0;
    }
    if (tables.channelCount < 0 || tables.channelCount > JUKEBOX_CHANNELS || tables.songCount < 0 ||
        tables.songCount > JUKEBOX_SONGS || tables.current != 0)
        std::abort();
    for (int c = 0; c < tables.channelCount; c++)
        if (tables.channelNames[c][JUKEBOX_CHANNEL_NAME - 1] != 0)
            std::abort();
    for (int i = 0; i < tables.songCount; i++) {
        if (tables.songs[i].name[JUKEBOX_SONG_NAME - 1] != 0)
            std::abort();
        for (uint8_t w : tables.songs[i].weights)
            if (w > JUKEBOX_WEIGHT_MAX)
                std::abort();
    }
    return 0;
}
