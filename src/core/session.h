// The run's mode and the multiplayer session's state, read by every layer and set by the
// subsystems that own them: the command line sets the run's mode, the multiplayer session
// its flags, the replay player its playback flag. Kept here so that the simulation reads them
// without reaching up into the shell, the network or the replays.
#pragma once

// 0 no, 1 yes, 2 nogfx, 3 invisible: whether this run is a dedicated host and how.
extern int DedicatedLevel;
// 0 when this run draws nothing (replay check, dedicated host without graphics).
extern int GraphicsWanted;

extern int MpModeOn;       // multiplayer mode is on
extern int IsHost;         // this machine hosts the session
// A multiplayer replay plays: packets come from the file and nothing is sent.
extern int MprPlaybackOn;
