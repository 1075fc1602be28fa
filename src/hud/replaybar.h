// The replay bar along the bottom edge while a replay plays or the race screen only watches:
// play and pause, view and car stepping, to start and to end, a position bar dragged to seek,
// and the replay time.
#pragma once

#include "ui/buttons.h"

struct MouseState;
struct Screen;

// The replay's first step and length (simulation steps), refreshed by ReplayBarRange.
extern int ReplayBarStart;
extern int ReplayBarLength;
extern int ReplayBarTarget;    // the step a drag of the position bar points at
extern int ReplayBarDragging;  // the user holds the position bar
extern int ReplayBarShown;     // the bar was drawn this frame
// The time the bar shows, in the font's digital digits.
inline constexpr int REPLAY_TIME_TEXT_SIZE = 24;
extern char ReplayTimeText[REPLAY_TIME_TEXT_SIZE];

// Draws the bar; its buttons call the race screen's replay-button handler with the values 0
// to start, 1 pause, 2 to end, 3 the time, 4 view mode, 5 viewed car.
void DrawReplayBar(Screen* raceScreen, ButtonCallback callback);
void ReplayBarRange();
// The step under an x of the position bar: the replay's start plus the share of its length,
// clamped to the replay.
int ReplayBarTargetAt(float mouseX);
// A left press that no button took: 1 when it lands on the position bar (a drag starts).
int ReplayBarHit(const MouseState& mouse);
// Every mouse event during a drag: seeks on release, cancels on a right press.
void ReplayBarSeek(const MouseState& mouse);
void ReplayBarRelease();
