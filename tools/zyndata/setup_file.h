// Writers of setup files ("KDSETT") for the default data folder and for test fixtures.
#pragma once

#include <cstdint>

struct CarSetup;

// The setup's gear and final-drive ratio word: ratio = word x 7 / 65535 + 0.5.
uint16_t RatioWord(float ratio);

// The default setup of a car of the car model table (index 0..19), validated. Indices
// outside the table give the setup of car 0.
void DefaultSetup(int carIndex, CarSetup& out);

// Writes the setup as a version-251 setup file. False when the file could not be written.
bool WriteSetupFile(const char* path, const CarSetup& setup);

// DefaultSetup then WriteSetupFile.
bool WriteDefaultSetup(const char* path, int carIndex);
