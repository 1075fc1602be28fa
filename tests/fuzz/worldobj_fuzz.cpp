// Feeds arbitrary bytes to the object half of the world-file readers: the material table (in
// the cell form the first byte picks), object definitions with their models and round
// shapes, placed-object bodies and lighting records; then works what they accept (colours,
// bounds, hulls, revolved meshes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/fixed.h"
#include "physics/physobj.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/modelobject.h"
#include "track/objectdef.h"
#include "track/roundshape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool tables = (BuildTrigTables(), true);
    (void)tables;
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    MaterialTable materials;
    materials.FourIndexCells = size > 8 ? data[8] & 1 : 0;
    std::string error;
    if (ReadMaterialTable(materials, f, version, &error)) {
        ComputeMaterialColours(materials);
        PrepareAllMaterials(materials);
    }

    // The rest, from the start again: definitions, then bodies and lighting records.
    SetMemoryImage(f, data, size, &version);
    std::vector<ObjectDef> defs(3);
    int read = 0;
    for (ObjectDef& d : defs) {
        if (!ReadWorldModel(d, f, version & 0xFF, 4, &error))
            break;
        ++read;
    }
    WorldObjectDefs = defs.data();
    WorldObjectDefCount = read;
    for (int i = 0; i < 2; ++i) {
        ModelObject obj;
        MeshEntityGiveLightRecords(obj, 1);
        if (!ReadModelObjectBody(obj, f, &error))
            break;
        obj.ComputeBounds();
        BuildObjectPhysics(&obj);
        ReadMeshLight(obj.LightRecords[0], f, &error);
        if (const ObjectDef* d = obj.Def(); d && d->Shape) {
            RoundMesh mesh;
            BuildRoundMesh(*d->Shape, mesh, obj.Lods[0].Subdivisions, d->Scale);
        }
    }
    MarkRoundShapeMaterials(materials, defs.data(), read);
    WorldObjectDefs = nullptr;
    WorldObjectDefCount = 0;
    for (ObjectDef& d : defs)
        FreeModelInstance(d);
    return 0;
}
