// The music output as the sound layer sets it up, over the manual clock: the music stream's and
// the jukebox's tests play through it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/audio/audio.h"
#include "sound/music.h"
#include "sound/sound.h"

// The manual backend, the music buffer and the window (held in window), and sound on.
inline void OpenMusicOutput(std::vector<uint8_t>* window)
{
    ASSERT_TRUE(AudioOpen(AUDIO_MANUAL));
    MusicBuffer = AudioCreateBuffer(MUSIC_BUFFER_FRAMES * 4, AUDIO_OUTPUT_RATE);
    ASSERT_NE(MusicBuffer, nullptr);
    window->assign(MUSIC_WINDOW_BYTES, 0);
    MusicWindow = window->data();
    SoundState = 1;
}

// Stops the music and closes all that OpenMusicOutput opened.
inline void CloseMusicOutput()
{
    MusicStop(1);
    AudioClose();
    MusicBuffer = nullptr;
    MusicWindow = nullptr;
    SoundState = 0;
}
