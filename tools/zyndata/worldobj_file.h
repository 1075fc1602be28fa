// Writers of the object half of a world file: the material table, object definitions (with
// their round shapes), the bodies of placed objects (type 4), object instances (5), trees (11)
// and cloth flags (14), and the lighting record. Each writes
// exactly what its reader in src/track reads; the field maps are in WORLDFILE.md.
#pragma once

#include <cstdint>

#include "track/material.h"
#include "track/meshentity.h"
#include "track/objectdef.h"
#include "track/roundshape.h"

struct DataFile;
class ModelObject;
class ObjectInstance;
class TreeEntity;
class ClothFlag;
class PersonFigure;
class ZoneEntity;
class CrowdLine;
class StartGridEntity;

inline constexpr const char* WORLD_MAGIC = "KDWORL";
inline constexpr int WORLD_VERSION = 251;

// format 0 writes full records, any other value compact ones.
void WriteMaterialTable(DataFile& f, const MaterialTable& table, int format);
void WriteRoundBand(DataFile& f, const RoundBand& band);
void WriteRoundShape(DataFile& f, const RoundShape& shape);
void WriteObjectDef(DataFile& f, const ObjectDef& def, int version);
void WriteModelObjectBody(DataFile& f, const ModelObject& obj);
void WriteObjectInstanceBody(DataFile& f, const ObjectInstance& inst);
// The ignored word after the base height is written 0.
void WriteTreeBody(DataFile& f, const TreeEntity& tree);
// The flag's length and drop as held (the reader applies its limits); the ignored word 0.
void WriteClothFlagBody(DataFile& f, const ClothFlag& flag);
// Without level data (flags bit 0 clear) the record is 8 bytes: flags and the light value.
void WriteMeshLight(DataFile& f, const MeshLightRecord& record);

// Bodies of the small entities (types 6, 7, 13, 15), after the entity header with x, y.
void WritePersonFigureBody(DataFile& f, const PersonFigure& figure);
// The camera point and field of view only with ZoneFlags bit 0.
void WriteZoneBody(DataFile& f, const ZoneEntity& zone);
void WriteCrowdLineBody(DataFile& f, const CrowdLine& line);
// The far end only with GridFlags bit 1.
void WriteStartGridBody(DataFile& f, const StartGridEntity& grid);
