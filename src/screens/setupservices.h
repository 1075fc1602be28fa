// What the race setup screen and the track choice ask of the session, the race screen and the
// program, which sit beside or above the menus: the program fills the table at start-up. An
// empty entry answers as a session without peers and without a race screen does.
#pragma once

#include <cstdint>

struct Screen;
struct MouseState;
struct PlayerJoin;

struct SetupServiceTable {
    // --- The game-packet bundle and the session ---
    void (*queuePacket)(const uint8_t* bytes, int length) = nullptr;
    void (*sendBundle)(int force) = nullptr;
    // The setup's tick machinery for one frame; the ms an idle rebase took off game time.
    uint32_t (*runTicks)() = nullptr;
    // The session reset to the single local connection, its ready marks cleared.
    void (*resetLocalSession)() = nullptr;
    void (*clearConnsReady)() = nullptr;
    int (*localReady)() = nullptr;
    int (*anyReady)() = nullptr;
    int (*connReady)(int conn) = nullptr;
    const char* (*localNickname)() = nullptr;
    // 1 when the action must wait (the reason shown): a guest connects, the track changes.
    int (*actionRefusal)(const char* action) = nullptr;
    int (*actionRefusal2)(const char* action) = nullptr;
    int (*connectingOrBusy)() = nullptr;
    int (*trackChanging)() = nullptr;
    int (*requestJoinRace)() = nullptr;
    // The local driver's join record as the profile and settings make it now.
    void (*localJoinRecord)(PlayerJoin& out) = nullptr;
    int (*requestAddAi)(int entry) = nullptr;
    // The race settings' texts.
    void (*lapsText)(char* out, int size, int code) = nullptr;
    void (*windText)(char* out, int size, int wind) = nullptr;
    void (*qualifyText)(char* out, int size, int minutes) = nullptr;
    // The session's allowed-car mask (20 bits) for the host's cars.
    void (*setAllowedCars)(uint32_t mask) = nullptr;
    // The status file for outside programs (multiplayer only).
    void (*writeStatusFile)() = nullptr;

    // --- The race screen, run from the setup screen while it exists ---
    int (*raceScreenExists)() = nullptr;
    void (*enterRaceScreen)(Screen* parent, int join) = nullptr;
    void (*raceScreenFrame)() = nullptr;
    void (*raceScreenKey)(int code) = nullptr;
    int (*raceScreenClick)(const MouseState& mouse) = nullptr;
};
extern SetupServiceTable SetupServices;
