// Recording of multiplayer replays during a session, and the restart's temporary replay.
#pragma once

// Starts recording a multiplayer replay; join when the recording begins mid-session.
void MprStartRecording(int join);
// 1 while a multiplayer replay is being recorded.
extern int MprRecording;
// The name the recording would be saved under ("" when none).
const char* MprRecordingName();
// Ends the recording; MprSaveAs then keeps it under a plain file name (overwrite: an existing
// replay of that name is replaced). False when nothing was kept.
void MprFinish();
bool MprSaveAs(const char* name, int overwrite);
// Deletes a temporary single-player replay of that name.
void SprDeleteTemporary(const char* name);
