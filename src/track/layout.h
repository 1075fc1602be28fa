// Layout objects and layout files: cones, start and gate objects, marshal markers and route
// points added to a loaded track; the control list, the autocross route, the layout file
// (magic ZYNLYT) and the layout packets 45 (one object), 46 (a block of up to 16), 23 (the
// host's layout is empty) and 28 (the layout's lap count).
//
// What only the race or the session above can do (queue a game packet, send the bundle, clear
// the results and the qualifying minutes, play the interface's refusal sample, tell whether a
// training lesson runs) goes through LayoutHooks, which they fill at start-up (empty: nothing
// happens).
#pragma once

#include <cstdint>
#include <string>

#include "core/fixed.h"

struct DataFile;
struct Screen;
class ModelObject;

// The 8-byte record of files and packets (little-endian, field by field).
struct LayoutObject {
    int16_t X = 0;        // 1/16 m (16.16 x >> 12)
    int16_t Y = 0;        // 1/16 m
    int8_t Zbyte = 0;     // 1/4 m (16.16 z >> 14)
    uint8_t Flags = 0;    // 0 plain; bit 7 | width (0-15 m) << 2 | kind (0-3)
    uint8_t Index = 0;    // object definition; 255 a control-list entry; 0 start and gate
    uint8_t Heading = 0;  // round((heading + pi) x 256 / 2 pi); a route point's number
};

inline constexpr int LAYOUT_OBJECT_BYTES = 8;
inline constexpr int LAYOUT_MAX_ADDED = 512;
inline constexpr int LAYOUT_MAX_CONTROL = 96;
inline constexpr int LAYOUT_BLOCK_RECORDS = 16;
inline constexpr int LAYOUT_VERSION = 251;
inline constexpr int LAYOUT_OLDEST_SEND_VERSION = 246;  // 245 and older are not sent
inline constexpr uint8_t LAYOUT_CONTROL_INDEX = 255;
inline constexpr uint8_t LAYOUT_FLAG_MARK = 0x80;
inline constexpr int LAYOUT_NAME_SIZE = 32;  // the name field, terminator included

inline constexpr int LAYOUT_OBJ_PACKET_BYTES = 12;
inline constexpr int LAYOUT_BLOCK_PACKET_BYTES = 4 + LAYOUT_BLOCK_RECORDS * LAYOUT_OBJECT_BYTES;
enum LayoutAction { LAYOUT_ADD = 0, LAYOUT_REMOVE = 1, LAYOUT_CLEAR = 2 };

void LayoutObjectFromBytes(const uint8_t* p, LayoutObject& out);
void LayoutObjectToBytes(const LayoutObject& o, uint8_t* p);
bool operator==(const LayoutObject& a, const LayoutObject& b);

// One entry of the control list: the record, its 16.16 position and, for a marker, its
// rotation (heading x 10430 truncated, 65536 per turn).
struct ControlEntry {
    LayoutObject Record;
    FxVector Pos = {0, 0, 0};
    FxMatrix Rotation = {};
};

// A gate of the route: centre (16.16), the 2 x 2 rotation (-sin h, cos h, cos h, sin h) in
// 16.16 and the half width (width << 16).
struct RouteGate {
    int32_t X = 0, Y = 0, Z = 0;
    int32_t Rot[4] = {0, 0, 0, 0};
    int32_t HalfWidth = 0;
    uint8_t Present = 0;
};

extern int ControlCount;
extern ControlEntry ControlList[LAYOUT_MAX_CONTROL];

// The route: a start object makes the layout an autocross course.
extern int AutocrossActive;
extern FxVector RouteStartPos;
extern float RouteStartHeading;  // radians
extern int GateCount;            // the highest gate number found: finish 1, checkpoint k k + 1
extern RouteGate RouteGates[4];
// Set by a speed-and-stop lesson: the route needs no finish line.
extern int StopFinish;

// The loaded layout's name and whether this machine knows it by that name.
extern char LayoutName[LAYOUT_NAME_SIZE];
extern int LayoutNameKnown;
// The layout folder under data (the folder option may move it); a plain name.
extern char LayoutFolder[16];

struct LayoutHookTable {
    void (*Queue)(const uint8_t* bytes, int length) = nullptr;
    void (*SendBundle)(int force) = nullptr;
    // The invalid-key sample of the interface.
    void (*RefusalSample)() = nullptr;
    // A start or gate object added live: qualifying minutes (setting and race record) to 0.
    void (*ClearQualifying)() = nullptr;
    void (*ClearResults)() = nullptr;
    // A route start disarms the host's auto-kick rule.
    void (*DisarmAutoKick)() = nullptr;
    int (*LessonRunning)() = nullptr;
    // The session's race laps setting, and setting it from a layout.
    int (*RaceLaps)() = nullptr;
    void (*SetRaceLaps)(int laps) = nullptr;
    // World collision switched off for the session: every object stands on the ground.
    int (*CollisionOff)() = nullptr;
};
extern LayoutHookTable LayoutHooks;

// A layout name that may become part of a path: a plain file name (IsPlainFileName) shorter
// than the name field.
bool LayoutNameIsPlain(const char* name);
// The one place a layout path is built: "data/<folder>/<name>.lyt"; false (path empty) for a
// name that is not plain.
bool LayoutFilePath(const char* name, std::string& path);
// The list pattern of the track's layouts: "data/<folder>/<code>_*.lyt".
void LayoutListPath(const char* trackCode, std::string& out);

// Record <-> entity. PackObject is false when the entity's place does not fit the record
// (a Zbyte or an X, Y that would wrap): the record is then left as it was.
bool PackObject(const ModelObject& obj, LayoutObject& out);
// The position (16.16) and angles (radians) of a record; 1 when it stands on the ground
// (height, pitch and roll then follow the ground under it).
int UnpackObject(const LayoutObject& o, FxVector& pos, float& height, float& heading, float& pitch,
                 float& roll);
void UnpackObjectPos(const LayoutObject& o, FxVector& pos, float& heading);

// 1 for a start object, kind + 2 for a gate, 0 otherwise.
int ObjectKind(const ModelObject& obj);
int LayoutHasKind(int kind);
int LayoutHasStart();
int ControlObjectCount();

// Adds one record; 1 when added. local: placed on this machine (a plain object that is off
// the ground or intersecting is announced and removed everywhere by a remove packet); live:
// placed during the session (a route object then clears the qualifying minutes and the route
// is checked with messages when report).
int AddObject(const LayoutObject& o, int local, int live, int* outRebuild, int* outHasStart,
              int report);
int ObjectsOverlap(ModelObject& obj);
// Removes every added object equal to the record, or the matching control-list entry; the
// number removed.
int RemoveObject(const LayoutObject& o);
// Every added object and the control list go; the route is reset.
void ClearLayout();

// The packet handlers. local: the sender is this machine's own connection.
void ReceiveObjectPacket(const uint8_t* packet, int local);
void ReceiveLayoutBlock(const uint8_t* packet, int local);

// The file body after the frame: u16 count, u8 laps, u8 flags (bit 0 current scale), records.
void WriteLayout(DataFile& f);
// Reads a body; false with *error on a truncated body (the records read before stay added
// with add). takeLaps: the laps byte becomes the session's.
bool ReadLayout(DataFile& f, int version, int takeLaps, int add, std::string* error);
// One record, scaled by 0.927 (rounded) while the old-scale flag is set; false past the end.
bool ReadObject(DataFile& f, LayoutObject& out);
// 1 while records are read at the old scale (flags bit 0 clear at venue TA).
extern int LayoutOldScale;

bool SaveLayout(const char* name, Screen* screen, std::string* error);
bool SaveEmptyLayout(const char* path);
bool LoadLayout(const char* name, std::string* error);
// "data/training/<name>.lyt".
bool LoadLessonLayout(const char* name, std::string* error);
void ClearLayoutName();

// The host's sending.
void SendLayout(const char* name);
// Opens the file for sending; false when it cannot be sent (bad name, no file, too old).
bool OpenLayoutForSend(const char* name);
void SendLayoutBlock();
void SendLayoutClear();
// Records the host still has to send (0 when no file is being sent), and stopping the send.
int LayoutRecordsToSend();
int LayoutSendLaps();
void StopLayoutSend();

void RouteReset();
// Derives the route from the start and gate objects; messages only with report.
void RouteCheck(int report);

// The editor's flat marker shapes as triangles of 16.16 points (three per triangle); the
// count of points written (out holds at least 144 for the ring, 15 for the arrow, 18 for the
// chevron). The renderer draws them.
int MarkerArrowPoints(const FxVector& pos, float heading, int32_t a, int32_t b, FxVector* out);
int MarkerChevronPoints(const FxVector& pos, float heading, int32_t a, int32_t b, FxVector* out);
int MarkerRingPoints(const FxVector& pos, int32_t radius, FxVector* out);
