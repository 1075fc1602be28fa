// Output gains of the three sound groups.
#pragma once

// The gain of a volume setting of 0..20: 1.15^(v - 20), exactly 1 at 20 and 0.0611 at 0.
float VolumeGain(float setting);

// Car sound and interface-sample gains (the music stream keeps its own).
extern float CarGain;
extern float InterfaceGain;

// The settings the gains are made from; the program fills them at start-up (the settings
// belong to the application). An empty entry counts as 20.
struct VolumeSettingTable {
    float (*music)() = nullptr;  // "MUSIC "
    float (*beeps)() = nullptr;  // "BEEPS "
    float (*car)() = nullptr;    // "CAR_V "
};
extern VolumeSettingTable VolumeSettings;

// Set the music, interface-sample and car-sound gains from the "MUSIC ", "BEEPS " and
// "CAR_V " settings (0..20).
void SetMusicVolume();
void SetSoundVolume();
void SetCarVolume();
