// Recording of single-player and multiplayer replays during a session.
#pragma once

// Starts recording a single-player replay of the session.
void SprStartRecording();
// Starts recording a multiplayer replay; join when the recording begins mid-session.
void MprStartRecording(int join);
// Finishes and saves the single-player recording under an automatic name (at most nameSize
// - 1 characters into name); false when nothing was saved.
bool SprAutoSave(char* name, int nameSize);
// Deletes a temporary single-player replay of that name.
void SprDeleteTemporary(const char* name);
