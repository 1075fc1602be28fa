// The join records and car looks this machine builds for its own players (the local human and
// the AI drivers it adds), the skins the players use, and the look-ups of players by name.
//
// What these take from the player's profile, the configuration and loaded files arrives in
// plain records that the shell above fills; the race logic only reads them.
#pragma once

#include <cstdint>

#include "race/racerecord.h"

struct AiNameRecord;
struct CarDefinition;

// The local player's choices that go into a join record.
struct JoinSettings {
    uint16_t ControlFlags = 0;  // the control and assist bits for the car's gearbox kind
    bool DriverLeft = false;    // the driver sits on the left
    int ControlType = 0;        // 0 mouse or keyboard steering, 1 a wheel or stick
    int SteerKb = 0;            // with ControlType 0: 0 mouse, 1 keyboard, 2 stabilised keyboard
    uint8_t DriverModel = 0;
    char Helmet[16] = "DEFAULT";
    bool HelmetPresent = false;  // the helmet's skin file is here
    uint8_t PitOptions[4] = {};  // start fuel %, pit fuel %, tyre wear limit, strategy
};

// The local player's join record: name and plate from LocalPlayer, connection LocalConnIndex.
void LocalJoinRecord(PlayerJoin& join, const JoinSettings& settings);
// The pit options of the settings into the record.
void JoinRecordPitOptions(PlayerJoin& join, const JoinSettings& settings);
// An AI driver's join record: its name record's name and plate, the driver figure the caller
// found for its kind key, the helmet of the settings. fuelPercent is the racing line's fuel
// for the session (pit options {fuel, fuel, 30, 1}); below 0 the pit options stay 0.
void AiJoinRecord(PlayerJoin& join, const AiNameRecord& ai, const JoinSettings& settings,
                  int driverModel, int fuelPercent);

// The setup and colours a look is built from. An index of -1 takes the named file's record
// (given in FileSetup / FileColour by the caller, which loaded it); another index takes the
// car's built-in list, and is stored back as used (a setup index beyond the list becomes 0, a
// colour index wraps round the list).
struct LookChoice {
    int SetupIndex = -1;
    int ColourIndex = -1;
    const uint8_t* FileSetup = nullptr;           // SETUP_BYTES, or null for zeros
    const CarColourRecord* FileColour = nullptr;  // or null for zeros
    bool SkinPresent = false;                     // the skin's file is here
};

// The look of a car: its name, the chosen setup and colours. def gives the built-in lists
// (null: the file records are used). The skin counts as present only when its name is not
// "DEFAULT" and choice says its file is here.
void PlayerCarLook(CarLook& look, const char* carName, const CarDefinition* def,
                   LookChoice& choice);

// What an AI driver's look is built from besides its car and name index.
struct AiLookSettings {
    bool PlayersCar = false;        // the AI drives the player's own chosen car
    bool UsePlayerSetup = false;    // "AI Use Ply Setup ": such an AI keeps the player's setup
    bool UsePlayerColours = false;  // "AI Use Ply Colours ": such an AI keeps the player's colours
    bool Rallycross = false;        // the loaded world is a rallycross track
    LookChoice Player;              // the player's own choice, copied: the player's stays as it is
    // The colour file named after the car code and the AI's name, when it exists (and the name
    // is shorter than 16 characters), loaded by the caller; null for none.
    const CarColourRecord* NamedColour = nullptr;
};
// An AI driver's look: unless it keeps the player's setup, the car's built-in setup 0 (1 on a
// rallycross track) with the rear wing, front wing and final drive of the car's racing line on
// the loaded world's timing path; colours from its named colour file, else the built-in colour
// of its name index. False when the racing line could not be loaded ("Could not load AI path
// info :" and the file name shown); the look is kept without the line's values.
bool AiCarLook(CarLook& look, int aiNameIndex, const char* carName, const CarDefinition* def,
               const AiLookSettings& settings);
// Builds the look of a local slot (PlayerCarLook with the player's choice for the local human,
// AiCarLook for an AI), then queues its car information and sends the bundle (SendSlotCarInfo).
void SendCarInfo(PlayerSlot& slot, int aiNameIndex, const char* carName, const CarDefinition* def,
                 const AiLookSettings& settings);

// The distinct skins the players use: "<car code>_<skin>" of every known car and
// "HEL_<helmet>" of every helmet, each once (no case).
inline constexpr int SKIN_LIST_SIZE = 64;
struct SkinInUse {
    int32_t Present = 0;
    char Name[20] = {};
};
int SkinsInUse(const RaceRecord& record, SkinInUse list[SKIN_LIST_SIZE]);

// How two names compare for the name look-ups (the interface's coded-text comparison); null
// compares without case.
using NameEqual = bool (*)(const char* a, const char* b);

// The one slot whose name matches: among all slots with includeAll, else the local humans and
// AI; null when none or more than one match.
PlayerSlot* FindPlayerByName(RaceRecord& record, const char* name, bool includeAll,
                             NameEqual equal = nullptr);
// The slot whose name equals a result entry's name (no case), or null.
PlayerSlot* FindResultPlayer(RaceRecord& record, const char* name);
// The slot of connection conn named as the connection's nickname; null for a connection
// outside 0..connCount-1.
PlayerSlot* FindConnPlayer(RaceRecord& record, int conn, int connCount, const char* nickname);
// A slot of another connection than conn whose name matches.
bool NameUsedByOther(const RaceRecord& record, const char* name, int conn,
                     NameEqual equal = nullptr);
// A rename of connection conn to name clashes: a slot of that connection, not named as its
// nickname, has the name (no case), or NameUsedByOther.
bool PlayerNameUsed(const RaceRecord& record, const char* name, int conn, const char* nickname,
                    NameEqual equal = nullptr);
