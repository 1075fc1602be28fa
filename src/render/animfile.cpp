/*
 * Reads poses and motions of articulated bodies into channels whose frames hold exactly one key
 * per body point, whatever the file stored. AnimLoad opens a KDANIM file and AnimRead reads a
 * record inside a larger one; both rely on AnimChannelRead for the frames. Each reader empties its
 * target first and again on failure, so a caller never sees half a channel. AnimChannelFromPose
 * builds a one-frame channel from a live skeleton instead.
 */
#include "render/animfile.h"

#include <string>

#include "core/datafile.h"
#include "core/messages.h"
#include "physics/movable.h"
#include "render/humans.h"

namespace {

bool ReadKey(DataFile& f, FxTransform& key)
{
    return ReadFxTransform(f, key);
}

// Reads the unwanted bytes away in pieces of at most one key; the DataFileOk test ends the loop
// early when the data runs out.
void SkipBytes(DataFile& f, size_t n)
{
    uint8_t scratch[ANIM_KEY_BYTES];
    while (n > 0 && DataFileOk(f)) {
        size_t step = n < sizeof scratch ? n : sizeof scratch;
        ReadBytes(f, scratch, int(step));
        n -= step;
    }
}

bool Refuse(AnimChannel& channel)
{
    AnimChannelFree(channel);
    return false;
}

}  // namespace

void ShowFileMessage(Screen*, const char* message, const char* path)
{
    // The renderer sits beside the interface toolkit, not on it: its file messages go to the
    // message list in the error colour, as the toolkit's dialog shows them without a screen.
    AddMessagePair(message, path, MSG_COLOUR_ERROR);
}

FxTransform IdentityKey()
{
    FxTransform t{};
    // 65536 is 1.0 in 16.16 fixed point.
    t.m.m[0][0] = t.m.m[1][1] = t.m.m[2][2] = 65536;
    return t;
}

void AnimChannelInit(AnimChannel& channel)
{
    channel = AnimChannel{};
}

void AnimChannelFree(AnimChannel& channel)
{
    channel.frames.clear();
    channel.frames.shrink_to_fit();
    channel.frameCount = 0;
    channel.currentFrame = 0;
    channel.flags = 0;
    channel.rate = 1.0f;
}

void AnimRecordFree(AnimRecord& record)
{
    AnimChannelFree(record.a);
    AnimChannelFree(record.b);
    record = AnimRecord{};
}

bool AnimChannelRead(AnimChannel& channel, DataFile& f, int pointCount, int)
{
    AnimChannelFree(channel);
    if (pointCount < 0)
        return false;
    channel.flags = ReadInt(f);
    channel.rate = ReadFloat(f);
    const int frames = ReadWord(f) & 0xFFFF;
    const int stored = ReadWord(f) & 0xFFFF;
    if (!DataFileOk(f))
        return Refuse(channel);
    // The 4 bytes are the frame's time: 20 stored keys make 4 + 20 * 48 = 964 bytes a frame. Both
    // limits are tested before the resize, so a damaged count cannot ask for huge memory. The
    // second is needed too, since points the file lacks still take up identity keys.
    const size_t frameBytes = 4 + size_t(stored) * ANIM_KEY_BYTES;
    if (size_t(frames) * frameBytes > DataFileRemaining(f) ||
        int64_t(frames) * pointCount > ANIM_MAX_KEYS)
        return Refuse(channel);
    const int taken = stored < pointCount ? stored : pointCount;
    channel.frames.resize(frames);
    for (AnimFrame& frame : channel.frames) {
        frame.time = ReadFloat(f);
        frame.keys.assign(size_t(pointCount), IdentityKey());
        for (int k = 0; k < taken; ++k)
            ReadKey(f, frame.keys[k]);
        // Brings the reader to the next frame's time. With 20 stored keys and 16 points, 4 * 48 =
        // 192 bytes are passed over.
        SkipBytes(f, size_t(stored - taken) * ANIM_KEY_BYTES);
        if (!DataFileOk(f))
            return Refuse(channel);
    }
    channel.frameCount = uint16_t(frames);
    channel.currentFrame = 0;
    return true;
}

bool AnimRead(AnimRecord& record, DataFile& f, int pointCount, int version)
{
    AnimRecordFree(record);
    record.flags = ReadInt(f);
    record.value = ReadInt(f);
    ReadBytes(f, record.name, ANIM_NAME_SIZE);
    // The stored name may fill all 16 bytes without a terminator, so the array has one more.
    record.name[ANIM_NAME_SIZE] = 0;
    bool ok = DataFileOk(f) && AnimChannelRead(record.a, f, pointCount, version);
    if (ok && (record.flags & ANIM_RECORD_TWO_CHANNELS)) {
        ok = AnimChannelRead(record.b, f, pointCount, version);
        record.value1 = ReadFloat(f);
        record.value2 = ReadFloat(f);
        ok = ok && DataFileOk(f);
    }
    if (!ok)
        AnimRecordFree(record);
    return ok;
}

int AnimLoad(AnimChannel& channel, Screen* screen, const char* path, int pointCount)
{
    AnimChannelFree(channel);
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, screen, path, "KDANIM", &version, ANIM_FILE_VERSION, false))
        return 0;
    // OpenDataFile is given only the newest version, so the lower limit is checked here, and the
    // file, already open, has to be closed on this path as well.
    if (version < ANIM_OLDEST_VERSION) {
        CloseDataFile(f);
        ShowFileMessage(screen, "Could not open file :", path);
        return 0;
    }
    const bool ok = AnimChannelRead(channel, f, pointCount, version);
    CloseDataFile(f);
    if (!ok) {
        ShowFileMessage(screen, "Bad animation file :", path);
        return 0;
    }
    return 1;
}

void AnimChannelFromPose(AnimChannel& channel, const BodySkeleton& skeleton)
{
    AnimChannelFree(channel);
    const int n = skeleton.set.Count;
    channel.frames.resize(1);
    AnimFrame& frame = channel.frames[0];
    // Sized before the capture, which gets a bare pointer and cannot grow the list.
    frame.keys.assign(size_t(n > 0 ? n : 0), IdentityKey());
    SkeletonCapture(skeleton, frame.keys.data());
    channel.frameCount = 1;
}
