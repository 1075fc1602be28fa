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
#include "ui/language.h"  // LanguageName, the language setting

#include <cstdint>
#include <cstdio>

inline constexpr int CONFIG_KEY_COUNT = 198;
inline constexpr const char* CONFIG_FILE_NAME = "cfg.txt";
// The 0600 file beside cfg.txt that holds the passwords when no Secret Service answers.
inline constexpr const char* CONFIG_SECRET_FILE_NAME = "cfg_secret.txt";

struct Rgb {
    uint8_t r, g, b;
};

// Window rectangle in desktop pixels.
struct WindowRect {
    int left, top, right, bottom;
};

// A display mode of the "Screen Info " and "INFO_F9 ".."INFO_F12 " keys.
struct DisplayModeInfo {
    int is16Bit;  // 1 for a 16-bit colour format
    int refresh;  // Hz, 0 = the adapter's default
    int width, height;
    int modeIndex;  // index of the matching adapter mode, -1 none (not stored in cfg.txt)
};

struct ConfigSettings {
    char version[8];
    int windowed;  // "Start Windowed "
    int welcomeZ;
    WindowRect window;
    int showFps;
    int skyRes;
    int mirrorInternal;
    int clocksInternal;
    int clocksExternal;
    int controlType;
    int steerKb;
    int nextShot;
    float thrBrkRate;
    float kbSteerRate;
    float kbReturnRate;
    float kbFastMul;
    float kbSlowMul;
    float kbLimitMul;
    int updatePath;
    int replaySkins;
    int ffStepNum;
    float ffStrength;
    uint8_t fuelStart;  // the four pit-strategy bytes, percent and 0/1
    uint8_t fuelPit;
    uint8_t tyreLimit;
    uint8_t strategy;
    int autoGetSkins;
    int helmetSkins;  // -1 until read: then takes autoGetSkins
    int instantLook;
    int steerLook;
    float steerLookAmount;
    float steerLookReduce;
    float tiltDpg;
    float lspg, fspg, vspg;
    float cameraDelay;
    float mpDrawDist;  // metres
    float dynamicLod;
    float rubberLay;
    float rubberDark;
    int hazeEffect;
    int testShadows;
    int verticalSync;
    float mipBias[4];  // "MIP_0 ".."MIP_3 ", level-of-detail bias
    float mainLod;
    float mirrLod;
    DisplayModeInfo screenInfo;  // "Screen Info "
    int trackEdSpeed;
    int modelEdSpeed;
    int editorOptions;
    int interfaceFlags;  // "Screen Flags "
    Rgb sunColour;
    Rgb skyHigh;
    Rgb ground;
    Rgb background;
    Rgb backTexture;
    Rgb vjaDash;
    Rgb vlaDash;
    Rgb vkaDash;
    Rgb vmaDash;
    Rgb splitText;
    Rgb clockText;
    Rgb clockNeedle;
    float editorFov;   // degrees
    float editorSoft;  // seconds
    float buttonLook;
    float fvLag;
    float fvHeight;
    float fvPitch;  // degrees
    float fvDist;   // metres
    int fvDir;
    char selectedCar[32];  // display name of the car table
    char setupName[16];
    char coloursName[16];
    int masterPort;
    int autoKick;
    int addressName;
    char serverIp[16];
    char serverName[32];
    char serverPort[8];
    char serverPass[16];
    char gameName[32];
    char gameIp[16];
    char gamePort[8];
    char gamePass[16];
    char gameAdmin[16];
    char findUser[24];
    char uploadBandwidth[8];
    int setupIndex;
    int coloursIndex;
    int lighting;
    int raceStart;
    float screenCx, screenCy;
    float screenXMul, screenYMul;
    float combinedNonLinear;
    float turnCompensation;
    float mouseNonLinear;
    float steerSmooth;
    float speedSteerReductionWm;
    float halfReduceSpeedWm;  // m/s
    float speedSteerReductionKb;
    float halfReduceSpeedKb;  // m/s
    int smowModes;
    DisplayModeInfo displayModePreset[4];  // "INFO_F9 ".."INFO_F12 "
    int disableAnimView;
    int driverPosView;
    int showNames;
    int showMouse;
    int internalShow;
    int showMap;
    int startLights;
    int skillLevel;
    int blobSize;
    int windowedLink;
    int noTrees;
    int noFlags;
    int allSprMpr;
    char musicDir[80];
    int musicSetup;
    int musicGame;
    int musicReplay;
    float musicVolume;  // "MUSIC ", 0..20
    float beepsVolume;  // "BEEPS ", 0..20
    float carVolume;    // "CAR_V ", 0..20
    float echoB;
    float skidB;
    float windB;
    float soundDelay;  // seconds
    float messageSize;
    float carShine;
    int musicChannel;
    int antialiasing;
    int mipFilter;
    int localSkinsDds;
    int shadowMode;
    int lagPrevent;
    int minFrameTime;  // ms
    int gameLimitFps;
    int minSleep;  // ms
    int debounce;  // ms
    int halfTexRes;
    int dedicatedHost;
    int aiUsePlySetup;
    int aiUsePlyColours;
    int sprAutoSave;
    int mprAutoSave;
    int mprMessageBlock;
    int options;
    int edCharSize;
    int maxConns;
    int modemType;
    int packsPerSec;
    int carsInRace;
    int carsPerGuest;
    int carsPerHost;
    int adminSlots;
    int mpRules;  // allowed-car mask, bit = car-table index
    int mpFlags;  // host rules word
    int mpFilter;
    int carsY;
    int carsN;
    int connToMaster;  // 0 no, 1 yes, 2 hidden
    int zuzUzaMode;
    int zuzUzaDelay;  // steps
    char zuzUzaIp[16];
    char zuzUzaPort[8];
    int zuzUzaId;
    int rorEvuzeMode;
    int rorEvuzeDelay;  // steps
    char rorEvuzeIp[16];
    char rorEvuzePort[8];
    int rorEvuzeId;
};

extern ConfigSettings Cfg;

// The names other modules use for some settings.
inline int& Windowed = Cfg.windowed;
inline int& InterfaceFlags = Cfg.interfaceFlags;
inline int& ShowNames = Cfg.showNames;
inline DisplayModeInfo& ScreenInfo = Cfg.screenInfo;
inline DisplayModeInfo (&DisplayModePreset)[4] = Cfg.displayModePreset;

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
