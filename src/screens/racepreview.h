// What the race setup's preview car and the grid skin loader need besides the race record:
// the driver profile's car as the preview shows it when no grid row is chosen, and whether
// skins are downloading. The program fills the table at start-up; an empty entry shows no
// profile car and counts no download.
#pragma once

#include <cstdint>

#include "race/racerecord.h"

// Bits of a player slot's LookChanged byte: the slot's car skin and helmet skin have been
// asked for. Clearing one makes LoadNextGridSkin load that skin again.
inline constexpr uint8_t SLOT_CAR_SKIN_ASKED = 0x01;
inline constexpr uint8_t SLOT_HELMET_SKIN_ASKED = 0x02;

// The preview's view of the driver profile's chosen car.
struct PreviewProfile {
    char CarName[32] = {};  // the car table's display name, empty for none
    int32_t Mass = 0;       // added-mass value handed to the car loader
    int32_t PartAnim = -1;  // driver figure, -1 none
    char Skin[16] = {};     // skin chosen for that car, empty for the colours' own
    uint32_t SkinValue = 0;
};

struct RacePreviewHookTable {
    // The profile's car; false when the profile has none selected.
    bool (*ProfileCar)(PreviewProfile& out) = nullptr;
    // The setup and colours the local driver would bring in that car (the chosen setup and
    // colour files, else the car's built-in first ones); false leaves both as they are.
    bool (*ProfileLook)(const char* carName, CarSetup& setup, CarColourRecord& colours) = nullptr;
    // 1 while a skin download runs or waits in the queue.
    int (*SkinDownloadBusy)() = nullptr;
    // A new profile car when the chosen one is not in the car table.
    void (*DefaultSelectedCar)() = nullptr;
    // 1 while the options screen is shown over the setup: the car and map stay hidden.
    int (*OptionsShown)() = nullptr;
};
extern RacePreviewHookTable RacePreviewHooks;

// Where a grid skin is read from (TEXSRC_ of render/textures.h) and the name that is loaded:
// the installed skin, else the downloaded copy of the folder the setting picks (2: the
// high-resolution folder), else "DEFAULT" from the installed skins. chosen gets 16 bytes.
int GridSkinChoice(const char* carCode, const char* skinName, char chosen[16]);

// The preview's camera for a heading (65536 = one turn) and a screen width-to-height ratio:
// the eye and the unit vector from the scene back to it, both 16.16 metres, the car standing
// at the origin.
void PreviewCamera(uint16_t heading, float aspect, int32_t eye[3], int32_t back[3]);
