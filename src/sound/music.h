// Music stream: one Ogg Vorbis file at a time into the looping music buffer.
#pragma once

#include <cstdint>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

extern int MusicPlaying;   // the music buffer was cleared and plays
extern int MusicExternal;  // the open file was started directly, not by the jukebox

// Starts the song of that name in the music folder.
void MusicPlayFile(const char* name);
// Closes the file; with stopBuffer the buffer stops and rewinds too.
void MusicStop(int stopBuffer);
// Refills the streamed music buffer; once per frame while music plays.
void MusicUpdate();
// Moves the unread part of the window to its start and reads more of the file behind it.
void MusicWindowRefill();

// Whether the window should be refilled: a file is open, not read to its end, and the read
// pointer has passed 122880 bytes (the jukebox's tick then calls MusicWindowRefill).
bool MusicWindowWanted();

// The open file as the stream sees it, for the jukebox and for checks.
struct MusicFileStatus {
    bool open = false;
    bool streamOk = false;
    long size = 0;        // bytes of the file
    long read = 0;        // bytes read into the window so far
    int windowBytes = 0;  // valid bytes in the window
    int readPos = 0;      // the next window byte the decoder takes
    int decoderPos = 0;   // frames, 0..65535
};
MusicFileStatus MusicStatus();

// The music folder ("Music Dir "): songs are the plain names of its .ogg files. Set when the
// settings are read.
void SetMusicFolder(const char* folder);
const char* MusicFolderName();
// The path of a song: "<folder>\<name>.ogg"; false (and out empty) when the name is empty, holds
// a path separator or the path does not fit.
bool MusicSongPath(const char* name, char* out, int size);

// The music gain for a "MUSIC " setting of 0..20 (VolumeGain of sound/volume.h).
void SetMusicGain(float setting);
extern float MusicGain;

// The decoder: libogg's sync and stream states and libvorbis' synthesis over the file window.
struct MusicStream {
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_page page;
    ogg_packet packet;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    char* input = nullptr;  // the input area the sync state handed out last
    int fed = 0;            // bytes fed into it last
    float** pcm = nullptr;
    int pcmFrames = 0;
    int convSize = 0;  // frames per write: 4096 / channels
    int endOfStream = 0;
    int ok = 0;
    int state = 0;  // 0 needs a page, 1 needs a packet, 2 has decoded frames
    // Which of the libraries' records are initialised, so that OggClose frees exactly those.
    bool syncOn = false, streamOn = false, headersOn = false, synthesisOn = false;
};

// Where the decoder writes: 16-bit stereo frames in up to two parts (a locked span of the
// looping buffer that may wrap), used frames counted across both.
struct MusicRing {
    int16_t* part1 = nullptr;
    int frames1 = 0;
    int16_t* part2 = nullptr;
    int frames2 = 0;
    int used = 0;
};

constexpr int OGG_FEED_BYTES = 4096;

// Reads the three Vorbis headers from data[*consumed..size), advancing *consumed by the bytes
// fed; stream.ok says whether the stream can be decoded. Failures are shown as "OGG: ..." lines.
// The stream must be closed with OggClose whatever the result.
void OggOpen(MusicStream& stream, const uint8_t* data, int size, int* consumed);
// One decoder step: may feed 4096 bytes, take a page or packet, or write decoded frames into
// the ring (at most its free room) at *position (frames, wrapping after 65535). Returns the
// bytes written.
int OggDecode(MusicStream& stream, const uint8_t* data, int size, int* consumed, MusicRing& ring,
              int* position);
// Frees the libraries' records of the stream; it is then as new.
void OggClose(MusicStream& stream);
