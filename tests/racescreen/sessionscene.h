// A race screen over a race record of players, offline or as a host with guest connections;
// the packets the race queues and sends direct are captured. VenueSession adds a written
// venue, loaded, and the default cars' files, so that players' cars load and take their
// places as in the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/packetcapture.h"
#include "common/venuefolder.h"
#include "core/gametime.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/hostsetup.h"
#include "net/sessionutil.h"
#include "race/lesson.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "racescreen/raceservices.h"
#include "racescreen/racestart.h"
#include "render/frame.h"
#include "track/world.h"
#include "track/worldload.h"
#include "zyndata/default_cars.h"

using Packet = std::vector<uint8_t>;

struct DirectPacket {
    int conn;
    Packet bytes;
};

inline std::vector<DirectPacket>& DirectSent()
{
    static std::vector<DirectPacket> sent;
    return sent;
}

// The race screen, the record and the connections, reset to an offline session of no players.
struct SessionState {
    PacketCapture capture;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    std::unique_ptr<RaceScreenRec> screen = std::make_unique<RaceScreenRec>();

    SessionState()
    {
        DirectSent().clear();
        RacePackets.SendToConn = [](int conn, const uint8_t* bytes, int length) {
            DirectSent().push_back({conn, Packet(bytes, bytes + length)});
        };
        RaceRecordInit(*race, 0);
        CurrentRace = race.get();
        screen->Running = 1;
        RaceScreen = screen.get();
        Offline();
        ClearMessages();
    }
    ~SessionState()
    {
        RacePlayersRelease(*race);
        CurrentRace = nullptr;
        RaceScreen = nullptr;
        Offline();
        GameMode = GAME_MODE_NONE;
        SessionKind = SESSION_NONE;
        StartDelaySeconds = 0;
        LessonState = 0;
        GuestConnecting = 0;
        GuestJoinPending = 0;
        RaceOptions = RaceSessionOptions{};
        HostRestartMin = 60;
        HostRestartEnd = 30;
    }
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    static void Offline()
    {
        ResetMpSession(1, 0);
        MpModeOn = 0;
        IsHost = 0;
        VoteResult = 0;
        VoteCountdown = 0;
        EmptyVoteSent = 0;
    }
    // A hosted session of count connections (0 the host); the game mode stays.
    static void Hosting(int count)
    {
        const int mode = GameMode;
        ResetMpSession(count, 0);
        GameMode = mode;
        MpModeOn = 1;
        IsHost = 1;
    }

    // Appends a player of the connection; its id is its slot index + 1.
    PlayerSlot& AddPlayer(int conn, int type = PLAYER_LOCAL_HUMAN, const char* name = nullptr)
    {
        const int i = race->PlayerCount++;
        PlayerSlot& slot = race->Slots[i];
        slot = PlayerSlot{};
        slot.Join.Conn = uint8_t(conn);
        slot.Join.Type = uint8_t(type);
        slot.Join.PlayerId = uint8_t(i + 1);
        slot.Join.GridIndex = uint8_t(i);
        std::snprintf(slot.Join.Name, sizeof slot.Join.Name, "%s",
                      name ? name : ("Driver" + std::to_string(i + 1)).c_str());
        return slot;
    }

    static std::vector<Packet> Queued(int type)
    {
        std::vector<Packet> out;
        for (const Packet& p : PacketCapture::Queued())
            if (!p.empty() && p[0] == type)
                out.push_back(p);
        return out;
    }
    static std::string LastMessage()
    {
        const int n = MessageLineCount();
        const char* text = n > 0 ? MessageLineText(n - 1) : nullptr;
        return text ? text : "";
    }
};

class VenueSession : public VenueFolderTest {
protected:
    static void SetUpTestSuite()
    {
        VenueFolderTest::SetUpTestSuite();
        std::string error;
        carsWritten = WriteDefaultCars("data", &error);
        EXPECT_TRUE(carsWritten) << error;
    }
    void SetUp() override
    {
        VenueFolderTest::SetUp();
        ASSERT_TRUE(carsWritten);
        const int venue = TrackIndex("Kestle Park");
        ASSERT_GE(venue, 0);
        WorldInit(world);
        ASSERT_TRUE(
            WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0));
        RaceScreenInstallHooks();
        state = std::make_unique<SessionState>();
    }
    void TearDown() override
    {
        state.reset();
        WorldFree(world);
    }

    // A player of connection 0 driving the demo touring car.
    PlayerSlot& AddDriver(int type = PLAYER_LOCAL_HUMAN)
    {
        PlayerSlot& slot = state->AddPlayer(0, type);
        std::snprintf(slot.Look.CarName, sizeof slot.Look.CarName, "VMA");
        slot.Join.PitOptions[0] = 50;
        return slot;
    }
    // The own driver and aiCount AI drivers behind it, every car loaded.
    bool OwnAndAiDrivers(int aiCount)
    {
        AddDriver();
        for (int i = 0; i < aiCount; ++i)
            AddDriver(PLAYER_LOCAL_AI);
        for (int i = 0; i <= aiCount; ++i)
            if (!LoadPlayerCar(i))
                return false;
        return true;
    }

    // Enters the race screen as the program enters a live session of the record's players at
    // game time 0; the screen entered, null when none was.
    static RaceScreenRec* EnterLiveSession()
    {
        SessionKind = SESSION_RACE;
        GameMode = GAME_MODE_LIVE;
        ResetClearModes();
        BundleReset();
        GameTimeMs = 0;
        EnterRaceScreen(nullptr, RACE_ENTRY_SETUP, 0);
        return RaceScreen;
    }

    World world;
    std::unique_ptr<SessionState> state;
    inline static bool carsWritten = false;
};
