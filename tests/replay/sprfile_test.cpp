// Single-player replay files: recording a session of cars and playing it back, the header as
// written at the start, at each consistency record and at the end, saved and auto-saved
// names, and crafted files that the reader must refuse or stop on.
#include "race/carrace.h"
#include "replay/sprfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/byteorder.h"
#include "core/session.h"
#include "physics/car.h"

namespace {

// The four-byte head in front of a record: a little-endian 16-bit frame, then a kind byte and an
// argument byte. The body that follows has a length that depends on the kind, so a scan cannot
// find the next head without knowing the kinds.
struct RecordHead {
    // Just the low 16 bits of the step: a record written at step 65543 has 7 here.
    int frame;
    int kind;
    // Its meaning goes by the kind: the player index in a controls record, the body length in a
    // packet or text record.
    int arg;
};

// The record heads of a replay image from offset at (bodies skipped as the kinds say).
std::vector<RecordHead> ScanRecords(const std::vector<uint8_t>& b, size_t at)
{
    // Walks the bytes without using SprReader, so the tests can check what the recorder wrote
    // independently of how the reader takes it. The end record is included in the result, and
    // nothing behind it is looked at.
    std::vector<RecordHead> out;
    while (at + 4 <= b.size()) {
        RecordHead h{GetLe16(&b[at]), b[at + 2], b[at + 3]};
        out.push_back(h);
        at += 4;
        if (h.kind == SPR_END)
            break;
        // A consistency record has a fixed four-byte body. In a controls record the first body
        // byte is the entry count, and it is part of the first entry, so n entries take 4 * n
        // bytes with nothing added for the count. Other kinds give their body length in the head.
        if (h.kind == SPR_CHECK)
            at += 4;
        else if (h.kind == SPR_CONTROLS)
            at += 4 * size_t(b[at]);
        else
            at += size_t(h.arg);
    }
    return out;
}

int CountKind(const std::vector<RecordHead>& r, int kind)
{
    int n = 0;
    for (const RecordHead& h : r)
        n += h.kind == kind;
    return n;
}

// Holds both ends of a round trip. The recorder reads race and keeps its own state in the global
// SprRec, while Open fills reader and playback from the written bytes. The usual order is
// SprStartRecording, Record, SprFinish, Open, GiveCars and then SprPlayFrame for rising frames. A
// test that breaks the order does so to look at that very state.
class SprTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This and the sub-version are globals that outlive a test, so they are set again here.
        // Recording does not start while SprSubVersion holds an older number.
        MpModeOn = 0;
        SprSubVersion = SPR_SUB_VERSION;
        RaceRecordInit(race, 1);
        std::strcpy(race.Track, "Harrowfield");
        // Configuration 1 and the reversed flag supply the "1R" of the track code "TA1R" that the
        // header and the file names are compared with.
        race.TrackConfig = 1;
        race.TrackReversed = 1;
        race.LightScheme = 2;
        race.RandomSeed = 0x12345678;
        race.StartDelay = 6;
        race.LapsCode = 5;
        // The colour code in front of the name is deliberate: the header and the automatic file
        // names must show plain "Alice".
        AddSlot("^1Alice", 1, PLAYER_LOCAL_HUMAN, "BRENTA GTI", true);
        AddSlot("Bot One", 2, PLAYER_LOCAL_AI, "JASKA FORMULA", true);
        info.MaxPlayers = 12;
        info.ProgramVersion = "0.7A";
        info.Nickname = "Alice";
        info.HostFlags = 0x40;
        info.StartPositions[0] = {65536, 2 * 65536, 0};
        info.StartPositions[1] = {-65536, -2 * 65536, 65536};
    }
    // Some tests leave a recording open on purpose, so it is finished here, while the players of
    // race still exist, and does not run on into the next test.
    void TearDown() override
    {
        SprFinish(race);
        RacePlayersRelease(race);
        RacePlayersRelease(playback);
    }

    void AddSlot(const char* name, int id, int type, const char* car, bool withCar)
    {
        PlayerJoin j;
        std::strncpy(j.Name, name, 23);
        j.PlayerId = uint8_t(id);
        j.Type = uint8_t(type);
        // Gives the driver 0x201, the value expected later as the header's DriverFlags.
        j.Flags = uint16_t(0x200 + id);
        std::strcpy(j.HelmetName, "DEFAULT");
        PlayerSlot* s = AddPlayerSlot(race, j);
        ASSERT_NE(s, nullptr);
        std::strcpy(s->Look.CarName, car);
        std::snprintf(s->Look.Colour.skin, 16, "skin%d", id);
        // The bytes differ from slot to slot and along the block, so swapped players or a shifted
        // copy would show. Id 1 starts 7, 8, 9 and id 2 starts 14, 15, 16.
        for (int i = 0; i < SETUP_BYTES; ++i)
            s->Look.Setup[i] = uint8_t(id * 7 + i);
        // A car whose words equal the recorder's starting values produces no controls record until
        // one of them is changed, which the tests that count records rely on.
        if (withCar) {
            s->Car = new Car();
            s->Car->Pos = {id * 65536, 0, 0};
            s->Car->CarInputs[CAR_INPUT_STEER] = 0x8000;  // as a slot's last recorded words start
            s->Car->CarInputs[CAR_INPUT_HGATE] = 255;
        }
    }

    // Cars of the playback record where the recorded ones stood.
    void GiveCars(RaceRecord& r)
    {
        // Reading the header leaves the slots without cars, so this must come between Open and the
        // first SprPlayFrame. The positions have to agree with the recorded ones because they
        // enter the consistency value: a difference of one unit halts playback.
        for (int i = 0; i < r.PlayerCount; ++i) {
            r.Slots[i].Car = new Car();
            r.Slots[i].Car->Pos = race.Slots[i].Car ? race.Slots[i].Car->Pos : FxVector{0, 0, 0};
        }
    }

    // Steps from..to-1 of the recorded session: the driver's steer and throttle change each
    // step, the AI's throttle every 10 steps.
    void Record(int from, int to)
    {
        // StepCount is set before SprRecordStep because it supplies the frame of the records
        // written. The integer division holds the AI's throttle for ten steps at a time: 0 for
        // steps 0 to 9, 100 for steps 10 to 19. The steps between must therefore play back without
        // a record of their own.
        for (int s = from; s < to; ++s) {
            race.StepCount = s;
            race.Slots[0].Car->CarInputs[CAR_INPUT_STEER] = uint16_t(30000 + s);
            race.Slots[0].Car->CarInputs[CAR_INPUT_THROTTLE] = uint16_t(s * 3);
            race.Slots[1].Car->CarInputs[CAR_INPUT_THROTTLE] = uint16_t(s / 10 * 100);
            SprRecordStep(race);
        }
        // Leaves the count one past the last recorded step. SprFinish takes it for the frame count
        // and the end record, so Record(0, 600) gives a replay that ends at frame 600.
        race.StepCount = to;
    }

    // Returns what is on disk at the moment of the call. While a recording is still open, bytes
    // waiting in the stdio buffer are missing from it.
    std::vector<uint8_t> Temp() const { return ReadFileBytes(dir / "data/spr/temp_spr.spr"); }

    bool Open(const std::vector<uint8_t>& bytes, std::string* error)
    {
        // Starts playback from an empty record, so nothing from an earlier Open is left in it. The
        // header is read only if the image itself was accepted, and error then comes from
        // whichever step refused.
        RaceRecordInit(playback, 0);
        return SprOpenImage(reader, bytes.data(), bytes.size(), error) &&
               SprReadHeader(reader, playback, false, error);
    }

    // Declared first, so the working folder exists before the other members are built and is still
    // there when they are destroyed.
    ScopedWorkDir dir;
    RaceRecord race;
    RaceRecord playback;
    SprSessionInfo info;
    SprReader reader;
};

TEST_F(SprTest, RecordedSessionPlaysBackWithEveryControlAndConsistencyValue)
{
    std::string error;
    ASSERT_TRUE(SprStartRecording(race, info, &error)) << error;
    Record(0, 600);
    ASSERT_TRUE(SprFinish(race));
    const std::vector<uint8_t> bytes = Temp();

    ASSERT_TRUE(Open(bytes, &error)) << error;
    const SprHeader& h = reader.Header;
    // Written as a number instead of SPR_SUB_VERSION, so raising the constant makes this test fail
    // and the format change gets noticed.
    EXPECT_EQ(h.SubVersion, 14);
    EXPECT_EQ(h.MaxPlayers, 12);
    EXPECT_STREQ(h.TrackCode, "TA1R");
    EXPECT_STREQ(h.Driver, "Alice");  // colour codes dropped
    EXPECT_STREQ(h.CarName, "BRENTA GTI");
    EXPECT_EQ(h.DriverFlags, 0x201);
    EXPECT_EQ(h.FrameCount, 600);
    EXPECT_EQ(h.HostFlags, 0x40u);
    EXPECT_STREQ(h.Nickname, "Alice");
    EXPECT_EQ(h.Players, 2);
    EXPECT_EQ(h.Seed, 0x12345678);
    EXPECT_EQ(h.StartPositions[1].z, 65536);
    EXPECT_EQ(playback.TrackConfig, 1);
    EXPECT_EQ(playback.TrackReversed, 1);
    ASSERT_EQ(playback.PlayerCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(0,
                  std::memcmp(playback.Slots[i].Look.Setup, race.Slots[i].Look.Setup, SETUP_BYTES))
            << "setup of slot " << i;
        EXPECT_STREQ(playback.Slots[i].Look.Colour.skin, race.Slots[i].Look.Colour.skin);
    }
    // The setup block is not stored in the clear.
    EXPECT_NE(0, std::memcmp(&bytes[SPR_HEADER_BYTES + 2 * SPR_START_BYTES + 92],
                             race.Slots[0].Look.Setup, SETUP_BYTES));

    const std::vector<RecordHead> records = ScanRecords(bytes, reader.RecordsAt);
    std::vector<int> checks;
    for (const RecordHead& r : records)
        if (r.kind == SPR_CHECK)
            checks.push_back(r.frame);
    // One record every 256 steps, starting with step 0. With 600 steps the next one, at 768, is
    // never reached.
    EXPECT_EQ(checks, (std::vector<int>{0, 256, 512}));

    GiveCars(playback);
    const SprPlayHooks hooks;
    int32_t frame = 0;
    // The limit of 1000 makes a reader that never reports the end fail the check for 600 below
    // instead of looping for ever. frame is declared outside because its final value is the
    // result.
    for (; frame < 1000; ++frame) {
        playback.StepCount = frame;
        if (SprPlayFrame(reader, frame, true, playback, hooks))
            break;
        if (frame < 600) {
            // The steer changes at every step and so tests one record a frame. The AI's throttle
            // changes every tenth, so it also proves that a word keeps its value through frames
            // without a record.
            ASSERT_EQ(playback.Slots[0].Car->CarInputs[CAR_INPUT_STEER], 30000 + frame);
            ASSERT_EQ(playback.Slots[1].Car->CarInputs[CAR_INPUT_THROTTLE], frame / 10 * 100);
        }
    }
    EXPECT_EQ(frame, 600);
    EXPECT_FALSE(reader.OutOfSync);
    EXPECT_EQ(reader.Error, "");
}

TEST_F(SprTest, NoControlsRecordForACarWhoseWordsDidNotChange)
{
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    race.StepCount = 1;
    race.Slots[0].Car->CarInputs[CAR_INPUT_BRAKE] = 500;
    SprRecordStep(race);  // the driver changed, the AI's words equal the reset ones
    race.StepCount = 2;
    SprRecordStep(race);  // nothing changed
    race.StepCount = 3;
    // Set in the opposite order to the entries expected in the file, which shows that the record
    // follows channel order and not the order of the changes.
    race.Slots[1].Car->CarInputs[CAR_INPUT_CLUTCH] = 9;
    race.Slots[1].Car->CarInputs[CAR_INPUT_STEER] = 100;
    SprRecordStep(race);
    ASSERT_TRUE(SprFinish(race));

    std::string error;
    ASSERT_TRUE(Open(Temp(), &error)) << error;
    const std::vector<uint8_t> bytes = Temp();
    const std::vector<RecordHead> r = ScanRecords(bytes, reader.RecordsAt);
    ASSERT_EQ(CountKind(r, SPR_CONTROLS), 2);
    // The controls records are at the very front: steps 1 to 3 are not multiples of 256, so no
    // consistency record comes before them.
    EXPECT_EQ(r[0].frame, 1);
    EXPECT_EQ(r[0].arg, 0);
    EXPECT_EQ(r[1].frame, 3);
    EXPECT_EQ(r[1].arg, 1);
    // Entries in channel order, the first carrying the count.
    size_t at = reader.RecordsAt + 4 + 4 + 4;
    EXPECT_EQ(bytes[at], 2);
    EXPECT_EQ(bytes[at + 1], CAR_INPUT_STEER);
    // An entry is the count byte, the channel byte and a 16-bit value. The second entry begins at
    // at + 4, which puts its channel at at + 5 and its value at at + 6.
    EXPECT_EQ(bytes[at + 5], CAR_INPUT_CLUTCH);
    EXPECT_EQ(GetLe16(&bytes[at + 6]), 9);
}

TEST_F(SprTest, HeaderStartsWithZerosAndIsCompletedInPlace)
{
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    // The recording is still open, so without the flush the file read next could lack bytes that
    // stdio has not yet written out.
    std::fflush(SprRec.File.file);
    const std::vector<uint8_t> start = Temp();
    ASSERT_GT(start.size(), size_t(SPR_HEADER_BYTES));
    for (int i = 64; i < 200; ++i)
        ASSERT_EQ(start[size_t(i)], 0) << "byte " << i;
    // Player records follow the fixed header and the start positions. The setup block sits 92
    // bytes into a player record and stays zero until the header is brought up to date.
    const size_t players = SPR_HEADER_BYTES + 2 * SPR_START_BYTES;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < SETUP_BYTES; ++i)
            ASSERT_EQ(start[players + size_t(p) * PLAYER_RECORD_BYTES + 92 + size_t(i)], 0);

    race.StepCount = 5;
    race.Slots[0].Car->CarInputs[CAR_INPUT_THROTTLE] = 1;
    SprRecordStep(race);  // one controls record of one entry
    ASSERT_TRUE(SprFinish(race));
    const std::vector<uint8_t> end = Temp();
    // The growth is exactly the new records: 8 bytes for a controls head with one entry, and 4 for
    // the end record, which has no body. Completing the header must overwrite bytes already there
    // and add none.
    EXPECT_EQ(end.size(), start.size() + 8 + 4);
    EXPECT_EQ(std::vector<uint8_t>(end.begin(), end.begin() + 64),
              std::vector<uint8_t>(start.begin(), start.begin() + 64));
    EXPECT_EQ(GetLe32(&end[156]), 5u);
    EXPECT_NE(GetLe32(&end[192]), 0u);
    EXPECT_EQ(GetLe32(&end[196]), 0u);
}

TEST_F(SprTest, PlayerCountStaysTheRecordsWrittenWhenASlotGoesDuringTheRace)
{
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    Record(0, 10);
    // Keeps the car pointer while the slot is emptied. It is put back after SprFinish, so that
    // TearDown finds both players again.
    PlayerSlot gone = race.Slots[1];
    race.Slots[1].Car = nullptr;
    race.PlayerCount = 1;
    ASSERT_TRUE(SprFinish(race));
    race.Slots[1].Car = gone.Car;
    race.PlayerCount = 2;
    std::string error;
    ASSERT_TRUE(Open(Temp(), &error)) << error;
    // Two player records were written at the start and remain in the file, so the count has to
    // stay 2 even though race held a single player when the recording was finished.
    EXPECT_EQ(reader.Header.Players, 2);
}

TEST_F(SprTest, KilledRecordingLeavesAFileThatPlaysToItsLastRecord)
{
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    Record(0, 300);
    // No SprFinish: what is on disk now is what a killed program leaves.
    const std::vector<uint8_t> left = Temp();
    std::string error;
    ASSERT_TRUE(Open(left, &error)) << error;
    // The header was last brought up to date by the consistency record of step 256, so that is the
    // frame count found, although 300 steps were recorded.
    EXPECT_EQ(reader.Header.FrameCount, 256);
    // The setup is already readable, so bringing the header up to date during the race fills in
    // the player blocks too and does not leave them for SprFinish.
    EXPECT_EQ(0, std::memcmp(playback.Slots[1].Look.Setup, race.Slots[1].Look.Setup, SETUP_BYTES));
    GiveCars(playback);
    int32_t frame = 0;
    const SprPlayHooks hooks;
    while (frame < 1000) {
        playback.StepCount = frame;
        if (SprPlayFrame(reader, frame, true, playback, hooks))
            break;
        ++frame;
    }
    // How far past 256 the records reach depends on how much stdio had written out, so a range is
    // checked. It must stay below 300 because no end record was ever written.
    EXPECT_GE(frame, 256);
    EXPECT_LT(frame, 300);
    EXPECT_EQ(reader.Error, "Unexpected end of file");
    EXPECT_FALSE(reader.OutOfSync);
}

TEST_F(SprTest, OnlyTheFirst48SkinsAreStored)
{
    // Drops the two players made by SetUp, so the thirty added below are the whole field.
    RacePlayersRelease(race);
    race.PlayerCount = 0;
    // Each player brings a car skin and a helmet name of its own, "skin1" with "helm0" and so on.
    // That makes 60 different names for 48 places, so 12 have to be left out.
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%d", i);
        AddSlot(name, i + 1, PLAYER_LOCAL_AI, "BRENTA GTI", false);
        std::snprintf(race.Slots[i].Join.HelmetName, 16, "helm%d", i);
    }
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    ASSERT_TRUE(SprFinish(race));
    const std::vector<uint8_t> b = Temp();
    int stored = 0;
    for (int i = 0; i < SPR_MAX_SKINS; ++i)
        stored += b[200 + size_t(i) * SPR_SKIN_BYTES] != 0;
    EXPECT_EQ(stored, 48);
    // The list starts at byte 200 and 48 entries of 20 bytes end at 1160. Zeros here show that a
    // 49th name did not spill over the end.
    EXPECT_EQ(GetLe32(&b[1160]), 0u);
    std::string error;
    ASSERT_TRUE(Open(b, &error)) << error;
    EXPECT_EQ(reader.Header.SkinCount, 48);
}

// Fills a stretch of the stack with non-zero bytes, so that a name built in an uninitialised
// buffer further down carries them after its terminator.
__attribute__((noinline)) void DirtyStack()
{
    // Kept out of line, the function has a stack frame of its own, which the frames of the next
    // calls then reuse. volatile stops the compiler from dropping writes to an array that nobody
    // reads.
    volatile uint8_t junk[1 << 16];
    for (size_t i = 0; i < sizeof junk; ++i)
        junk[i] = 0xEE;
}

// Each skins-in-use entry is its name and zeros to its 20 bytes, at the start and in the
// completed header alike.
TEST_F(SprTest, SkinEntriesAreZeroPaddedAfterTheirNames)
{
    // A failed ASSERT inside a lambda leaves just the lambda, so the test goes on to its later
    // stage. The trace text says which stage failed.
    auto checkSkins = [](const std::vector<uint8_t>& b, const char* when) {
        SCOPED_TRACE(when);
        ASSERT_GE(b.size(), size_t(SPR_HEADER_BYTES));
        int named = 0;
        for (int i = 0; i < SPR_MAX_SKINS; ++i) {
            const uint8_t* e = &b[200 + size_t(i) * SPR_SKIN_BYTES];
            // The search is limited to the entry, so a name without a terminator gives a length of
            // SPR_SKIN_BYTES and is caught by the next check instead of running into the following
            // entry.
            const size_t len = strnlen(reinterpret_cast<const char*>(e), SPR_SKIN_BYTES);
            ASSERT_LT(len, size_t(SPR_SKIN_BYTES)) << "entry " << i << " has its terminator";
            named += len > 0;
            for (size_t k = len; k < size_t(SPR_SKIN_BYTES); ++k)
                EXPECT_EQ(e[k], 0) << "entry " << i << " byte " << k;
        }
        // Both players wear the helmet "DEFAULT", so a name used twice takes one entry: "skin1",
        // "skin2" and "DEFAULT".
        EXPECT_EQ(named, 3) << "two car skins and the shared helmet";
    };
    // Repeated before each recorder call below, since the calls in between overwrite part of the
    // stack again.
    DirtyStack();
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    DirtyStack();
    Record(0, 10);  // the consistency record of step 0 brings the header up to date
    checkSkins(Temp(), "brought up to date");
    DirtyStack();
    ASSERT_TRUE(SprFinish(race));
    checkSkins(Temp(), "completed");
}

TEST_F(SprTest, FramesWrapAtSixteenBits)
{
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    // 65543 does not fit the 16-bit frame of a record head, which stores 65543 - 65536 = 7. The
    // header's frame count is wider and keeps the full 65544.
    race.StepCount = 65536 + 7;
    race.Slots[0].Car->CarInputs[CAR_INPUT_HANDBRAKE] = 77;
    SprRecordStep(race);
    race.StepCount = 65536 + 8;
    ASSERT_TRUE(SprFinish(race));
    std::string error;
    ASSERT_TRUE(Open(Temp(), &error)) << error;
    const std::vector<RecordHead> r = ScanRecords(Temp(), reader.RecordsAt);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].frame, 7);
    EXPECT_EQ(r[1].frame, 8);
    EXPECT_EQ(reader.Header.FrameCount, 65536 + 8);
    GiveCars(playback);
    const SprPlayHooks hooks;
    // The caller passes the full frame number, and the reader must match it with the stored 7. A
    // plain comparison of the two would never find the record due.
    EXPECT_EQ(SprPlayFrame(reader, 65536 + 7, true, playback, hooks), 0);
    EXPECT_EQ(playback.Slots[0].Car->CarInputs[CAR_INPUT_HANDBRAKE], 77);
    EXPECT_EQ(SprPlayFrame(reader, 65536 + 8, true, playback, hooks), 1);
}

TEST_F(SprTest, DifferingConsistencyValueHalts)
{
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    Record(0, 300);
    ASSERT_TRUE(SprFinish(race));
    std::string error;
    ASSERT_TRUE(Open(Temp(), &error)) << error;
    GiveCars(playback);
    // The smallest possible change to one coordinate of one car is enough, and the consistency
    // record of step 0 already detects it.
    playback.Slots[1].Car->Pos.x += 1;
    playback.StepCount = 0;
    EXPECT_EQ(SprPlayFrame(reader, 0, true, playback, SprPlayHooks{}), 1);
    EXPECT_TRUE(reader.OutOfSync);
    // It stays halted.
    EXPECT_EQ(SprPlayFrame(reader, 1, true, playback, SprPlayHooks{}), 1);
}

TEST_F(SprTest, CountingFramesGoesBackToTheFirstRecord)
{
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    Record(0, 700);
    ASSERT_TRUE(SprFinish(race));
    std::string error;
    ASSERT_TRUE(Open(Temp(), &error)) << error;
    GiveCars(playback);
    // Counting has to run through the records to the end. If it did not go back afterwards, the
    // frame played next would find the end instead of the steer value written at step 0.
    EXPECT_EQ(SprCountFrames(reader, playback), 700);
    playback.StepCount = 0;
    EXPECT_EQ(SprPlayFrame(reader, 0, true, playback, SprPlayHooks{}), 0);
    EXPECT_EQ(playback.Slots[0].Car->CarInputs[CAR_INPUT_STEER], 30000);
    EXPECT_FALSE(reader.OutOfSync);
}

TEST_F(SprTest, PacketAndTextRecordsReachTheirHooks)
{
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    const uint8_t packet[3] = {9, 8, 7};
    const uint8_t text[2] = {1, 2};
    EXPECT_TRUE(SprWriteGamePacket(packet, 3, 4));
    EXPECT_TRUE(SprWriteText(text, 2, 4));
    // The length is stored in the head's single argument byte, so 255 is the longest body that
    // fits. The refused packet must leave nothing in the file, which the two deliveries expected
    // below confirm.
    std::vector<uint8_t> tooLong(256, 1);
    EXPECT_FALSE(SprWriteGamePacket(tooLong.data(), 256, 4));
    race.StepCount = 5;
    ASSERT_TRUE(SprFinish(race));
    std::string error;
    ASSERT_TRUE(Open(Temp(), &error)) << error;
    // A static can be used by lambdas that capture nothing. It also keeps its contents if the test
    // is run again in the same process, hence the clear.
    static std::vector<int> got;
    got.clear();
    SprPlayHooks hooks;
    hooks.Packet = [](const uint8_t* b, int n) { got.push_back(100 + n + b[0]); };
    hooks.Text = [](const uint8_t* b, int n) { got.push_back(200 + n + b[0]); };
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(SprPlayFrame(reader, f, true, playback, hooks), 0);
    // The first packet gives 100 + 3 + 9 = 112 and the text 200 + 2 + 1 = 203, so kind, length and
    // first byte are all checked, as well as the order.
    EXPECT_EQ(got, (std::vector<int>{112, 203}));
    EXPECT_EQ(SprPlayFrame(reader, 5, true, playback, hooks), 1);
}

// --- Crafted records behind a real header ---

class SprCraftTest : public SprTest {
protected:
    // Records an empty session and keeps its bytes up to the first record as head. The recorder's
    // own end record is cut off, so tests can append whatever records they like.
    void SetUp() override
    {
        SprTest::SetUp();
        // Slot 1 has no car: its controls are read and dropped.
        delete race.Slots[1].Car;
        race.Slots[1].Car = nullptr;
        ASSERT_TRUE(SprStartRecording(race, info, nullptr));
        ASSERT_TRUE(SprFinish(race));
        std::string error;
        const std::vector<uint8_t> bytes = Temp();
        ASSERT_TRUE(Open(bytes, &error)) << error;
        head.assign(bytes.begin(), bytes.begin() + long(reader.RecordsAt));
    }
    static void Put(std::vector<uint8_t>& b, int frame, int kind, int arg,
                    std::vector<uint8_t> body = {})
    {
        // The low byte goes first, as the reader expects. arg is written as given and never worked
        // out from body, so a test can announce 10 bytes and supply 3.
        b.push_back(uint8_t(frame));
        b.push_back(uint8_t(frame >> 8));
        b.push_back(uint8_t(kind));
        b.push_back(uint8_t(arg));
        b.insert(b.end(), body.begin(), body.end());
    }
    // Plays frames 0..last; the frame at which playback ended, -1 when it did not.
    int Play(const std::vector<uint8_t>& bytes, int last)
    {
        std::string error;
        // -2 keeps a refused header apart from a frame number and from the -1 of a playback that
        // did not end.
        if (!Open(bytes, &error)) {
            ADD_FAILURE() << error;
            return -2;
        }
        // Slot 0 alone gets a car. Slot 1 stays empty, so that controls addressed to it have
        // nowhere to go.
        playback.Slots[0].Car = new Car();
        for (int f = 0; f <= last; ++f)
            if (SprPlayFrame(reader, f, true, playback, SprPlayHooks{}))
                return f;
        return -1;
    }
    std::vector<uint8_t> head;
};

TEST_F(SprCraftTest, RecordsThatEndPlayback)
{
    struct Case {
        const char* what;
        // The first three bytes go to Put as frame, kind and argument, and the rest is the body.
        // In a controls body the first byte is the entry count, so the row that announces 3
        // entries needs 12 bytes and is refused with its 6.
        std::vector<std::vector<uint8_t>> records;  // {frame, kind, arg, body...}
        // The frame at which SprPlayFrame first reports the end. After using a record the reader
        // looks at the next one in the same frame, so a missing end record is noticed at frame 2,
        // and an end record marked 0 behind a frame 4 record ends playback at 4.
        int endsAt;
        // Empty for playback that ended normally.
        const char* error;
    } cases[] = {
        {"end record", {{3, SPR_END, 0}}, 3, ""},
        {"end record of frame 0 ends when reached",
         {{4, SPR_CONTROLS, 0, 1, 1, 5, 0}, {0, SPR_END, 0}},
         4,
         ""},
        {"no end record", {{2, SPR_CONTROLS, 0, 1, 1, 5, 0}}, 2, "Unexpected end of file"},
        {"body cut short", {{2, SPR_PACKET, 10, 1, 2, 3}}, 2, "Unexpected end of file"},
        {"check cut short", {{2, SPR_CHECK, 0, 1, 2}}, 2, "Unexpected end of file"},
        {"controls entries cut short",
         {{1, SPR_CONTROLS, 0, 3, 1, 5, 0, 0, 2}},
         1,
         "Unexpected end of file"},
        {"unknown kind", {{1, 253, 0}, {5, SPR_END, 0}}, 1, "Unknown SPR packet type"},
        {"player index past the players",
         {{1, SPR_CONTROLS, 2, 1, 1, 5, 0}},
         1,
         "Bad player index in replay"},
        {"controls count 0",
         {{1, SPR_CONTROLS, 0, 0, 1, 5, 0}, {5, SPR_END, 0}},
         1,
         "Bad controls record in replay"},
        {"controls count 19",
         {{1, SPR_CONTROLS, 0, 19, 1, 5, 0}, {5, SPR_END, 0}},
         1,
         "Bad controls record in replay"},
        {"channel 18",
         {{1, SPR_CONTROLS, 0, 1, 18, 5, 0}, {5, SPR_END, 0}},
         1,
         "Bad controls record in replay"},
        {"empty slot's controls are dropped",
         {{1, SPR_CONTROLS, 1, 1, 1, 5, 0}, {6, SPR_END, 0}},
         6,
         ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = head;
        for (const std::vector<uint8_t>& r : c.records)
            Put(b, r[0], r[1], r[2], std::vector<uint8_t>(r.begin() + 3, r.end()));
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Play(b, 20), c.endsAt);
        EXPECT_EQ(reader.Error, c.error);
        // The next case starts playback afresh, so the car that Play created has to be released
        // before then.
        RacePlayersRelease(playback);
    }
}

TEST_F(SprCraftTest, HeadersThatAreRefused)
{
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        const char* error;
    } cases[] = {
        {"magic", 0, 'X', "File failed header check :"},
        {"later version", 7, 252, "File was created by a later version :"},
        {"older version", 7, 249, "Obsolete replay"},
        {"later sub-version", 8, 15, "Replay was made with a later version"},
        {"older sub-version", 8, 11, "Obsolete replay"},
        {"sub-version 12 without a hot lap", 8, 12, "Obsolete replay"},
        {"skill label", 13, 5, "Bad session settings"},
        {"unknown track", 32, 'Z', "Unknown track : Zarrowfield"},
        {"configuration", 128, 9, "Bad track configuration"},
        {"configuration 0 (they count from 1)", 128, 0, "Bad track configuration"},
        {"no players", 131, 0, "Bad number of players"},
        {"33 players", 131, 33, "Bad number of players"},
        {"more players than bytes", 131, 20, "Unexpected end of file"},
        {"hot lap with five times", 135, 5, "Bad lap summary"},
        {"unknown car", SPR_HEADER_BYTES + 2 * SPR_START_BYTES + 60, 'Q',
         "Unknown car : QRENTA GTI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = head;
        Put(b, 0, SPR_END, 0);
        // A row changes one byte of a header that is otherwise accepted, so the message can be
        // traced to that byte. 'Z' at 32, for instance, turns the track name into "Zarrowfield".
        b[c.offset] = c.value;
        // The count of times matters just for a hot lap, so this row needs a second byte changed
        // to make the header claim one.
        if (std::strcmp(c.what, "hot lap with five times") == 0)
            b[15] = 1;
        std::string error;
        EXPECT_FALSE(Open(b, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(reader.Open);
    }
    // Cuts at nothing, inside the fixed header, right behind it, and one byte before the records
    // begin. What matters is the refusal, so the message is not compared.
    for (size_t cut :
         {size_t(0), size_t(5), size_t(100), size_t(SPR_HEADER_BYTES), head.size() - 1}) {
        std::string error;
        EXPECT_FALSE(Open(std::vector<uint8_t>(head.begin(), head.begin() + long(cut)), &error))
            << cut;
    }
}

// Names from a replay reach messages (and the terminal) without their control bytes.
TEST_F(SprCraftTest, NamesInMessagesLoseTheirControlBytes)
{
    std::vector<uint8_t> b = head;
    Put(b, 0, SPR_END, 0);
    const size_t car = SPR_HEADER_BYTES + 2 * SPR_START_BYTES + 60;
    // Overwrites "BRE" of "BRENTA GTI" with an escape byte, a printable bracket and 0x9B. Control
    // bytes become '?' and the bracket stays, which gives "?[?NTA GTI".
    b[car] = 0x1B;
    b[car + 1] = '[';
    b[car + 2] = 0x9B;
    std::string error;
    EXPECT_FALSE(Open(b, &error));
    EXPECT_EQ(error, "Unknown car : ?[?NTA GTI");
    // The "c" is joined on separately because a hex escape takes in all the hex digits that
    // follow, so "\xffc" would be read as one oversized escape.
    const std::string raw = std::string("a\tb\x7f\xff") + "c";
    EXPECT_EQ(SprShownName(raw.c_str()), "a?b??c");
}

// The replay list's summary of a file, from its header alone.
TEST_F(SprTest, ReadInfoSummarisesTheHeaderAndSaysWhyAFileIsRefused)
{
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    Record(0, 300);
    ASSERT_TRUE(SprFinish(race));
    const std::vector<uint8_t> good = Temp();
    WriteFileBytes(dir / "data/spr/good.spr", good);
    ReplayInfo got;
    // Filled with a non-zero pattern first, so a field that SprReadInfo leaves untouched cannot
    // pass for a zero.
    std::memset(&got, 0xAB, sizeof got);
    ASSERT_EQ(SprReadInfo("good", &got), nullptr);
    EXPECT_STREQ(got.Track, "Harrowfield");
    EXPECT_EQ(std::string(got.Version, 4), "0.7A");
    EXPECT_EQ(got.Version[4], 0);
    EXPECT_EQ(std::string(got.TrackCode, 4), "TA1R");
    EXPECT_EQ(got.Config, 1);
    EXPECT_EQ(got.Reversed, 1);
    EXPECT_EQ(got.LightScheme, 2);
    EXPECT_EQ(got.ResultCount, 0);
    EXPECT_EQ(got.LapsCode, 5);
    EXPECT_EQ(got.Players, 2);
    EXPECT_EQ(got.HotLap, 0);
    EXPECT_EQ(got.ErrorKind, REPLAY_INFO_OK);
    EXPECT_EQ(got.FrameCount, 300);
    EXPECT_EQ(got.Spare[0] | got.Spare[1] | got.Spare[2], 0) << "the record is zeroed first";

    struct Case {
        const char* what;
        size_t offset;  // byte changed
        uint8_t value;
        // Used by the row that cuts the file; the others leave it 0 and keep the whole file.
        size_t keep;  // bytes of the file kept
        const char* error;
        // A wrong magic, a later version and a cut header count as files that cannot be opened. An
        // older version and a sub-version that is not accepted count as refused.
        int kind;
    } cases[] = {
        {"magic", 0, 'X', 0, "File failed header check :", REPLAY_INFO_CANNOT_OPEN},
        {"later version", 7, 252, 0,
         "File was created by a later version :", REPLAY_INFO_CANNOT_OPEN},
        {"cut in the header", 0, 'Z', 100, "File failed header check :", REPLAY_INFO_CANNOT_OPEN},
        {"later sub-version", 8, 15, 0, "Replay was made with a later version",
         REPLAY_INFO_REFUSED},
        {"older sub-version", 8, 11, 0, "Obsolete replay", REPLAY_INFO_REFUSED},
        {"older version", 7, 249, 0, "Obsolete replay", REPLAY_INFO_REFUSED},
        {"sub-version 12 without a hot lap", 8, 12, 0, "Obsolete replay", REPLAY_INFO_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        b[c.offset] = c.value;
        // Copies from good again, so the byte changed just above is undone and the short length is
        // the sole fault in the file.
        if (std::strcmp(c.what, "cut in the header") == 0)
            b = std::vector<uint8_t>(good.begin(), good.begin() + long(c.keep));
        WriteFileBytes(dir / "data/spr/bad.spr", b);
        const char* error = SprReadInfo("bad", &got);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, c.error);
        EXPECT_EQ(got.ErrorKind, c.kind);
    }
    EXPECT_STREQ(SprReadInfo("missing", &got), "Could not open file :");
    EXPECT_EQ(got.ErrorKind, REPLAY_INFO_CANNOT_OPEN);
    EXPECT_STREQ(SprReadInfo("../spr/good", &got), "Could not open file :")
        << "a name that is not a plain file name never becomes a path";
}

// --- Names ---

TEST_F(SprTest, SavedNamesTakeANumberWhenTaken)
{
    // The first save gets the plain name, and numbering starts at _2 for the second. A recording
    // has to be made for each save, because saving moves the temporary file away instead of
    // copying it.
    std::vector<std::string> saved;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(SprStartRecording(race, info, nullptr));
        ASSERT_TRUE(SprFinish(race));
        std::string message, name;
        ASSERT_TRUE(SprSaveAs("Alice_TA1R", false, &message, &name)) << message;
        saved.push_back(name);
        EXPECT_EQ(message, "Saved SP replay - " + name);
    }
    EXPECT_EQ(saved, (std::vector<std::string>{"Alice_TA1R", "Alice_TA1R_2", "Alice_TA1R_3"}));
    EXPECT_TRUE(PathExists(dir / "data/spr/Alice_TA1R_3.spr"));
    EXPECT_FALSE(PathExists(dir / "data/spr/temp_spr.spr"));
    std::string error;
    EXPECT_TRUE(SprOpen(reader, "Alice_TA1R_2", &error)) << error;
    for (const char* bad : {"../Alice_TA1R", "", "missing"}) {
        EXPECT_FALSE(SprOpen(reader, bad, &error)) << bad;
        EXPECT_EQ(error, "Could not open file :");
    }

    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    ASSERT_TRUE(SprFinish(race));
    std::string message, name;
    // With the flag set, the name is kept although it is taken, and no number is added.
    ASSERT_TRUE(SprSaveAs("Alice_TA1R", true, &message, &name));
    EXPECT_EQ(name, "Alice_TA1R");
}

TEST_F(SprTest, SaveRefusals)
{
    std::string message;
    // Nothing has been recorded in this fresh folder, so there is no temporary file to rename.
    EXPECT_FALSE(SprSaveAs("x", false, &message));
    EXPECT_EQ(message, "Could not rename SPR - Not found");
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    ASSERT_TRUE(SprFinish(race));
    // The refusal leaves the temporary recording in place, which is why the next save succeeds
    // without a new one.
    EXPECT_FALSE(SprSaveAs(std::string(64, 'a').c_str(), false, &message));
    EXPECT_EQ(message, "Could not rename SPR - Name is too long");
    // Separators and the like are left out, so the file stays in the replay folder.
    std::string name;
    ASSERT_TRUE(SprSaveAs("a\\b/c:*d", false, &message, &name)) << message;
    EXPECT_EQ(name, "abcd");
    EXPECT_TRUE(PathExists(dir / "data/spr/abcd.spr"));
    // A name that still holds ".." once they are left out is no plain file name.
    ASSERT_TRUE(SprStartRecording(race, info, nullptr));
    ASSERT_TRUE(SprFinish(race));
    EXPECT_FALSE(SprSaveAs("..\\../up:*", false, &message, &name));
    EXPECT_EQ(message, "Could not rename SPR - Invalid characters");
    EXPECT_FALSE(PathExists(dir / "data/spr/....up.spr"));
}

TEST_F(SprTest, AutoSaveNames)
{
    // Without a best lap or a status text, the name is made of the driver, the track code and the
    // car's short code.
    RaceOf(race.Slots[0].Car).BestLap = -1;
    EXPECT_EQ(SprAutoSaveName(race, ""), "Alice_TA1R_VBA");
    std::strcpy(RaceOf(race.Slots[0].Car).StatusText, "FINISHED");
    EXPECT_EQ(SprAutoSaveName(race, ""), "Alice_TA1R_VBA_FINISHED");
    race.HotLapMode = 1;
    race.BestLap.Timings = 2;
    race.BestLap.Times[0] = 3001;
    // Times are in hundredths of a second. 36507 is 6 minutes, 5 seconds and 7 hundredths, written
    // as 60507. With two timings the second is used, and in hot lap mode the time takes the place
    // of "FINISHED".
    race.BestLap.Times[1] = 6 * 6000 + 5 * 100 + 7;
    EXPECT_EQ(SprAutoSaveName(race, "online"), "online_TA1R_VBA_60507");
    // A car name that is not known drops the car part from the file name, and clearing the
    // reversed flag drops the R.
    std::strcpy(race.Slots[0].Look.CarName, "NOT A CAR");
    race.TrackReversed = 0;
    EXPECT_EQ(SprAutoSaveName(race, ""), "Alice_TA1_60507");
    // With an AI in slot 0 no name is made, and the result is empty.
    race.Slots[0].Join.Type = PLAYER_LOCAL_AI;
    EXPECT_EQ(SprAutoSaveName(race, ""), "");
}

TEST_F(SprTest, StoppingKeepsOnlyLongSessionsWithAutoSaveOn)
{
    struct Case {
        // The first two rows fix the limit: 3000 steps are kept and 2999 are not. The other two
        // are long enough but fail on the setting, which must be 2 here, or on watching only.
        int steps, setting;
        bool watchOnly, saved;
    } cases[] = {{3000, 2, false, true},
                 {2999, 2, false, false},
                 {5000, 1, false, false},
                 {5000, 2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        ASSERT_TRUE(SprStartRecording(race, info, nullptr));
        race.StepCount = c.steps;
        std::string message;
        EXPECT_EQ(SprStopRecording(race, c.setting, c.watchOnly, "", &message), c.saved);
        // The recording ends whether or not the file was kept, so the next case can start its own.
        EXPECT_FALSE(SprRec.Recording);
    }
    EXPECT_TRUE(PathExists(dir / "data/spr/Alice_TA1R_VBA.spr"));
    // A second file would have taken the number 2, so its absence shows that the later cases saved
    // nothing under this name.
    EXPECT_FALSE(PathExists(dir / "data/spr/Alice_TA1R_VBA_2.spr"));
}

TEST_F(SprTest, NothingIsRecordedWhileAnOlderReplaysSubVersionIsInForce)
{
    SprSubVersion = 13;
    EXPECT_FALSE(SprStartRecording(race, info, nullptr));
    EXPECT_FALSE(SprRec.Recording);
    SprSubVersion = SPR_SUB_VERSION;
}

}  // namespace
