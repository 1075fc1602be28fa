// The options screen's tabs that other screens open on their own.
#pragma once

struct Screen;

// The Driver tab; firstStart 1 for the first page of the first-start sequence (no keys, the
// configuration is not saved on close). Made active; returned for the caller to attach.
Screen* DriverOptionsNew(Screen* parent, int firstStart);
// The Controls tab; firstStart 1 for the first-start sequence. Made active; returned.
Screen* ControlsOptionsNew(Screen* parent, int firstStart);
