// What the View options tab offers besides its constructor (screens/optiontabs.h).
#pragma once

// The camera follows "Driver Pos View ": the custom view (4) when set, else the in-car view
// (3); the view layout is applied again.
void ViewOptsChanged();
