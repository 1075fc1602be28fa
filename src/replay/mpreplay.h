// Multiplayer replays.
//
// Declared so far: the playback flag that packet senders read.
#pragma once

// A multiplayer replay is playing: packets come from the file and nothing is sent.
extern int MprPlaybackOn;
