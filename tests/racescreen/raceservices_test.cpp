// Race actions, the restart refusal, and players' cars loaded, added and removed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "hud/hud.h"
#include "net/bundle.h"
#include "net/statepacket.h"
#include "physics/car.h"
#include "physics/cargraphics.h"
#include "physics/physworld.h"
#include "physics/setup.h"
#include "race/carrace.h"
#include "race/packetqueue.h"
#include "race/packettypes.h"
#include "race/pitlane.h"
#include "race/session.h"
#include "racescreen/cameras.h"
#include "racescreen/sessionscene.h"
#include "render/carpieces.h"
#include "track/layout.h"
#include "track/services.h"
#include "track/world.h"

namespace {

// Gives a test a live session hosted here with three connections: 0 is the host, 1 an ordinary
// guest and 2 a guest with admin rights. One player is added per connection, so at the start
// player id n belongs to connection n - 1 and sits in slot n - 1. The tests rely on that mapping
// when they write ids into packets and indices into slot lookups.
class RaceActions : public ::testing::Test {
protected:
    SessionState s;
    void SetUp() override
    {
        // The hosted session is set up after the member s has been constructed, and the admin
        // right, the live mode and the players are then laid on top of it.
        SessionState::Hosting(3);
        Conns[2].Admin = 1;
        GameMode = GAME_MODE_LIVE;
        s.AddPlayer(0);                       // id 1
        s.AddPlayer(1, PLAYER_REMOTE_HUMAN);  // id 2
        s.AddPlayer(2, PLAYER_REMOTE_HUMAN);  // id 3
    }
};

// The check takes the sending connection and the raw packet. Guest 1 may spectate player 2 because
// that player is its own, but not player 3, who belongs to connection 2. Actions that touch the
// whole field are open to the host or an admin, while a vote is open to a guest as well.
TEST_F(RaceActions, WhoMayRunWhichAction)
{
    struct Case {
        const char* what;
        int conn;
        // The value b2 goes into the packet's third byte. Actions 7, 9 and 10 read it as a player
        // id, not as a slot index; the rows that address no single player leave it 0.
        uint8_t action, b2;
        bool allowed;
    };
    const Case cases[] = {
        {"the host spectates anyone", 0, 7, 2, true},
        {"a guest spectates its own player", 1, 7, 2, true},
        {"a guest spectates another's player", 1, 7, 3, false},
        {"a guest retires another's player", 1, 9, 1, false},
        {"a guest sends another's player to the pits", 1, 10, 3, false},
        {"a guest names an unknown player", 1, 7, 99, false},
        {"a guest sends every car to the pits", 1, 11, 0, false},
        {"an admin sends every car to the pits", 2, 11, 0, true},
        {"a guest clears the race-control texts", 1, 12, 0, false},
        {"the host clears the race-control texts", 0, 12, 0, true},
        {"a guest cancels everyone's votes", 1, 8, 0, false},
        {"a guest votes", 1, 1, 0, true},
    };
    for (const Case& c : cases) {
        const uint8_t packet[4] = {PKT_RACE_ACTION, c.action, c.b2, 0};
        EXPECT_EQ(RaceActionAllowed(c.conn, packet), c.allowed) << c.what;
    }
}

// Sends identical bytes twice, so the sender is the one thing that differs between the refused and
// the accepted packet.
TEST_F(RaceActions, RefusedThroughTheStreamChangesNothing)
{
    RaceScreenInstallHooks();
    const uint8_t spectate[4] = {PKT_RACE_ACTION, 7, 3, 0};
    // A refusal is charged to the sending connection's reject count and must leave the player list
    // as it was, which the unchanged count of 3 shows.
    EXPECT_EQ(HandleStatePacket(1, spectate, 4), STATE_BAD_SENDER);
    EXPECT_EQ(Conns[1].Rejects, 1u);
    EXPECT_EQ(s.race->PlayerCount, 3);
    // Player 3 belongs to connection 2, so the same bytes pass now and the player leaves the race:
    // the count falls from 3 to 2 and the id is no longer found.
    EXPECT_EQ(HandleStatePacket(2, spectate, 4), STATE_DONE);
    EXPECT_EQ(s.race->PlayerCount, 2);
    EXPECT_EQ(FindSlotById(*s.race, 3), -1);
    EXPECT_NE(SessionState::LastMessage().find("joined the spectators"), std::string::npos);
}

TEST_F(RaceActions, FalseStartSpectateMessage)
{
    // The fourth byte of action 9 is the reason for leaving. Reason 4 selects the false start
    // text, and the player is removed along with the message.
    const uint8_t leave[4] = {PKT_RACE_ACTION, 9, 2, 4};
    EXPECT_TRUE(RaceAction(s.screen.get(), leave, 0));
    EXPECT_EQ(SessionState::LastMessage(), "Driver2^8 - FALSE START - SPECTATE");
    EXPECT_EQ(FindSlotById(*s.race, 2), -1);
}

TEST_F(RaceActions, LeaveMessagesByReason)
{
    struct Case {
        int reason;
        const char* text;  // null: nothing printed
    };
    // Reason 0 removes the player silently; the other rows pair a reason with its text. The name
    // in the text comes from the player with id 2.
    const Case cases[] = {{0, nullptr},
                          {2, "Driver2^8 took the wrong route"},
                          {3, "Driver2^8 drove into a restricted area"},
                          {7, "Driver2^8 did not finish"}};
    for (const Case& c : cases) {
        // Each pass removes player 2, so the next one has to add a replacement. Its id is forced
        // to 2 because the packet and the lookup both use that id, whatever number AddPlayer
        // handed out.
        if (FindSlotById(*s.race, 2) < 0)
            s.AddPlayer(1, PLAYER_REMOTE_HUMAN, "Driver2").Join.PlayerId = 2;
        // Without the clearing, the silent reason could not be told from a message left over by
        // earlier steps.
        ClearMessages();
        const uint8_t leave[4] = {PKT_RACE_ACTION, 9, 2, uint8_t(c.reason)};
        RaceAction(s.screen.get(), leave, 1);
        EXPECT_EQ(FindSlotById(*s.race, 2), -1) << c.reason;
        EXPECT_EQ(SessionState::LastMessage(), c.text ? c.text : "") << c.reason;
    }
}

// The waiting time runs from the green light, not from the first step, and binds guests but not
// the host. Reaching the limit exactly is enough: 30 s with a limit of 30 gives code 0.
TEST_F(RaceActions, EarlyGuestRestartIsRefused)
{
    SessionKind = SESSION_RACE;
    HostRestartMin = 30;
    s.race->StartDelay = 10;
    struct Case {
        const char* what;
        int conn;
        int secondsAfterStart;
        int code;
    };
    const Case cases[] = {
        {"a guest 20 s after the start", 1, 20, 55},
        {"a guest 30 s after the start", 1, 30, 0},
        {"the host 20 s after the start", 0, 20, 0},
        {"the host 1 s after the start", 0, 1, 0},
    };
    for (const Case& c : cases) {
        // There are 100 steps to a second and the start delay is part of the count, so 20 s after
        // the start is step 100 * (10 + 20) = 3000 and 30 s is step 4000.
        s.race->StepCount = 100 * (10 + c.secondsAfterStart);
        EXPECT_EQ(RestartRefusalCode(c.conn), c.code) << c.what;
    }

    // The loop's last row left the race at 1 s after the start, so the 20 s moment is set again
    // before the vote itself is sent.
    s.race->StepCount = 100 * (10 + 20);
    const uint8_t vote[4] = {PKT_RACE_ACTION, 1, 0, 0};
    // The last argument is the connection the action came from; the direct reply below goes back
    // to that same connection.
    RaceAction(s.screen.get(), vote, 1);
    // A refused vote has two effects: action 8, the cancelling of votes, is queued as a race
    // action, and the voter alone gets a text explaining why.
    ASSERT_EQ(SessionState::Queued(PKT_RACE_ACTION).size(), 1u);
    EXPECT_EQ(SessionState::Queued(PKT_RACE_ACTION)[0], (Packet{PKT_RACE_ACTION, 8, 0, 0}));
    ASSERT_EQ(DirectSent().size(), 1u);
    EXPECT_EQ(DirectSent()[0].conn, 1);
    // The reply is a fixed 68 bytes: 4 leading bytes, then 64 bytes of room for the text, which is
    // read as a terminated string from offset 4.
    ASSERT_EQ(DirectSent()[0].bytes.size(), 68u);
    EXPECT_EQ(DirectSent()[0].bytes[0], 43);
    EXPECT_STREQ(reinterpret_cast<const char*>(DirectSent()[0].bytes.data() + 4),
                 "Too early to restart race");
}

TEST_F(RaceActions, RestartAfterAFinishWaitsForRstend)
{
    // Once there is a result, the wait is measured from the finish instead of the start. With a
    // delay of 10 s and a finish at 600 s, step 63900 is 29 s after it and refused, and step 64000
    // is exactly 30 s after it and allowed.
    SessionKind = SESSION_RACE;
    HostRestartEnd = 30;
    s.race->StartDelay = 10;
    s.race->ResultCount = 1;
    s.race->Results[0].TotalTime = 60000;  // finished 600 s after the start
    s.race->StepCount = 100 * (10 + 600 + 29);
    EXPECT_EQ(RestartRefusalCode(1), 55);
    s.race->StepCount = 100 * (10 + 600 + 30);
    EXPECT_EQ(RestartRefusalCode(1), 0);
}

// Cars going the wrong way are not "still racing", however fast they go: the count reads the
// steps spent facing against the path, not the wrong-way pass counter.
TEST_F(RaceActions, RestartAfterAFinishCountsCarsStillRacing)
{
    SessionKind = SESSION_RACE;
    HostRestartEnd = 30;
    s.race->StartDelay = 10;
    s.race->ResultCount = 1;
    s.race->Results[0].TotalTime = 60000;
    // The wait after the finish is already over at this step, so code 55 is out of the way and the
    // count of cars still racing decides the result.
    s.race->StepCount = 100 * (10 + 600 + 30);
    Car cars[2];
    for (int i = 0; i < 2; ++i) {
        // The cars go into slots 1 and 2; slot 0 is left without one. Both are marked as on the
        // grid and given a speed above their path reference, so direction is what separates them
        // in the checks below.
        s.race->Slots[1 + i].Car = &cars[i];
        RaceCarStateOf(&cars[i])->OnGrid = 1;
        cars[i].Speed = 30.0f;
        RaceOf(cars[i]).PathSpeedRef = 20.0f;
    }
    EXPECT_EQ(RestartRefusalCode(1), 56) << "two cars on the way to the flag";
    RaceOf(cars[1]).WrongWayCounter = 3;  // earlier backward passes, now driving on
    EXPECT_EQ(RestartRefusalCode(1), 56) << "the pass counter is not the wrong-way test";
    // Facing against the path takes the second car out of the count. Two cars still racing block a
    // restart with code 56, but the one that remains does not.
    RaceOf(cars[1]).WrongWaySteps = 40;
    EXPECT_EQ(RestartRefusalCode(1), 0) << "one car facing against the path";
    // The cars are locals of this test, while the slots and the per-car records outlive them. Both
    // links must be cut here, or they would keep pointing at dead objects.
    for (int i = 0; i < 2; ++i) {
        s.race->Slots[1 + i].Car = nullptr;
        ForgetRaceCarState(&cars[i]);
    }
}

// For 12 s after a multiplayer race's green light a driver may not join: the countdown text.
TEST_F(RaceActions, JoinCountdownJustAfterTheStart)
{
    // The global world pointer refers to this local, so it has to be cleared again before the test
    // returns.
    World world;
    TrackWorld = &world;
    struct Case {
        const char* what;
        int32_t sinceStart;  // steps after the green light
        int lights;
        int autocross;
        int lapsCode;
        int mp;
        int mprPlayback;
        const char* text;  // null: no countdown
    };
    // The remaining time is rounded up to whole seconds: 150 steps leave 10.5 s and show 11, 1199
    // steps leave 0.01 s and show 1, and at 1200 the text disappears. The last five rows each
    // change one condition of the first row, which shows that each condition is needed.
    const Case cases[] = {
        {"at the green light", 0, 4, 0, 5, 1, 0, "Join (12)"},
        {"1.5 s in", 150, 4, 0, 5, 1, 0, "Join (11)"},
        {"the last step", 1199, 4, 0, 5, 1, 0, "Join (1)"},
        {"12 s in", 1200, 4, 0, 5, 1, 0, nullptr},
        {"lights still red", 0, 3, 0, 5, 1, 0, nullptr},
        {"an autocross route", 0, 4, 1, 5, 1, 0, nullptr},
        {"practice", 0, 4, 0, 0, 1, 0, nullptr},
        {"offline", 0, 4, 0, 5, 0, 0, nullptr},
        {"a multiplayer replay", 0, 4, 0, 5, 1, 1, nullptr},
    };
    SessionKind = SESSION_RACE;
    s.race->StartDelay = 10;
    for (const Case& c : cases) {
        // With a 10 s delay the green light falls on step 1000, so the offset is added to that.
        s.race->StepCount = 1000 + c.sinceStart;
        world.StartLightState = c.lights;
        AutocrossActive = c.autocross;
        s.race->LapsCode = uint8_t(c.lapsCode);
        MpModeOn = c.mp;
        MprPlaybackOn = c.mprPlayback;
        const char* text = RaceTimeText("Join");
        // A null result is turned into a marker word first, because building a std::string from a
        // null pointer is undefined.
        EXPECT_EQ(std::string(text ? text : "(none)"), c.text ? c.text : "(none)") << c.what;
    }
    AutocrossActive = 0;
    MprPlaybackOn = 0;
    SessionKind = SESSION_NONE;
    TrackWorld = nullptr;
}

TEST(GridIndex, LowestFree)
{
    SessionState s;
    // Grid places 0, 1 and 3 are taken, so the lowest gap is 2, not the next place after the
    // highest.
    for (int g : {0, 1, 3})
        s.AddPlayer(0).Join.GridIndex = uint8_t(g);
    PlayerSlot& joining = s.AddPlayer(0);
    joining.Join.GridIndex = 0;
    // The joining player is already in the list with a place not yet decided. The value passed is
    // 4 - 1 = 3, which is both its own slot index and the number of players ahead of it.
    EXPECT_EQ(FreeGridIndex(s.race->PlayerCount - 1), 2);
}

// The name is matched against the car table and the path is built from the table's entry, not from
// the text given. That is why a lower-case code and a full car name both lead to VMA.veh, and why
// a valid code followed by further path text is refused.
TEST(PlayerCar, OnlyCarTableNamesBecomePaths)
{
    struct Case {
        const char* name;
        const char* path;  // null: refused
    };
    const Case cases[] = {
        {"VMA", "data\\veh\\VMA.veh"},
        {"vma", "data\\veh\\VMA.veh"},
        {"MAREK TOURING", "data\\veh\\VMA.veh"},
        {"..\\..\\cfg", nullptr},
        {"VMA/../../x", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        char path[64];
        EXPECT_EQ(PlayerCarPath(c.name, path, sizeof path), c.path != nullptr) << c.name;
        // The buffer starts uninitialised, so it is read only when a path was expected.
        if (c.path) {
            EXPECT_STREQ(path, c.path) << c.name;
        }
    }
}

TEST_F(VenueSession, UnknownCarIsNotLoaded)
{
    PlayerSlot& slot = AddDriver();
    std::snprintf(slot.Look.CarName, sizeof slot.Look.CarName, "../../x");
    // Set to 1 beforehand so that the failed load can be seen to clear it.
    state->race->CarsOk = 1;
    EXPECT_FALSE(LoadPlayerCar(0));
    EXPECT_EQ(slot.Car, nullptr);
    EXPECT_EQ(state->race->CarsOk, 0);
    EXPECT_EQ(SessionState::LastMessage(), "Could not load Driver1^8's car");
}

// The car's driver figure is the join's entry of the driver model: a car loaded with none
// (-1) carried no driver.
TEST_F(VenueSession, ALoadedCarTakesItsJoinsDriverFigure)
{
    // The graphics table is a global. A copy is kept so that the test can install its own and put
    // the previous one back at the end.
    const CarGraphicsTable saved = CarGraphics;
    InstallCarGraphics();
    // Figure 0 is a real entry of the model, distinct from the -1 that means none, so it is tested
    // next to a non-zero one.
    const uint8_t figures[] = {0, 3};
    for (int i = 0; i < 2; ++i) {
        PlayerSlot& slot = AddDriver(i == 0 ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI);
        slot.Join.DriverModel = figures[i];
        ASSERT_TRUE(LoadPlayerCar(i));
        const CarDrawData* draw = FindCarDrawData(*slot.Car);
        ASSERT_NE(draw, nullptr);
        EXPECT_EQ(draw->partAnimIndex, figures[i]) << "slot " << i;
    }
    // The draw data goes now: the cars outlive the table.
    for (int i = 0; i < 2; ++i)
        FreeCarDraw(*state->race->Slots[i].Car);
    CarGraphics = saved;
}

// Whether a late car gets a grid place depends on the start lights: below state 4 it joins the
// grid, at 4 it goes to the pits.
TEST_F(VenueSession, JoinDuringCountdownGoesToTheGridAfterGreenToThePits)
{
    AddDriver();
    state->race->LapsCode = 3;
    SessionKind = SESSION_RACE;
    ASSERT_TRUE(LoadPlayerCar(0));
    RaceStart(*state->screen, 0, 0, 0);
    ASSERT_LT(world.StartLightState, 4);

    AddDriver(PLAYER_LOCAL_AI);
    // The out parameter starts with the opposite of the expected answer, so a call that left it
    // untouched would fail the check.
    AddPlace place = ADD_IN_PITS;
    ASSERT_TRUE(AddRaceCar(1, &place));
    EXPECT_EQ(place, ADD_ON_GRID);
    EXPECT_EQ(state->race->Slots[1].Join.NoGridPlace, 0);
    // The first driver holds grid place 0, so the car joining during the countdown gets place 1.
    EXPECT_EQ(state->race->Slots[1].Join.GridIndex, 1);
    EXPECT_EQ(state->screen->Physics.Count, 2);

    world.StartLightState = 4;
    AddDriver(PLAYER_LOCAL_AI);
    ASSERT_TRUE(AddRaceCar(2, &place));
    EXPECT_EQ(place, ADD_IN_PITS);
    EXPECT_EQ(state->race->Slots[2].Join.NoGridPlace, 1);
    EXPECT_EQ(RaceCarStateOf(state->race->Slots[2].Car)->OnGrid, 0);

    // Removing takes the car from the slot and from the physics list, which holds the two earlier
    // cars afterwards. The slot itself can still be read.
    RemoveRaceCar(2);
    EXPECT_EQ(state->race->Slots[2].Car, nullptr);
    EXPECT_EQ(state->screen->Physics.Count, 2);
}

TEST_F(VenueSession, AddWithoutACarAnswersFalse)
{
    PlayerSlot& slot = AddDriver();
    slot.Look.CarName[0] = 0;
    AddPlace place = ADD_IN_PITS;
    // The place is filled in even though no car could be added: it changes from the pits to the
    // grid. A caller must therefore go by the return value, not by the place.
    EXPECT_FALSE(AddRaceCar(0, &place));
    EXPECT_EQ(place, ADD_ON_GRID);
}

TEST_F(VenueSession, ObjectHitByTheLocalDriversCar)
{
    AddDriver();
    PlayerSlot& remote = AddDriver(PLAYER_REMOTE_HUMAN);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(LoadPlayerCar(i));
    // The start puts the two cars in their places before the hits are reported, because a hit is
    // given as a position and matched to a car from that.
    RaceStart(*state->screen, 0, 0, 0);
    const Car& own = *state->race->Slots[0].Car;
    ReportObjectHit(own.Pos, 0.5f);
    ASSERT_EQ(SessionState::Queued(50).size(), 1u);
    EXPECT_EQ(SessionState::Queued(50)[0], (Packet{50, 1, 2, 0}));
    // The queue is not emptied between the two reports, so a count that stays at 1 means the
    // remote driver's hit added nothing.
    ReportObjectHit(remote.Car->Pos, 0.5f);
    EXPECT_EQ(SessionState::Queued(50).size(), 1u) << "only a local driver's hit is reported";
}

}  // namespace

namespace {

TEST_F(VenueSession, CarsReturnToThePitLane)
{
    AddDriver();
    AddDriver(PLAYER_LOCAL_AI);
    state->race->LapsCode = 3;
    SessionKind = SESSION_RACE;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(LoadPlayerCar(i));
    RaceStart(*state->screen, 0, 0, 0);
    GameMode = GAME_MODE_LIVE;
    const Car* first = state->race->Slots[0].Car;
    ASSERT_EQ(RaceCarStateOf(first)->OnGrid, 1);

    // Action 10 names one player by id, and id 1 is slot 0. The other car's grid mark must
    // survive.
    const uint8_t one[4] = {PKT_RACE_ACTION, 10, 1, 1};
    EXPECT_TRUE(RaceAction(state->screen.get(), one, 0));
    EXPECT_EQ(SessionState::LastMessage(), "Driver1^8 returned to the pit lane");
    EXPECT_EQ(RaceCarStateOf(first)->OnGrid, 0);
    EXPECT_EQ(RaceCarStateOf(state->race->Slots[1].Car)->OnGrid, 1);
    EXPECT_EQ(state->screen->Physics.Count, 2) << "a car already listed is not listed twice";

    // Action 11 addresses the whole field, so its player byte is 0. The first car is already in
    // the pit lane by now, and the second car's mark shows the effect.
    const uint8_t all[4] = {PKT_RACE_ACTION, 11, 0, 1};
    EXPECT_TRUE(RaceAction(state->screen.get(), all, 0));
    EXPECT_EQ(SessionState::LastMessage(), "All cars returned to the pit lane");
    EXPECT_EQ(RaceCarStateOf(state->race->Slots[1].Car)->OnGrid, 0);
}

}  // namespace

// A freed car's pit record goes with its race-screen record: a car made later at the same
// address starts with a fresh one.
TEST(RaceCarStates, ForgettingACarDropsItsPitRecord)
{
    Car car;
    // Both records are found by the car's address, so reusing this one object stands in for a new
    // car placed where an old one was freed.
    PitStateOf(&car)->SetupRequested = 1;
    RaceCarStateOf(&car)->OnGrid = 1;
    ForgetRaceCarState(&car);
    EXPECT_EQ(PitStateOf(&car)->SetupRequested, 0);
    EXPECT_EQ(RaceCarStateOf(&car)->OnGrid, 0);
    // The two lookups above asked for records again after the first clearing. They are dropped
    // once more because the car goes out of scope here.
    ForgetRaceCarState(&car);
}

namespace {

// Without a race screen every accessor answers nothing; with one they follow the own car, the
// viewed car, the view mode and the layout editor.
TEST_F(VenueSession, OwnAndViewedCarAccessorsAndTheExternalCamera)
{
    ASSERT_TRUE(OwnAndAiDrivers(1));
    RaceScreenRec& screen = *state->screen;
    RaceStart(screen, 0, 0, 0);
    Car* own = state->race->Slots[0].Car;
    Car* ai = state->race->Slots[1].Car;
    ASSERT_EQ(screen.OwnCar, own);

    // Mode 1 would count as an outside view if there were a screen, so the 0 below comes from the
    // missing screen and not from the mode.
    RaceScreen = nullptr;
    ViewMode = 1;
    EXPECT_EQ(ExternalCameraActive(), 0);
    EXPECT_EQ(IsPlayerCar(own), 0);
    EXPECT_EQ(ViewedCar(), nullptr);
    RaceScreen = &screen;

    EXPECT_EQ(IsPlayerCar(own), 1);
    EXPECT_EQ(IsPlayerCar(ai), 0);
    EXPECT_EQ(IsPlayerCar(nullptr), 0);
    EXPECT_EQ(ViewedCar(), own);
    SetViewedCar(screen, ai);
    EXPECT_EQ(ViewedCar(), ai);

    struct Case {
        int mode;
        int editor;
        int external;
    };
    // The follow camera (0) is not an outside view; the high and track cameras are.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}, {4, 0, 0}, {3, 1, 1}};
    for (const Case& c : cases) {
        ViewMode = c.mode;
        screen.EditorOpen = uint8_t(c.editor);
        EXPECT_EQ(ExternalCameraActive(), c.external)
            << "mode " << c.mode << " editor " << c.editor;
    }
    screen.EditorOpen = 0;
    ViewMode = 2;
}

TEST_F(VenueSession, DroppedOwnCarIsDrivenFromElsewhereAndTakenBackWithTheDefaultView)
{
    AddDriver();
    ASSERT_TRUE(LoadPlayerCar(0));
    RaceScreenRec& screen = *state->screen;
    RaceStart(screen, 0, 0, 0);
    Car* car = state->race->Slots[0].Car;
    ASSERT_EQ(screen.OwnCar, car);
    // A panel is opened first so that its closing can be seen when the car is dropped.
    InfoDisplayMode = 3;

    DropOwnCar();
    EXPECT_EQ(screen.OwnCar, nullptr);
    EXPECT_EQ(state->race->Slots[0].Car, car) << "the car stays in the race";
    EXPECT_EQ(car->IsRemote, 1);
    EXPECT_EQ(ViewMode, 2);
    EXPECT_EQ(InfoDisplayMode, 0);

    RaceOptions.DriverPosView = 1;
    // The live setup is made to differ from the bytes recorded at the start. The comparison
    // further down can then succeed only if taking the car back records the setup afresh.
    car->Setup.rearWing = uint8_t(car->Setup.rearWing + 3);
    ViewPlayerCar(0);
    EXPECT_EQ(screen.OwnCar, car);
    EXPECT_EQ(screen.ViewedCar, car);
    EXPECT_EQ(car->IsRemote, 0);
    EXPECT_EQ(ViewMode, 4) << "the default view with the driver's position view set";
    uint8_t setup[SETUP_BYTES];
    SetupToBytes(car->Setup, setup);
    EXPECT_EQ(std::memcmp(setup, RaceCarStateOf(car)->SetupAtStart, SETUP_BYTES), 0)
        << "the setup at the start is the car's own now";

    ViewPlayerCar(5);  // no such slot
    EXPECT_EQ(screen.OwnCar, car);
    ViewMode = 2;
}

TEST_F(VenueSession, CheckedViewModesFollowTheHostsCockpitRule)
{
    ASSERT_TRUE(OwnAndAiDrivers(1));
    RaceScreenRec& screen = *state->screen;
    RaceStart(screen, 0, 0, 0);
    struct Case {
        uint32_t hostFlags;
        int viewedSlot;
        int asked;
        int before;
        int result;
    };
    // With host flag 0x100 set, asking for mode 4 or 0 on the own car yields 3, while mode 1 is
    // still granted. The rule does not bind the view of another car (slot 1), and a mode outside
    // the range, such as 5 or -1, leaves the current one in place.
    const Case cases[] = {
        {0, 0, 4, 2, 4},     {0x100, 0, 4, 2, 3}, {0x100, 0, 0, 2, 3},  {0x100, 0, 1, 3, 1},
        {0x100, 1, 4, 2, 4}, {0, 0, 5, 1, 1},     {0x100, 0, -1, 1, 1},
    };
    for (const Case& c : cases) {
        RaceHostFlags = c.hostFlags;
        SetViewedCar(screen, state->race->Slots[c.viewedSlot].Car);
        ViewMode = c.before;
        SetViewModeChecked(c.asked);
        EXPECT_EQ(ViewMode, c.result)
            << "host flags " << c.hostFlags << " slot " << c.viewedSlot << " asked " << c.asked;
    }
    // The host flag is still 0x100 from the last row, and this first check depends on it: it
    // outweighs the driver's own preference for mode 4.
    RaceOptions.DriverPosView = 1;
    EXPECT_EQ(DefaultViewModeValue(), 3) << "the host forces the cockpit";
    RaceHostFlags = 0;
    EXPECT_EQ(DefaultViewModeValue(), 4);
    RaceOptions.DriverPosView = 0;
    EXPECT_EQ(DefaultViewModeValue(), 3);
    ViewMode = 2;
}

// A car taken out of a race while some result is unconfirmed puts the announcement off, as
// a finish does; confirmed results, qualifying and autocross are left alone.
TEST_F(VenueSession, RemovedCarMakesUnconfirmedResultsWait)
{
    struct Case {
        const char* what;
        int kind;
        int autocross;
        uint8_t resultFlags;
        uint32_t dueTick;
    };
    // The due tick lies 100 ticks after the executed tick: 1000 + 100 = 1100. Counting from the
    // race's own steps would give 105 instead. The other rows expect the 0 set beforehand to stay.
    const Case cases[] = {
        {"a race with a provisional result", SESSION_RACE, 0, RESULT_PROVISIONAL, 1100},
        {"a race with confirmed results", SESSION_RACE, 0, RESULT_CONFIRMED, 0},
        {"qualifying", SESSION_QUALIFY, 0, RESULT_PROVISIONAL, 0},
        {"autocross", SESSION_RACE, 1, RESULT_PROVISIONAL, 0},
    };
    for (const Case& c : cases) {
        state.reset();  // its end clears the globals the new one sets
        // Done as a separate step from the reset, since assigning alone would construct the new
        // state before destroying the old one.
        state = std::make_unique<SessionState>();
        SessionState::Hosting(2);
        GameMode = GAME_MODE_LIVE;
        AddDriver();
        PlayerSlot& guest = AddDriver(PLAYER_REMOTE_HUMAN);
        guest.Join.Conn = 1;
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(LoadPlayerCar(i)) << c.what;
        SessionKind = c.kind;
        RaceStart(*state->screen, 0, 0, 0);
        RaceRecord& race = *state->race;
        race.ResultCount = 1;
        race.Results[0].ResultFlags = c.resultFlags;
        // Due in game ticks, as the tick step compares it, not in the race's steps.
        race.StepCount = 5;
        ExecutedTick = 1000;
        RacePackets.RunningTick = RunningTick;
        race.ResultsDueTick = 0;
        // The connection's vote and its in-race mark are set in each pass, because removing the
        // car has to clear both whether or not the results are put off.
        Conns[1].InRaceVote = VOTE_RESTART;
        Conns[1].CarInRace = 1;
        AutocrossActive = c.autocross;
        RemoveRaceCar(1);
        AutocrossActive = 0;
        EXPECT_EQ(race.ResultsDueTick, c.dueTick) << c.what;
        EXPECT_EQ(Conns[1].InRaceVote, 0) << c.what;
        EXPECT_EQ(Conns[1].CarInRace, 0) << c.what;
    }
}

TEST_F(VenueSession, RemovingTheOwnCarDropsIt)
{
    ASSERT_TRUE(OwnAndAiDrivers(1));
    RaceScreenRec& screen = *state->screen;
    RaceStart(screen, 0, 0, 0);
    // View and panel start at values other than those expected afterwards, so both resets are
    // visible. The view then moves to the car that is left.
    ViewMode = 3;
    InfoDisplayMode = 4;
    RemoveRaceCar(0);
    EXPECT_EQ(screen.OwnCar, nullptr);
    EXPECT_EQ(InfoDisplayMode, 0) << "the own car's panel closes";
    EXPECT_EQ(ViewMode, 2);
    EXPECT_EQ(screen.ViewedCar, state->race->Slots[1].Car);
}

}  // namespace
