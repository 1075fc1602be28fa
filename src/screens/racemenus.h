// The menus the race screen opens over itself, and the sound keys of every menu.
#pragma once

struct Screen;

// The escape menu as the parent's child (screens/escmenu.h): kind 0 a live session,
// 1 watch-only, 2 a single-player and 3 a multiplayer replay loaded from the menus.
void EscMenuNew(Screen* parent, int kind);
// Shift+N: all sound on or off; Shift+W: the sound system restarted.
void SoundToggle();
void SoundReinit();
