// Drawing the race scene and its displays.
#pragma once

struct RaceScreenRec;

extern int ShowRacingLine;      // the racing line is drawn (a race key toggles it)
extern int CarsDrawnLastFrame;  // cars the last drawn frame showed

void DrawRaceScene(RaceScreenRec& screen, int isReplay);
