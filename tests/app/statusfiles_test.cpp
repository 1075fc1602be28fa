/*
 * Tests the small text file that tells other programs what this copy is doing, as a host or as a
 * guest. Some tests fill a StatusInfo by hand and check the text and file name made from it; the
 * last one sets the program's globals and lets WriteStatusFile and DeleteStatusFile work on real
 * files. StatusFileTest resets those globals before and after each test and fills VersionText,
 * which the expected texts need.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/config.h"
#include "app/statusfiles.h"
#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/log.h"
#include "net/hostsetup.h"
#include "race/session.h"
#include "replay/replaystate.h"

namespace {

// Golden files carry a marker in place of the version, so they stay valid when it changes. The 9
// is the marker's length; a text without the marker comes back unchanged.
std::string WithVersion(std::string golden)
{
    size_t at = golden.find("@VERSION@");
    if (at != std::string::npos)
        golden.replace(at, 9, VersionText);
    return golden;
}

StatusInfo HostInfo()
{
    StatusInfo info;
    info.hosting = true;
    info.multiplayerOn = true;
    info.port = "63392";
    info.connections = 3;
    info.maxConns = 8;
    info.hostName = "Club Night";
    info.useMaster = 1;
    info.trackCode = "TA2R";
    // Bit n stands for the car at index n of the car table. The mask is changed by code, VEB taken
    // out and VLA put in, so it does not depend on where those two cars stand in the table.
    info.carsAllowed = (0x77Fu & ~(1u << CarIndexByCode("VEB"))) | 1u << CarIndexByCode("VLA");
    info.qualMinutes = 10;
    info.lapsCode = 115;
    info.nicknames = {"Host Ann", "Bob", "Carl"};
    return info;
}

class StatusFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VersionTextInit();
        ConfigDefaults();
        MpModeOn = 0;
        IsHost = 0;
        MprPlaybackOn = 0;
        GameMode = GAME_MODE_NONE;
    }
    void TearDown() override
    {
        MpModeOn = 0;
        IsHost = 0;
        MprPlaybackOn = 0;
        GameMode = GAME_MODE_NONE;
    }
    ScopedWorkDir dir;
};

}  // namespace

TEST_F(StatusFileTest, TextsMatchGoldenFiles)
{
    StatusInfo guest;
    guest.sessionLive = true;
    guest.joinedHost = "Club Night";
    EXPECT_EQ(StatusFileText(guest), WithVersion(ReadGolden("app", "status_guest.txt")));

    EXPECT_EQ(StatusFileText(HostInfo()), WithVersion(ReadGolden("app", "status_host.txt")));

    StatusInfo offline = HostInfo();
    offline.multiplayerOn = false;
    EXPECT_EQ(StatusFileText(offline), WithVersion(ReadGolden("app", "status_offline.txt")));

    std::string name;
    ASSERT_TRUE(StatusFileName(HostInfo(), &name));
    EXPECT_EQ(name, "host63392.txt");
    ASSERT_TRUE(StatusFileName(guest, &name));
    EXPECT_EQ(name, "guest.txt");
}

TEST_F(StatusFileTest, RaceLengthLines)
{
    // Codes up to 100 are laps as they stand, then each step adds ten laps, so 101 is 110 and 190
    // is 1000. From 191 on the code counts hours: 238 - 190 = 48.
    struct Case {
        int code;
        const char* line;
    } cases[] = {
        {0, "\nlaps=0\n"},      {100, "\nlaps=100\n"}, {101, "\nlaps=110\n"},
        {190, "\nlaps=1000\n"}, {191, "\nhours=1\n"},  {238, "\nhours=48\n"},
    };
    for (const Case& c : cases) {
        StatusInfo info = HostInfo();
        info.lapsCode = c.code;
        EXPECT_NE(StatusFileText(info).find(c.line), std::string::npos) << c.code;
    }
}

TEST_F(StatusFileTest, NamesCannotAddLinesAndPortsMustBeDigits)
{
    StatusInfo info = HostInfo();
    // A line break inside a name would let a player add a line such as status=offline of their
    // own. Control characters are dropped and the rest is joined, giving "Evestatus=offline" on
    // one conn line.
    info.nicknames = {"Eve\nstatus=offline", "Mal\r\x01lory"};
    info.hostName = "Club\nqual=99";
    std::string text = StatusFileText(info);
    EXPECT_NE(text.find("\nconn=Evestatus=offline\nconn=Mallory\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nhost=Clubqual=99\n"), std::string::npos) << text;

    // The port becomes part of the file name, so anything but digits is refused, as are an empty
    // port and one of six digits.
    const char* ports[] = {"", "../x", "123456", "12a", "/"};
    for (const char* port : ports) {
        info.port = port;
        std::string name;
        EXPECT_FALSE(StatusFileName(info, &name)) << port;
    }
}

TEST_F(StatusFileTest, WriteAndDeleteThroughTheProgramState)
{
    IsHost = 1;
    MpModeOn = 1;
    GameMode = GAME_MODE_LIVE;
    std::strcpy(Cfg.gameName, "Club Night");
    // All three passwords contain "Secret", so the single search below catches any of them.
    std::strcpy(Cfg.gamePass, "hostSecret");
    std::strcpy(Cfg.gameAdmin, "adminSecret");
    std::strcpy(Cfg.serverPass, "serverSecret");
    std::strcpy(LocalPlayer.name, "Ann");
    std::strcpy(Cfg.gamePort, "29999");
    ASSERT_TRUE(WriteStatusFile());
    std::string text = ReadWholeFile("host29999.txt");
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with these two lines.
    EXPECT_EQ(text.rfind(std::string("zyn=") + VersionText + "\nstatus=ingame\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nhost=Club Night\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nconn=Ann\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Secret"), std::string::npos) << "a password in the status file";

    // Nothing is written or deleted while a multiplayer replay plays.
    MprPlaybackOn = 1;
    // The name is changed so that a write would show in the file. WriteStatusFile still returns
    // true, since skipping the write during a replay is no failure.
    std::strcpy(Cfg.gameName, "Changed");
    EXPECT_TRUE(WriteStatusFile());
    DeleteStatusFile();
    EXPECT_EQ(ReadWholeFile("host29999.txt"), text);
    MprPlaybackOn = 0;

    DeleteStatusFile();
    EXPECT_FALSE(PathExists("host29999.txt"));

    std::strcpy(Cfg.gamePort, "..");
    EXPECT_FALSE(WriteStatusFile());

    // As a guest the name is always guest.txt, so the bad port left in Cfg.gamePort no longer
    // matters.
    IsHost = 0;
    std::strcpy(Cfg.serverName, "Far Host");
    ASSERT_TRUE(WriteStatusFile());
    EXPECT_EQ(ReadWholeFile("guest.txt"),
              std::string("zyn=") + VersionText + "\nstatus=ingame\njoined=Far Host\n");
}
