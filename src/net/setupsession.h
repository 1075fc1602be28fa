// What the race setup screen asks of the session: the join requests of the local driver and
// its AI drivers, the offline host's answer to them, the setup's tick machinery, and the hooks
// through which executed stream packets reach the setup screen (filled at start-up, since the
// network layer does not reach the menus).
#pragma once

#include <cstdint>

struct JoinSettings;

struct SetupPacketHookTable {
    // The start packet ran (a ready mark or a grid change in the setup's game mode).
    void (*Start)() = nullptr;
    // The local connection's "enter pits" ran while the setup runs: the garage opens.
    void (*Garage)() = nullptr;
    // Qualifying minutes, laps or wind of the race record changed.
    void (*SettingsChanged)() = nullptr;
    // The track packet ran: the session's venue, configuration, direction and weather.
    void (*TrackChosen)(const char* venue, int config, int reversed, int weather) = nullptr;
    // The local player's choices for a join record (profile, controls, pit settings).
    void (*LocalJoinSettings)(JoinSettings& out) = nullptr;
};
extern SetupPacketHookTable SetupPacketHooks;

// The session's player ids: a free id 1..255 not used by any player, counting on from the
// last one given.
int NewPlayerId();
// The local driver asks for a place in the race; 0 when refused here (the reason shown).
int RequestJoinRace();
// An AI driver of the AI name list (entry 0..19) asks for a place; 0 when refused here.
int RequestAddAi(int entry);
// The host's decision on a join request (68 bytes) from connection conn: the accepted player
// goes into the stream as a new player with a new id. 1 when queued.
int HostJoinRequest(int conn, const uint8_t* packet, int length);

// The session reset to the single local connection, its ticks counted from now.
void SetupSessionReset();
// The setup screen's tick machinery for one frame while no session runs: offline the idle
// rebase and the ticks that game time has made due; in multiplayer the network tick and the
// ticks every connection has reached. Returns the ms the idle rebase took off game time.
uint32_t SetupTicks();
// Offline, idle for a minute: the tick and time counters go down by whole hundreds of ticks
// so that they stay small (only with the single local connection and no session). Returns the
// ms taken off game time (0 when nothing changed); times kept elsewhere move by as much.
uint32_t OfflineIdleRebase();

// 1 while the host waits for the guests' track or sends a layout (none without peers).
extern int TrackSyncState;

// The texts of the race settings (laps code, wind 0..2, qualifying minutes).
void LapsText(char* out, int size, int lapsCode);
void WindText(char* out, int size, int wind);
void QualifyText(char* out, int size, int minutes);
// 1 while a track change, a track synchronisation or a world load is under way.
int ConnectingOrBusy();
// The local connection's ready mark, and whether any connection is ready.
int LocalConnReady();
int AnyConnReady();
// The ready mark of connection conn (0 out of range).
int ConnReady(int conn);
// The local connection's nickname.
const char* LocalNickname();
