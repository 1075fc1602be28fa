// Recording of multiplayer replays during a session, and the restart's temporary replay.
#pragma once

// Starts recording a multiplayer replay; join when the recording begins mid-session.
void MprStartRecording(int join);
// Deletes a temporary single-player replay of that name.
void SprDeleteTemporary(const char* name);
