// What the connection list and its actions need of the multiplayer session and the race
// screen, which sit beside the menus: the connections as the list shows them and the ways to
// send a packet. The program fills the table at start-up; an empty entry sends nothing and
// shows only the local connection.
#pragma once

#include <cstdint>

struct Car;
struct Screen;

// One connection as the list shows it.
struct SetupConnInfo {
    uint8_t Ucid = 0;  // the connection's id byte; the host's is 0
    uint8_t Ready = 0;
    uint8_t Admin = 0;
    uint8_t SetupOffered = 0;  // it has sent a setup that may be saved
    char Nickname[32] = {};    // 24 bytes of name, then 8 of plate
    char UserName[24] = {};
};

struct SetupConnHookTable {
    int (*ConnCount)() = nullptr;
    // The connection of index; false for an index outside the table.
    bool (*Conn)(int index, SetupConnInfo& out) = nullptr;
    // The connection shown at a display position (empty: in table order).
    int (*ConnAtPosition)(int position) = nullptr;
    // The connection's offered setup was saved.
    void (*ClearSetupOffered)(int index) = nullptr;
    // The game-packet bundle: queue a packet, send the bundle.
    void (*QueueGamePacket)(const uint8_t* bytes, int length) = nullptr;
    void (*SendGameBundle)(int force) = nullptr;
    // To the host (handled here on the host); a packet straight to one connection.
    void (*SendToHost)(const uint8_t* bytes, int length) = nullptr;
    void (*SendDirectPacket)(int conn, const uint8_t* bytes, int length) = nullptr;
    // The host options screen as the owner's child.
    void (*HostOptionsOpen)(Screen* owner) = nullptr;
    // The race screen: whether one runs, its pending update, the car it follows.
    int (*RaceScreenRuns)() = nullptr;
    void (*SetRaceScreenPending)() = nullptr;
    void (*SetViewedCar)(Car* car) = nullptr;
};
extern SetupConnHookTable SetupConnHooks;

// Packets of the connection actions: byte 0 the type.
inline constexpr int PKT_TIMING_STATE_BYTES = 20;
// The row height of the connection list: 0.05, shrunk so that more than 24 rows fit.
float ConnectionRowHeight(int connections);
// Whether the kick and ban columns show: for an admin, or when the host lets guests vote.
bool KickColumnsShown(bool localAdmin, uint32_t hostFlags);
