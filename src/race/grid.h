// Start grids: the race record's players with their cars, looks and setups, saved under a
// name (data/grids/NAME.rac, magic ZYNGSC) and loaded again, optionally with the race
// settings; and the start check that fits the grid to the track before a race starts.
#pragma once

#include <cstdint>
#include <string>

#include "race/racerecord.h"

struct DataFile;
struct Screen;

inline constexpr int GRID_VERSION = 251;
inline constexpr int GRID_OLDEST_VERSION = 250;
inline constexpr int GRID_PLAYER_VERSION = 14;
inline constexpr int GRID_HEADER_BYTES = 48;  // after the 8-byte frame

// What a loaded grid takes from the session instead of from the file.
struct GridSession {
    bool worldLoaded = false;
    const char* trackName = "";
    int config = 0;
    int reversed = 0;
    int lightScheme = 0;
    int startPositions = 1;                 // the grid's places; the player count is cut to it
    const char* localNickname = "";         // an AI of this name is dropped
    const PlayerJoin* localJoin = nullptr;  // a local human takes it (keeping its player id)
};

// The session side of a grid load from the loaded world (its track, configuration, direction,
// light scheme and start positions; no world gives one place and no track) and the local
// player's nickname and current join record.
GridSession GridSessionFromWorld(const char* localNickname, const PlayerJoin* localJoin);

// The file of a grid name; false (and no path) for a name that is not a plain file name.
bool GridFilePath(const char* name, std::string& path);

// Writes the record's grid to an open writer (after its frame).
void GridWrite(RaceRecord& record, DataFile& file);
// Saves the grid; false with a message when the name is refused or the file cannot be
// written (the old file then stays as it was).
bool GridSave(RaceRecord& record, const char* name, std::string* error);

// Reads a grid body (after the frame of a file of version) into the record. False with a
// message ("Race load :" reason) for a wrong version or a truncated file; the record then
// keeps no players.
bool GridRead(RaceRecord& record, DataFile& file, int version, bool withSettings,
              const GridSession& session, std::string* error);
// Opens and reads the grid of that name; messages of the open go to the screen.
bool GridLoad(RaceRecord& record, const char* name, Screen* screen, bool withSettings,
              const GridSession& session, std::string* error);

// The laps code the track allows: 1 on an open route, else at most 238.
int FitRaceLaps(int lapsCode, bool openRoute);

enum StartWarning { START_WARN_NONE = 0, START_WARN_ROAD_TYRES = 1, START_WARN_RX_TYRES = 2 };

// What the start check needs of the track and the settings.
struct StartCheckInput {
    bool worldLoaded = false;
    int places = 1;          // 1 with a layout start object, else the world's start positions
    bool openRoute = false;  // the timing route is not a closed ring
    bool rallycross = false;
    bool aiUsePlayerSetup = true;
};

// The start check's result: the 4-byte game packets the caller queues (and then sends the
// bundle), whether every player must be removed, and the tyre warning to show.
struct StartCheckResult {
    bool removeAll = false;
    int packetCount = 0;
    uint8_t packets[MAX_PLAYERS][4] = {};
    StartWarning warning = START_WARN_NONE;
};

void RaceCheckStart(RaceRecord& record, const StartCheckInput& input, StartCheckResult& out);
// The text of a start warning, null for none.
const char* StartWarningText(StartWarning warning);
