// Rubber laying: cars that may learn move the three lane samples of the path node they pass
// (the path knowledge, race/knowledge) towards where they drive and how hard they use their
// tyres.
#pragma once

struct Car;
struct Path;

// The "Rubber Lay " setting, 0..1: how fast the knowledge follows the cars (0 not at all).
extern float RubberLay;

// Teaches the path's node the car is at (its lateral offset at that node, in metres): the
// left and right grip use from the wheels' load and friction use, the rubbered line and the
// band's edges; then the node's ground sample is refreshed for the drawing. Nothing when the
// car lies more than its width outside the node's smoothed limits.
void LearnPathNode(Car* car, Path& path, int node);
