// The default data folder that the build writes beside the program: the folders start-up
// checks and makes, a generated skin for the helmet and for every car, and a default engine
// for every car.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int DEFAULT_SKIN_SIZE = 256;  // pixels, square

// The sub-folders of the data folder, in the order they are made.
extern const char* const DataSubFolders[];
extern const int DataSubFolderCount;

// Writes everything into the folder (made when missing). False with a message on the first
// failure.
bool WriteDefaultDataFolder(const char* folder, std::string* error);

// For the tools that run on the data folder: finds it beside the current folder or one above
// the program (build/data for build/tools/<tool>) and works from the folder that holds it;
// false when neither has one.
bool EnterDataFolder();

// A generated skin pattern for a code (the helmet's "HEL"; the cars' skins are laid out for
// their bodies by MakeCarSkin, car_models.h): size x size RGBA pixels (alpha 255), a colour
// and a stripe pattern that tell the codes apart.
void MakeDefaultSkin(const char* code, int size, std::vector<uint8_t>* rgba);

// Encodes RGBA pixels as a JPEG file, written through a temporary file.
bool WriteJpegFile(const char* path, const uint8_t* rgba, int width, int height, int quality,
                   std::string* error);
