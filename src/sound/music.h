// Music stream.
#pragma once

extern int MusicPlaying;

// Refills the streamed music buffer; once per frame while music plays.
void MusicUpdate();
void MusicStop();
void JukeboxEnable(int on);
