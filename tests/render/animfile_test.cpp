/*
 * Writes animation channels and records to files in the working directory and reads them back, to
 * pin down what the readers accept, fill in and refuse. Channels are built with numbered keys, so
 * that a key read from the wrong place shows. The channel tests turn a written file into bytes,
 * which they can cut or alter before reading them from memory; the record and load tests go
 * through files on disk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/messages.h"
#include "platform/os/folders.h"
#include "render/animfile.h"
#include "render/humans.h"
#include "zyndata/hmn_file.h"

namespace {

// A channel of frames whose keys carry their frame and point numbers in the origin.
AnimChannel NumberedChannel(int frames, int keys)
{
    AnimChannel c;
    c.flags = 7;
    c.rate = 2.5f;
    c.frames.resize(size_t(frames));
    for (int f = 0; f < frames; ++f) {
        c.frames[size_t(f)].time = float(f) * 0.5f;
        for (int k = 0; k < keys; ++k) {
            FxTransform t = IdentityKey();
            // The origin names the key: frame 1, key 2 has {1, 2, 1002}. Adding 1000 keeps z from
            // being 0, so even frame 0's first key differs from an identity key put in by the
            // reader.
            t.origin = {f, k, 1000 + k};
            c.frames[size_t(f)].keys.push_back(t);
        }
    }
    c.frameCount = uint16_t(frames);
    return c;
}

// The bytes of a whole KDANIM file image: header and one channel.
std::vector<uint8_t> AnimImage(const AnimChannel& c, int keysPerFrame, int version)
{
    const std::string path = "anim_image.ban";
    EXPECT_TRUE(WriteBanFile(path.c_str(), c, keysPerFrame, version));
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, not a char, so that a data byte of 0xFF is not taken for EOF and does not end
        // the copy early.
        int ch;
        while ((ch = std::fgetc(f)) != EOF)
            bytes.push_back(uint8_t(ch));
        std::fclose(f);
    }
    return bytes;
}

bool ReadChannelImage(const std::vector<uint8_t>& image, AnimChannel& out, int points)
{
    DataFile f;
    int version = 0;
    // The version comes from the image's own header and goes on to the channel reader, so the
    // version given to AnimImage decides how the channel is read.
    SetMemoryImage(f, image.data(), image.size(), &version);
    return AnimChannelRead(out, f, points, version);
}

TEST(AnimFile_Channel, KeysPerFrameAgainstBodyPoints)
{
    // stored keys, body points: missing points get the identity, extra keys are passed over.
    struct Case {
        int stored, points;
    };
    // With 3 stored keys for 5 points, keys 3 and 4 become the identity. With 7 for 5, keys 5 and
    // 6 must be skipped in frame 0 too, or frame 1's time and origins would be read from the wrong
    // place.
    const Case cases[] = {{3, 5}, {5, 5}, {7, 5}, {0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " points " << c.points);
        const std::vector<uint8_t> image = AnimImage(NumberedChannel(2, c.stored), c.stored, 251);
        AnimChannel ch;
        ASSERT_TRUE(ReadChannelImage(image, ch, c.points));
        EXPECT_EQ(ch.flags, 7);
        EXPECT_FLOAT_EQ(ch.rate, 2.5f);
        ASSERT_EQ(ch.frameCount, 2);
        EXPECT_EQ(ch.currentFrame, 0);
        ASSERT_EQ(ch.frames.size(), 2u);
        EXPECT_FLOAT_EQ(ch.frames[1].time, 0.5f);
        for (int f = 0; f < 2; ++f) {
            ASSERT_EQ(ch.frames[size_t(f)].keys.size(), size_t(c.points));
            for (int k = 0; k < c.points; ++k) {
                const FxTransform& key = ch.frames[size_t(f)].keys[size_t(k)];
                if (k < c.stored) {
                    EXPECT_EQ(key.origin.x, f);
                    EXPECT_EQ(key.origin.z, 1000 + k);
                } else {
                    EXPECT_EQ(key.origin.x, 0);
                    EXPECT_EQ(key.origin.z, 0);
                    EXPECT_EQ(key.m.m[0][0], 65536);
                    EXPECT_EQ(key.m.m[0][1], 0);
                }
            }
        }
    }
}

TEST(AnimFile_Channel, NoFramesHasNoFrameArray)
{
    const std::vector<uint8_t> image = AnimImage(NumberedChannel(0, 3), 3, 251);
    AnimChannel ch;
    ASSERT_TRUE(ReadChannelImage(image, ch, 3));
    EXPECT_EQ(ch.frameCount, 0);
    EXPECT_TRUE(ch.frames.empty());
}

TEST(AnimFile_Channel, TruncatedOrOversizedChannelsAreRefused)
{
    std::vector<uint8_t> image = AnimImage(NumberedChannel(3, 4), 4, 251);
    AnimChannel ch;
    // Cut inside the last key: refused, nothing kept.
    std::vector<uint8_t> cut(image.begin(), image.end() - 5);
    // The frames before the cut are complete, yet they are dropped as well: a refused channel is
    // left empty, not partly filled.
    EXPECT_FALSE(ReadChannelImage(cut, ch, 4));
    EXPECT_TRUE(ch.frames.empty());
    EXPECT_EQ(ch.frameCount, 0);
    // A frame count whose frames cannot be in the data.
    std::vector<uint8_t> big = image;
    // Both bytes of the 16-bit frame count become 0xFF, which claims 65535 frames where the image
    // holds data for 3.
    big[8 + 8] = 0xFF;
    big[8 + 9] = 0xFF;
    EXPECT_FALSE(ReadChannelImage(big, ch, 4));
    EXPECT_TRUE(ch.frames.empty());
    // No stored keys but frames that would need more keys than a channel may hold.
    std::vector<uint8_t> empty = AnimImage(NumberedChannel(0, 0), 0, 251);
    AnimChannel many = NumberedChannel(60000, 0);
    std::vector<uint8_t> lots = AnimImage(many, 0, 251);
    // All 60000 frames are really in the data, so its length cannot give the refusal. The limit is
    // on the keys to be made, frames times points: BODY_MAX_POINTS per frame is too many, while 4
    // per frame, 240000 in all, still loads.
    EXPECT_FALSE(ReadChannelImage(lots, ch, BODY_MAX_POINTS));
    EXPECT_TRUE(ReadChannelImage(lots, ch, 4));
    EXPECT_EQ(ch.frameCount, 60000);
    EXPECT_FALSE(ReadChannelImage(empty, ch, -1));
}

TEST(AnimFile_Record, SecondChannelOnlyWithItsFlag)
{
    for (int flags : {0, ANIM_RECORD_TWO_CHANNELS}) {
        SCOPED_TRACE(flags);
        AnimRecord r;
        r.flags = flags;
        r.value = 42;
        std::snprintf(r.name, sizeof r.name, "wave");
        r.a = NumberedChannel(1, 2);
        r.b = NumberedChannel(2, 2);
        // Neither value equals what a record without the flag reads back, 0 and 1, so the checks
        // can tell stored values from defaults.
        r.value1 = 0.25f;
        r.value2 = 0.75f;
        DataFile w;
        ASSERT_TRUE(CreateDataFile(w, nullptr, "record.bin", "KDANIM", 251));
        WriteAnimRecord(w, r, 2);
        ASSERT_TRUE(CloseDataFile(w));
        DataFile f;
        int version = 0;
        ASSERT_TRUE(OpenDataFile(f, nullptr, "record.bin", "KDANIM", &version, 251, false));
        AnimRecord got;
        ASSERT_TRUE(AnimRead(got, f, 2, version));
        // Nothing may be left over: writer and reader must agree, for each flag value, on whether
        // the second channel and its values are in the file.
        EXPECT_EQ(DataFileRemaining(f), 0u);
        CloseDataFile(f);
        EXPECT_STREQ(got.name, "wave");
        EXPECT_EQ(got.value, 42);
        EXPECT_EQ(got.a.frameCount, 1);
        EXPECT_EQ(got.b.frameCount, flags ? 2 : 0);
        EXPECT_FLOAT_EQ(got.value1, flags ? 0.25f : 0.0f);
        EXPECT_FLOAT_EQ(got.value2, flags ? 0.75f : 1.0f);
    }
}

TEST(AnimFile_Load, VersionsBelow249AreRefusedWithTheMessage)
{
    const AnimChannel c = NumberedChannel(1, 3);
    struct Case {
        int version;
        int loads;
    };
    const Case cases[] = {{248, 0}, {200, 0}, {249, 1}, {250, 1}, {251, 1}, {252, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        ASSERT_TRUE(WriteBanFile("pose.ban", c, 3, k.version));
        ClearMessages();
        // The channel starts with two frames, so a count of 0 after a refusal shows that the old
        // contents were cleared, and a count of 1 that they were replaced.
        AnimChannel ch = NumberedChannel(2, 3);
        EXPECT_EQ(AnimLoad(ch, nullptr, "pose.ban", 3), k.loads);
        EXPECT_EQ(ch.frameCount, k.loads ? 1 : 0);
        if (k.version <= 248) {
            ASSERT_GT(MessageLineCount(), 0);
            EXPECT_EQ(std::string(MessageLineText(MessageLineCount() - 1)),
                      "Could not open file : pose.ban");
        }
        if (k.loads)
            EXPECT_EQ(ch.frames[0].keys[2].origin.z, 1002);
    }
}

TEST(AnimFile_Load, BadChannelIsReported)
{
    std::vector<uint8_t> image = AnimImage(NumberedChannel(2, 3), 3, 251);
    // The cut falls in the channel data and leaves the header whole, so the file opens and the
    // failure gets the message for a bad file, not the one for a file that could not be opened.
    image.resize(image.size() - 10);
    FILE* f = std::fopen("cut.ban", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    ClearMessages();
    AnimChannel ch;
    EXPECT_EQ(AnimLoad(ch, nullptr, "cut.ban", 3), 0);
    ASSERT_GT(MessageLineCount(), 0);
    EXPECT_EQ(std::string(MessageLineText(MessageLineCount() - 1)), "Bad animation file : cut.ban");
    EXPECT_EQ(AnimLoad(ch, nullptr, "missing.ban", 3), 0);
}

TEST(AnimFile_Channel, InitAndFreeGiveTheEmptyChannel)
{
    // The built channel has rate 2.5, so the rate of 1 below shows that freeing resets the fields
    // as well as the frames.
    AnimChannel c = NumberedChannel(3, 2);
    AnimChannelFree(c);
    EXPECT_TRUE(c.frames.empty());
    EXPECT_EQ(c.frameCount, 0);
    EXPECT_FLOAT_EQ(c.rate, 1.0f);
    AnimChannelInit(c);
    EXPECT_FLOAT_EQ(c.rate, 1.0f);
    EXPECT_TRUE(c.frames.empty());
}

}  // namespace
