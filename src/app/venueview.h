// The venue view test entry ("/view=S1", "/view=C1"): until the menus exist, the program can
// show the loaded venue (see "/track") from a car's start position or from the trackside
// camera that covers it, with the sky, the light scheme and the trees swaying in the wind,
// frame after frame until it is asked to quit.
#pragma once

struct Screen;
struct VenueCamera;

enum VenueViewKind {
    VENUE_VIEW_NONE = 0,
    VENUE_VIEW_START = 1,   // from start position n, 1.5 m up
    VENUE_VIEW_CAMERA = 2,  // from the trackside camera covering start position n
};

struct VenueViewChoice {
    int kind = VENUE_VIEW_NONE;
    int position = 1;  // start position, 1..32
};
// What "/view" asked for; kind none for a normal start.
extern VenueViewChoice VenueViewWanted;

// "S<n>" or "C<n>" (either case), n 1..32. False, leaving out alone, for anything else.
bool ParseVenueView(const char* text, VenueViewChoice& out);

// The camera of a choice in the loaded world. A trackside view aims the camera entity that
// covers the start position (the world's first camera when none covers it) at a point 1 m
// above it; it draws everything, as the race's trackside views do. A start view draws what the
// path's visibility lists switch on there (plane 1, bit 0 of a follower placed at the eye, as
// the race's chase view), or everything when the path carries no lists. False without a
// world, or for a trackside view of a world without cameras.
bool VenueViewCamera(const VenueViewChoice& choice, VenueCamera& camera);

// Opens the view on the loaded world: the screen to run, or none (with a message on stderr
// and exit code 1) when no world is loaded or the choice has no camera.
Screen* VenueViewOpen();
