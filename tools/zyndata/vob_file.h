// Writer of object models: the KDEOBJ files "data\veh\<code>.vob" and the model records that
// car definitions embed; and a small builder that the default bodies and the tests make
// models with.
//
// KDEOBJ file: "KDEOBJ", the version (two bytes, high first; 251), one model record.
//
// Model record (little-endian; L LODs, R x C part table, P points, T triangles, S sub-objects,
// G smoothing groups, X textures, M materials, F surfaces):
//   0        16  name, zero-padded
//   16        2  flags: 0x01 twin sub-object (built as stored and mirrored), 0x40 no group
//                block, 0x80 light part names current; others carried (fresh: 0x22)
//   18        1  kind (1 wheel, 2 steering wheel/cockpit, 4 old mirrored part, 6-9 markers,
//                10 follows the cockpit view)
//   19        1  side: 1 stays, 2 mirrors, 3 moves with the driver side; 0 derive from kind
//   20        2  L (at most 4)
//   22        2  G
//   24       4L  LOD far distances, i32 16.16 m (whole metres)
//   24+4L     2  P (at most 16384)
//   26+4L     2  T
//   28+4L     2  S
//   30+4L     2  reserved (0)
//   32+4L     8  angle about x, angle about y, heading, fourth angle (u16, 65536 = turn)
//   40+4L    12  position, three i32 16.16 m
//   52+4L     4  R, C (u16 each)
//   56+4L 16RC   parts: colour r, g, b; flags (bit 0 self-lit, bit 2 normals up); name 10
//                bytes; u16 surface index (low byte used)
//   then  16P    points: flags (bit 0 twin at -x, bit 1 twin shared on x = 0, bits 6-7
//                darkening), bone, two zero bytes, x, y, z i32 16.16
//   then  12T    triangles: flags (bit 0 twin copy, bit 4 driver side), option layer 0..31,
//                part column, normal weight, LOD (signed; negative never built), group,
//                three u16 point references (14-bit index, bit 15 the point's twin)
//   then   4G    group block, only when flags bit 6 is clear (ignored by the reader)
//   then 4+20X   i32 X; textures: four flag bytes (byte 0 bit 0 the car's own texture,
//                whose name gets the car code and "_" in front), 16-byte name
//   then 4+24M   i32 M; materials: 16-byte name, flags (bit 0 matt), orientation 0..7,
//                texture index, environment mark, u scale, v scale, u offset, v offset
//                (1/64 units)
//   then 4+44F   i32 F; surfaces: 16-byte name ("U_..." stays readable when mirrored),
//                projection 0..6, reserved, 0, rotation (signed degrees, -90..90),
//                u start, u end, v start, v end (i32 16.16 m), i32 material, i32 material
//                of twin points
//   then  256    part names, 32 x 8 bytes: only in a top-level record read with names, and
//                only from version 249
//   then         S sub-object records of the same layout, without part names
#pragma once

#include <cstdint>
#include <string>

#include "model/objectmodel.h"

struct DataFile;

// Writes one model record and its sub-objects. The part names follow the head record's
// surfaces when withPartNames is set and the version is above 248.
// Car-own texture names are written as held (the reader puts the car code in front).
void ObjectModelWrite(const ObjectModel& model, DataFile& f, int version, bool withPartNames);

// A whole KDEOBJ file, written through a temporary and renamed into place. False (with the
// reason in *error) when the file cannot be written.
bool WriteVobFile(const char* path, const ObjectModel& model, int version = OBJECT_MODEL_VERSION,
                  std::string* error = nullptr);

// --- Building models in code ---

// Appends a point; returns its index. twin: the point has a mirror twin at -x (a point on
// x = 0 then shares one vertex with it).
int VobAddPoint(ObjectModel& m, float x, float y, float z, bool twin);
// Appends a triangle over three references (index, or index | REF_TWIN for the twin point).
void VobAddTriangle(ObjectModel& m, uint16_t a, uint16_t b, uint16_t c, int part, int lod,
                    uint8_t flags = 0, uint8_t layer = 0, uint8_t group = 0);
// As VobAddTriangle, in the order that makes the normal (b - a) x (c - a) point away from
// the centre (metres, model space). Twin triangles (TRI_TWIN) are judged on the stored side.
void VobAddOutwardTriangle(ObjectModel& m, uint16_t a, uint16_t b, uint16_t c,
                           const float centre[3], int part, int lod, uint8_t flags = 0);
int VobAddTexture(ObjectModel& m, const char* name, bool carOwn);
int VobAddMaterial(ObjectModel& m, const char* name, int texture, bool matt);
// A surface projected along x (y across, z up) over the given ranges in metres.
int VobAddSurface(ObjectModel& m, const char* name, int projection, float u0, float u1, float v0,
                  float v1, int material, int twinMaterial);
// A part in column order of a one-row table; returns its column.
int VobAddPart(ObjectModel& m, const char* name, int surface, uint8_t r, uint8_t g, uint8_t b,
               uint8_t flags = 0);
