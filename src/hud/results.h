// The results table and the live position list at the right of the race view. Both are
// interface buttons built for the frame being drawn.
#pragma once

#include <cstdint>

struct Car;
struct Screen;

// The session's classified entries from one row below topY.
void ResultsTable(const Car* viewed, float topY);
// Every car in running order, clickable to follow a car. gaugeKind is what DrawGauges
// reported (0 none); rightX is 1.0, or 0.92 when the pedal bars take the right edge.
void PositionList(Screen* raceScreen, const Car* viewed, int gaugeKind, float rightX);
// The position rows' callback: the button's value is a player slot index.
int SelectPositionCar(Screen* owner, intptr_t mouse, intptr_t slot);
