// Music stream: one Ogg Vorbis file at a time, read into the 128 KB window and decoded page by
// page into the looping music buffer just behind its play cursor.
#include "sound/music.h"
#include "sound/volume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/strings.h"
#include "platform/audio/audio.h"
#include "platform/os/files.h"
#include "sound/jukebox.h"
#include "sound/sound.h"

// Streams a song from disk into the looping buffer. MusicPlayFile opens the file, loads its start
// into the window and lets OggOpen read the headers; after that MusicUpdate follows the play
// cursor and has Fill run OggDecode until the frames up to a 4096-frame boundary are replaced.
// MusicWindowRefill has to be called in between when MusicWindowWanted asks for it, because
// decoding pauses once the window runs low. File, Stream, DecoderPos and LastBoundary carry the
// state between these calls, and MusicStop can close the song while the buffer itself plays on.
int MusicPlaying = 0;
int MusicExternal = 0;
// Until a setting arrives this is 1.15^-10, about 0.247. OggDecode applies it while writing, so a
// change is heard only in frames decoded afterwards.
float MusicGain = VolumeGain(10);

namespace {

constexpr int RING_FRAMES = MUSIC_BUFFER_FRAMES;
constexpr int BOUNDARY_FRAMES = 4096;  // the buffer is refilled in steps of 16 KB
// Feeds of 4096 bytes take readPos through 122880, 126976 and 131072 in a full window, so this
// mark is first passed when the window is used up.
constexpr int WINDOW_LOW = 130048;     // past this the window must be refilled first
// First passed at 126976 in a full window, one feed before decoding would have to pause.
constexpr int WINDOW_REFILL = 122880;  // past this the tick refills it
constexpr int FOLDER_SIZE = 80;

char MusicFolder[FOLDER_SIZE] = "data\\ogg";

struct MusicFile {
    FILE* file = nullptr;
    long size = 0;        // bytes of the file
    long read = 0;        // bytes of it read into the window so far
    int windowBytes = 0;  // valid bytes in the window
    int readPos = 0;      // the next window byte to feed
};

MusicStream Stream;
MusicFile File;
// The next ring frame to write. It survives CloseFile, so a song started while the buffer plays
// goes right behind the last frames of the one before.
int DecoderPos = 0;    // frames
int LastBoundary = 0;  // frames

// Only marks the stream as failed. The library records set up so far stay until OggClose frees
// them by their flags.
void OggFail(MusicStream& s, const char* text)
{
    char line[128];
    std::snprintf(line, sizeof line, "OGG: %s", text);
    ErrorMessage(line);
    s.ok = 0;
}

// Hands the sync state up to 4096 more bytes of the window; the count fed.
int Feed(MusicStream& s, const uint8_t* data, int size, int* consumed)
{
    // The last piece may be short: with 1000 bytes left n is 1000, and after that 0, which callers
    // read as the end of the data.
    const int n = std::clamp(size - *consumed, 0, OGG_FEED_BYTES);
    s.input = ogg_sync_buffer(&s.sync, OGG_FEED_BYTES);
    if (!s.input) {
        s.fed = 0;
        return 0;
    }
    if (n > 0)
        std::memcpy(s.input, data + *consumed, size_t(n));
    ogg_sync_wrote(&s.sync, n);
    *consumed += n;
    s.fed = n;
    return n;
}

// Holds decoding back while the file has more bytes than the window. Without it Feed would return
// 0 at the window's end and OggDecode would take that for the end of the song. Once the file is
// wholly read, the window may be used to its last byte.
bool WindowLow()
{
    return File.readPos > WINDOW_LOW && File.read < File.size;
}

void CloseFile()
{
    if (File.file)
        std::fclose(File.file);
    // An empty File also makes Fill return at once, so MusicUpdate may go on running with no song
    // open.
    File = MusicFile();
    OggClose(Stream);
}

// Decodes into the locked span until the decoder reaches the boundary, the stream ends or the
// window runs low.
void Fill(MusicRing& ring)
{
    if (!File.file || !Stream.ok || WindowLow())
        return;
    const int total = ring.frames1 + ring.frames2;
    // A step may write no frames, for instance when it only takes a page, so progress is measured
    // by ring.used. Stopping early loses nothing: DecoderPos stays at the first unwritten frame
    // and the next span begins there.
    while (ring.used < total && !Stream.endOfStream && Stream.ok && !WindowLow())
        OggDecode(Stream, MusicWindow, File.windowBytes, &File.readPos, ring, &DecoderPos);
}

}  // namespace

void SetMusicGain(float setting)
{
    MusicGain = VolumeGain(setting);
}

// A folder name over 79 characters is cut to fit; null becomes an empty name.
void SetMusicFolder(const char* folder)
{
    std::snprintf(MusicFolder, sizeof MusicFolder, "%s", folder ? folder : "");
}

const char* MusicFolderName()
{
    return MusicFolder;
}

bool MusicSongPath(const char* name, char* out, int size)
{
    if (size > 0)
        out[0] = 0;
    if (!IsPlainFileName(name))
        return false;
    const int n = std::snprintf(out, size_t(size), "%s\\%s.ogg", MusicFolder, name);
    // A result of size or more means the path was cut. It is emptied, as a cut path could name
    // another file.
    if (n < 0 || n >= size) {
        if (size > 0)
            out[0] = 0;
        return false;
    }
    return true;
}

// Frees in reverse order of setup, because the synthesis state refers to info, which must outlive
// it. The final assignment clears the flags, so a second call frees nothing.
void OggClose(MusicStream& s)
{
    if (s.synthesisOn) {
        vorbis_block_clear(&s.block);
        vorbis_dsp_clear(&s.dsp);
    }
    if (s.headersOn) {
        vorbis_comment_clear(&s.comment);
        vorbis_info_clear(&s.info);
    }
    if (s.streamOn)
        ogg_stream_clear(&s.stream);
    if (s.syncOn)
        ogg_sync_clear(&s.sync);
    s = MusicStream();
}

void OggOpen(MusicStream& s, const uint8_t* data, int size, int* consumed)
{
    OggClose(s);
    ogg_sync_init(&s.sync);
    s.syncOn = true;
    s.endOfStream = 0;
    s.ok = 1;
    const int first = Feed(s, data, size, consumed);
    // The first page must be complete within the first feed. If 4096 bytes held none, the data is
    // taken not to be Ogg; if fewer were there, the file was too short.
    if (ogg_sync_pageout(&s.sync, &s.page) != 1) {
        OggFail(s, first >= OGG_FEED_BYTES ? "Input does not appear to be an Ogg bitstream"
                                           : "Run out of data");
        return;
    }
    // The stream state is tied to this page's serial number, and libogg refuses pages that carry
    // another one.
    ogg_stream_init(&s.stream, ogg_page_serialno(&s.page));
    s.streamOn = true;
    vorbis_info_init(&s.info);
    vorbis_comment_init(&s.comment);
    s.headersOn = true;
    if (ogg_stream_pagein(&s.stream, &s.page) < 0) {
        OggFail(s, "Error reading first page of Ogg bitstream data");
        return;
    }
    if (ogg_stream_packetout(&s.stream, &s.packet) != 1) {
        OggFail(s, "Error reading initial header packet");
        return;
    }
    if (vorbis_synthesis_headerin(&s.info, &s.comment, &s.packet) < 0) {
        OggFail(s, "This Ogg bitstream does not contain Vorbis audio data");
        return;
    }
    int headers = 0;
    // Three nested supplies: packets from the current page, pages from the sync state, bytes from
    // the window. An inner loop that runs dry falls back to the next one out. A header may span
    // several pages, so a page without a finished packet is no error.
    while (headers < 2) {
        while (headers < 2) {
            const int page = ogg_sync_pageout(&s.sync, &s.page);
            if (page == 0)
                break;
            if (page < 0)
                continue;  // skipped bytes before a page; the page follows
            ogg_stream_pagein(&s.stream, &s.page);
            while (headers < 2) {
                const int got = ogg_stream_packetout(&s.stream, &s.packet);
                if (got == 0)
                    break;
                if (got < 0 || vorbis_synthesis_headerin(&s.info, &s.comment, &s.packet) < 0) {
                    OggFail(s, "Corrupt secondary header");
                    return;
                }
                headers++;
            }
        }
        // Nothing refills the window during opening, so all the headers must lie within the data
        // passed in.
        if (headers < 2 && Feed(s, data, size, consumed) == 0) {
            OggFail(s, "End of file before finding all Vorbis headers");
            return;
        }
    }
    for (int i = 0; i < s.comment.comments; i++) {
        char line[128];
        std::snprintf(line, sizeof line, "OGG: %s", s.comment.user_comments[i]);
        InfoMessage(line);
    }
    // The channel test also protects the division below. This failure prints no line of its own;
    // MusicPlayFile reports it through ok.
    if (s.info.channels < 1 || vorbis_synthesis_init(&s.dsp, &s.info) != 0) {
        s.ok = 0;
        return;
    }
    vorbis_block_init(&s.dsp, &s.block);
    s.synthesisOn = true;
    // 2048 frames for stereo, 4096 for mono.
    s.convSize = OGG_FEED_BYTES / s.info.channels;
    s.state = 0;
}

int OggDecode(MusicStream& s, const uint8_t* data, int size, int* consumed, MusicRing& ring,
              int* position)
{
    if (!s.ok || !s.synthesisOn || s.endOfStream)
        return 0;
    // Each call does one step and leaves the next in state: 0 takes a page, 1 takes a packet from
    // it, 2 hands out its frames. State 2 returns to 1 when the frames are used up, and 1 returns
    // to 0 when the page is.
    switch (s.state) {
    case 0: {
        const int page = ogg_sync_pageout(&s.sync, &s.page);
        if (page == 1) {
            ogg_stream_pagein(&s.stream, &s.page);
            // When no page was complete but bytes were fed, state stays 0 and the next call tries
            // again.
            s.state = 1;
        } else if (page < 0 || Feed(s, data, size, consumed) == 0) {
            // A gap in the data, or nothing left to read.
            s.endOfStream = 1;
            s.ok = 0;
        }
        return 0;
    }
    case 1: {
        const int got = ogg_stream_packetout(&s.stream, &s.packet);
        if (got == 0) {
            // The page still points into the sync state's memory. That holds because no bytes are
            // fed between taking the page and this test.
            if (ogg_page_eos(&s.page)) {
                s.endOfStream = 1;
                s.ok = 0;
            } else {
                s.state = 0;
            }
        } else if (got > 0) {
            if (vorbis_synthesis(&s.block, &s.packet) == 0)
                vorbis_synthesis_blockin(&s.dsp, &s.block);
            // A negative result, a gap in the packets, keeps state 1 so that the next call takes
            // the packet behind it. A packet that fails to decode adds no frames, and state 2 then
            // goes straight back to 1.
            s.state = 2;
        }
        return 0;
    }
    default: {
        s.pcmFrames = vorbis_synthesis_pcmout(&s.dsp, &s.pcm);
        if (s.pcmFrames <= 0) {
            s.state = 1;
            return 0;
        }
        const int room = ring.frames1 + ring.frames2 - ring.used;
        // With 1024 frames decoded and room for 300, n is 300; vorbis_synthesis_read then consumes
        // just those and the other 724 wait for the next call.
        const int n = std::min({s.pcmFrames, s.convSize, room});
        if (n <= 0)
            return 0;
        // Only the first two channels are played; a mono file plays on both sides.
        const float* left = s.pcm[0];
        const float* right = s.pcm[s.info.channels > 1 ? 1 : 0];
        const float scale = MusicGain * 32767.0f;
        for (int i = 0; i < n; i++, ring.used++) {
            int16_t* frame = ring.used < ring.frames1 ? ring.part1 + 2 * ring.used
                                                      : ring.part2 + 2 * (ring.used - ring.frames1);
            // Decoded values may exceed 1.0, so they are clamped before the cast, which would
            // otherwise wrap into loud noise. At gain 1 a value of 0.5 becomes 16384.
            frame[0] = int16_t(std::clamp(std::lround(scale * left[i]), -32767L, 32767L));
            frame[1] = int16_t(std::clamp(std::lround(scale * right[i]), -32767L, 32767L));
        }
        *position = (*position + n) % RING_FRAMES;
        vorbis_synthesis_read(&s.dsp, n);
        return n * s.info.channels * 2;
    }
    }
}

// With stopBuffer 0 the buffer keeps playing and MusicPlaying stays set, so the next song joins
// without a restart. With 1, SoundState drops from 2 to 1, which makes MusicPlayFile clear the
// buffer next time.
void MusicStop(int stopBuffer)
{
    JukeboxTables.current = -1;
    CloseFile();
    MusicExternal = 0;
    if (stopBuffer && MusicPlaying) {
        AudioStop(MusicBuffer);
        AudioSetPosition(MusicBuffer, 0);
        MusicPlaying = 0;
        if (SoundState == 2)
            SoundState = 1;
    }
}

void MusicPlayFile(const char* name)
{
    if (SoundState == 0)
        return;
    char path[FOLDER_SIZE + 64];
    // The new file is opened before the old song is closed, so a missing file leaves the current
    // song playing.
    FILE* file = MusicSongPath(name, path, sizeof path) ? OpenFile(path, "rb") : nullptr;
    if (!file) {
        char line[128];
        std::snprintf(line, sizeof line, "Could not load file : %s", name ? name : "");
        AddMessage(line, MSG_COLOUR_ERROR);
        return;
    }
    MusicStop(0);
    if (!MusicPlaying) {
        const int wasOn = SoundState == 1;
        // The positions go back to 0 together with the play cursor, which ClearAndPlayBuffer
        // rewinds. The first pass through the cleared buffer is silent, as frames are written
        // behind the cursor.
        if (wasOn) {
            DecoderPos = 0;
            LastBoundary = 0;
            SoundState = 2;
        }
        MusicPlaying = ClearAndPlayBuffer(MusicBuffer, RING_FRAMES, wasOn, 1);
        if (!MusicPlaying) {
            // File does not own the handle yet, so no later MusicStop would close it.
            std::fclose(file);
            return;
        }
    }
    File.file = file;
    std::fseek(file, 0, SEEK_END);
    // A failed ftell gives -1, which becomes size 0; OggOpen then fails for lack of data.
    File.size = std::max(0L, std::ftell(file));
    std::fseek(file, 0, SEEK_SET);
    const long want = std::min<long>(File.size, MUSIC_WINDOW_BYTES);
    File.windowBytes = MusicWindow ? int(std::fread(MusicWindow, 1, size_t(want), file)) : 0;
    File.read = File.windowBytes;
    File.readPos = 0;
    OggOpen(Stream, MusicWindow, File.windowBytes, &File.readPos);
    if (Stream.ok) {
        MusicExternal = 1;
        return;
    }
    AddMessagePair("Error initialising :", path, MSG_COLOUR_ERROR);
    // The buffer stops as MusicStop(1) stops it, so that the next song starts it again.
    MusicStop(1);
}

void MusicUpdate()
{
    int play = 0;
    const int got = AudioGetPosition(MusicBuffer, &play, nullptr);
    if (got != 0) {
        SoundFail("GetCurrentPosition:U", got);
        return;
    }
    // The cursor is in bytes, four to a frame: at 40000 the division gives 2, so the boundary is
    // frame 8192.
    const int boundary = (play / 16384) * BOUNDARY_FRAMES % RING_FRAMES;
    if (boundary == LastBoundary)
        return;
    // Noted before decoding, so a span that could not be filled is tried again at the next
    // boundary, then longer by 4096 frames.
    LastBoundary = boundary;
    // The span from the decoder to the boundary lies wholly behind the play cursor.
    const int frames = (boundary - DecoderPos + RING_FRAMES) % RING_FRAMES;
    if (frames == 0)
        return;
    void* p1 = nullptr;
    void* p2 = nullptr;
    int n1 = 0, n2 = 0;
    const int locked = AudioLock(MusicBuffer, DecoderPos * 4, frames * 4, &p1, &n1, &p2, &n2);
    if (locked != 0) {
        SoundFail("Lock:U", locked);
        return;
    }
    MusicRing ring;
    ring.part1 = static_cast<int16_t*>(p1);
    ring.frames1 = n1 / 4;
    ring.part2 = static_cast<int16_t*>(p2);
    ring.frames2 = n2 / 4;
    Fill(ring);
    const int unlocked = AudioUnlock(MusicBuffer, p1, n1, p2, n2);
    if (unlocked != 0)
        SoundFail("Unlock:U", unlocked);
}

bool MusicWindowWanted()
{
    return File.file && File.read < File.size && File.readPos > WINDOW_REFILL;
}

MusicFileStatus MusicStatus()
{
    MusicFileStatus st;
    st.open = File.file != nullptr;
    st.streamOk = Stream.ok != 0;
    st.size = File.size;
    st.read = File.read;
    st.windowBytes = File.windowBytes;
    st.readPos = File.readPos;
    st.decoderPos = DecoderPos;
    return st;
}

void MusicWindowRefill()
{
    if (!File.file || !MusicWindow)
        return;
    const int keep = File.windowBytes - File.readPos;
    // The two areas may overlap, hence memmove. With readPos at 126976 in a full window, 4096
    // bytes move to the front and up to 126976 new ones follow.
    if (keep > 0)
        std::memmove(MusicWindow, MusicWindow + File.readPos, size_t(keep));
    const int freed = MUSIC_WINDOW_BYTES - std::max(keep, 0);
    const long want = std::min<long>(freed, File.size - File.read);
    const int got = want > 0 ? int(std::fread(MusicWindow + keep, 1, size_t(want), File.file)) : 0;
    File.read += got;
    File.windowBytes = std::max(keep, 0) + got;
    File.readPos = 0;
    if (got < want)
        File.size = File.read;  // the file ended early: treat it as read to its end
}
