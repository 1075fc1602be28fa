// The entry screen (main menu) and its loading sequence.
#pragma once

struct Screen;

// Creates the entry screen (main menu) in parent's place, makes it active and returns it.
Screen* EntryMenuNew(Screen* parent);

// 1 when the entry screen exists, has no child screen, is not loading and no world load is
// pending.
int EntryScreenFree();
