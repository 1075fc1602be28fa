// Sound output shaped like the buffers the sound code was designed around: secondary buffers
// of 16-bit stereo frames that the output plays by itself (looping or once) while the program
// writes behind the play cursor. The buffers are mixed into one 44100 Hz stereo output, by the
// SDL audio callback or, for tests, by a manual clock that the test advances.
//
// Results are 0 for success and a negative code for a failure, so that callers can report the
// call and the code.
#pragma once

#include <cstdint>
#include <string>

struct AudioBuffer;

enum AudioBackend : int {
    AUDIO_SDL = 0,     // the default output device through SDL
    AUDIO_MANUAL = 1,  // nothing plays until AudioManualAdvance mixes frames
};

constexpr int AUDIO_OUTPUT_RATE = 44100;

// Failure codes of the calls below.
enum : int {
    AUDIO_OK = 0,
    AUDIO_ERR_ARGS = -1,    // a null buffer, or an offset or size outside it
    AUDIO_ERR_CLOSED = -2,  // no output is open
    AUDIO_ERR_DEVICE = -3,  // the device refused
};

// The calls that AudioInjectFailure can make fail.
enum AudioCall : int {
    AUDIO_CALL_OPEN,
    AUDIO_CALL_ACQUIRE,
    AUDIO_CALL_CREATE,
    AUDIO_CALL_LOCK,
    AUDIO_CALL_UNLOCK,
    AUDIO_CALL_PLAY,
    AUDIO_CALL_STOP,
    AUDIO_CALL_GET_POSITION,
    AUDIO_CALL_SET_POSITION,
    AUDIO_CALL_COUNT,
};

// Opens the output; false with a message when there is no device (the program then runs
// silent). Opening the manual backend never fails.
bool AudioOpen(int backend, std::string* error = nullptr);
void AudioClose();
bool AudioIsOpen();
// The output opens paused so that its buffers can be made first; this starts it. 0 or a code.
int AudioAcquire();
// The failure code of the last AudioCreateBuffer that returned null.
int AudioCreateError();

// A buffer of bytes (whole 4-byte frames) played at rate frames per second; null on failure.
AudioBuffer* AudioCreateBuffer(int bytes, int rate);
void AudioReleaseBuffer(AudioBuffer* buffer);
// Locks bytes from offset; a span that passes the end wraps into a second part (p2, n2; null
// and 0 when it does not).
int AudioLock(AudioBuffer* buffer, int offset, int bytes, void** p1, int* n1, void** p2, int* n2);
int AudioUnlock(AudioBuffer* buffer, void* p1, int n1, void* p2, int n2);
int AudioPlay(AudioBuffer* buffer, bool looping);
int AudioStop(AudioBuffer* buffer);
// The play cursor and the write cursor (the first byte that is safe to write) in bytes.
int AudioGetPosition(AudioBuffer* buffer, int* play, int* write);
int AudioSetPosition(AudioBuffer* buffer, int byte);
bool AudioIsPlaying(AudioBuffer* buffer);

// Tests: a call of that kind fails with code (a negative number), once, after the next `after`
// calls of that kind have passed; AUDIO_CALL_COUNT clears every planned failure.
void AudioInjectFailure(int call, int code, int after = 0);

// Manual backend: mixes the next frames of every playing buffer into out (frames x 2 values;
// out may be null) and moves their play cursors on.
void AudioManualAdvance(int frames, int16_t* out);
