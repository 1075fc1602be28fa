// The track screen.
#include "screens/trackscreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/gametime.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "core/tracktable.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/window/window.h"
#include "race/session.h"
#include "render/batch.h"
#include "render/frame.h"
#include "track/layout.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"

// Game time in ms up to which the screen waits after sending a choice to the host.
uint32_t TrackRequestUntil = 0;
TrackScreenRecord* CurrentTrackScreen = nullptr;
TrackScreenHookTable TrackScreenHooks;

namespace {

// The one record is reused for each opening, so TrackScreenNew must free its lists and paths
// before it resets the fields.
TrackScreenRecord trackScreen;

constexpr float kRow = 0.05f;
constexpr uint32_t kMapGrey = 0xFF909090u;
// Half the width of a map band across the path, metres.
constexpr float kBandHalfWidth = 20.0f;
constexpr float kFixedOne = 65536.0f;

TrackScreenRecord& Record(Screen* owner)
{
    return *static_cast<TrackScreenRecord*>(owner);
}

int ChosenVenue(const TrackScreenRecord& s)
{
    return s.Choice.venue[0] ? TrackIndex(s.Choice.venue) : -1;
}

int SessionWeather()
{
    return TrackScreenHooks.SessionWeather ? *TrackScreenHooks.SessionWeather : 0;
}

bool GuestConnects()
{
    return TrackScreenHooks.GuestConnecting && TrackScreenHooks.GuestConnecting();
}

// A screen that sends its choice by packet loads nothing itself, so it is never busy. Otherwise a
// connecting guest or a running load blocks input and hides the choices.
bool Busy(const TrackScreenRecord& s)
{
    return !s.ViaPacket && (GuestConnects() || WorldLoading());
}

const MessageId kTimeWords[8] = {M_3g_dt_dawn_, M_3g_dt_sunri, M_3g_dt_morni, M_3g_dt_day__,
                                 M_3g_dt_after, M_3g_dt_sunse, M_3g_dt_dusk_, M_3g_dt_night};
const MessageId kSkyWords[3] = {M_3g_wth_clea, M_3g_wth_clou, M_3g_wth_over};

uint32_t ColourOf(const UiColour& c)
{
    return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// ---- the choice ----

void ListMaps(TrackScreenRecord& s)
{
    // The grey maps go in first and the chosen one last, because DrawMaps paints in list order and
    // the highlighted band must lie on top. Choice.config counts from 1 and Paths from 0, so
    // configuration 2 is slot 1.
    s.MapCount = 0;
    const int chosen = s.Choice.config - 1;
    for (int c = 0; c < TRACK_MAX_CONFIGS; ++c)
        if (c != chosen && s.Paths[c].NodeCount > 0)
            s.Maps[s.MapCount++] = TrackMapDraw{c, kMapGrey, 0};
    s.LengthText[0] = 0;
    if (chosen < 0 || chosen >= TRACK_MAX_CONFIGS || s.Paths[chosen].NodeCount <= 0)
        return;
    s.Maps[s.MapCount++] = TrackMapDraw{chosen, ColourOf(s.HighlightColour), 1};
    std::snprintf(s.LengthText, sizeof s.LengthText, Msg(M_3g_x_x_km__), Msg(M_3a_info_cir),
                  double(s.Paths[chosen].LapLength) * 0.001);
}

void CloseScreen(TrackScreenRecord& s)
{
    ScreenClose(&s);
}

// Only marks the request. TrackScreenUpdate moves stage 1 to 2 and applies at 2, so the loading
// label is put up in an update before the load begins.
void RequestApply(TrackScreenRecord& s)
{
    if (GuestConnects())
        AddMessage(Msg(M_3g_waitplyc), MSG_COLOUR_ERROR);
    else
        s.ApplyStage = 1;
}

// The choice becomes the session's track: sent to the host, or loaded here.
void Apply(TrackScreenRecord& s)
{
    if (s.ViaPacket) {
        // The choice itself is the packet: its first TRACK_PACKET_BYTES bytes are sent as they lie
        // in memory, so a change to the fields or their order in TrackChoice changes what the host
        // receives.
        if (TrackScreenHooks.SendToHost)
            TrackScreenHooks.SendToHost(reinterpret_cast<const uint8_t*>(&s.Choice),
                                        TRACK_PACKET_BYTES);
        TrackRequestUntil = GameTimeMs + TRACK_REQUEST_MS;
        return;
    }
    const int venue = ChosenVenue(s);
    if (venue < 0 || !TrackLayoutValid(venue, s.Choice.config, s.Choice.reversed))
        return;
    std::snprintf(TrackMapName, sizeof TrackMapName, "%s", TrackTable[venue].name);
    TrackConfig = s.Choice.config;
    TrackReversed = s.Choice.reversed;
    if (TrackScreenHooks.SessionWeather)
        *TrackScreenHooks.SessionWeather = s.Choice.weather;
    const int weather = s.Choice.weather;
    World* w = TrackWorld;
    // Only another venue, or no world at all, needs a load; the same venue switches in place, and
    // the light scheme is touched only when it differs.
    if (!w || TrackIndex(w->TrackName) != venue) {
        if (TrackScreenHooks.LoadSelectedTrack)
            TrackScreenHooks.LoadSelectedTrack(TrackMapName, TrackConfig, TrackReversed, weather);
        return;
    }
    SelectConfig(*w, TrackConfig, TrackReversed);
    if (w->LightScheme != weather)
        SelectLightScheme(*w, weather);
}

// ---- clicks ----

int VenueClick(Screen* owner, intptr_t, intptr_t venue)
{
    TrackScreenLoadMap(Record(owner), int(venue));
    return 0;
}

int WeatherClick(Screen* owner, intptr_t, intptr_t weather)
{
    Record(owner).Choice.weather = uint8_t(weather);
    return 0;
}

// The button value packs both parts as 2 * config + reversed, as DrawConfigs builds it: 5 gives
// configuration 2 reversed, 6 gives configuration 3 forwards.
int ConfigClick(Screen* owner, intptr_t, intptr_t value)
{
    TrackScreenRecord& s = Record(owner);
    s.Choice.config = uint8_t(value / 2);
    s.Choice.reversed = uint8_t(value & 1);
    ListMaps(s);
    TrackScreenLayouts(s);
    return 0;
}

int OkClick(Screen* owner, intptr_t, intptr_t apply)
{
    if (apply)
        RequestApply(Record(owner));
    else
        CloseScreen(Record(owner));
    return 0;
}

int CancelClick(Screen* owner, intptr_t, intptr_t)
{
    CloseScreen(Record(owner));
    return 0;
}

// ---- layouts ----

// "TA2R": the venue code, the configuration and R when reversed; false without a venue.
bool ChoiceCodeText(const TrackScreenRecord& s, char out[8])
{
    const int venue = ChosenVenue(s);
    if (venue < 0)
        return false;
    // The remainder keeps the number to two digits for the eight-byte buffer: a two-letter code,
    // two digits and R need six bytes with the terminator.
    std::snprintf(out, 8, "%s%d%s", TrackTable[venue].code, s.Choice.config % 100,
                  s.Choice.reversed ? "R" : "");
    return true;
}

// The session uses the chosen layout (or the default one) when it runs the chosen track.
void SendChosenLayout(TrackScreenRecord& s)
{
    const int venue = ChosenVenue(s);
    // The layout goes out only if the session's selection already has this venue, configuration
    // and direction.
    if (!TrackWorld || venue < 0 || TrackIndex(TrackMapName) != venue ||
        TrackConfig != s.Choice.config || TrackReversed != s.Choice.reversed)
        return;
    char code[8], name[FILE_NAME_MAX];
    if (!ChoiceCodeText(s, code))
        return;
    // A LayoutIndex of -1 stands for the default layout, whose name is the code with an
    // underscore, such as TA2R_.
    if (s.LayoutIndex >= 0 && s.LayoutIndex < s.Layouts.count)
        std::snprintf(name, sizeof name, "%s", s.Layouts.entries[s.LayoutIndex].name);
    else
        std::snprintf(name, sizeof name, "%s_", code);
    SendLayout(name);
}

// Rewrites the layout unchanged so that its write time makes it the newest.
bool TouchLayout(const char* name)
{
    std::string path, data;
    if (!LayoutFilePath(name, path) || !ReadFileBounded(path.c_str(), 1u << 20, &data))
        return false;
    return WriteFileAtomic(path.c_str(), data.data(), data.size());
}

// The newest file on disk records the choice, so a click makes its file the newest and lets
// TrackScreenLayouts work out the selection from the write times. Row -1 is the clear button,
// which writes the default layout anew as an empty one.
int LayoutClick(Screen* owner, intptr_t, intptr_t row)
{
    TrackScreenRecord& s = Record(owner);
    char code[8], name[FILE_NAME_MAX];
    if (!ChoiceCodeText(s, code))
        return 0;
    if (row < 0) {
        std::string path;
        std::snprintf(name, sizeof name, "%s_", code);
        if (!LayoutFilePath(name, path) || !SaveEmptyLayout(path.c_str()))
            return 0;
    } else {
        if (row >= s.Layouts.count)
            return 0;
        std::snprintf(name, sizeof name, "%s", s.Layouts.entries[row].name);
        if (!TouchLayout(name))
            return 0;
    }
    // The rebuild sets LayoutIndex, which SendChosenLayout reads next, so the two calls cannot
    // change places.
    TrackScreenLayouts(s);
    SendChosenLayout(s);
    return 0;
}

void DeleteAnswered(Screen* owner, int, int)
{
    TrackScreenRecord& s = Record(owner);
    std::string path;
    if (s.LayoutIndex < 0 || s.LayoutIndex >= s.Layouts.count ||
        !LayoutFilePath(s.Layouts.entries[s.LayoutIndex].name, path))
        return;
    DeleteFile(path.c_str());
    TrackScreenLayouts(s);
}

int DeleteLayoutClick(Screen* owner, intptr_t, intptr_t)
{
    TrackScreenRecord& s = Record(owner);
    if (s.LayoutIndex >= 0 && s.LayoutIndex < s.Layouts.count)
        QuestionDialog(owner, DeleteAnswered, Msg(M_3g_delete_l),
                       s.Layouts.entries[s.LayoutIndex].name, 0, 0, QUESTION_YES_NO_LATIN);
    return 0;
}

// ---- drawing ----

void Label(float x1, float y1, float x2, float y2, const char* text, const UiColour* colour)
{
    AddButton(nullptr, x1, y1, x2, y2, 0, PtrWord(text), 0, 0, BT_LABEL, colour, nullptr);
}

void LoadingLabel()
{
    Label(-0.95f, 0.85f, -0.35f, 0.95f, Msg(M_3a_loadtrak), &UiTextUnselected);
}

float DrawWeather(TrackScreenRecord& s, const TrackVenue& v)
{
    if (v.weatherCount < 2)
        return 0;
    // AddButton is given only the address of each text, so the array is static and outlives this
    // call.
    static char texts[TRACK_MAX_WEATHER][48];
    // The index comes from pointer distance, so v has to be an element of TrackTable itself and
    // not a copy.
    const int venue = int(&v - TrackTable);
    Label(-0.6f, -0.95f, -0.2f, -0.9f, Msg(M_3a_weth_hdr), &UiTitleGrey);
    for (int i = 0; i < v.weatherCount && i < TRACK_MAX_WEATHER; ++i) {
        TrackWeatherText(venue, i, texts[i], sizeof texts[i]);
        const float y = -0.9f + kRow * float(i);
        AddButton(&s, -0.6f, y, -0.2f, y + kRow, i, PtrWord(texts[i]), 0, 0, BT_PUSH,
                  i == s.Choice.weather ? &UiTextSelected : &UiTextUnselected, WeatherClick);
    }
    return 0;
}

void DrawConfigs(TrackScreenRecord& s, const TrackVenue& v)
{
    Label(-0.1f, -0.95f, 0.3f, -0.9f, Msg(M_3a_cnfg_hdr), &UiTitleGrey);
    for (int c = 0; c < v.configCount && c < TRACK_MAX_CONFIGS; ++c) {
        const int n = c + 1;
        const float y = -0.9f + kRow * float(c);
        const bool chosen = s.Choice.config == n;
        const bool rev = v.reversible[c] != 0;
        // A reversible configuration gives up the last 0.1 of its width to the second button. The
        // values 2 * n and 2 * n + 1 differ in the low bit, which ConfigClick reads as the
        // direction.
        AddButton(&s, -0.1f, y, rev ? 0.2f : 0.3f, y + kRow, 2 * n, PtrWord(v.configNames[c]), 0, 0,
                  BT_PUSH, chosen && !s.Choice.reversed ? &UiTextSelected : &UiTextUnselected,
                  ConfigClick);
        if (rev)
            AddButton(&s, 0.2f, y, 0.3f, y + kRow, 2 * n + 1, PtrWord(Msg(M_3h_revconfc)), 0, 0,
                      BT_PUSH, chosen && s.Choice.reversed ? &UiTextSelected : &UiTextUnselected,
                      ConfigClick);
    }
}

void DrawLayouts(TrackScreenRecord& s, const TrackVenue& v)
{
    if (s.Layouts.count <= 0)
        return;
    const float y = -0.9f + kRow * float(v.configCount);
    if (s.LayoutIndex >= 0) {
        Label(-0.1f, y, 0.1f, y + kRow, Msg(M_3h_layt_hdr), &UiTitleGrey);
        AddButton(&s, 0.1f, y, 0.2f, y + kRow, 0, PtrWord(Msg(M_3a_del_butt)), 0, 0, BT_PUSH,
                  &UiTextUnselected, DeleteLayoutClick);
        AddButton(&s, 0.2f, y, 0.3f, y + kRow, -1, PtrWord(Msg(M_3h_clear_bt)), 0, 0, BT_PUSH,
                  &UiTextUnselected, LayoutClick);
    } else {
        std::snprintf(s.LayoutText, sizeof s.LayoutText, "%s : %s", Msg(M_3h_layt_hdr),
                      Msg(M_3h_none_sel));
        Label(-0.1f, y, 0.3f, y + kRow, s.LayoutText, &UiTitleGrey);
    }
    // The row limit shrinks as the configurations push the list down: with 3 of them it starts at
    // -0.7, and 32 rows of 0.05 end at 0.9, the same end as with 5.
    FileListDraw(&s.Layouts, &s, LayoutClick, -0.1f, 0.3f, y + kRow, kRow,
                 std::max(1, 35 - int(v.configCount)), s.LayoutIndex);
}

// The two edge points of node i's band in interface units: left then right of the path.
void BandEdges(const TrackScreenRecord& s, const TrackMapNode& n, float out[4])
{
    // Centre between limits B across the path, metres, then 20 m to each side.
    const float across = (n.LeftB + n.RightB) * 0.5f;
    // (DirY, -DirX) points to the right of the path, so a negative offset lies left. With LeftB -6
    // and RightB 10 the centre is 2, and the edges fall at -18 and 22 metres.
    for (int side = 0; side < 2; ++side) {
        const float off = across + (side ? kBandHalfWidth : -kBandHalfWidth);
        TrackMapPoint(s.Bounds, n.X + int32_t(n.DirY * off * kFixedOne),
                      n.Y + int32_t(-n.DirX * off * kFixedOne), &out[side * 2], &out[side * 2 + 1]);
    }
}

// Carries what BandNode needs through DrawMapRing's untyped pointer. It holds borrowed pointers
// and lives on the caller's stack, which suffices because DrawMapRing uses the context only while
// it runs.
struct BandContext {
    const TrackScreenRecord* screen;
    const TrackMapPath* path;
    uint32_t colour;
};

void BandNode(const void* context, int node, float edges[4], uint32_t* colour)
{
    const BandContext& c = *static_cast<const BandContext*>(context);
    BandEdges(*c.screen, c.path->Nodes[size_t(node)], edges);
    *colour = c.colour;
}

void DrawMapBand(const TrackScreenRecord& s, const TrackMapDraw& d)
{
    const TrackMapPath& p = s.Paths[d.config];
    const BandContext context{&s, &p, d.colour};
    DrawMapRing(p.NodeCount, 1, BandNode, &context);
    // The start line's arrow on the chosen map: a black triangle along the driving direction.
    if (d.highlighted && p.StartNode >= 0 && p.StartNode < p.NodeCount) {
        const TrackMapNode& n = p.Nodes[size_t(p.StartNode)];
        BeginBatch2D(nullptr);
        float cx = 0, cy = 0;
        TrackMapPoint(s.Bounds, n.X, n.Y, &cx, &cy);
        // Screen y runs down, so the map's y direction turns over.
        float dx = n.DirX, dy = -n.DirY;
        if (s.Choice.reversed) {
            dx = -dx;
            dy = -dy;
        }
        // Dividing the x offsets by the ratio keeps the arrow's shape on a wide screen; a ratio of
        // 0 or less counts as 1.
        const float k = ScreenRatio > 0 ? ScreenRatio : 1.0f;
        const float size = 0.015f;
        // The tip lies 0.015 ahead of the start node, and the base 0.015 behind it and as far to
        // each side. For a path heading straight up the screen dx is 0 and dy is -1, so the tip is
        // at cy - 0.015 and the base at cy + 0.015.
        const int tip = AddVertex2D(cx + dx * size / k, cy + dy * size, 0, 0, 0xFF000000u);
        const int left =
            AddVertex2D(cx + (-dx - dy) * size / k, cy + (-dy + dx) * size, 0, 0, 0xFF000000u);
        const int right =
            AddVertex2D(cx + (-dx + dy) * size / k, cy + (-dy - dx) * size, 0, 0, 0xFF000000u);
        // (tip, left, right) turns the same way for every direction: the way the bands' quads
        // face the viewer.
        AddTriangle2D(tip, left, right);
        FlushBatch2D();
    }
}

void DrawMaps(TrackScreenRecord& s)
{
    // In the menus the frame has begun with the background picture before the screens run;
    // the maps go over it and under the buttons.
    if (!GraphicsWanted || NoDrawFrame || DrawingSuspended || !SceneBegunThisFrame)
        return;
    SetScreenMapping(0.0f, 0.0f, 1.0f, 1.0f);
    for (int i = 0; i < s.MapCount; ++i)
        DrawMapBand(s, s.Maps[i]);
}

void DrawVenues(TrackScreenRecord& s)
{
    const int chosen = ChosenVenue(s);
    for (int i = 0; i < TRACK_VENUE_COUNT; ++i) {
        // Each venue takes a seventh of the screen height: the first runs from -1 to about -0.714,
        // where the second begins.
        const float top = -1.0f + 2.0f * float(i) / 7.0f;
        const float bottom = -1.0f + 2.0f * float(i + 1) / 7.0f;
        AddButton(&s, 0.4f, top, 1.0f, bottom, i, PtrWord(TrackTable[i].name), 0, 0, BT_PUSH,
                  i == chosen ? &UiTextSelected : &UiTextUnselected, VenueClick);
    }
}

void DrawOkCancel(TrackScreenRecord& s)
{
    // OK closes without applying when the choice equals the session's track in each packet byte.
    // Without a loaded world the two never count as equal, so OK can start a first load.
    const TrackChoice current = TrackToPacket();
    const bool same = TrackWorld && std::memcmp(&current, &s.Choice, TRACK_PACKET_BYTES) == 0;
    s.OkKind = same ? 0 : 1;
    AddButton(&s, -1.0f, 0.675f, -0.75f, 0.825f, s.OkKind, PtrWord(Msg(M_3a_capitlok)), 0, 0,
              BT_PUSH, same ? &UiButtonAlt : &UiButtonGreen, OkClick);
    AddButton(&s, -1.0f, 0.85f, -0.75f, 1.0f, 0, PtrWord(Msg(M_3a_cancelbt)), 0, 0, BT_PUSH,
              &UiButtonRed, CancelClick);
}

// Clears CurrentTrackScreen too, so that a later RefreshTrackScreen does not refill a screen that
// has ended.
void FreeScreen(TrackScreenRecord& s)
{
    FreeTrackMapPaths(s.Paths);
    FileListFree(&s.Layouts);
    s.MapCount = 0;
    if (CurrentTrackScreen == &s)
        CurrentTrackScreen = nullptr;
}

// Returns null once the screen is done. The early returns form an order of precedence: a busy
// child, the wait for the host, the two apply stages, then the load step, and only after these the
// choices and buttons.
Screen* TrackScreenUpdate(Screen* self)
{
    TrackScreenRecord& s = Record(self);
    // Cleared on each call and set again by DrawOkCancel, so Return applies only if the latest
    // update drew an OK button that applies.
    s.OkKind = 0;
    if (GameMode == GAME_MODE_LIVE && s.open && !s.child)
        CloseScreen(s);
    // A closed screen stays alive while a request, a host wait or a load is unfinished, since
    // later calls have to complete it. The signed difference survives a wrap of the clock: at time
    // 5 a deadline of 4294967290 gives 11, so it has passed.
    const bool pending =
        s.ApplyStage != 0 || int32_t(GameTimeMs - TrackRequestUntil) < 0 || Busy(s);
    if (!s.open && !pending) {
        FreeScreen(s);
        return nullptr;
    }
    ScreenRunChild(self);
    if (ScreenIsBusy(self))
        return self;
    const int venue = ChosenVenue(s);
    ScreenTitle(venue >= 0 ? TrackTable[venue].name : Msg(M_3a_tit_trak), 0, 0);
    if (int32_t(GameTimeMs - TrackRequestUntil) < 0) {
        LoadingLabel();
        return self;
    }
    if (s.ApplyStage == 1) {
        s.ApplyStage = 2;
        LoadingLabel();
        return self;
    }
    if (s.ApplyStage == 2) {
        Apply(s);
        s.ApplyStage = 0;
        if (s.open)
            CloseScreen(s);
        LoadingLabel();
        return self;
    }
    // A local load advances one step in each update that gets here, even after the screen has been
    // closed.
    if (!s.ViaPacket && WorldLoading() && TrackWorld)
        WorldLoadStep(*TrackWorld);
    if (!s.open)
        return self;
    // Busy is asked afresh, because the step above may have just ended the load. Without a venue
    // neither branch applies, and the venue column below still lets one be picked.
    if (!Busy(s) && venue >= 0) {
        const TrackVenue& v = TrackTable[venue];
        DrawWeather(s, v);
        DrawConfigs(s, v);
        DrawLayouts(s, v);
        DrawMaps(s);
        if (s.LengthText[0])
            Label(-0.65f, 0.85f, -0.1f, 0.95f, s.LengthText, &UiTextUnselected);
    } else if (Busy(s)) {
        if (TrackWorld)
            Label(s.ViaPacket ? -0.65f : -0.95f, 0.85f, -0.1f, 0.95f, TrackWorld->TrackName,
                  &UiTextUnselected);
        if (!s.ViaPacket)
            return self;
    }
    DrawVenues(s);
    DrawOkCancel(s);
    return self;
}

// Return and the closing keys do what OK and Cancel do. While a load runs or a guest connects no
// key is taken, so the choice cannot change under it.
void TrackScreenKey(Screen* self, int code)
{
    TrackScreenRecord& s = Record(self);
    if (Busy(s))
        return;
    switch (code) {
    case KEY_RETURN:
        if (s.OkKind)
            RequestApply(s);
        else
            CloseScreen(s);
        return;
    case KEY_ESCAPE:
    case 'Q':
    case 'X': CloseScreen(s); return;
    default: ScreenDefaultKeys(self, code); return;
    }
}

int TrackScreenMouse(Screen* self, const MouseState& mouse)
{
    if (Busy(Record(self)))
        return 0;
    return ScreenDefaultMouse(self, mouse);
}

}  // namespace

// The venue name is taken from TrackTable, as TrackScreenLoadMap does for the choice, so
// DrawOkCancel can compare the two byte by byte.
TrackChoice TrackToPacket()
{
    TrackChoice c;
    c.type = TRACK_PACKET_TYPE;
    c.config = uint8_t(TrackConfig);
    c.reversed = uint8_t(TrackReversed ? 1 : 0);
    c.weather = uint8_t(SessionWeather());
    const int venue = TrackIndex(TrackMapName);
    if (venue >= 0)
        std::snprintf(c.venue, sizeof c.venue, "%s", TrackTable[venue].name);
    return c;
}

void TrackWeatherText(int venue, int weather, char* out, int size)
{
    // The text is emptied first, so a venue or weather out of range gives an empty string; out
    // must therefore hold at least one byte.
    out[0] = 0;
    if (venue < 0 || venue >= TRACK_VENUE_COUNT || weather < 0 ||
        weather >= TrackTable[venue].weatherCount)
        return;
    const TrackVenue& v = TrackTable[venue];
    const char* time = Msg(kTimeWords[std::min<int>(v.weatherTime[weather], 7)]);
    const char* sky = Msg(kSkyWords[std::min<int>(v.weatherSky[weather], 2)]);
    if (WorldRaceHooks.TimeWordFirst && WorldRaceHooks.TimeWordFirst())
        std::snprintf(out, size_t(size), "%s %s", time, sky);
    else
        std::snprintf(out, size_t(size), "%s %s", sky, time);
}

void TrackMapPoint(const TrackMapBounds& b, int32_t x, int32_t y, float* sx, float* sy)
{
    const float k = ScreenRatio > 0 ? ScreenRatio : 1.0f;
    const float minX = float(b.MinX) / kFixedOne, maxX = float(b.MaxX) / kFixedOne;
    const float minY = float(b.MinY) / kFixedOne, maxY = float(b.MaxY) / kFixedOne;
    const float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
    // The centre cx cancels out, leaving sx = (x + l) * scaleX - 0.7. As l is at least the size of
    // minX, the left edge never passes -0.7: with ratio 1 and minX -400, l is 600 and that edge
    // lands at about -0.56.
    const float l = std::max(std::fabs(minX), 600.0f);
    // 288 metres make 0.2 units in y; x is divided by the ratio as well, so a metre looks equally
    // long both ways.
    const float scaleX = 0.2f / (288.0f * k), scaleY = 0.2f / 288.0f;
    *sx = (float(x) / kFixedOne - cx) * scaleX + (l + cx) * scaleX - 0.7f;
    *sy = 0.1f - (float(y) / kFixedOne - cy) * scaleY;
}

// Choosing the venue already shown does nothing, so its configuration, direction and weather
// survive the click.
void TrackScreenLoadMap(TrackScreenRecord& s, int venue)
{
    if (venue < 0 || venue >= TRACK_VENUE_COUNT || venue == ChosenVenue(s))
        return;
    s.Choice = TrackChoice();
    s.Choice.type = TRACK_PACKET_TYPE;
    s.Choice.config = uint8_t(
        std::strcmp(TrackTable[venue].code, "TG") == 0 && TrackTable[venue].configCount >= 3 ? 3
                                                                                             : 1);
    std::snprintf(s.Choice.venue, sizeof s.Choice.venue, "%s", TrackTable[venue].name);
    LoadTrackMapPaths(s.Paths, venue, s.Bounds);
    ListMaps(s);
    TrackScreenLayouts(s);
}

// Copies the session's track into the choice. TrackScreenLoadMap returns at once for the same
// venue, so configuration, direction and weather are set here afterwards, and the maps and layouts
// are listed again to follow them. A combination that fails TrackLayoutValid leaves the earlier
// configuration and direction.
void TrackScreenSelect(TrackScreenRecord& s)
{
    const int venue = TrackIndex(TrackMapName);
    if (venue >= 0) {
        TrackScreenLoadMap(s, venue);
        if (TrackLayoutValid(venue, TrackConfig, TrackReversed ? 1 : 0)) {
            s.Choice.config = uint8_t(TrackConfig);
            s.Choice.reversed = uint8_t(TrackReversed ? 1 : 0);
        }
        const int weather = SessionWeather();
        if (weather >= 0 && weather < TrackTable[venue].weatherCount)
            s.Choice.weather = uint8_t(weather);
    }
    ListMaps(s);
    TrackScreenLayouts(s);
}

void TrackScreenLayouts(TrackScreenRecord& s)
{
    FileListFree(&s.Layouts);
    s.LayoutIndex = -1;
    char code[8], name[FILE_NAME_MAX];
    if ((MpModeOn && !IsHost) || !ChoiceCodeText(s, code))
        return;
    std::snprintf(name, sizeof name, "%s_", code);
    std::string path, pattern;
    if (!LayoutFilePath(name, path))
        return;
    // A missing default layout is written as an empty file, so that it takes part in the
    // comparison of write times.
    if (!IsRegularFile(path.c_str()))
        SaveEmptyLayout(path.c_str());
    LayoutListPath(code, pattern);
    if (FileListBuild(&s.Layouts, pattern.c_str(), FILE_ORDER_NAME, FILE_NAME_MAX, nullptr, 0,
                      nullptr, 0) <= 0)
        return;
    // The newest file is looked up while the default is still listed: if the default wins,
    // LayoutIndex stays -1. Removing it can shift the entries, so the index is looked up again
    // afterwards.
    const int newest = FileListNewest(&s.Layouts);
    const bool defaultNewest = CompareNoCase(s.Layouts.entries[newest].name, name) == 0;
    FileListRemove(&s.Layouts, name);
    if (!defaultNewest && s.Layouts.count > 0)
        s.LayoutIndex = FileListNewest(&s.Layouts);
}

void RefreshTrackScreen()
{
    if (CurrentTrackScreen)
        TrackScreenSelect(*CurrentTrackScreen);
}

Screen* TrackScreenNew(Screen* parent, int viaPacket)
{
    // A parent that already has a child keeps it, and no track screen is opened.
    if (parent && parent->child)
        return parent;
    TrackScreenRecord& s = trackScreen;
    FreeTrackMapPaths(s.Paths);
    FileListFree(&s.Layouts);
    // The fields are filled after this reset, which would wipe them. The highlight colour must be
    // set before TrackScreenSelect, because ListMaps copies it into the draw list.
    s = TrackScreenRecord();
    ScreenInit(&s, parent, TrackScreenUpdate, TrackScreenKey, TrackScreenMouse, "track", 1);
    s.ViaPacket = viaPacket;
    s.HighlightColour = UiColour{224, 224, 224, 0};
    CurrentTrackScreen = &s;
    TrackScreenSelect(s);
    // A deadline left from an earlier request would hold the new screen at its loading label.
    TrackRequestUntil = 0;
    if (parent)
        ScreenSetChild(parent, &s);
    SetActiveScreen(&s);
    return &s;
}
