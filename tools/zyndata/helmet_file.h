// The driver's helmet: the object model "data\hmn\helmet.kde" (a KDEOBJ file, see HELMET.md)
// and the helmet skins beside the default one ("data\skins\HEL_<name>.jpg").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/objectmodel.h"

inline constexpr int HELMET_LODS = 4;

// The helmet model: a shell with the skinned texture (stored name "DEFAULT", texture flag
// bit 0) and a visor, at four levels of detail; built in place.
void BuildHelmetModel(ObjectModel& m);

// The further helmet designs written beside "HEL_DEFAULT": their skin names.
extern const char* const HelmetDesignNames[];
extern const int HelmetDesignCount;
// Design i as size x size RGBA pixels (alpha 255), in the helmet's picture layout.
void MakeHelmetDesign(int design, int size, std::vector<uint8_t>* rgba);

// Writes "hmn/helmet.kde" and the helmet designs into the data folder ("hmn" made when
// missing). False with a message on the first failure.
bool WriteHelmetFiles(const char* folder, std::string* error);
