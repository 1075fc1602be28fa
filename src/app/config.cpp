/*
 * Loads and saves the program's settings as lines of key text and value, both driven by one table
 * that ties a key to an address, a kind and a range. Reading first sets the defaults, then matches
 * keys in the byte stream and stores their values straight into Cfg or into variables owned by
 * other subsystems. Repairs and derived values follow in a fixed order: the version check may
 * clear the language before it is detected, and values that depend on others wait until the whole
 * stream is read. Writing walks the same table, but passwords go to the secret store and leave
 * empty lines behind. The desktop size has to be known before reading, because the default window
 * is worked out from it.
 */
#include "app/config.h"
#include "core/tracktable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "app/profile.h"
#include "core/cartable.h"
#include "core/log.h"
#include "core/strings.h"
#include "extif/zorud.h"
#include "input/headtrack.h"
#include "net/hostsetup.h"
#include "physics/settings.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/os/secret.h"
#include "platform/os/userlang.h"
#include "sound/volume.h"
#include "ui/charcache.h"
#include "ui/font.h"
#include "ui/language.h"
#include "ui/textfile.h"

// The starting values agree with the default settings, so code that runs before the settings are
// read sees the same picture: 1.25 is 1 / 0.8, the default mainLod. ReadConfigFrom works them out
// again.
float LodFactor = 1.25f;
float LodFactorSecond = 1.0f;
// Twice the tangent of half the default editorFov: 60 degrees gives 2 * tan(30 degrees) = 1.1547.
float EditorViewWidth = 1.1547f;
// Empty until BuildMusicPattern has run at the end of ReadConfigFrom. It is a printf format with
// one %s for the track's name.
char MusicFilePattern[176];
// Used as the bounds of the default window when the stored one is unusable. With these starting
// values that window runs from 80, 80 to 944, 688.
int DesktopWidth = 1024;
int DesktopHeight = 768;
// -1 stands for no mode chosen; ConfigDefaults sets it back to that, since no key stores it.
int FullScreenModeIndex = -1;

namespace {

// The entries share one column order: key text, kind, address, low bound, high bound, size. The
// key text includes its trailing space, which separates it from the value in the file and is part
// of what the reader matches. The field must be an int, because ReadValue and WriteValue cast the
// address to int* without a check.
#define K_INT(t, f, lo, hi)                                                                        \
    {                                                                                              \
        t, CK_INT, &Cfg.f, lo, hi, 0                                                               \
    }
// The mask travels in the low-bound column and the high bound is unused; ReadValue passes it to
// the masked scan. A new flag bit has to be added to the mask here as well, or it is not accepted
// from the file.
#define K_MASK(t, f, m)                                                                            \
    {                                                                                              \
        t, CK_MASKED, &Cfg.f, m, 0, 0                                                              \
    }
// Both bounds are 0 but mean nothing here: ReadValue picks the scan without limits for this kind.
#define K_PLAIN(t, f)                                                                              \
    {                                                                                              \
        t, CK_PLAIN, &Cfg.f, 0, 0, 0                                                               \
    }
// For uint8_t fields. The bounds must lie within 0..255, since the scanned int is narrowed to a
// byte afterwards.
#define K_BYTE(t, f, lo, hi)                                                                       \
    {                                                                                              \
        t, CK_BYTE, &Cfg.f, lo, hi, 0                                                              \
    }
// The last column is the number of decimals written, not a size in bytes. A setting changed in
// finer steps than that comes back rounded after a save and a load: with 2 decimals 0.125 cannot
// survive.
#define K_FLOAT(t, f, lo, hi, d)                                                                   \
    {                                                                                              \
        t, CK_FLOAT, &Cfg.f, lo, hi, d                                                             \
    }
// The size comes from sizeof, so the field must be a char array; a pointer would give the size of
// the pointer instead of the room for the text.
#define K_TEXT(t, f)                                                                               \
    {                                                                                              \
        t, CK_TEXT, &Cfg.f, 0, 0, int(sizeof Cfg.f)                                                \
    }
// Differs from K_TEXT in reading alone, where the filtering line reader is used; WriteValue treats
// the two kinds alike.
#define K_FILTERED(t, f)                                                                           \
    {                                                                                              \
        t, CK_FILTERED, &Cfg.f, 0, 0, int(sizeof Cfg.f)                                            \
    }
// For Rgb fields, written as three decimal numbers. The reader steps from r through the next two
// bytes, so r, g and b must stay adjacent and in that order.
#define K_COLOUR(t, f)                                                                             \
    {                                                                                              \
        t, CK_COLOUR, &Cfg.f, 0, 0, 0                                                              \
    }
// For the window rectangle or a DisplayModeInfo. The entry doesn't say which of the two it is;
// FourInts tells them apart by address.
#define K_FOUR(t, f)                                                                               \
    {                                                                                              \
        t, CK_FOUR, &Cfg.f, 0, 0, 0                                                                \
    }
// Settings owned by the subsystem that reads them.
#define K_INT_AT(t, v, lo, hi)                                                                     \
    {                                                                                              \
        t, CK_INT, &v, lo, hi, 0                                                                   \
    }
// As K_FLOAT, with d again the count of decimals. ConfigDefaults clears Cfg in one stroke but not
// these outside variables, so a new one needs its own default there.
#define K_FLOAT_AT(t, v, lo, hi, d)                                                                \
    {                                                                                              \
        t, CK_FLOAT, &v, lo, hi, d                                                                 \
    }
// v must be the array itself and visible here with its full type, since both its address and its
// size are taken.
#define K_TEXT_AT(t, v)                                                                            \
    {                                                                                              \
        t, CK_TEXT, &v, 0, 0, int(sizeof v)                                                        \
    }
#define K_FILTERED_AT(t, v)                                                                        \
    {                                                                                              \
        t, CK_FILTERED, &v, 0, 0, int(sizeof v)                                                    \
    }

}  // namespace

// File order. Where one key ends with another ("Options " and "Editor Options ", "Steer
// Look " and "Steer Look Amount "), the longer one stands first: the first key that the
// newest characters end with wins.
const ConfigKey ConfigKeys[CONFIG_KEY_COUNT] = {
    K_TEXT("Version ", version),
    K_INT("Start Windowed ", windowed, 0, 1),
    K_INT("Welcome Z ", welcomeZ, 0, 1),
    K_FOUR("Window ", window),
    K_INT("Show FPS ", showFps, 0, 2),
    K_INT("Sky Res ", skyRes, 0, 2),
    K_INT("Mirror Internal ", mirrorInternal, 0, 3),
    K_INT("Clocks Internal ", clocksInternal, 0, 3),
    K_INT("Clocks External ", clocksExternal, 0, 1),
    K_INT("Control Type ", controlType, 0, 1),
    K_INT("Steer KB ", steerKb, 0, 2),
    K_INT("Next Shot ", nextShot, 1, 99999999),
    K_FLOAT("Thr Brk Rate ", thrBrkRate, 2, 10, 2),
    K_FLOAT("KB Steer Rate ", kbSteerRate, 0, 1, 2),
    K_FLOAT("KB Return Rate ", kbReturnRate, 0, 1, 2),
    K_FLOAT("KB Fast Mul ", kbFastMul, 1, 3, 2),
    K_FLOAT("KB Slow Mul ", kbSlowMul, 0, 1, 2),
    K_FLOAT("KB Limit Mul ", kbLimitMul, 0.4, 1.2, 2),
    K_INT("Update Path ", updatePath, 0, 2),
    K_INT("Replay Skins ", replaySkins, 0, 2),
    K_INT("FF Step Num ", ffStepNum, 64, 256),
    K_FLOAT("FF Strength ", ffStrength, 0, 200, 2),
    K_BYTE("Fuel Start ", fuelStart, 1, 100),
    K_BYTE("Fuel Pit ", fuelPit, 0, 100),
    K_BYTE("Tyre Limit ", tyreLimit, 0, 90),
    K_BYTE("Strategy ", strategy, 0, 1),
    K_INT_AT("MP Speedup Opt ", MpSpeedupOpt, 0, 1),
    K_INT("Auto Get Skins ", autoGetSkins, 0, 2),
    K_INT("Helmet Skins ", helmetSkins, 0, 2),
    K_INT("Instant Look ", instantLook, 0, 1),
    K_INT("Steer Look ", steerLook, 0, 3),
    K_FLOAT("Steer Look Amount ", steerLookAmount, 0, 2, 2),
    K_FLOAT("Steer Look Reduce ", steerLookReduce, 0, 1, 2),
    K_INT_AT("Head Track Port ", HeadTrackPort, 0, 65535),
    K_FLOAT("Tilt DPG ", tiltDpg, 0, 3, 2),
    K_FLOAT("LSPG ", lspg, 0, 0.1, 3),
    K_FLOAT("FSPG ", fspg, 0, 0.1, 3),
    K_FLOAT("VSPG ", vspg, 0, 0.1, 3),
    K_FLOAT("Camera Delay ", cameraDelay, 0.5, 1.5, 2),
    K_FLOAT("MP Draw Dist ", mpDrawDist, 80, 240, 2),
    K_FLOAT("Dynamic Lod ", dynamicLod, 0, 1, 2),
    K_FLOAT("Rubber Lay ", rubberLay, 0, 1, 2),
    K_FLOAT("Rubber Dark ", rubberDark, 0, 1, 2),
    K_INT("Haze Effect ", hazeEffect, 0, 1),
    K_INT("Test Shadows ", testShadows, 0, 1),
    K_INT("Vertical Sync ", verticalSync, 0, 1),
    K_FLOAT("MIP_0 ", mipBias[0], -6, 0, 1),
    K_FLOAT("MIP_1 ", mipBias[1], -6, 0, 1),
    K_FLOAT("MIP_2 ", mipBias[2], -6, 0, 1),
    K_FLOAT("MIP_3 ", mipBias[3], -6, 0, 1),
    K_FLOAT("Main LOD ", mainLod, 0.4, 1, 2),
    K_FLOAT("Mirr LOD ", mirrLod, 0.2, 0.4, 2),
    K_FLOAT_AT("Dust LOD ", DustLod, 0.2, 1, 2),
    K_FOUR("Screen Info ", screenInfo),
    K_PLAIN("TrackEd Speed ", trackEdSpeed),
    K_PLAIN("ModelEd Speed ", modelEdSpeed),
    K_MASK("Editor Options ", editorOptions, 0x819E),
    K_MASK("Screen Flags ", interfaceFlags, 0x6F7FC),
    K_COLOUR("Sun Colour ", sunColour),
    K_COLOUR("Sky High ", skyHigh),
    K_COLOUR("Ground ", ground),
    K_COLOUR("Background ", background),
    K_COLOUR("Back Texture ", backTexture),
    K_COLOUR("VJA Dash ", vjaDash),
    K_COLOUR("VLA Dash ", vlaDash),
    K_COLOUR("VKA Dash ", vkaDash),
    K_COLOUR("VMA Dash ", vmaDash),
    K_COLOUR("Split Text ", splitText),
    K_COLOUR("Clock Text ", clockText),
    K_COLOUR("Clock Needle ", clockNeedle),
    K_FLOAT("Editor FOV ", editorFov, 10, 120, 1),
    K_FLOAT("Editor Soft ", editorSoft, 0.1, 2.5, 2),
    K_FLOAT("Button Look ", buttonLook, 30, 90, 0),
    K_FLOAT("FV Lag ", fvLag, 0.1, 0.5, 1),
    K_FLOAT("FV Height ", fvHeight, 0, 1, 1),
    K_FLOAT("FV Pitch ", fvPitch, 0, 45, 1),
    K_FLOAT("FV Dist ", fvDist, 1, 10, 1),
    K_INT("FV Dir ", fvDir, 0, 1),
    K_TEXT("Selected Car ", selectedCar),
    K_TEXT_AT("Map Name ", TrackMapName),
    K_FILTERED_AT("Ply Name ", LocalPlayer.name),
    K_FILTERED("Setup Name ", setupName),
    K_FILTERED("Colours Name ", coloursName),
    K_INT("Master Port ", masterPort, 1, 65535),
    K_INT("Auto Kick ", autoKick, 0, 3),
    K_INT("Address Name ", addressName, 0, 1),
    K_TEXT("Server IP ", serverIp),
    K_TEXT("Server Name ", serverName),
    K_TEXT("Server Port ", serverPort),
    K_TEXT("Server Pass ", serverPass),
    K_TEXT("Game Name ", gameName),
    K_TEXT("Game IP ", gameIp),
    K_TEXT("Game Port ", gamePort),
    K_TEXT("Game Pass ", gamePass),
    K_TEXT("Game Admin ", gameAdmin),
    K_TEXT_AT("Language ", LanguageName),
    K_TEXT("Find User ", findUser),
    K_TEXT("Upload Bandwidth ", uploadBandwidth),
    K_INT("Setup Index ", setupIndex, -1, 3),
    K_INT("Colours Index ", coloursIndex, -1, 14),
    K_INT("Lighting ", lighting, 0, 3),
    K_INT_AT("Flip ", TrackReversed, 0, 1),
    K_INT_AT("Config ", TrackConfig, 1, 12),
    K_INT("Race Start ", raceStart, 0, 3),
    K_FLOAT("SCREEN_CX ", screenCx, -0.5, 0.5, 2),
    K_FLOAT("SCREEN_CY ", screenCy, -0.5, 0.5, 2),
    K_FLOAT("SCREEN_XMUL ", screenXMul, 0.5, 1, 2),
    K_FLOAT("SCREEN_YMUL ", screenYMul, 0.5, 1, 2),
    K_FLOAT("Combined Non Linear ", combinedNonLinear, 0, 1, 2),
    K_FLOAT("Turn Compensation ", turnCompensation, 0, 1, 2),
    K_FLOAT("Mouse Non Linear ", mouseNonLinear, 0, 1, 2),
    K_FLOAT("Steer Smooth ", steerSmooth, 0, 0.95, 2),
    K_FLOAT("Speed Steer Reduction WM ", speedSteerReductionWm, 0, 1, 2),
    K_FLOAT("Half Reduce Speed m/s WM ", halfReduceSpeedWm, 10, 200, 2),
    K_FLOAT("Speed Steer Reduction KB ", speedSteerReductionKb, 0, 1, 2),
    K_FLOAT("Half Reduce Speed m/s KB ", halfReduceSpeedKb, 10, 200, 2),
    K_INT("SMOW_MODES ", smowModes, 1, 3),
    K_FOUR("INFO_F9 ", displayModePreset[0]),
    K_FOUR("INFO_F10 ", displayModePreset[1]),
    K_FOUR("INFO_F11 ", displayModePreset[2]),
    K_FOUR("INFO_F12 ", displayModePreset[3]),
    K_INT("Disable Anim View ", disableAnimView, 0, 1),
    K_INT("Driver Pos View ", driverPosView, 0, 1),
    K_INT("Show Names ", showNames, 0, 2),
    K_INT("Show Mouse ", showMouse, 0, 1),
    K_INT("Internal Show ", internalShow, 0, 2),
    K_INT("Show Map ", showMap, 0, 2),
    K_INT("Start Lights ", startLights, 0, 2),
    K_INT("Skill Level ", skillLevel, 0, 4),
    K_INT("Blob Size ", blobSize, 2, 5),
    K_INT("Windowed Link ", windowedLink, 0, 1),
    K_INT("No Trees ", noTrees, 0, 2),
    K_INT("No Flags ", noFlags, 0, 2),
    K_INT_AT("No Rubber ", NoRubber, 0, 2),
    K_INT("ALL SPR MPR ", allSprMpr, 0, 2),
    K_TEXT("Music Dir ", musicDir),
    K_INT("Music Setup ", musicSetup, 0, 1),
    K_INT("Music Game ", musicGame, 0, 1),
    K_INT("Music Replay ", musicReplay, 0, 1),
    K_FLOAT("MUSIC ", musicVolume, 0, 20, 1),
    K_FLOAT("BEEPS ", beepsVolume, 0, 20, 1),
    K_FLOAT("CAR_V ", carVolume, 0, 20, 1),
    K_FLOAT("ECHO_B ", echoB, 0, 1, 1),
    K_FLOAT("SKID_B ", skidB, 0, 1, 1),
    K_FLOAT("WIND_B ", windB, 0, 1, 1),
    K_FLOAT("Sound Delay ", soundDelay, 0.05, 0.2, 2),
    K_FLOAT("Message Size ", messageSize, 0.03, 0.05, 3),
    K_FLOAT("Car Shine ", carShine, 0, 1, 2),
    K_PLAIN("Music Channel ", musicChannel),
    K_INT("Antialiasing ", antialiasing, 0, 16),
    K_INT("Mip Filter ", mipFilter, 0, 16),
    K_INT("Local Skins DDS ", localSkinsDds, 0, 1),
    K_INT("Shadow Mode ", shadowMode, 0, 2),
    K_INT("Lag Prevent ", lagPrevent, 0, 1),
    K_INT("Min Frame Time ", minFrameTime, 10, 100),
    K_INT("Game Limit FPS ", gameLimitFps, 0, 1),
    K_INT("Min Sleep ", minSleep, 1, 20),
    K_INT("Debounce ", debounce, 20, 250),
    K_INT("Half Tex Res ", halfTexRes, 0, 1),
    K_INT("Dedicated Host ", dedicatedHost, 0, 1),
    K_INT("AI Use Ply Setup ", aiUsePlySetup, 0, 1),
    K_INT("AI Use Ply Colours ", aiUsePlyColours, 0, 1),
    K_INT("SPR Auto Save ", sprAutoSave, 0, 2),
    K_INT("MPR Auto Save ", mprAutoSave, 0, 2),
    K_INT("MPR Message Block ", mprMessageBlock, 0, 2),
    K_INT("Options ", options, 1, 9),
    K_INT("Ed Char Size ", edCharSize, 0, 3),
    K_INT("Max Conns ", maxConns, 2, 48),
    K_INT("Modem Type ", modemType, 3, 6),
    K_INT("Packs Per Sec ", packsPerSec, 3, 12),
    K_INT("Cars In Race ", carsInRace, 1, 48),
    K_INT("Cars Per Guest ", carsPerGuest, 0, 3),
    K_INT("Cars Per Host ", carsPerHost, 0, 3),
    K_INT("Admin Slots ", adminSlots, 0, 8),
    K_MASK("MP Rules ", mpRules, 0xFFFFF),
    K_MASK("MP Flags ", mpFlags, 0x3FF),
    K_MASK("MP Filter ", mpFilter, 0xFC),
    K_PLAIN("Cars Y ", carsY),
    K_PLAIN("Cars N ", carsN),
    K_INT("Conn To Master ", connToMaster, 0, 2),
    K_INT("ZuzUza Mode ", zuzUzaMode, 0, 2),
    K_INT("ZuzUza Delay ", zuzUzaDelay, 1, 100),
    K_TEXT("ZuzUza IP ", zuzUzaIp),
    K_TEXT("ZuzUza Port ", zuzUzaPort),
    K_INT("ZuzUza ID ", zuzUzaId, 0, 65535),
    K_INT("RorEvuze Mode ", rorEvuzeMode, 0, 2),
    K_INT("RorEvuze Delay ", rorEvuzeDelay, 1, 100),
    K_TEXT("RorEvuze IP ", rorEvuzeIp),
    K_TEXT("RorEvuze Port ", rorEvuzePort),
    K_INT("RorEvuze ID ", rorEvuzeId, 0, 65535),
    K_TEXT_AT("FN_J ", FontChoices[0].face),
    K_TEXT_AT("FN_H ", FontChoices[1].face),
    K_TEXT_AT("FN_S ", FontChoices[2].face),
    K_TEXT_AT("FN_K ", FontChoices[3].face),
    K_INT_AT("FW_J ", FontChoices[0].weight, 100, 900),
    K_INT_AT("FW_H ", FontChoices[1].weight, 100, 900),
    K_INT_AT("FW_S ", FontChoices[2].weight, 100, 900),
    K_INT_AT("FW_K ", FontChoices[3].weight, 100, 900),
};

namespace {

// The keys whose values live in the secret store rather than in cfg.txt.
struct PasswordKey {
    // Without the trailing space of the matching key text: "Server Pass" here, "Server Pass " in
    // the table. Changing it would leave an already stored password under the old name.
    const char* name;  // the name in the store
    // Points at the same field as the entry in ConfigKeys. That shared address is how WriteValue
    // recognises a password.
    char* value;
    int size;
};

// A password setting needs a row here as well as in ConfigKeys. With the table entry alone it
// would be written to the settings file in readable form and not be looked up in the store.
PasswordKey PasswordKeys[] = {
    {"Server Pass", Cfg.serverPass, int(sizeof Cfg.serverPass)},
    {"Game Pass", Cfg.gamePass, int(sizeof Cfg.gamePass)},
    {"Game Admin", Cfg.gameAdmin, int(sizeof Cfg.gameAdmin)},
};

// Compares addresses, not contents, so two passwords with the same text, or an empty one, cause no
// confusion.
bool IsPasswordValue(const void* value)
{
    for (const PasswordKey& p : PasswordKeys)
        if (p.value == value)
            return true;
    return false;
}

void SetText(char* field, int size, const char* text)
{
    // Cuts a text that is too long and still ends it with a 0: a size of 4 keeps three characters.
    // The "%s" matters, because a '%' in the text would otherwise be taken as a conversion. The
    // source must not overlap the field.
    std::snprintf(field, size_t(size), "%s", text);
}

void SetRgb(Rgb& c, int r, int g, int b)
{
    c.r = uint8_t(r);
    c.g = uint8_t(g);
    c.b = uint8_t(b);
}

void SetMode(DisplayModeInfo& m, int is16Bit, int refresh, int width, int height)
{
    // The last member becomes -1. It lies outside the four ints that a CK_FOUR key reads and
    // writes, so a value loaded from the file leaves it at -1.
    m = {is16Bit, refresh, width, height, -1};
}

// The ints that a CK_FOUR key reads and writes.
int* FourInts(const ConfigKey& k)
{
    // Cfg.window is the one rectangle among these keys, so its address settles the type. Whatever
    // else has this kind is taken for a DisplayModeInfo; a third type would need its own test
    // before the cast below.
    if (k.value == &Cfg.window)
        return &Cfg.window.left;
    return &static_cast<DisplayModeInfo*>(k.value)->is16Bit;
}

void ReadValue(const ConfigKey& k, FILE* f)
{
    // The stream stands just behind the key text, and each case takes its value from there. The
    // cast must match the type behind the entry's address, which the kind alone vouches for.
    switch (k.kind) {
    case CK_INT: ScanIntClamped(f, static_cast<int*>(k.value), int(k.lo), int(k.hi)); break;
    case CK_MASKED: ScanIntMasked(f, static_cast<int*>(k.value), int(k.lo)); break;
    case CK_PLAIN: ScanInt(f, static_cast<int*>(k.value)); break;
    case CK_BYTE: {
        // The scan writes a whole int, which would spill over the bytes next to a uint8_t field,
        // so it goes through a local int. That int starts with the present value, so a scan that
        // leaves it alone stores the same byte again.
        uint8_t* b = static_cast<uint8_t*>(k.value);
        int v = *b;
        ScanIntClamped(f, &v, int(k.lo), int(k.hi));
        *b = uint8_t(v);
        break;
    }
    case CK_FLOAT:
        ScanFloatClamped(f, static_cast<float*>(k.value), float(k.lo), float(k.hi));
        break;
    case CK_TEXT: ReadTextLine(f, static_cast<char*>(k.value), k.size); break;
    case CK_FILTERED: ReadTextLineFiltered(f, static_cast<char*>(k.value), k.size); break;
    case CK_COLOUR: {
        // Walks r, g and b as three bytes. A number that cannot be read ends the loop, and the
        // channels from there on keep what they had, normally the defaults.
        uint8_t* c = &static_cast<Rgb*>(k.value)->r;
        for (int i = 0; i < 3; i++) {
            int v = 0;
            if (!ScanInt(f, &v))
                break;
            // The number is not clamped but reduced to its low 8 bits: 300 becomes 44 and -1
            // becomes 255.
            c[i] = uint8_t(v);  // stored in a byte, as the file format always has
        }
        break;
    }
    case CK_FOUR: {
        int* v = FourInts(k);
        // Scans straight into the setting, so a line that breaks off after two numbers leaves a
        // mix of new and default values. For the window, ReadConfigFrom then checks that the
        // result is a proper rectangle.
        for (int i = 0; i < 4; i++)
            if (!ScanInt(f, &v[i]))
                break;
        break;
    }
    }
}

// Writes the value and the line end; WriteConfig has already put the key text in front. True when
// something was printed. An empty text still prints its newline, so it counts as success.
bool WriteValue(const ConfigKey& k, FILE* f)
{
    int n = 0;
    switch (k.kind) {
    case CK_INT:
    case CK_MASKED:
    case CK_PLAIN: {
        // A copy, so that the replacement below affects the written line and not the running
        // value. A negative ZoRudSavedSpeedupOpt means there is no saved choice to prefer.
        int v = *static_cast<const int*>(k.value);
        // The value the user chose, not the one an outside program set for this run.
        if (k.value == &MpSpeedupOpt && ZoRudSavedSpeedupOpt >= 0)
            v = ZoRudSavedSpeedupOpt;
        n = std::fprintf(f, "%d\n", v);
        break;
    }
    case CK_BYTE: n = std::fprintf(f, "%d\n", *static_cast<const uint8_t*>(k.value)); break;
    case CK_FLOAT:
        // k.size is the number of decimals here: 0.4 with 2 is written as 0.40, and 45 with 0 as
        // 45.
        n = std::fprintf(f, "%.*f\n", k.size, double(*static_cast<const float*>(k.value)));
        break;
    case CK_TEXT:
    case CK_FILTERED: {
        // Three texts are replaced on the way out. The version line gets the running version, so
        // the next start finds no change to migrate. An empty language, which means English in
        // memory, is spelled out; left empty it would be detected anew at the next start.
        // Passwords become empty lines because the store holds them.
        const char* text = static_cast<const char*>(k.value);
        if (k.value == Cfg.version)
            text = VersionText;
        else if (k.value == LanguageName && !LanguageName[0])
            text = "English";
        else if (IsPasswordValue(k.value))
            text = "";
        // A field that is full holds no terminator (the name record's plate follows).
        n = std::fprintf(f, "%.*s\n", k.size - 1, text);
        break;
    }
    case CK_COLOUR: {
        const Rgb* c = static_cast<const Rgb*>(k.value);
        n = std::fprintf(f, "%d %d %d\n", c->r, c->g, c->b);
        break;
    }
    case CK_FOUR: {
        // The order must be the one ReadValue uses; both get it from FourInts.
        const int* v = FourInts(k);
        n = std::fprintf(f, "%d %d %d %d\n", v[0], v[1], v[2], v[3]);
        break;
    }
    }
    // n is still 0 if the kind matched no case, so an entry of a new kind without a case here
    // makes the save fail instead of leaving a key without a value.
    return n > 0;
}

// The store is chosen once, on first use; tests choose the file store before that.
void EnsureSecretStore()
{
    // Loading and saving both call this, so whichever runs first fixes the store for the rest of
    // the run.
    if (SecretStoreBackend() == SECRET_BACKEND_NONE)
        SecretStoreInit(CONFIG_SECRET_FILE_NAME);
}

// A different stored version may forget the language so that it is
// detected again, for the languages whose files changed between releases.
void MigrateVersion()
{
    // On a first start the stored version is empty, which counts as a change too.
    if (std::strcmp(Cfg.version, VersionText) == 0)
        return;
    // Happens on a change in either direction and overrides what the file said.
    Cfg.windowedLink = 1;
    int minor = 0, patch = 0;
    char letter = 0;
    // Expects one digit, a letter and a number: "0.6B12" gives 6, 'B' and 12. Text that doesn't
    // fit, including one without the last number, falls back to zeros and so ranks below a real
    // version. The zeros must be set again because sscanf may have filled some of the variables
    // before it failed.
    if (std::sscanf(Cfg.version, "0.%1d%c%d", &minor, &letter, &patch) != 3 || letter < 'A') {
        minor = 0;
        letter = 0;
        patch = 0;
    }
    int primary = UserDefaultLanguage().primary;
    bool clear = false;
    // For these primary languages a lower minor number, or the same minor number with an earlier
    // letter, is enough to forget the stored name.
    if (primary == 2 || primary == 4 || primary == 10 || primary == 17 || primary == 18) {
        if (minor < VERSION_MINOR || (minor == VERSION_MINOR && letter < VERSION_LETTER))
            clear = true;
    }
    // With equal minor and letter the test above has left clear false, and just primary 10 goes on
    // to compare the patch number. A stored version newer than the running one clears nothing.
    if (minor == VERSION_MINOR && letter == VERSION_LETTER)
        clear = primary == 10 && patch < VERSION_PATCH;
    // The empty name is what makes DetectLanguage choose again. It also drops a stored "English",
    // which would otherwise have been kept as the user's choice.
    if (clear)
        LanguageName[0] = 0;
}

// A first language from the user's language when the file names none. A stored
// "English" is the user's choice and stays English (empty).
void DetectLanguage()
{
    // On entry an empty name means that none is stored, on return it means English. "English" is
    // therefore turned into the empty name and returns at once, before detection can replace it.
    // Running this twice would lose that choice.
    if (LanguageName[0]) {
        if (EqualNoCase(LanguageName, "English"))
            LanguageName[0] = 0;
        return;
    }
    UserLanguage user = UserDefaultLanguage();
    // Decided by the sub-language without consulting LanguageTable: 1 and 3 give Castellano, other
    // values Latino.
    if (user.primary == 0x0A) {
        SetText(LanguageName, sizeof LanguageName,
                user.sub == 1 || user.sub == 3 ? "Castellano" : "Latino");
        return;
    }
    // Picks the best row of the table: 1 point for the same primary language, 2 when one of the
    // row's sub-languages matches as well.
    int best = -1, bestScore = 0;
    for (int i = 0; i < LANGUAGE_COUNT; i++) {
        const LanguageRow& row = LanguageTable[i];
        if (row.primary != user.primary)
            continue;
        int score = 1;
        // A 0 in subs is an empty slot, so a user whose sub-language is 0 must not match it; such
        // a user gets the first row of the primary language.
        for (uint8_t sub : row.subs)
            if (sub != 0 && sub == user.sub)
                score = 2;
        // Strictly greater, so the earlier row wins a tie and the order of LanguageTable decides
        // between rows of equal score.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    // Without a matching row the name stays empty, and the program runs in English.
    if (best >= 0)
        SetText(LanguageName, sizeof LanguageName, LanguageTable[best].name);
}

// "%s\%%s.ogg" of the music folder; a '%' of the folder name is doubled so that the pattern
// keeps exactly one conversion.
void BuildMusicPattern()
{
    // For example "data\ogg" becomes "data\ogg\%s.ogg", and a folder named "100%" gives
    // "100%%\%s.ogg", which prints as a single '%' again when the pattern is used.
    std::string p;
    for (const char* s = Cfg.musicDir; *s; s++) {
        p += *s;
        if (*s == '%')
            p += '%';
    }
    p += "\\%s.ogg";
    SetText(MusicFilePattern, sizeof MusicFilePattern, p.c_str());
}

}  // namespace

int ConfigKeyIndex(const char* text)
{
    // The comparison is exact, including case and the trailing space: "MP Filter" without the
    // space gives -1.
    for (int i = 0; i < CONFIG_KEY_COUNT; i++)
        if (std::strcmp(ConfigKeys[i].text, text) == 0)
            return i;
    return -1;
}

void DefaultPitStrategy()
{
    // The four values lie within the ranges of their keys. They are apart from ConfigDefaults so
    // that the strategy can be reset without touching the other settings.
    Cfg.fuelStart = 50;
    Cfg.fuelPit = 30;
    Cfg.tyreLimit = 30;
    Cfg.strategy = 1;
}

void DefaultSelectedCar()
{
    // The first row of the car table. ConfigDefaults leaves the name empty, and ReadConfigFrom
    // calls this if the file hasn't named a car either.
    SetText(Cfg.selectedCar, sizeof Cfg.selectedCar, CarModelTable[0].name);
}

void ConfigDefaults()
{
    // Everything in Cfg starts at 0, and below stand the settings that need something else, so a
    // field missing from the list defaults to 0 or an empty text. Clearing by memset demands that
    // Cfg holds plain data only; a std::string member would be destroyed by it. Settings outside
    // Cfg are not reached and are set one by one.
    std::memset(&Cfg, 0, sizeof Cfg);
    LocalPlayer = PlayerNameRecord{};
    TrackMapName[0] = 0;
    TrackReversed = 0;
    LanguageName[0] = 0;
    ConfigSettings& c = Cfg;
    c.welcomeZ = 1;
    c.showFps = 1;
    c.skyRes = 2;
    c.mirrorInternal = 1;
    c.clocksInternal = 1;
    c.nextShot = 1;
    c.thrBrkRate = 6;
    c.kbSteerRate = 0.4f;
    c.kbReturnRate = 0.2f;
    c.kbFastMul = 2;
    c.kbSlowMul = 0.5f;
    c.kbLimitMul = 0.8f;
    c.updatePath = 2;
    c.replaySkins = 1;
    c.ffStepNum = 256;
    c.ffStrength = 50;
    DefaultPitStrategy();
    MpSpeedupOpt = 1;
    c.autoGetSkins = 1;
    // Outside the key's range of 0 to 2, so it can mark that the file gave no value.
    // ReadConfigFrom then copies autoGetSkins, whatever that turned out to be.
    c.helmetSkins = -1;
    c.steerLookAmount = 1;
    HeadTrackPort = HEAD_TRACK_DEFAULT_PORT;
    c.tiltDpg = 1.5f;
    c.cameraDelay = 1;
    c.mpDrawDist = 160;
    c.dynamicLod = 0.5f;
    c.rubberLay = 0.6f;
    c.rubberDark = 0.8f;
    c.hazeEffect = 1;
    c.mipBias[0] = -1;
    c.mipBias[1] = -2;
    c.mipBias[2] = -3;
    c.mipBias[3] = -4;
    c.mainLod = 0.8f;
    c.mirrLod = 0.3f;
    DustLod = 1;
    SetMode(c.screenInfo, 0, 0, 0, 0);
    c.trackEdSpeed = 65536;
    c.modelEdSpeed = 65536;
    // 53760 is 0xD200, whose bits all lie within the key's mask 0x6F7FC, so the default survives a
    // save and a load.
    c.interfaceFlags = 53760;
    SetRgb(c.sunColour, 255, 255, 255);
    SetRgb(c.skyHigh, 150, 160, 200);
    SetRgb(c.ground, 100, 100, 100);
    SetRgb(c.background, 30, 30, 30);
    SetRgb(c.backTexture, 100, 100, 100);
    SetRgb(c.vjaDash, 64, 96, 128);
    SetRgb(c.vlaDash, 48, 48, 255);
    SetRgb(c.vkaDash, 200, 32, 32);
    SetRgb(c.vmaDash, 96, 128, 96);
    SetRgb(c.splitText, 200, 200, 200);
    SetRgb(c.clockText, 200, 200, 200);
    SetRgb(c.clockNeedle, 200, 32, 32);
    c.editorFov = 60;
    c.editorSoft = 0.3f;
    c.buttonLook = 45;
    c.fvLag = 0.1f;
    c.fvHeight = 0.5f;
    c.fvPitch = 12;
    c.fvDist = 6;
    c.fvDir = 1;
    c.masterPort = 29339;
    c.autoKick = 3;
    c.addressName = 1;
    SetText(c.serverIp, sizeof c.serverIp, "0.0.0.0");
    SetText(c.serverPort, sizeof c.serverPort, "63392");
    SetText(c.gameIp, sizeof c.gameIp, "auto");
    SetText(c.gamePort, sizeof c.gamePort, "63392");
    SetText(c.uploadBandwidth, sizeof c.uploadBandwidth, "128");
    TrackConfig = 1;
    c.raceStart = 1;
    c.screenXMul = 1;
    c.screenYMul = 1;
    c.turnCompensation = 1;
    c.mouseNonLinear = 0.8f;
    c.halfReduceSpeedWm = 50;
    c.halfReduceSpeedKb = 50;
    c.speedSteerReductionKb = 1;
    c.smowModes = 3;
    SetMode(c.displayModePreset[0], 1, 0, 640, 480);
    SetMode(c.displayModePreset[1], 1, 0, 800, 600);
    SetMode(c.displayModePreset[2], 1, 0, 1024, 768);
    SetMode(c.displayModePreset[3], 1, 0, 1280, 960);
    c.disableAnimView = 1;
    c.internalShow = 1;
    c.showMap = 2;
    c.startLights = 2;
    c.skillLevel = 4;
    c.blobSize = 3;
    c.windowedLink = 1;
    c.noTrees = 1;
    c.noFlags = 1;
    NoRubber = 1;
    SetText(c.musicDir, sizeof c.musicDir, "data\\ogg");
    c.musicSetup = 1;
    c.musicVolume = 10;
    c.beepsVolume = 10;
    c.carVolume = 15;
    c.echoB = 0.5f;
    c.skidB = 0.5f;
    c.windB = 0.5f;
    c.soundDelay = 0.1f;
    c.messageSize = 0.04f;
    c.carShine = 1;
    c.musicChannel = 3;
    c.mipFilter = 1;
    c.localSkinsDds = 1;
    c.shadowMode = 2;
    c.lagPrevent = 1;
    c.minFrameTime = 10;
    c.gameLimitFps = 1;
    c.minSleep = 1;
    c.debounce = 40;
    c.sprAutoSave = 1;
    c.mprAutoSave = 1;
    c.options = 1;
    c.edCharSize = 1;
    c.maxConns = 4;
    c.packsPerSec = 4;
    c.carsInRace = 4;
    c.carsPerGuest = 1;
    c.carsPerHost = 1;
    c.mpRules = 0xFFFFF;
    c.mpFlags = 0x23;
    // 212 is 0xD4, bits 0x80, 0x40, 0x10 and 0x04. ReadConfigFrom falls back to the same number
    // when the file has no such key, so the two must be changed together.
    c.mpFilter = 212;
    c.connToMaster = 1;
    c.zuzUzaDelay = 1;
    c.rorEvuzeDelay = 1;
    SetText(c.zuzUzaIp, sizeof c.zuzUzaIp, "0.0.0.0");
    SetText(c.rorEvuzeIp, sizeof c.rorEvuzeIp, "0.0.0.0");
    SetText(c.zuzUzaPort, sizeof c.zuzUzaPort, "0");
    SetText(c.rorEvuzePort, sizeof c.rorEvuzePort, "0");
    // The Asian font weights are the character cache's; the chosen faces stay.
    ResetFontFaces();
    FullScreenModeIndex = -1;
    DefaultTrack();
}

namespace {

// Window coordinates beyond this many pixels from the origin are no desktop's.
constexpr int kWindowCoordMax = 1 << 20;

}  // namespace

void ReadConfig()
{
    // A file that cannot be opened is passed on as null, and the run starts with the defaults, as
    // on a first start.
    FILE* f = OpenFile(CONFIG_FILE_NAME, "rb");
    ReadConfigFrom(f);
    if (f)
        std::fclose(f);
}

void ReadConfigFrom(FILE* f)
{
    // Comes before the first key is read, so a setting that the file lacks has its default and
    // nothing is left over from an earlier read. f may be null; it stays open, and closing it is
    // up to the caller.
    ConfigDefaults();
    // Tells a key that was read from one left at its default, which the value alone cannot show.
    // MP Filter is the key that needs it.
    bool seen[CONFIG_KEY_COUNT] = {};
    // The bare texts in table order, so the index SpotConfigKey returns is also the index into
    // ConfigKeys and seen.
    static const char* keyTexts[CONFIG_KEY_COUNT];
    for (int i = 0; i < CONFIG_KEY_COUNT; i++)
        keyTexts[i] = ConfigKeys[i].text;

    if (f) {
        // Holds the newest characters of the stream and starts as zeros, so nothing matches before
        // enough has been read.
        char window[KEY_WINDOW_SIZE] = {};
        for (int c; (c = std::fgetc(f)) != EOF;) {
            // Keys are recognised by their last characters, wherever they stand, so lines may come
            // in a different order and unknown ones are passed over. What ReadValue consumes does
            // not enter the window. A key that occurs twice is read twice, the later value over
            // the earlier.
            ShiftKeyWindow(window, c);
            int k = SpotConfigKey(window, keyTexts, CONFIG_KEY_COUNT);
            if (k == CONFIG_KEY_COUNT)
                continue;
            ReadValue(ConfigKeys[k], f);
            seen[k] = true;
        }
    }

    // Has to follow the reading, which supplies the stored version, and precede DetectLanguage,
    // which acts on a name cleared here.
    MigrateVersion();

    // The file's numbers may be anything: bounded so that the sizes worked out from them
    // (right - left, desktop less the size) cannot overflow.
    WindowRect& w = Cfg.window;
    // With both edges within 1048576 of the origin, a width or height is at most 2097152, far from
    // the limit of an int.
    for (int* v : {&w.left, &w.top, &w.right, &w.bottom})
        *v = std::clamp(*v, -kWindowCoordMax, kWindowCoordMax);
    // Catches a missing key, whose four zeros are no rectangle, as well as an empty or inverted
    // one. On a 1920 by 1080 desktop the result is 80, 80 to 1104, 848, which is 1024 by 768;
    // smaller desktops keep a margin of 80 pixels at the right and bottom.
    if (!(w.right > w.left && w.bottom > w.top)) {
        w.left = 80;
        w.top = 80;
        w.right = std::min(DesktopWidth - 80, 1104);
        w.bottom = std::min(DesktopHeight - 80, 848);
    }

    if (!Cfg.selectedCar[0])
        DefaultSelectedCar();

    // A name that breaks the rule of player names (a file written by hand or by an older
    // version) names no profile it could save: dropped, with the reason.
    if (LocalPlayer.name[0] && !IsPlayerName(LocalPlayer.name)) {
        std::fprintf(stderr,
                     "zynorace: player name \"%s\" in %s is not a valid profile name; "
                     "it is not used\n",
                     LocalPlayer.name, CONFIG_FILE_NAME);
        LocalPlayer.name[0] = 0;
    }

    // Bit 0x20 is not taken over from the file: 0xF4 becomes 0xD4. The text must equal the table's
    // entry to the last space, since the index is used without a test for -1.
    if (seen[ConfigKeyIndex("MP Filter ")])
        Cfg.mpFilter &= ~0x20;
    else
        Cfg.mpFilter = 212;

    // The key's range of 0 to 16 lets through numbers such as 3 or 6. These are set to 0 and not
    // rounded to a neighbour.
    int mf = Cfg.mipFilter;
    if (!(mf == 0 || mf == 1 || mf == 2 || mf == 4 || mf == 8 || mf == 16))
        Cfg.mipFilter = 0;

    // The key's lower bound of 0.4 keeps the divisor away from 0, so the factor runs from 1 at a
    // mainLod of 1 to 2.5 at 0.4.
    LodFactor = 1.0f / Cfg.mainLod;
    LodFactorSecond = 1.0f;
    // Dividing by 360 halves the angle and turns it into radians in one step. The key's upper
    // bound of 120 degrees keeps the half angle at 60 or less, where the tangent is still
    // moderate.
    EditorViewWidth = float(2.0 * std::tan(double(Cfg.editorFov) * std::numbers::pi / 360.0));

    // Waits until the whole file is read, because autoGetSkins may still change after the default
    // of -1 was set. A 0 from the file is a real choice and stays.
    if (Cfg.helmetSkins == -1)
        Cfg.helmetSkins = Cfg.autoGetSkins;

    DetectLanguage();

    // An older file holds the passwords in its lines; otherwise they come from the store.
    EnsureSecretStore();
    for (PasswordKey& p : PasswordKeys) {
        // A password found in the file wins, and the store isn't asked. The next WriteConfig puts
        // it into the store and empties its line.
        if (p.value[0])
            continue;
        std::string stored;
        // If nothing can be loaded the field stays empty. A stored text longer than the field is
        // cut to fit.
        if (SecretLoad(p.name, &stored))
            SetText(p.value, p.size, stored.c_str());
    }

    // These calls take no arguments and work from the settings, so they come last, when the values
    // no longer change.
    SetMusicVolume();
    SetSoundVolume();
    SetCarVolume();
    BuildMusicPattern();
}

namespace {

// The settings of this run are lost when cfg.txt cannot be written (a read-only program
// folder): the user hears of it on standard error as well as in the log.
void ReportConfigNotSaved(const char* why)
{
    LogPrintf("Could not write %s : %s", CONFIG_FILE_NAME, why);
    std::fprintf(stderr, "zynorace: could not save the settings to %s (%s)\n", CONFIG_FILE_NAME,
                 why);
}

}  // namespace

bool WriteConfig()
{
    EnsureSecretStore();
    // Done before the file is written, as the password lines there are empty. An empty password is
    // handed over too, so that clearing one isn't skipped. A failure is logged but neither stops
    // the save nor changes the result, which speaks for the settings file alone.
    for (const PasswordKey& p : PasswordKeys) {
        if (!SecretSave(p.name, p.value))
            LogPrintf("Could not store the password of %s", p.name);
    }

    AtomicFileWriter w;
    std::string error;
    if (!w.Open(CONFIG_FILE_NAME, &error)) {
        ReportConfigNotSaved(error.c_str());
        return false;
    }
    bool ok = true;
    // Each entry becomes one line in table order, such as "Sky Res 2". The first failed write ends
    // the loop, since a partly written file is of no use.
    for (const ConfigKey& k : ConfigKeys) {
        if (std::fputs(k.text, w.File()) < 0 || !WriteValue(k, w.File())) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        // Commit is not reached after a write error; the incomplete output is thrown away.
        w.Discard();
        ReportConfigNotSaved("write error");
        return false;
    }
    // The save counts as done only once this succeeds, so errors that show up at the end are
    // reported to the caller as well.
    if (!w.Commit(&error)) {
        ReportConfigNotSaved(error.c_str());
        return false;
    }
    return true;
}
