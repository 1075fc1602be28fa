// Replay state that other subsystems read.
#pragma once

// A multiplayer replay plays: packets come from the file and nothing is sent.
extern int MprPlaybackOn;
