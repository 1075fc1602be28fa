// The entry screen (main menu) and its loading sequence.
#pragma once

// 1 when the entry screen exists, has no child screen, is not loading and no world load is
// pending.
int EntryScreenFree();
