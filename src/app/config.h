// The main settings file "cfg.txt": its key table, defaults, reading with clamps and the
// writer.
//
// Every setting lives in the one record `Cfg`; the subsystems read and change their settings
// there directly. The file is plain text, one "key value" line per setting in the order of
// `ConfigKeys`; reading spots the keys anywhere in the stream (ui/textfile.h), so hand edits,
// missing keys and unknown text are all tolerated. Values are bounded to each key's range as
// they are read. The three password settings never reach cfg.txt: their lines are written
// empty and the values are kept in the per-user secret store (platform/os/secret.h).
#pragma once

#include "core/session.h"
#include "core/settings.h"
#include "ui/language.h"  // LanguageName, the language setting

#include <cstdint>
#include <cstdio>

inline constexpr int CONFIG_KEY_COUNT = 198;
inline constexpr const char* CONFIG_FILE_NAME = "cfg.txt";
// The 0600 file beside cfg.txt that holds the passwords when no Secret Service answers.
inline constexpr const char* CONFIG_SECRET_FILE_NAME = "cfg_secret.txt";

// Kinds of the keys, which fix how a value is read, bounded and written.
enum ConfigKind : uint8_t {
    CK_INT,       // "%d", bounded lo..hi
    CK_MASKED,    // "%d", ANDed with mask
    CK_PLAIN,     // "%d", unbounded
    CK_BYTE,      // "%d", bounded lo..hi, kept in one byte
    CK_FLOAT,     // "%f", bounded lo..hi, not-a-number gives lo; written with `decimals`
    CK_TEXT,      // rest of the line, at most size - 1 characters, controls dropped
    CK_FILTERED,  // as CK_TEXT, also without file-name-unsafe characters; stops at size - 1
    CK_COLOUR,    // three "%d" into bytes r, g, b
    CK_FOUR,      // four "%d": a WindowRect or the first four fields of a DisplayModeInfo
};

struct ConfigKey {
    const char* text;  // the key as it stands in the file, ending in one blank
    ConfigKind kind;
    void* value;    // the setting in Cfg, or in the subsystem that owns it
    double lo, hi;  // bounds (CK_INT, CK_BYTE, CK_FLOAT); the mask is lo for CK_MASKED
    int size;       // field size (texts), decimals written (floats)
};

extern const ConfigKey ConfigKeys[CONFIG_KEY_COUNT];

// Values derived at read time.
extern float LodFactor;        // 1 / "Main LOD "
extern float LodFactorSecond;  // 1.0
extern float EditorViewWidth;  // 2 tan(editor field of view / 2)
// "%s\%%s.ogg" of "Music Dir ": the music file name pattern, one "%s" for the track name.
extern char MusicFilePattern[176];

// Desktop client size in pixels, read by start-up before ReadConfig; the window fallback of
// ReadConfig is limited by it.
extern int DesktopWidth;
extern int DesktopHeight;
// Index of the chosen full-screen mode, -1 while none is chosen.
extern int FullScreenModeIndex;

// Every setting to its default.
void ConfigDefaults();
// Defaults, then cfg.txt (a missing file keeps the defaults), then the after-read rules:
// version migration, window fallback, selected car, filters, derived values, language
// detection, volumes. The passwords come from the file's lines when an older file holds
// them, else from the secret store.
void ReadConfig();
// ReadConfig over an open stream (null: no file).
void ReadConfigFrom(FILE* f);
// Writes every key in table order to cfg.txt through a temporary file that replaces the old
// one only when all of it was written; the passwords go to the secret store. False when the
// file could not be written (the old one is then unchanged).
bool WriteConfig();

// Fuel Start 50, Fuel Pit 30, Tyre Limit 30, Strategy 1.
void DefaultPitStrategy();
// The selected car becomes the display name of the first car of the car table.
void DefaultSelectedCar();

// The index of a key text in ConfigKeys, -1 when it is not one.
int ConfigKeyIndex(const char* text);
