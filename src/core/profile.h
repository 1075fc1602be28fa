// Player profiles: one file per driver name, "data\misc\<name>.ply" (ZYNPLY, version 7),
// holding the driver options, training-lesson progress, a skin text and one entry per car
// model. The name is "Ply Name " (cfg.txt); the number plate lives beside it in
// LocalPlayer.
//
// Version 7 layout (1360 bytes, little-endian after the header):
//   0   magic "ZYNPLY", version 7 high byte first
//   8   i32 reserved, i32 driver look
//   16  u8 control option, driver position, gear shift mode, auto gear shift,
//       help sequential, help H-pattern shifted sequentially, help H-pattern; 5 zero bytes
//   28  u8 brake help (control type 0), brake help (control type 1), speed display,
//       pressure display
//   32  256 bytes lesson progress
//   288 u32 flags: bit 0 per-car texts valid, bit 1 lesson progress valid
//   292 16-byte skin text, 8-byte number plate
//   316 u8 entry count 20, 3 zero bytes
//   320 20 x {i32 value, 16-byte skin, 32-byte text}
// Version 6 lacks the three gearbox helps (bytes 20..22 are read but replaced by defaults);
// version 5 also lacks the flag word and the per-car texts.
#pragma once

#include <cstdint>

struct Screen;

inline constexpr int PLAYER_FILE_VERSION = 7;
inline constexpr int PLAYER_FILE_SIZE = 1360;
inline constexpr int PLAYER_CAR_COUNT = 20;
inline constexpr int LESSON_PROGRESS_SIZE = 256;

// Flag word bits.
inline constexpr uint32_t PLAYER_FLAG_CAR_TEXTS = 0x1;
inline constexpr uint32_t PLAYER_FLAG_LESSONS = 0x2;

struct PlayerCarEntry {
    int32_t value;
    char skin[16];
    char text[32];
};

struct PlayerOptions {
    int32_t reserved;
    int32_t driverLook;
    uint8_t controlOption;
    uint8_t driverPosition;
    uint8_t gearShiftMode;
    uint8_t autoGearShift;
    uint8_t helpSequential;   // help for sequential gearboxes
    uint8_t helpHSequential;  // help for H-pattern gearboxes shifted sequentially
    uint8_t helpH;            // help for H-pattern gearboxes
    uint8_t brakeHelp[2];     // by control type 0, 1
    uint8_t speedDisplay;
    uint8_t pressureDisplay;
    uint8_t lessonProgress[LESSON_PROGRESS_SIZE];
    char skin[16];
    PlayerCarEntry cars[PLAYER_CAR_COUNT];  // car-table order
};

extern PlayerOptions Player;

// The preset skin names of the skin text and of the VLA and VMA entries.
inline constexpr const char* PLAYER_PRESET_SKIN = "DEFAULT";

// Every option to its default, lesson progress cleared, the skin text and the VLA and VMA
// entries preset, the number plate emptied.
void PlayerDefaults();
// Driver position, speed and pressure display: 0 for English users, else 1.
void PlayerLanguageDefaults();

inline constexpr int PLAYER_NAME_MAX = 23;  // characters

// The one rule for player names, kept by the "player" option, the profile's file name and
// the "Ply Name " reader of cfg.txt alike: 1 to 23 characters, a plain file name (no
// separator, no "..", no control character) without any of the characters that the
// settings reader drops (: * ? " < > |), so the name read back names the same profile.
bool IsPlayerName(const char* name);

// "data\misc\<name>.ply" of the player name; false when the name breaks IsPlayerName.
bool PlayerFilePath(const char* name, char* out, int size);

// Writes the profile of the current player name; nothing without a name. False when it
// could not be written (the old file then stays as it was), and also when the profile file
// of that name exists but LoadPlayer could not read it in this run: a file written by a
// later version or damaged is never replaced by defaults.
bool SavePlayer();
// Reads the profile of the current player name. True when read; otherwise nothing changes,
// except that useDefaults applies PlayerDefaults. A failure goes to the screen's dialog.
bool LoadPlayer(bool useDefaults, Screen* screen = nullptr);

// The entry of the selected car ("Selected Car "), null when the car is unknown.
PlayerCarEntry* SelectedPlayerCarEntry();
// The entry of a car code, null when the code is unknown.
PlayerCarEntry* PlayerCarEntryByCode(const char* code);
// Zeroes the value and the skin (the first 20 bytes).
void ClearPlayerCarEntry(PlayerCarEntry* entry);
// Zeroes the 32-character text.
void ClearPlayerCarEntryTail(PlayerCarEntry* entry);
