// The music channels screen: the jukebox's channels and songs, each song's weight in every
// channel, and saving them to radio.rad. A child screen of the options' sound tab.
#pragma once

#include "ui/screen.h"

// Rows of the song list on one page.
constexpr int JUKEBOX_PAGE_ROWS = 24;

// The screen's own state (one channels screen at a time).
struct JukeboxScreenRecord : Screen {
    int channel = 0;      // the selected channel: its column has the weight buttons
    int song = -1;        // the selected song (-1 none)
    int page = 0;         // the song list's page, JUKEBOX_PAGE_ROWS rows each
    int changed = 0;      // the lists differ from what was loaded or saved
    int namingSong = -1;  // the song whose name the file selection sets
};
extern JukeboxScreenRecord JukeboxScreen;

// Opens the channels screen as the parent's child and makes it active; returns it (the parent
// when it already has a child).
Screen* JukeboxScreenNew(Screen* parent);
