// The race rules of a layout: the control objects a car drives through (route points in
// order, marshal markers that close a restricted area), the autocross route's gates that time
// its laps and splits, and the time penalty of the layout rules. The layout itself (objects,
// route, control list) is the track world's (track/layout.h).
#pragma once

#include <cstdint>

struct Car;

// Seconds and reason of the layout's time penalty packet {50, id, 45, 2}.
inline constexpr uint8_t LAYOUT_PENALTY_SECONDS = 45;
inline constexpr uint8_t PENALTY_REASON_LAYOUT = 2;
// Kinds of LayoutPenalty, also the values of the race action {17, 9, id, kind} sent in
// multiplayer.
enum : int { LAYOUT_WRONG_ROUTE = 2, LAYOUT_RESTRICTED = 3 };

// The control objects whose circle holds the car's centre (radius the entry's width in
// metres): the last one passed is skipped; a marker is a restricted area (penalty), a route
// point numbered above the one the car expects is the wrong route (penalty), the expected one
// moves the car on to the next.
void LayoutMarkerCheck(Car* car);
// The gate the car expects next (the finish for line 1 and for a completed lap, else the
// split's checkpoint): crossing it forwards inside its width times the line; at the finish a
// car that missed route points is penalised. Without a finish line (a stop-to-finish route)
// a car expecting the finish finishes by coming to rest.
void AutocrossStep(Car* car);
// The interface's refusal sample; in a lesson the lesson's wrong-route rule, otherwise a
// 45 s time penalty for the car's player and, in multiplayer, the race action with the kind.
void LayoutPenalty(Car* car, int kind);

// The layout route's checkpoint count for the track world (the route's gates, finish
// included), -1 when no layout route is set (no start object, or no complete set of gates).
int LayoutRouteCheckpoints();
// Fills the track world's entries for the layout route (checkpoint count, start position);
// part of RaceInstallCarHooks.
void RaceInstallLayoutHooks();
