// The program's settings and driver profile as the menus read and change them. The settings
// belong to the application shell; it points these at its own values at start-up. An empty
// pointer reads as 0 or "" and takes no change.
#pragma once

#include <cstdint>

struct MenuSettingsTable {
    // The driver profile's chosen car: a display name of the car table ("Selected Car ").
    char* SelectedCar = nullptr;
    int SelectedCarSize = 0;
    int* SkillLevel = nullptr;  // "Skill Level ", 0..4
    int* MpFlags = nullptr;     // "MP Flags ", the offline host rules word
    int* Lighting = nullptr;    // "Lighting ", the weather choice
    // The four pit-strategy bytes: "Fuel Start ", "Fuel Pit ", "Tyre Limit ", "Strategy ".
    uint8_t* PitBytes[4] = {};
    int* AiUsePlySetup = nullptr;  // "AI Use Ply Setup "
    int* AutoGetSkins = nullptr;   // "Auto Get Skins "
    int* HelmetSkins = nullptr;    // "Helmet Skins "
    int* ReplaySkins = nullptr;    // "Replay Skins "
    int* WelcomeZ = nullptr;       // "Welcome Z ": the first-start sequence is due
    int* EditorOptions = nullptr;  // "Editor Options "
    int* MaxConns = nullptr;       // the host's connections: its guests and itself
    // Saves cfg.txt (and the driver profile) now.
    void (*SaveConfig)() = nullptr;

    // The car selection screen: the session's allowed-car mask, bit = car-table index.
    // Empty: every car allowed.
    const uint32_t* AllowedCars = nullptr;
};
extern MenuSettingsTable MenuSettings;

// Reads an int setting through its pointer (0 when empty).
inline int MenuInt(const int* p)
{
    return p ? *p : 0;
}
