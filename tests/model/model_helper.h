// Object models for the render tests, built with the same builder as the default data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/objectmodel.h"

// A closed box of half extents (hx, hy, hz) m about the origin at LOD lod: four points on
// the right side, each with a mirror twin, and twelve outward triangles (two of them twin
// triangles). One part, texture, material and surface.
void MakeBoxModel(ObjectModel& m, float hx, float hy, float hz, int lod = 0);

// The bytes of a KDEOBJ file of the model (written through the real writer).
std::vector<uint8_t> VobBytes(const ObjectModel& m, int version = OBJECT_MODEL_VERSION);

// Reads a KDEOBJ image as the loader does (part names asked for); false with the reason.
bool ReadVobBytes(ObjectModel& m, const std::vector<uint8_t>& bytes, const char* baseCode,
                  std::string* error = nullptr, int clearPlacement = 0);
