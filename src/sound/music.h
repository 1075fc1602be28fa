// Music stream: one Ogg Vorbis file at a time into the looping music buffer.
#pragma once

extern int MusicPlaying;   // the music buffer was cleared and plays
extern int MusicExternal;  // the open file was started directly, not by the jukebox

// Starts the song of that name in the music folder.
void MusicPlayFile(const char* name);
// Closes the file; with stopBuffer the buffer stops and rewinds too.
void MusicStop(int stopBuffer);
// Refills the streamed music buffer; once per frame while music plays.
void MusicUpdate();
// Moves the unread part of the window to its start and reads more of the file behind it.
void MusicWindowRefill();
void JukeboxEnable(int on);
