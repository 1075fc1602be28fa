// The default data folder that the build writes beside the program: the folders start-up
// checks and makes, a generated skin for the helmet and for every car, and a default engine
// for every car.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zyndata/engine_writer.h"

inline constexpr int DEFAULT_SKIN_SIZE = 256; // pixels, square

// The sub-folders of the data folder, in the order they are made.
extern const char* const DataSubFolders[];
extern const int DataSubFolderCount;

// Writes everything into the folder (made when missing). False with a message on the first
// failure.
bool WriteDefaultDataFolder(const char* folder, std::string* error);

// The generated default skin of a car code or "HEL": size x size RGB pixels, a colour and a
// stripe pattern that tell the codes apart.
void MakeDefaultSkin(const char* code, int size, std::vector<uint8_t>* rgb);

// The default engine of a car of the car table (index 0..19).
EngineFileRecord DefaultCarEngine(int carIndex);
