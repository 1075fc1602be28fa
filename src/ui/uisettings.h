// The interface settings file "interface_cfg.txt": the interface colours and box opacities.
#pragma once

#include <cstdint>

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

// The alpha words from the opacities (after reading the file or changing an option).
void InterfaceColoursApply();

void InterfaceCfgRead();
void InterfaceCfgWrite();
