// The Driver tab's services for the rest of the program, and the language list it shares with
// the Game tab. DriverOptionsNew is in screens/optiontabs.h.
#pragma once

#include <cstdint>

#include "ui/buttons.h"

struct Screen;
struct FileList;

// The heading of the gearbox kind for the driver options and the profile byte that holds its
// auto-clutch help; null for a paddle-shift (or unknown) gearbox, whose clutch is always
// automatic. controlType 1 is a wheel or joystick; shiftMode 2 is "shifter".
const char* GearboxTypeText(int kind, int controlType, int shiftMode, uint8_t** autoClutch);
// The gearbox kind of the first local player's car, else that of the selected car; 0 unknown.
int CurrentGearboxType();

// 1 while the Driver tab is open and its preview wears this helmet skin (case ignored).
int HelmetSkinInUse(const char* skin);
// The helmet skin the open Driver tab shows; null while it is closed.
const char* DriverTabHelmet();
// After every graphic was reloaded: the open Driver tab poses its preview again.
void PlayerScreenReloadGraphics();

// The language files of data\language ("help" left out), with their display names.
void BuildLanguageList(FileList* list);
// The code page (0..9) a listed language's display name is drawn in.
int ListedLanguageCodePage(const FileList* list, int index);
// Makes the listed language the current one.
void SelectListedLanguage(const FileList* list, int index);
// One language cell: the code-page marker (rowHeight wide) and the name, the current language
// in the selected colour; both click with the entry index as their value.
void LanguageCell(Screen* owner, const FileList* list, int index, float x1, float x2, float y,
                  float rowHeight, ButtonCallback click);
