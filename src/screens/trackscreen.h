// The track screen: the venue, its configuration (forward or reversed) and weather, with a map
// of every configuration of the chosen venue. OK loads the world or switches its configuration
// and light scheme, or (opened from the race setup) sends the choice to the host as a track
// packet.
#pragma once

#include <cstdint>

#include "screens/trackmap.h"
#include "ui/filelist.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

inline constexpr uint8_t TRACK_PACKET_TYPE = 10;
inline constexpr int TRACK_PACKET_BYTES = 36;
// "Loading track" shows this long after a choice went to the host.
inline constexpr uint32_t TRACK_REQUEST_MS = 1500;

// The track packet: the choice as the host receives it.
struct TrackChoice {
    uint8_t type = 0;      // TRACK_PACKET_TYPE
    uint8_t config = 0;    // 1-based
    uint8_t reversed = 0;  // 0 or 1
    uint8_t weather = 0;   // index of the venue's weather choice
    char venue[32] = {};   // the venue table's name
};
static_assert(sizeof(TrackChoice) == TRACK_PACKET_BYTES);

// One band of the map: a configuration's ring in interface units, drawn in this order.
struct TrackMapDraw {
    int config = 0;       // 0-based slot
    uint32_t colour = 0;  // 0xAARRGGBB
    int highlighted = 0;  // the chosen configuration, drawn last
};

struct TrackScreenRecord : Screen {
    int ViaPacket = 0;
    TrackChoice Choice;
    TrackMapPath Paths[TRACK_MAX_CONFIGS];
    TrackMapBounds Bounds;
    UiColour HighlightColour;
    char LengthText[64] = {};
    int ApplyStage = 0;  // 0 idle, 1 apply requested, 2 applying
    int OkKind = 0;      // what Enter does: 0 close, 1 apply
    // The layouts of the chosen configuration (the default layout left out) and the chosen
    // one, -1 none: the newest file is the one the session uses.
    FileList Layouts;
    int LayoutIndex = -1;
    char LayoutText[64] = {};
    // This frame's maps in drawing order.
    TrackMapDraw Maps[TRACK_MAX_CONFIGS];
    int MapCount = 0;
};

// After a choice went as a packet the screen shows "Loading track" until this game time (ms).
extern uint32_t TrackRequestUntil;
// The open track screen, null when none.
extern TrackScreenRecord* CurrentTrackScreen;

// What the screen asks of the program and the multiplayer session. Empty entries: no world is
// loaded, no guest connects, nothing is sent.
struct TrackScreenHookTable {
    // Starts loading the venue's world (staged; the screen runs the stages while it stays
    // open). 1 when loading has begun.
    int (*LoadSelectedTrack)(const char* venue, int config, int reversed,
                             int lightScheme) = nullptr;
    // 1 while a guest is connecting to this host.
    int (*GuestConnecting)() = nullptr;
    // The track packet to the host (handled here when this machine is the host).
    void (*SendToHost)(const uint8_t* bytes, int length) = nullptr;
    // The session's weather choice ("Lighting "), an index into the venue's choices, beside
    // its venue, configuration and reversed flag (core/tracktable.h). Empty: always 0.
    int* SessionWeather = nullptr;
};
extern TrackScreenHookTable TrackScreenHooks;

// Opens the track screen as the parent's child (viaPacket 1 from the race setup screen) and
// makes it active; returns it (the parent when it already has a child).
Screen* TrackScreenNew(Screen* parent, int viaPacket);
// Chooses the session's venue, configuration, direction and weather on the screen.
void TrackScreenSelect(TrackScreenRecord& screen);
// Chooses venue (a new venue starts at its first configuration and reads its maps).
void TrackScreenLoadMap(TrackScreenRecord& screen, int venue);
// Lists the chosen configuration's layouts (host or single player only), writing an empty
// default layout when the configuration has none.
void TrackScreenLayouts(TrackScreenRecord& screen);
// Re-selects the open screen's choice from the session (after the session's track changed).
void RefreshTrackScreen();
// The session's current track as a track packet.
TrackChoice TrackToPacket();
// The weather choice's words ("Clear Day") into out.
void TrackWeatherText(int venue, int weather, char* out, int size);
// Interface position of a map point (16.16 metres, x right, y down) for the bounds.
void TrackMapPoint(const TrackMapBounds& bounds, int32_t x, int32_t y, float* sx, float* sy);
