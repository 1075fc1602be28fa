// Writer of car definition files ("data\veh\<code>.veh"); the field map is in CARFILE.md
// beside this file. Tests build their definition fixtures with it.
#pragma once

#include <string>

#include "physics/carfile.h"

struct DataFile;

// The body of a definition (everything after the data-file header), in the order the reader
// takes it. The engine block carries the physics fields only (inner version 14).
void WriteCarDefinitionBody(const CarDefinition& def, DataFile& f);

// A whole file: "ZYNVEH", version 252, the body; written through a temporary and renamed
// into place. False with the reason.
bool WriteCarDefinitionFile(const char* path, const CarDefinition& def,
                            std::string* error = nullptr);
