// The race screen as the rest of the program asks about it.
#pragma once

// 1 while the race screen exists and views a car.
int RaceScreenViewsCar();
// 1 when an entry-screen replay runs in the race screen with no menu open.
int RaceScreenHasFocus();
