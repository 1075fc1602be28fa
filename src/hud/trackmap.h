// The track map in a corner of the race view.
#pragma once

struct Car;

// The map's box from (x, y), size high; light 1 takes the light background colour; the viewed
// car and its index in the position order (-1 unknown) are marked.
void DrawTrackMap(float x, float y, float size, int light, const Car* viewed, int viewedPosition);
