// What the interface colours screen offers besides its constructor (screens/optiontabs.h).
#pragma once

struct Screen;

// The placement buttons' values: the interface centre and scale and their resets.
enum : int {
    PLACE_CENTRE_X = 0,
    PLACE_CENTRE_Y = 1,
    PLACE_CENTRE_RESET = 2,
    PLACE_SCALE_X = 3,
    PLACE_SCALE_Y = 4,
    PLACE_SCALE_RESET = 5,
};

// The answer of the placement entry dialog for value `which` (PLACE_CENTRE_X .. PLACE_SCALE_Y):
// a number with '.' or ',' within -0.5..0.5 (centre) or 0.5..1.0 (scale) is stored rounded to
// two decimals and the view layout applied; one outside shows the range and changes nothing.
void InterfacePlacementEntered(Screen* owner, const char* text, int which);
