// Animation channels: poses and motions of articulated bodies as lists of frames, each frame
// one rigid transform (key) per body point. Channels are stored in KDANIM files (a car
// driver's seated pose, "data\move\<car>_<name><set>.ban") and inside the body definitions of
// the driver model file (render/humans.h). Users take the first frame of a channel as a
// static pose.
//
// Stored forms (little-endian, through the data-file reader; field map beside the writer in
// tools/zyndata/ANIMFILE.md):
//   channel: i32 flags, f32 rate, u16 frame count F, u16 keys per frame K, then F frames of
//            f32 time and K keys of 48 bytes (3x3 matrix row by row, then the origin; 16.16)
//   record:  i32 flags, i32 value, 16-byte name, channel A, then with flag bit 2 channel B
//            and two f32 values
//   KDANIM:  the data-file header (versions 249 to 251) and one channel.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fixed.h"

struct DataFile;
struct Screen;
struct BodySkeleton;

inline constexpr int ANIM_FILE_VERSION = 251;  // newest KDANIM version read
inline constexpr int ANIM_OLDEST_VERSION = 249;
inline constexpr int ANIM_KEY_BYTES = 48;
inline constexpr int ANIM_NAME_SIZE = 16;
inline constexpr int32_t ANIM_RECORD_TWO_CHANNELS = 4;  // record flag: channel B follows
// Keys one channel may hold in memory (frames x body points): 12 MB of transforms.
inline constexpr int64_t ANIM_MAX_KEYS = 1 << 18;

// One frame: exactly one key per body point (a mirrored pair counts twice).
struct AnimFrame {
    float time = 0.0f;
    std::vector<FxTransform> keys;
};

struct AnimChannel {
    int32_t flags = 0;
    float rate = 1.0f;
    uint16_t frameCount = 0;
    uint16_t currentFrame = 0;
    std::vector<AnimFrame> frames;  // empty when frameCount is 0
};

// A named animation inside a body definition.
struct AnimRecord {
    int32_t flags = 0;
    int32_t value = 0;
    char name[ANIM_NAME_SIZE + 1] = {};
    AnimChannel a;
    AnimChannel b;  // read only with ANIM_RECORD_TWO_CHANNELS
    float value1 = 0.0f, value2 = 1.0f;
};

// A file failure of the renderer's readers ("%s %s", message and path) in the message list.
void ShowFileMessage(Screen* screen, const char* message, const char* path);

// The identity key: identity matrix, zero origin.
FxTransform IdentityKey();

// Empty channel: rate 1.0, no frames.
void AnimChannelInit(AnimChannel& channel);
// Frees the frames and their keys and returns to the empty state.
void AnimChannelFree(AnimChannel& channel);
void AnimRecordFree(AnimRecord& record);

// Reads one channel with pointCount keys a frame: the first min(K, pointCount) stored keys
// of each frame, identity keys for the points the file lacks; stored keys beyond the body's
// points are passed over. A frame count whose keys would not fit the data left or
// ANIM_MAX_KEYS, a negative point count or a truncated channel is refused (false, the
// channel emptied).
bool AnimChannelRead(AnimChannel& channel, DataFile& f, int pointCount, int version);
// Reads one named animation record; false (the record emptied) when a channel is refused.
bool AnimRead(AnimRecord& record, DataFile& f, int pointCount, int version);

// Loads a KDANIM file into the channel: 1 on success, 0 on failure with the channel empty.
// Open and header failures are shown by the data-file reader (in the screen's dialog); a
// version below 249 shows "Could not open file :" and a refused channel "Bad animation
// file :", each with the path, in the message list (ShowFileMessage).
int AnimLoad(AnimChannel& channel, Screen* screen, const char* path, int pointCount);

// A channel of one frame, rate 1.0, whose keys are a snapshot of the skeleton's current
// physics states; for a body whose pose file is missing.
void AnimChannelFromPose(AnimChannel& channel, const BodySkeleton& skeleton);
