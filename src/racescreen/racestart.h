// Starting a session on the loaded race record, placing its cars, and ending or restarting it
// by votes. The votes are counted inside the synchronised tick, so every machine ends or
// restarts the session at the same tick.
#pragma once

#include <cstdint>

struct RaceScreenRec;

// The start delay of the current or last session (s); the race record keeps a copy.
extern int StartDelaySeconds;
// The decided vote: 0 none, 1 end the session, 2 restart, 3 qualify. It is the network's
// in-race vote kind under another name, so the sync check and VoteRunning see it.
extern int& VoteResult;
// Ticks (0.01 s) before the decided vote is carried out.
extern int VoteCountdown;
// A new guest is joining: votes wait while it is set (GuestConnecting is the network's).
extern int GuestJoinPending;
// The host has broadcast the decision of a session without players.
extern int EmptyVoteSent;
// The escape menu's test drive: the next start renames the first local driver.
extern int TestDriveRequest;
// A key-pressed vote action that waits for a connecting guest, 0 none.
extern int PendingVoteAction;

// Options of the program's configuration that the session reads; the shell copies them in.
struct RaceSessionOptions {
    int SprAutoSave = 0;    // 0 no, 1 yes, 2 keep: save single-player replays
    int MprAutoSave = 0;    // the same for multiplayer replays
    int UpdatePath = 0;     // 0 no, 1 local drivers, 2 every driver lays path knowledge
    int DriverPosView = 0;  // the default view sits at the driver's eyes
};
extern RaceSessionOptions RaceOptions;

enum VoteValue { VOTE_NONE = 0, VOTE_END = 1, VOTE_RESTART = 2, VOTE_QUALIFY = 3 };

// What decides the start delay of a live session.
struct StartDelayInput {
    int players = 0;
    int multiplayer = 0;
    int lessonRunning = 0;
    int autocross = 0;
    int qualifying = 0;
    int lapsCode = 0;
    int current = 0;  // StartDelaySeconds as it stands
};
// Seconds: a lesson of at most one player keeps the current delay; autocross 6; a race
// 12 + players / 2 online or 8 + players / 2 offline; qualifying and practice 3.
int StartDelayFor(const StartDelayInput& in);

// The vote that the connections' votes decide: the host's (connection 0) at once; else the
// highest vote that at least (n + 1) / 2 of the n connections with a player in the race cast.
// votes[i] is connection i's vote, inRace[i] nonzero when it has a player in the race.
int CountVotes(const uint8_t* votes, const uint8_t* inRace, int connCount);
// Ticks between a decision and its effect: multiplayer 100 with at most one connection, 300
// with more; offline 0 for an end, 100 for a restart or qualifying.
int VoteCountdownFor(int vote, int multiplayer, int connCount);

struct PlayerSlot;
struct FxVector;

// The viewed-car kind of a slot while placing cars: its player type, or PLAYER_SEEK_VIEWED for
// the player a replay seek remembered (the highest priority).
inline constexpr int PLAYER_SEEK_VIEWED = 5;
int ViewedCarKind(const RaceScreenRec& screen, const PlayerSlot& slot);
// Where a hot-lapping car starts: at the layout route's last gate when the route has gates,
// else at the timing path's last timing line (the last split, or the finish without splits).
// False (nothing set) when neither exists.
bool HotLapStartPosition(FxVector& pos, float& heading);

// Starts the session. startStep: the step counter the session starts from.
void RaceStart(RaceScreenRec& screen, int isReplay, int join, int startStep);
// Puts one player's car at its start on the grid or in the pits.
void PlaceRaceCar(RaceScreenRec& screen, int slotIndex, int inPits, int keepPosition);
// A car reset to the pits during a session.
void ResetCarToPits(RaceScreenRec& screen, int slotIndex);
// Once per tick inside the tick loop: counts the votes and carries out a decided one.
void SessionVoteStep(RaceScreenRec& screen);
// The host's work when a vote is decided.
void VoteDecidedHost(int vote);
// Actions 1 join, 2 enter the pits, 3 spectate, 4 restart, 5 qualify, 6 end. fromKey limits
// key presses to one per 1000 ms of game time.
void RaceScreenVoteKey(int action, int fromKey);
// A connection's vote arrived through the game stream; the same vote again withdraws it.
void VoteNotice(int conn, int vote, const char* format);
// The offline restart: early in the start countdown it leaves the session instead.
void SessionRestart(RaceScreenRec& screen);
void RequestSessionRestart();
// The restart key.
void RestartKeyAction(RaceScreenRec& screen, int action);
