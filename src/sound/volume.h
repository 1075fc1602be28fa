// Output gains of the three sound groups.
#pragma once

// Set the music, interface-sample and car-sound gains from the "MUSIC ", "BEEPS " and
// "CAR_V " settings (0..20).
void SetMusicVolume();
void SetSoundVolume();
void SetCarVolume();
