// The first-start sequence: on the first start of an installation the user goes through the
// driver page, the agreement, the garage, the controls and the tips page before the entry
// screen. The sequence owns one page at a time as its child and adds its own back and next
// buttons under it.
#pragma once

#include <cstdint>

#include "ui/screen.h"

struct FirstStartScreenRecord : Screen {
    int32_t Step = 0;       // the page shown: 0 driver, 1 agreement, 2 garage, 3 controls, 4 tips
    int32_t StepDelta = 0;  // +1 or -1 asked for by a button, applied on the next frame
};
extern FirstStartScreenRecord FirstStartScreen;

// The help page the user agrees to on the second page.
inline constexpr char HELP_PAGE_AGREEMENT[] = "agreement";

// What the sequence needs of the program's shell; filled at start-up.
struct FirstStartHookTable {
    void (*saveConfig)() = nullptr;  // cfg.txt, the card and interface files and the profile
};
extern FirstStartHookTable FirstStartHooks;

// Opens the sequence on its first page (the driver page) and returns it.
Screen* FirstStartNew(Screen* parent);
Screen* FirstStartStep(Screen* self);
// Esc, Q and X end the sequence without opening another screen.
void FirstStartKeys(Screen* self, int code);

struct TipsScreenRecord : Screen {
    char Title[32] = {};  // "%d Tips"
};
extern TipsScreenRecord TipsScreen;

// The tips page: five hints in a panel; keys do nothing on it.
Screen* TipsPageNew(Screen* parent);
Screen* TipsUpdate(Screen* self);
