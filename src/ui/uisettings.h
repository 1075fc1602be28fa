// The interface settings file "interface_cfg.txt": the interface colours and box opacities,
// and the colours of the in-race track map and its car markers.
#pragma once

#include <cstdint>
#include <cstdio>

// An interface colour: R, G, B and a zero byte.
struct UiColour {
    uint8_t r = 0, g = 0, b = 0, unused = 0;
};

// Opacities 0..1 of ordinary ("Button Opacity ") and big ("Big Opacity ") boxes, and their
// alpha words (nearest(opacity x 255) in the top byte) that box drawing uses.
extern float ButtonOpacity, BigOpacity;
extern uint32_t ButtonAlphaWord, BigAlphaWord;

// The interface colours, by their keys in the settings file.
extern UiColour UiBigCol;           // "Big Col ": big boxes and label backings
extern UiColour UiButtonCol;        // "Button Col ": ordinary boxes
extern UiColour UiTitleGrey;        // "Title Grey ": screen titles
extern UiColour UiBigText;          // "Big Text ": text on big boxes, slider markers
extern UiColour UiTextUnselected;   // "Text Unselected ": option labels and values
extern UiColour UiTextSelected;     // "Text Selected "
extern UiColour UiTextUnavailable;  // "Text Unavailable "
extern UiColour UiTextString;       // "Text String ": text-entry fields
extern UiColour UiButtonGreen;      // "Button Green ": GO
extern UiColour UiButtonRed;        // "Button Red ": back and OK
extern UiColour UiButtonAlt;        // "Button Alt "

// Colours of the in-race track map and its car markers.
extern UiColour UiSmallMapLight;  // "Small Map Light "
extern UiColour UiSmallMapDark;   // "Small Map Dark "
enum : int {
    MARKER_CAR_LAP_AHEAD = 0,  // "Car Lap Ahead "
    MARKER_CAR_AHEAD,          // "Car Ahead "
    MARKER_AI_AHEAD,           // "AI Ahead "
    MARKER_OWN_CAR,            // "Own Car "
    MARKER_AI_BEHIND,          // "AI Behind "
    MARKER_CAR_BEHIND,         // "Car Behind "
    MARKER_CAR_LAP_BEHIND,     // "Car Lap Behind "
    MARKER_COLOURS
};
extern UiColour UiCarMarkers[MARKER_COLOURS];

// Packed forms (0xAARRGGBB with alpha 255) of the map and marker colours, which the in-race
// displays draw with; InterfaceColoursApply keeps them in step with the records.
extern uint32_t SmallMapLightWord, SmallMapDarkWord;
extern uint32_t CarMarkerWords[MARKER_COLOURS];

// Packs a colour with alpha 255 in the top byte, then R, G and B.
uint32_t PackUiColour(const UiColour& c);

// Recomputes the alpha words and the packed map and marker colours (after reading the file
// or changing an option).
void InterfaceColoursApply();

// The settings file, in the program's working folder.
inline constexpr char INTERFACE_CONFIG_FILE[] = "interface_cfg.txt";
inline constexpr int INTERFACE_SETTING_COUNT = 22;

// Every setting back to its default (then InterfaceColoursApply).
void InterfaceCfgDefaults();
// Defaults, then the settings file when it opens, then InterfaceColoursApply.
void InterfaceCfgRead();
// Reads settings from an open text stream over the current values: keys are spotted anywhere
// in the stream (the last given wins); opacities are clamped to 0..1, colour numbers keep
// their low 8 bits. Does not apply the colours.
void InterfaceCfgReadStream(FILE* f);
// Writes every setting to the settings file through a temporary file that replaces the old
// one only when all of it is written: 1 done, 0 when it cannot be written (the old file is
// kept and the log says why).
int InterfaceCfgWrite();
// The same to another path (tests).
int InterfaceCfgWriteTo(const char* path);
