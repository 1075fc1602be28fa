// Session start, votes and the offline restart.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/gametime.h"
#include "net/bundle.h"
#include "physics/car.h"
#include "physics/physworld.h"
#include "race/pitlane.h"
#include "racescreen/sessionscene.h"
#include "track/services.h"
#include "zyndata/racingline_file.h"

namespace {

TEST(StartDelay, FollowsTheSessionKind)
{
    struct Case {
        const char* what;
        // The values are positional. Read against the rows they are: players, online, lesson,
        // autocross, qualifying, laps code, and the delay already set.
        StartDelayInput in;
        int seconds;
    };
    // A lesson with a single player keeps its 7 s even when autocross is set as well; with a
    // second player that value is dropped and 9 comes out. Going online raises the five-player
    // race from 10 to 14.
    const Case cases[] = {
        {"offline race, 5 players", {5, 0, 0, 0, 0, 10, 0}, 10},
        {"online race, 5 players", {5, 1, 0, 0, 0, 10, 0}, 14},
        {"offline race, 1 player", {1, 0, 0, 0, 0, 3, 0}, 8},
        {"qualifying", {5, 1, 0, 0, 1, 10, 0}, 3},
        {"practice", {5, 0, 0, 0, 0, 0, 0}, 3},
        {"autocross", {5, 0, 0, 1, 0, 10, 0}, 6},
        {"lesson alone keeps the delay", {1, 0, 1, 1, 0, 10, 7}, 7},
        {"lesson with two players", {2, 0, 1, 0, 0, 10, 7}, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartDelayFor(c.in), c.seconds) << c.what;
}

TEST(Votes, MajorityOfConnectionsInTheRace)
{
    struct Case {
        const char* what;
        // Votes and in-race marks are indexed by connection, with the host at 0. The values used
        // are 1 for end, 2 for restart and 3 for qualify.
        uint8_t votes[4];
        uint8_t inRace[4];
        int count;
        int decision;
    };
    // With three connections in the race, one vote each for two options decides nothing, while two
    // of three alike do. The host's vote wins even against two others and without being in the
    // race itself. With nobody in the race, a lone vote is not a majority.
    const Case cases[] = {
        {"two in the race, one restart vote", {0, 2}, {1, 1}, 2, VOTE_RESTART},
        {"the host decides at once", {1, 2, 2}, {0, 1, 1}, 3, VOTE_END},
        {"restart and qualify once each of three", {0, 2, 3, 0}, {0, 1, 1, 1}, 4, VOTE_NONE},
        {"a second qualify vote decides qualify", {0, 2, 3, 3}, {0, 1, 1, 1}, 4, VOTE_QUALIFY},
        {"a spectator's vote does not count", {0, 0, 2, 2}, {0, 1, 0, 0}, 4, VOTE_NONE},
        {"nobody in the race", {0, 2}, {0, 0}, 2, VOTE_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountVotes(c.votes, c.inRace, c.count), c.decision) << c.what;
}

// The countdown is in ticks of 10 ms. A second connection stretches a restart from 1 s to 3 s, and
// an end decided offline has no wait at all.
TEST(Votes, CountdownBySession)
{
    EXPECT_EQ(VoteCountdownFor(VOTE_RESTART, 1, 1), 100);
    EXPECT_EQ(VoteCountdownFor(VOTE_RESTART, 1, 2), 300);
    EXPECT_EQ(VoteCountdownFor(VOTE_END, 0, 1), 0);
    EXPECT_EQ(VoteCountdownFor(VOTE_QUALIFY, 0, 1), 100);
}

// Drives the vote logic tick by tick through SessionVoteStep, on a session in live mode without
// loaded cars.
class SessionVotes : public ::testing::Test {
protected:
    SessionState s;
    void SetUp() override { GameMode = GAME_MODE_LIVE; }
};

TEST_F(SessionVotes, GuestRestartVoteRestartsAfterThreeSeconds)
{
    SessionState::Hosting(2);
    s.AddPlayer(0);
    s.AddPlayer(1, PLAYER_REMOTE_HUMAN);
    // Starting from qualifying lets the later check show that a restart vote leads to a race. The
    // step count of 5000 is a marker that a restart sets back to 0.
    SessionKind = SESSION_QUALIFY;
    s.race->StepCount = 5000;
    VoteNotice(1, VOTE_RESTART, "%s^8 voted to RESTART");
    SessionVoteStep(*s.screen);
    EXPECT_EQ(VoteResult, VOTE_RESTART);
    EXPECT_EQ(VoteCountdown, 300);
    // The step above made the decision and set the countdown to 300. This loop runs 299 more
    // steps, and the single step after it is the 300th, on which the restart happens.
    for (int tick = 1; tick < 300; ++tick)
        SessionVoteStep(*s.screen);
    EXPECT_EQ(s.race->StepCount, 5000) << "restarted before 300 ticks";
    SessionVoteStep(*s.screen);
    EXPECT_EQ(s.race->StepCount, 0);
    EXPECT_EQ(SessionKind, SESSION_RACE);
    EXPECT_EQ(GameMode, GAME_MODE_LIVE);
    EXPECT_EQ(VoteResult, VOTE_NONE);
    EXPECT_EQ(Conns[1].InRaceVote, 0) << "a new start clears the votes";
}

// The host has no player here, so three connections count. One vote for each option leaves it
// open, and the second qualify vote makes two of three.
TEST_F(SessionVotes, ThreeConnectionsNeedTwoVotesAlike)
{
    SessionState::Hosting(4);
    for (int conn = 1; conn <= 3; ++conn)
        s.AddPlayer(conn, PLAYER_REMOTE_HUMAN);
    VoteNotice(1, VOTE_RESTART, nullptr);
    VoteNotice(2, VOTE_QUALIFY, nullptr);
    SessionVoteStep(*s.screen);
    EXPECT_EQ(VoteResult, VOTE_NONE);
    VoteNotice(3, VOTE_QUALIFY, nullptr);
    SessionVoteStep(*s.screen);
    EXPECT_EQ(VoteResult, VOTE_QUALIFY);
}

TEST_F(SessionVotes, OfflineEndVoteEndsOnTheSameTick)
{
    s.AddPlayer(0);
    SessionKind = SESSION_RACE;
    // An offline end has a countdown of 0, so the one step below both decides the vote and carries
    // it out.
    VoteNotice(0, VOTE_END, "%s^8 voted to END RACE");
    SessionVoteStep(*s.screen);
    EXPECT_EQ(GameMode, GAME_MODE_NONE);
    EXPECT_EQ(SessionKind, SESSION_NONE);
    EXPECT_EQ(s.screen->Running, 0);
}

int endedCalls = 0;
// The value -1 marks that the hook has not run, which keeps it apart from the 0 reported for an
// offline session.
int endedMultiplayer = -1;

TEST_F(SessionVotes, EndOfTheSessionTellsTheShellWhetherItWasMultiplayer)
{
    struct Case {
        int connections;  // 0 offline
        int ticks;        // until the end is carried out
    };
    // The ticks are the countdown plus the step that takes the decision: 0 + 1 offline, 100 + 1
    // with the host alone and 300 + 1 with a guest.
    const Case cases[] = {{0, 1}, {1, 101}, {2, 301}};
    RaceScreenHooks.sessionEnded = [](int multiplayer) {
        ++endedCalls;
        endedMultiplayer = multiplayer;
    };
    for (const Case& c : cases) {
        SessionState state;
        GameMode = GAME_MODE_LIVE;
        if (c.connections)
            SessionState::Hosting(c.connections);
        state.AddPlayer(0);
        endedCalls = 0;
        endedMultiplayer = -1;
        VoteNotice(0, VOTE_END, nullptr);
        // Stops one step short of the end, so that the next check catches a session that ends too
        // early.
        for (int t = 0; t < c.ticks - 1; ++t)
            SessionVoteStep(*state.screen);
        EXPECT_EQ(endedCalls, 0) << c.connections << " connections: ended early";
        SessionVoteStep(*state.screen);
        EXPECT_EQ(state.screen->Running, 0) << c.connections;
        EXPECT_EQ(endedCalls, 1) << c.connections;
        EXPECT_EQ(endedMultiplayer, c.connections ? 1 : 0) << c.connections;
    }
    // The hook is global and would otherwise still be called by tests that run later.
    RaceScreenHooks.sessionEnded = nullptr;
}

TEST_F(SessionVotes, GuestJoiningHoldsTheVote)
{
    s.AddPlayer(0);
    VoteNotice(0, VOTE_END, nullptr);
    // While a join is pending the step does not act on the vote but keeps it. Once the flag is
    // cleared, the next step ends the session without a new vote.
    GuestJoinPending = 1;
    SessionVoteStep(*s.screen);
    EXPECT_EQ(s.screen->Running, 1);
    GuestJoinPending = 0;
    SessionVoteStep(*s.screen);
    EXPECT_EQ(s.screen->Running, 0);
}

TEST_F(SessionVotes, SameVoteAgainWithdrawsItAndGuestsAreNamed)
{
    SessionState::Hosting(2);
    // No player was added for connection 1, so the notice has to take the name from the
    // connection.
    std::snprintf(Conns[1].Nickname, 24, "Guest");
    VoteNotice(1, VOTE_RESTART, "%s^8 voted to RESTART");
    EXPECT_EQ(Conns[1].InRaceVote, VOTE_RESTART);
    EXPECT_EQ(SessionState::LastMessage(), "Guest^8 voted to RESTART");
    VoteNotice(1, VOTE_RESTART, "%s^8 voted to RESTART");
    EXPECT_EQ(Conns[1].InRaceVote, 0);
    GuestConnecting = 1;
    VoteNotice(1, VOTE_END, "%s^8 voted to END RACE");
    EXPECT_EQ(Conns[1].InRaceVote, 0) << "votes wait while a guest connects";
}

TEST_F(SessionVotes, VoteKeysWaitForAConnectingGuestAndIgnoreRepeats)
{
    GameTimeMs = 100000;
    GuestConnecting = 1;
    RaceScreenVoteKey(6, 1);
    EXPECT_EQ(PendingVoteAction, 6);
    GuestConnecting = 0;
    // The first byte of the bundle's frame grows when a packet is queued, so comparing it before
    // and after a key tells whether a vote was sent.
    const uint8_t before = Bundle.Frame[0];
    // This call sends the action held back while the guest was connecting and clears it.
    RaceScreenVoteKey(6, 0);
    EXPECT_EQ(PendingVoteAction, 0);
    EXPECT_GT(Bundle.Frame[0], before) << "the end vote is queued";
    const uint8_t queued = Bundle.Frame[0];
    GameTimeMs += 999;
    RaceScreenVoteKey(6, 1);
    EXPECT_EQ(Bundle.Frame[0], queued) << "a key within 1000 ms is ignored";
    // That makes exactly 1000 ms since the vote was sent, and the key is accepted again at that
    // point.
    GameTimeMs += 1;
    RaceScreenVoteKey(6, 1);
    EXPECT_GT(Bundle.Frame[0], queued);
    GameTimeMs = 0;
}

TEST_F(SessionVotes, EarlyRestartLeavesTheSession)
{
    struct Case {
        int screenSteps;
        bool leaves;
    };
    // A 3 s delay: the lights are out after 300 steps, and a restart is worth it 2 s later.
    const Case cases[] = {{150, true}, {500, true}, {501, false}};
    for (const Case& c : cases) {
        StartDelaySeconds = 3;
        GameMode = GAME_MODE_LIVE;
        SessionKind = SESSION_RACE;
        // Leaving clears the running mark, so it is set again for each pass, together with the
        // mode, session kind and lesson state.
        s.screen->Running = 1;
        s.screen->ScreenSteps = c.screenSteps;
        LessonState = 0;
        // The limit is 100 * (3 + 2) = 500 steps. Exactly 500 still leaves the session, and 501 is
        // the first count that restarts it.
        SessionRestart(*s.screen);
        EXPECT_EQ(s.screen->Running == 0, c.leaves) << c.screenSteps;
        EXPECT_EQ(LessonState, c.leaves ? 2 : 3) << c.screenSteps;
    }
}

TEST_F(SessionVotes, JoiningKeepsTheHostsDelay)
{
    SessionState::Hosting(2);
    // Makes this machine the guest at connection 1, so the start must take over the delay and the
    // 700 steps already run instead of working them out anew.
    LocalConnIndex = 1;
    s.AddPlayer(0, PLAYER_REMOTE_HUMAN);
    StartDelaySeconds = 14;
    RaceStart(*s.screen, 0, 1, 700);
    EXPECT_EQ(StartDelaySeconds, 14);
    EXPECT_EQ(s.race->StartDelay, 14);
    EXPECT_EQ(s.race->StepCount, 700);
    LocalConnIndex = 0;
}

TEST_F(VenueSession, OfflineStartPlacesEveryCarOnTheGrid)
{
    // The local human goes into slot 2, so finding the own car cannot succeed by simply taking the
    // first slot.
    for (int i = 0; i < 5; ++i)
        AddDriver(i == 2 ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI);
    state->race->LapsCode = 3;
    SessionKind = SESSION_RACE;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(LoadPlayerCar(i)) << i;
    RaceScreenRec& screen = *state->screen;
    RaceStart(screen, 0, 0, 0);

    EXPECT_EQ(StartDelaySeconds, 10);
    EXPECT_EQ(state->race->StartDelay, 10);
    EXPECT_EQ(GameMode, GAME_MODE_LIVE);
    EXPECT_EQ(world.StartLightState, 0);
    // The lights begin 3 s before the start, and a race adds a random wait of up to 3 s.
    EXPECT_EQ(world.StartCountdownMs + world.StartRandomDelayMs, 7000);
    EXPECT_EQ(screen.OwnCar, state->race->Slots[2].Car);
    EXPECT_EQ(screen.ViewedCar, state->race->Slots[2].Car);
    EXPECT_EQ(screen.Physics.Count, 5);
    for (int i = 0; i < 5; ++i) {
        const Car* car = state->race->Slots[i].Car;
        FxVector start;
        float heading = 0.0f;
        GetStartPosition(start, heading, i, 0);
        EXPECT_NEAR(car->Pos.x, start.x, 65536) << i;
        EXPECT_NEAR(car->Pos.y, start.y, 65536) << i;
        EXPECT_EQ(RaceCarStateOf(car)->OnGrid, 1) << i;
        EXPECT_EQ(car->Handbrake, 1.0f);
    }
}

// A car put in the pits with its limiter on limits to the same speed as a car whose driver
// switched it on: the track's pit speed byte, on every machine.
TEST_F(VenueSession, APitStartSetsTheLimiterAsItsButtonDoes)
{
    // Both conditions are needed for the comparison to mean something: without a pit zone or with
    // a limit of 0, equal values could simply be two unset ones.
    ASSERT_GT(world.PitZoneCount, 0);
    ASSERT_NE(PitLimiterSetting(), 0);
    AddDriver();
    ASSERT_TRUE(LoadPlayerCar(0));
    Car& car = *state->race->Slots[0].Car;
    // The limiter is switched on before the car is placed, since the placing is what has to set
    // the speed.
    car.CarFlags |= CARF_PIT_LIMITER;
    PlaceRaceCar(*state->screen, 0, 1, 0);
    const uint8_t placed = car.PitLimiterKmh;
    EXPECT_EQ(placed, PitLimiterSetting());
    // The limiter is switched off and on again so that the final speed comes from the button's
    // path and is not left over from the placing.
    car.CarInputs[CAR_INPUT_PIT_LIMITER] = 1;
    CarToggleRequests(&car);  // off
    car.CarInputs[CAR_INPUT_PIT_LIMITER] = 1;
    CarToggleRequests(&car);  // on again
    EXPECT_EQ(car.PitLimiterKmh, placed);
}

}  // namespace

namespace {

// A restart or qualifying decision shows each AI driver's fuel plan for the next session; an
// end decision does not.
TEST_F(VenueSession, RestartDecisionShowsTheAiFuelPlans)
{
    AddDriver();
    AddDriver(PLAYER_LOCAL_AI);
    state->race->LapsCode = 3;
    SessionKind = SESSION_RACE;
    GameMode = GAME_MODE_LIVE;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(LoadPlayerCar(i)) << i;
    ASSERT_NE(state->race->Slots[1].Ai, nullptr);
    std::string error;
    // A racing line is built from the AI driver's car before the start; if that fails, the test
    // stops and shows the reason.
    ASSERT_TRUE(WriteWorldLine(world, *state->race->Slots[1].Car, nullptr, &error)) << error;
    RaceStart(*state->screen, 0, 0, 0);
    // Counts the message lines that carry a fuel plan, skipping lines without text.
    auto fuelLines = [] {
        int n = 0;
        for (int i = 0; i < MessageLineCount(); ++i)
            if (const char* text = MessageLineText(i))
                n += std::string(text).find(" : lap fuel ") != std::string::npos ? 1 : 0;
        return n;
    };
    // Messages from the start are cleared, so the one line counted afterwards stems from the
    // decision. One line is right because only slot 1 has an AI driver.
    ClearMessages();
    VoteNotice(0, VOTE_RESTART, nullptr);
    SessionVoteStep(*state->screen);
    ASSERT_EQ(VoteResult, VOTE_RESTART);
    EXPECT_EQ(fuelLines(), 1);

    // The decided restart is still counting down. It is dropped together with its vote, so that
    // the next step decides on the end vote alone.
    VoteResult = VOTE_NONE;
    ClearMessages();
    Conns[0].InRaceVote = 0;
    VoteNotice(0, VOTE_END, nullptr);
    SessionVoteStep(*state->screen);
    EXPECT_EQ(fuelLines(), 0);
}

}  // namespace
