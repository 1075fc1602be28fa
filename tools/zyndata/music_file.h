// The music folder's tracks: short generated pieces (chords, a bass line, a beat and a melody)
// encoded as Ogg Vorbis. Field map: MUSIC.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int MUSIC_RATE = 44100;

struct MusicPieceDesc {
    const char* name;   // the song name: the file is <name>.ogg in the music folder
    const char* title;  // the TITLE comment
    float bpm;
    int rootNote;       // MIDI note of the key's root (the bass plays two octaves below)
    int bars;           // 4 beats each
    int chordRoot[4];   // the progression, one chord a bar: semitones above the key's root
    int chordMinor[4];  // 1 for a minor triad
    int halfTime;       // 1: kick on beats 1 and 3 with an off-beat push, else on every beat
    uint32_t seed;      // the melody's own random sequence
};

extern const MusicPieceDesc MusicPieces[];
extern const int MusicPieceCount;

// Renders a piece as interleaved stereo floats (-1..1) at 44100 Hz.
void RenderMusicPiece(const MusicPieceDesc& piece, std::vector<float>* stereo);

// Encodes interleaved floats (frames x channels) as an Ogg Vorbis stream with libvorbisenc at
// the quality (-0.1..1), with "KEY=value" comments. False with a message on failure.
bool EncodeOggVorbis(const float* samples, int frames, int channels, int rate, float quality,
                     const std::vector<std::string>& comments, std::vector<uint8_t>* out,
                     std::string* error);

// Writes every piece into <folder>/ogg (made when missing).
bool WriteMusicFiles(const char* folder, std::string* error);
