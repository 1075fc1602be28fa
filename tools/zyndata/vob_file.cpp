/*
 * Turns an in-memory ObjectModel into a KDEOBJ record, and offers small builder functions that
 * append to the model's lists. Each list-appending builder hands back an index or fills a
 * triangle, and later calls refer to earlier entries by that index, so points come before the
 * triangles over them. Writing walks the model once, front to back, with every count stored ahead
 * of its entries. Sub-objects go last through the same routine, and success is known only once the
 * file closes.
 */
#include "zyndata/vob_file.h"

#include <cmath>
#include <cstring>

#include "core/datafile.h"

namespace {

// A fixed field of n bytes: the text's first n characters, zeros after its end.
void WriteField(DataFile& f, const char* text, int n)
{
    // Clearing the buffer first gives the zero padding. A text of n or more characters fills the
    // whole field and leaves no terminator in the file, so a 16-character name takes all 16 bytes.
    char stored[32] = {};
    for (int i = 0; i < n && i < 32 && text[i]; i++)
        stored[i] = text[i];
    WriteBlock(f, stored, n);
}

// The field order here is the file layout, so a line moved or added shifts everything after it for
// the reader. Sub-objects come back through this function with withPartNames false, which keeps
// the name table in the head record.
void WriteRecord(const ObjectModel& m, DataFile& f, int version, bool withPartNames)
{
    WriteField(f, m.name, 16);
    WriteWord(f, m.flags);
    WriteByte(f, m.kind);
    WriteByte(f, m.side);
    WriteWord(f, m.lodCount);
    WriteWord(f, m.groupCount);
    for (int i = 0; i < m.lodCount && i < MODEL_MAX_LODS; i++)
        WriteInt(f, m.lodFar[i]);
    WriteWord(f, static_cast<int>(m.points.size()));
    WriteWord(f, static_cast<int>(m.triangles.size()));
    WriteWord(f, static_cast<int>(m.subObjects.size()));
    WriteWord(f, 0);
    WriteWord(f, m.angleX);
    WriteWord(f, m.angleY);
    WriteWord(f, m.heading);
    WriteWord(f, m.angle4);
    WriteFxVector(m.position, f);
    // The file holds no separate part count: the number of entries in parts has to equal partRows
    // times partColumns. VobAddPart keeps the two in step.
    WriteWord(f, m.partRows);
    WriteWord(f, m.partColumns);
    for (const ModelPart& p : m.parts) {
        for (uint8_t c : p.colour)
            WriteByte(f, c);
        WriteByte(f, p.flags);
        WriteField(f, p.name, 10);
        WriteWord(f, p.surface);
    }
    for (const ModelPoint& p : m.points) {
        WriteByte(f, p.flags);
        WriteByte(f, p.bone);
        WriteWord(f, 0);
        WriteFxVector(p.pos, f);
    }
    for (const ModelTriangle& t : m.triangles) {
        WriteByte(f, t.flags);
        WriteByte(f, t.layer);
        WriteByte(f, t.part);
        WriteByte(f, t.weight);
        WriteByte(f, static_cast<uint8_t>(t.lod));
        WriteByte(f, t.group);
        for (uint16_t r : t.ref)
            WriteWord(f, r);
    }
    // The block is one zero per group, there only to fill its place in the layout.
    // BuildVehicleObject sets groupCount to 1 but also MODEL_NO_GROUPS, so its records store the
    // count and no block.
    if (!(m.flags & MODEL_NO_GROUPS))
        for (int i = 0; i < m.groupCount; i++)
            WriteInt(f, 0);
    WriteInt(f, static_cast<int32_t>(m.textures.size()));
    for (const ModelTexture& t : m.textures) {
        for (uint8_t b : t.flags)
            WriteByte(f, b);
        WriteField(f, t.name, 16);
    }
    WriteInt(f, static_cast<int32_t>(m.materials.size()));
    for (const ModelMaterial& mat : m.materials) {
        WriteField(f, mat.name, 16);
        WriteByte(f, mat.flags);
        WriteByte(f, mat.orientation);
        WriteByte(f, mat.texture);
        WriteByte(f, mat.environment);
        WriteByte(f, mat.uScale);
        WriteByte(f, mat.vScale);
        WriteByte(f, mat.uOffset);
        WriteByte(f, mat.vOffset);
    }
    WriteInt(f, static_cast<int32_t>(m.surfaces.size()));
    for (const ModelSurface& s : m.surfaces) {
        WriteField(f, s.name, 16);
        WriteByte(f, s.projection);
        WriteByte(f, s.reserved);
        WriteByte(f, 0);
        WriteByte(f, static_cast<uint8_t>(s.rotation));
        WriteInt(f, s.uStart);
        WriteInt(f, s.uEnd);
        WriteInt(f, s.vStart);
        WriteInt(f, s.vEnd);
        WriteInt(f, s.material);
        WriteInt(f, s.twinMaterial);
    }
    if (withPartNames && version > 248)
        for (const auto& name : m.partNames)
            WriteField(f, name, MODEL_PART_NAME_SIZE);
    // Depth first: a sub-object's own sub-objects follow it directly, before its next sibling.
    for (const ObjectModel& sub : m.subObjects)
        WriteRecord(sub, f, version, false);
}

// Keeps at most size - 1 characters. strncpy zero-fills after a short text but leaves a long one
// unterminated, hence the explicit last byte.
void SetName(char* out, size_t size, const char* text)
{
    std::strncpy(out, text, size - 1);
    out[size - 1] = 0;
}

}  // namespace

void ObjectModelWrite(const ObjectModel& model, DataFile& f, int version, bool withPartNames)
{
    WriteRecord(model, f, version, withPartNames);
}

bool WriteVobFile(const char* path, const ObjectModel& model, int version, std::string* error)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, "KDEOBJ", version)) {
        if (error)
            *error = std::string("Could not create file : ") + path;
        return false;
    }
    ObjectModelWrite(model, f, version, true);
    // The writes above are not checked one by one; a failure among them has to surface here, so
    // the result of the close decides the return value.
    if (!CloseDataFile(f)) {
        if (error)
            *error = std::string("Could not write file : ") + path;
        return false;
    }
    return true;
}

int VobAddPoint(ObjectModel& m, float x, float y, float z, bool twin)
{
    ModelPoint p = {};
    p.pos = {FxFromFloat(x), FxFromFloat(y), FxFromFloat(z)};
    // The test is on the converted fixed-point x, not the float. An x of 0.000001 m is under a
    // tenth of a 1/65536 step, becomes 0 and counts as lying on the centre line.
    if (twin)
        p.flags = p.pos.x == 0 ? (POINT_HAS_TWIN | POINT_TWIN_SHARED) : POINT_HAS_TWIN;
    m.points.push_back(p);
    return static_cast<int>(m.points.size()) - 1;
}

void VobAddTriangle(ObjectModel& m, uint16_t a, uint16_t b, uint16_t c, int part, int lod,
                    uint8_t flags, uint8_t layer, uint8_t group)
{
    ModelTriangle t = {};
    t.flags = flags;
    t.layer = layer;
    t.part = static_cast<uint8_t>(part);
    t.weight = 1;
    t.lod = static_cast<int8_t>(lod);
    t.group = group;
    t.ref[0] = a;
    t.ref[1] = b;
    t.ref[2] = c;
    m.triangles.push_back(t);
}

// Takes the cross product of two edges and checks its sign against the line from centre to the
// triangle's centroid. With centre at the origin, a = (1,0,0), b = (0,1,0) and c = (0,0,1) give
// the normal (1,1,1) and a dot product of 1, so the order stays; with b and c exchanged it is -1
// and they are swapped back. The points must already be in the model.
void VobAddOutwardTriangle(ObjectModel& m, uint16_t a, uint16_t b, uint16_t c,
                           const float centre[3], int part, int lod, uint8_t flags)
{
    auto at = [&](uint16_t ref, float out[3]) {
        const FxVector& p = m.points[ref & REF_INDEX_MASK].pos;
        // A twin has no stored point of its own; its position is the stored one with x negated.
        out[0] = (ref & REF_TWIN) ? -p.x / 65536.0f : p.x / 65536.0f;
        out[1] = p.y / 65536.0f;
        out[2] = p.z / 65536.0f;
    };
    float pa[3], pb[3], pc[3];
    at(a, pa);
    at(b, pb);
    at(c, pc);
    float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    float e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    float out = 0.0f;
    for (int k = 0; k < 3; k++)
        out += n[k] * ((pa[k] + pb[k] + pc[k]) / 3.0f - centre[k]);
    // Swapping b and c reverses the normal. A result of exactly zero, from a triangle without area
    // or one whose plane passes through centre, keeps the caller's order.
    if (out < 0.0f)
        VobAddTriangle(m, a, c, b, part, lod, flags);
    else
        VobAddTriangle(m, a, b, c, part, lod, flags);
}

int VobAddTexture(ObjectModel& m, const char* name, bool carOwn)
{
    ModelTexture t = {};
    t.flags[0] = carOwn ? 1 : 0;
    SetName(t.name, 17, name);
    m.textures.push_back(t);
    return static_cast<int>(m.textures.size()) - 1;
}

int VobAddMaterial(ObjectModel& m, const char* name, int texture, bool matt)
{
    ModelMaterial mat = {};
    SetName(mat.name, sizeof mat.name, name);
    mat.flags = matt ? 1 : 0;
    mat.texture = static_cast<uint8_t>(texture);
    // Scales count in 1/64 units, so 64 is a scale of 1. The offsets stay 0 from the initialiser.
    mat.uScale = mat.vScale = 64;
    m.materials.push_back(mat);
    return static_cast<int>(m.materials.size()) - 1;
}

int VobAddSurface(ObjectModel& m, const char* name, int projection, float u0, float u1, float v0,
                  float v1, int material, int twinMaterial)
{
    ModelSurface s = {};
    SetName(s.name, sizeof s.name, name);
    // The ranges are kept in 16.16 metres, so 0.5 m is stored as 32768. Rotation is left at 0.
    s.projection = static_cast<uint8_t>(projection);
    s.uStart = FxFromFloat(u0);
    s.uEnd = FxFromFloat(u1);
    s.vStart = FxFromFloat(v0);
    s.vEnd = FxFromFloat(v1);
    s.material = material;
    s.twinMaterial = twinMaterial;
    m.surfaces.push_back(s);
    return static_cast<int>(m.surfaces.size()) - 1;
}

int VobAddPart(ObjectModel& m, const char* name, int surface, uint8_t r, uint8_t g, uint8_t b,
               uint8_t flags)
{
    ModelPart p = {};
    p.colour[0] = r;
    p.colour[1] = g;
    p.colour[2] = b;
    p.flags = flags;
    SetName(p.name, sizeof p.name, name);
    p.surface = static_cast<uint16_t>(surface);
    m.parts.push_back(p);
    m.partRows = 1;
    // The column count follows the list, so the table stays one full row: the third part makes it
    // 3 wide and gets column 2. Triangles hold the column in one byte, which limits usable columns
    // to 0..255.
    m.partColumns = static_cast<uint16_t>(m.parts.size());
    return m.partColumns - 1;
}
