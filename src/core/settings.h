// The program's settings as every layer reads them: one record, `Cfg`, whose fields the
// subsystems and the menus read and change directly. The shell reads and writes them as
// "cfg.txt" (app/config.h: the key table, defaults, bounds and the writer).
#pragma once

#include <cstdint>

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
