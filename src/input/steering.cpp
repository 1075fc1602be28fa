/*
 * Saves and loads eight steering floats through KbSettingValues, a table of pointers filled
 * elsewhere. Both directions first check that the table is filled and that the name makes a valid
 * path, and only then open the data file. Loading collects everything in a local array and copies
 * it to the live values last, so a bad file leaves them as they were.
 */
#include "input/steering.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/strings.h"

float* KbSettingValues[KB_SETTING_COUNT] = {};

namespace {

// The range a loaded value is bounded to; lo > hi: taken as stored.
struct KbRange {
    float lo, hi;
};
// Entries follow the KbSetting order. {1, 0} has lo above hi and so marks a value without bounds;
// a stored 250 in the last entry loads as 200.
constexpr KbRange kRanges[KB_SETTING_COUNT] = {
    {2.0f, 10.0f}, {1, 0}, {1, 0}, {1.0f, 3.0f}, {1, 0}, {0.4f, 1.2f}, {1, 0}, {10.0f, 200.0f},
};

// The file is 40 bytes; anything far larger is not one.
constexpr uint64_t kMaxFileBytes = 4096;

// Longest name: the path must fit its buffer whole.
constexpr size_t kNameMax = 63;

bool ValuesReady()
{
    for (float* v : KbSettingValues)
        if (!v)
            return false;
    return true;
}

// "data\misc\<name>.kbs", or false with a message for a name that is no plain file name.
bool KbsPath(const char* name, char (&path)[96])
{
    // The null test must come first, as strlen cannot take a null pointer.
    if (!name || std::strlen(name) > kNameMax || !IsPlainFileName(name, FILE_NAME_NO_RESERVED)) {
        AddMessageName("Not a valid file name :", name ? name : "", MSG_COLOUR_ERROR);
        return false;
    }
    // The longest path is 10 + 63 + 4 characters and a terminator, 78 bytes of the 96.
    std::snprintf(path, sizeof path, "data\\misc\\%s.kbs", name);
    return true;
}

}  // namespace

int SaveKbSettings(const char* name)
{
    char path[96];
    if (!ValuesReady() || !KbsPath(name, path))
        return 0;
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, KB_SETTINGS_MAGIC, KB_SETTINGS_VERSION)) {
        AddMessageName(f.error ? f.error : "Could not create file :", path, MSG_COLOUR_ERROR);
        return 0;
    }
    for (float* v : KbSettingValues)
        WriteFloat(f, *v);
    // The single writes are not checked, so the result of closing decides whether the save counts.
    if (!CloseDataFile(f)) {
        AddMessageName("Could not write file :", path, MSG_COLOUR_ERROR);
        return 0;
    }
    return 1;
}

int LoadKbSettings(const char* name)
{
    char path[96];
    if (!ValuesReady() || !KbsPath(name, path))
        return 0;
    DataFile f;
    int version = 0;
    if (!OpenDataFileBounded(f, nullptr, path, KB_SETTINGS_MAGIC, &version, KB_SETTINGS_VERSION,
                             kMaxFileBytes)) {
        AddMessageName(f.error ? f.error : "Could not open file :", path, MSG_COLOUR_ERROR);
        return 0;
    }
    float read[KB_SETTING_COUNT];
    bool finite = true;
    for (float& v : read) {
        v = ReadFloat(f);
        finite = finite && std::isfinite(v);
    }
    // The read state has to be taken before the file is closed. It also picks the message: a short
    // file is reported as short even if a value is not finite.
    const bool whole = DataFileOk(f);
    CloseDataFile(f);
    if (!whole || !finite) {
        AddMessageName(whole ? "File is corrupted :" : "File is too short :", path,
                       MSG_COLOUR_ERROR);
        return 0;
    }
    for (int i = 0; i < KB_SETTING_COUNT; i++) {
        const KbRange r = kRanges[i];
        *KbSettingValues[i] = r.lo <= r.hi ? std::fmin(std::fmax(read[i], r.lo), r.hi) : read[i];
    }
    return 1;
}
