// A hot lap of the default car recorded by the program without graphics ("/hotlap=1") is kept
// under its auto-save name; the replay check ("/hlvc=") plays it, ends with code 1 and the
// recorded lap time, and writes the lap's telemetry file; the same replay with one byte of a
// consistency value changed ends with code 10.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/run_helper.h"
#include "race/racerecord.h"
#include "replay/sprfile.h"

namespace {

std::string TextAfter(const std::string& text, const std::string& mark)
{
    const size_t at = text.find(mark);
    if (at == std::string::npos)
        return std::string();
    const size_t from = at + mark.size();
    return text.substr(from, text.find_first_of(" ,\n", from) - from);
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Offset of the value of the replay's consistency record at that frame, 0 when none.
size_t ConsistencyValueAt(const std::vector<uint8_t>& file, int frame)
{
    SprReader reader;
    RaceRecord race;
    std::string error;
    if (!SprOpenImage(reader, file.data(), file.size(), &error) ||
        !SprReadHeader(reader, race, false, &error)) {
        ADD_FAILURE() << error;
        return 0;
    }
    size_t at = reader.RecordsAt;
    SprClose(reader);
    while (at + 4 <= file.size()) {
        const int recordFrame = file[at] | file[at + 1] << 8;
        const uint8_t kind = file[at + 2];
        const uint8_t arg = file[at + 3];
        at += 4;
        if (kind == SPR_CHECK && recordFrame == frame)
            return at;
        if (kind == SPR_TEXT || kind == SPR_PACKET)
            at += arg;
        else if (kind == SPR_CHECK)
            at += 4;
        else if (kind == SPR_CONTROLS && at < file.size())
            at += 4 * size_t(file[at]);
        else
            break;
    }
    return 0;
}

TEST(HotLapReplay, RecordedHeadlessChecksWithItsLapTimeAndAChangedConsistencyValueIsCaught)
{
    RunFolder folder = MakeRunFolder();
    const std::string log = folder.path + "/deb.log";
    ProgramRun record = StartRun(folder, {"/hotlap=1", "/track=TG1"});
    // A bound for a loaded machine and a checked build, not a timing.
    ASSERT_EQ(WaitRun(record, 4 * kWaitMs), 0) << ReadText(record.err) << ReadText(log);
    const std::string name = TextAfter(ReadText(record.out), "replay saved as ");
    ASSERT_FALSE(name.empty()) << ReadText(record.out) << ReadText(log);
    const std::string recorded = TextAfter(ReadText(log), "Race test : lap 1 in ");
    ASSERT_FALSE(recorded.empty()) << ReadText(log);
    const std::string replay = folder.path + "/data/spr/" + name + ".spr";
    ASSERT_TRUE(std::filesystem::exists(replay)) << replay;
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/data/spr/temp_spr.spr"));

    ProgramRun check = StartRun(folder, {"/hlvc=" + name});
    EXPECT_EQ(WaitRun(check, 4 * kWaitMs), 1) << ReadText(check.out) << ReadText(check.err);
    // "m:ss.hh" printed against the race test's seconds.
    const std::string lap = TextAfter(ReadText(check.out), ": lap ");
    ASSERT_EQ(lap.size(), 7u) << ReadText(check.out);
    const double seconds = std::atoi(lap.c_str()) * 60 + std::atof(lap.c_str() + 2);
    EXPECT_NEAR(seconds, std::atof(recorded.c_str()), 0.001) << lap << " against " << recorded;
    const std::string telemetry = folder.path + "/data/raf/" + name + ".raf";
    ASSERT_TRUE(std::filesystem::exists(telemetry)) << ReadText(check.out);
    const std::vector<uint8_t> raf = ReadBytes(telemetry);
    ASSERT_GE(raf.size(), 1024u);
    EXPECT_EQ(std::memcmp(raf.data(), "ZYNRAF", 6), 0);
    // The check samples every tenth step: about ten records a second of the lap.
    const uint32_t records = raf[20] | raf[21] << 8 | raf[22] << 16 | uint32_t(raf[23]) << 24;
    EXPECT_EQ(records, (raf.size() - 1024) / 192);
    EXPECT_NEAR(double(records), seconds * 10.0, 2.0);

    std::vector<uint8_t> bytes = ReadBytes(replay);
    const size_t value = ConsistencyValueAt(bytes, 512);
    ASSERT_GT(value, 0u);
    bytes[value + 1] ^= 0x10;
    {
        std::ofstream out(folder.path + "/data/spr/flipped.spr", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ProgramRun flipped = StartRun(folder, {"/hlvc=flipped"});
    EXPECT_EQ(WaitRun(flipped, 4 * kWaitMs), 10) << ReadText(flipped.out) << ReadText(flipped.err);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every end of the replay check is a code of its table, and what it writes stays in the
// program folder: a replay that runs out before its lap ends with 13; packets a replay cannot
// hold (a vote to end or restart, a timing state that would move the lap's start) and a
// telemetry folder the check cannot use end with the bad-file code 2, never with a lap result
// (a failed start once answered 1, a lap that passed); the log the check names goes to the
// program folder.
TEST(HotLapReplay, ReplayCheckEndsWithACodeOfItsTableWhateverTheReplayHolds)
{
    RunFolder folder = MakeRunFolder();
    ProgramRun record = StartRun(folder, {"/hotlap=1", "/track=TG1"});
    ASSERT_EQ(WaitRun(record, 4 * kWaitMs), 0) << ReadText(record.err);
    const std::string name = TextAfter(ReadText(record.out), "replay saved as ");
    ASSERT_FALSE(name.empty()) << ReadText(record.out);
    const std::vector<uint8_t> bytes = ReadBytes(folder.path + "/data/spr/" + name + ".spr");
    const size_t check256 = ConsistencyValueAt(bytes, 256);
    ASSERT_GT(check256, 4u);
    const size_t insertAt = check256 - 4;  // the head of the consistency record of step 256

    auto withPacket = [&](std::vector<uint8_t> packet) {
        std::vector<uint8_t> b = bytes;
        std::vector<uint8_t> rec = {0, 1, SPR_PACKET, uint8_t(packet.size())};
        rec.insert(rec.end(), packet.begin(), packet.end());
        b.insert(b.begin() + long(insertAt), rec.begin(), rec.end());
        return b;
    };
    std::vector<uint8_t> timing(12, 0);
    timing[0] = 74;  // timing state
    timing[1] = 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int code;
    } cases[] = {
        {"cut in half", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)),
         13},
        {"vote to end", withPacket({17, 0, 0, 0}), 2},
        {"vote to restart", withPacket({17, 1, 0, 0}), 2},
        {"timing state", withPacket(timing), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(folder.path + "/data/spr/crafted.spr", c.file);
        ProgramRun check = StartRun(folder, {"/hlvc=crafted"});
        EXPECT_EQ(WaitRun(check, 4 * kWaitMs), c.code)
            << ReadText(check.out) << ReadText(check.err);
    }

    // The telemetry folder is a file: the lap cannot be written, the check cannot start.
    std::filesystem::remove_all(folder.path + "/data/raf");
    WriteBytes(folder.path + "/data/raf", {1});
    ProgramRun blocked = StartRun(folder, {"/hlvc=" + name, "/log=check.log"});
    EXPECT_EQ(WaitRun(blocked, 4 * kWaitMs), 2) << ReadText(blocked.out) << ReadText(blocked.err);
    EXPECT_NE(ReadText(folder.path + "/check.log").find("ZYN : "), std::string::npos);
}

}  // namespace
