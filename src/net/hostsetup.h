// Multiplayer state and the host's session settings that the command line and the status
// files read and set.
#pragma once

#include <cstdint>

#include "core/session.h"  // MpModeOn, IsHost

// Host settings for the session; the command line sets them for the run.
extern int HostQualMinutes;  // qualifying minutes, 0..60
extern int HostLapsCode;  // race-length code: 1..100 laps, 101..190 tens of laps, 191.. hours + 190
extern int HostWind;      // 0..2
extern int HostRestartMin;        // seconds
extern int HostRestartEnd;        // seconds
extern uint32_t HostCarsAllowed;  // allowed-car mask, bit = car-table index
// The session's allowed-car mask (bit = car-table index) as every machine keeps it: all 20
// cars outside a host that restricts them.
extern uint32_t AllowedCars;
extern char HostTracksFile[32];  // the host's track list file, empty none
extern char OnlinePassword[24];  // password of the online account (master server, skins)

// Reads the host's welcome text from the file (at most 199 characters).
void WelcomeTextLoad(const char* path);
// First venue of the track table, configuration 1, not reversed.
void DefaultTrack();
// The current track's code text: venue code in upper case, configuration, "R" when reversed
// (at most 7 characters and a 0).
void TrackCodeText(char* out);

// Connections of the session, the local one first; nicknames as the peers gave them.
int ConnCount();
const char* ConnNickname(int index);
