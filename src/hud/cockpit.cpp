// The cockpit views file: one per car model, written only when the View tab changed a value.
#include "hud/cockpit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/strings.h"

CockpitViewsRecord CockpitViews;

namespace {

void ViewsPath(const char* carCode, char* out, size_t size)
{
    std::snprintf(out, size, "data\\views\\%.3s.cvw", carCode);
}

// Modes index the View tab's choice texts: a stored value out of range takes the nearest one.
int ModeByte(DataFile& f, int maximum)
{
    const int v = ReadByte(f);
    return v < 0 ? 0 : (v > maximum ? maximum : v);
}

// The fields after the header, as each version laid them out. Angles and fields of view are
// kept as stored (they are limited where they are used); only a value that is no number at
// all gives way to the default.
bool ReadViews(DataFile& f, int version, CockpitViewsRecord& v)
{
    const CockpitViewsRecord d;
    v.customDraw = ModeByte(f, 2);
    ReadByte(f);
    ReadByte(f);
    ReadByte(f);
    v.customClocks = ModeByte(f, 3);
    v.customDriverWheel = ModeByte(f, 2);
    v.customMirror = ModeByte(f, 3);
    v.customAccelShift = ModeByte(f, 1);
    if (version >= 5) {
        v.customLook = ModeByte(f, 3);
        ReadByte(f);
        ReadByte(f);
        ReadByte(f);
        v.customFov = ReadFloatFinite(f, d.customFov);
        v.customWideFov = ReadFloatFinite(f, d.customWideFov);
    }
    v.customX = ReadFloatClamped(f, -2.0f, 2.0f);
    v.customY = ReadFloatClamped(f, -3.0f, 3.0f);
    v.customZ = ReadFloatClamped(f, -0.6f, 0.6f);
    v.customPitch = ReadFloatFinite(f, d.customPitch);
    v.customRotation = ReadFloatFinite(f, d.customRotation);
    if (version >= 6) {
        v.customMirrorLateral = ReadFloatClamped(f, 0.0f, 0.4f);
        v.customMirrorVertical = ReadFloatClamped(f, -0.02f, 0.1f);
        v.cockpitX = ReadFloatClamped(f, -0.05f, 0.05f);
        v.cockpitY = ReadFloatClamped(f, 0.0f, 0.2f);
        v.cockpitZ = ReadFloatClamped(f, -0.05f, 0.05f);
        v.cockpitPitch = ReadFloatFinite(f, d.cockpitPitch);
        v.cockpitRotation = ReadFloatFinite(f, d.cockpitRotation);
        v.cockpitMirrorLateral = ReadFloatClamped(f, 0.0f, 0.4f);
        // The View tab sets the in-car mirror from -0.02 m: a lower bound of 0 here would lose
        // what it stored.
        v.cockpitMirrorVertical = ReadFloatClamped(f, -0.02f, 0.1f);
    } else {
        v.cockpitPitch = ReadFloatFinite(f, d.cockpitPitch);
        v.cockpitRotation = ReadFloatFinite(f, d.cockpitRotation);
        v.customMirrorLateral = ReadFloatFinite(f, d.customMirrorLateral);
        v.customMirrorVertical = ReadFloatFinite(f, d.customMirrorVertical);
        if (version >= 4) {
            v.cockpitMirrorLateral = ReadFloatFinite(f, d.cockpitMirrorLateral);
            v.cockpitMirrorVertical = ReadFloatFinite(f, d.cockpitMirrorVertical);
        }
    }
    return DataFileOk(f);
}

// The record at its defaults, with its car code kept.
CockpitViewsRecord DefaultsFor(const CockpitViewsRecord& v)
{
    CockpitViewsRecord d;
    std::memcpy(d.carCode, v.carCode, sizeof d.carCode);
    return d;
}

}  // namespace

int HaveCockpitViewCar()
{
    return CockpitViews.carCode[0] != 0;
}

void DefaultCockpitViews()
{
    CockpitViews = DefaultsFor(CockpitViews);
}

void LoadCockpitViews()
{
    DefaultCockpitViews();
    if (!HaveCockpitViewCar())
        return;
    char path[64];
    ViewsPath(CockpitViews.carCode, path, sizeof path);
    // A car without views of its own yet is the normal case: no message for it.
    DataFile f;
    int version = 0;
    if (!OpenOptionalDataFile(f, path, COCKPIT_VIEWS_MAGIC, &version, COCKPIT_VIEWS_VERSION))
        return;
    CockpitViewsRecord v = CockpitViews;
    const bool read = version >= COCKPIT_VIEWS_OLDEST && ReadViews(f, version, v);
    CloseDataFile(f);
    if (read)
        CockpitViews = v;
    else if (version >= COCKPIT_VIEWS_OLDEST)
        AddMessagePair("File is damaged :", path, MSG_COLOUR_ERROR);
}

void SaveCockpitViews()
{
    CockpitViewsRecord& v = CockpitViews;
    if (!v.changed)
        return;
    if (!HaveCockpitViewCar()) {
        v.changed = 0;
        return;
    }
    char path[64];
    ViewsPath(v.carCode, path, sizeof path);
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, COCKPIT_VIEWS_MAGIC, COCKPIT_VIEWS_VERSION)) {
        AddMessagePair(f.error, path, MSG_COLOUR_ERROR);
        return;
    }
    WriteByte(f, v.customDraw);
    WriteByte(f, 0);
    WriteByte(f, 1);
    WriteByte(f, 0);
    WriteByte(f, v.customClocks);
    WriteByte(f, v.customDriverWheel);
    WriteByte(f, v.customMirror);
    WriteByte(f, v.customAccelShift);
    WriteByte(f, v.customLook);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, 0);
    for (float x : {v.customFov, v.customWideFov, v.customX, v.customY, v.customZ, v.customPitch,
                    v.customRotation, v.customMirrorLateral, v.customMirrorVertical, v.cockpitX,
                    v.cockpitY, v.cockpitZ, v.cockpitPitch, v.cockpitRotation,
                    v.cockpitMirrorLateral, v.cockpitMirrorVertical})
        WriteFloat(f, x);
    // A failed write keeps the flag, so that the next save (at the latest at exit) tries again
    // rather than the edits being taken for stored.
    if (CloseDataFile(f))
        v.changed = 0;
    else
        AddMessagePair("Could not write file :", path, MSG_COLOUR_ERROR);
}

void SetCockpitViewCar(const char* carCode)
{
    if (!carCode)
        return;
    // The code as it would be kept: three letters and a zero, or the shorter code as it is.
    char code[4] = {};
    for (int i = 0; i < 3 && carCode[i]; i++)
        code[i] = carCode[i];
    if (std::memcmp(code, CockpitViews.carCode, sizeof code) == 0)
        return;
    SaveCockpitViews();
    // The code names a file: one that could not be a plain name keeps the old car too.
    if (std::strlen(code) < 3 ||
        !IsPlainFileName(code, FILE_NAME_NO_RESERVED | FILE_NAME_NO_PERCENT | FILE_NAME_NO_DOT))
        return;
    std::memcpy(CockpitViews.carCode, code, sizeof code);
    LoadCockpitViews();
}

int ReadCockpitViewsImage(const uint8_t* data, size_t size, CockpitViewsRecord& out)
{
    out = DefaultsFor(out);
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    if (size < 8 || std::memcmp(data, COCKPIT_VIEWS_MAGIC, 6) != 0 ||
        version < COCKPIT_VIEWS_OLDEST || version > COCKPIT_VIEWS_VERSION) {
        CloseDataFile(f);
        return 0;
    }
    CockpitViewsRecord v = out;
    const bool read = ReadViews(f, version, v);
    CloseDataFile(f);
    if (read)
        out = v;
    return read ? 1 : 0;
}
