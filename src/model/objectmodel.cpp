/*
 * Reads stored object models into ObjectModel records and edits them in memory. ReadRecord takes
 * one record in stored order, then runs CheckIndices, the fixes for older data and the list sort,
 * and recurses into the sub-objects last. The lists refer to each other by position (triangle to
 * part, part to surface, surface to material, material to texture), so a step that moves entries
 * must renumber the references to them. Mirroring and the driver-side switch change a record in
 * place, while revolving parks its arrays in one program-wide slot until ObjectModelUnrevolve puts
 * them back.
 */
#include "model/objectmodel.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "core/datafile.h"
#include "core/strings.h"

ModelTextureRename ModelTextureSubstitute = nullptr;
char ModelTexturePrefix[4] = "";
bool (*ModelNamedTextureKnown)(const char* name) = nullptr;

namespace {

// Smallest stored model record: the fixed head with no LODs, no tables and empty lists.
constexpr size_t MIN_RECORD_BYTES = 56 + 12;

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// True when the name's last five characters equal the suffix (any case); names of five
// characters or fewer never match.
bool EndsWithNoCase5(const char* name, const char* suffix)
{
    size_t n = std::strlen(name);
    return n > 5 && EqualNoCase(name + n - 5, suffix);
}

bool StartsWithSUnderscore(const char* name)
{
    return Upper(name[0]) == 'S' && name[1] == '_';
}

// The stored field may use all n bytes with no terminator, so out must have room for n + 1.
void ReadText(DataFile& f, char* out, int n)
{
    ReadBytes(f, out, n);
    out[n] = 0;
}

// strncpy leaves the end open when the text fills the buffer, so the last byte is set by hand;
// longer text is cut to size - 1 characters.
void SetText(char* out, size_t size, const char* text)
{
    std::strncpy(out, text, size - 1);
    out[size - 1] = 0;
}

// Negates within one 16-bit turn: 16384 (a quarter turn) becomes 49152, while 0 and 32768 map to
// themselves.
uint16_t NegateAngle(uint16_t a)
{
    return static_cast<uint16_t>(-static_cast<int32_t>(a));
}

// The light-part renaming of older vehicle objects: the base code chooses one rule.
struct RenameRule {
    const char* code;
    const char* from[2];
    const char* to[2];
};
// from[k] is replaced by to[k], and a null entry is skipped. With code "ES" a part "light" becomes
// "l_rfog"; a code not in the table renames nothing.
const RenameRule RENAME_RULES[] = {
    {"AR", {"l_rtail", nullptr}, {"l_tail", nullptr}},
    {"BR", {"r_rtail", nullptr}, {"l_tail", nullptr}},
    {"CA", {"l_rtail", nullptr}, {"l_tail", nullptr}},
    {"DU", {"l_tail", nullptr}, {"l_rfog", nullptr}},
    {"ES", {"l_rtail", "light"}, {"l_tail", "l_rfog"}},
    {"FI", {"l_rtail", nullptr}, {"l_rfog", nullptr}},
};

void RenameLightParts(ObjectModel& m, const char* baseCode)
{
    const RenameRule* rule = nullptr;
    for (const RenameRule& r : RENAME_RULES)
        if (std::strcmp(r.code, baseCode) == 0)
            rule = &r;
    // With no part rows the part list is empty even if the column count is not, so the loop below
    // would index past it.
    if (!rule || m.partRows == 0)
        return;
    // Goes through the first row of the part table only, and renames a part at most once.
    for (int c = 0; c < m.partColumns; c++) {
        ModelPart& part = m.parts[c];
        for (int k = 0; k < 2; k++) {
            if (rule->from[k] && EqualNoCase(part.name, rule->from[k])) {
                SetText(part.name, sizeof part.name, rule->to[k]);
                break;
            }
        }
    }
}

bool Fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

// Every index the builders follow must land inside its list.
bool CheckIndices(const ObjectModel& m, std::string* error)
{
    const int pointCount = static_cast<int>(m.points.size());
    for (const ModelTriangle& t : m.triangles) {
        // The top two bits of a reference are flags and are masked off first: 0x8005 is checked as
        // point 5.
        for (uint16_t ref : t.ref)
            if ((ref & REF_INDEX_MASK) >= pointCount)
                return Fail(error, "point reference beyond the points");
        // A triangle names a column of the part table, not a row, so the limit is the column count
        // and holds for whichever row is used.
        if (t.part >= m.partColumns)
            return Fail(error, "triangle part beyond the part table");
        if (t.layer > 31)
            return Fail(error, "option layer above 31");
    }
    // A table of 0 rows and 3 columns passes the column test above although it holds no parts, so
    // it is refused here.
    if (!m.triangles.empty() && m.partRows == 0)
        return Fail(error, "triangles without a part table");
    // A model without surfaces (bare geometry) leaves its parts' surface words unused.
    if (!m.surfaces.empty())
        for (const ModelPart& p : m.parts)
            if ((p.surface & 0xFF) >= m.surfaces.size())
                return Fail(error, "part surface beyond the surfaces");
    for (const ModelMaterial& mat : m.materials) {
        if (mat.texture >= m.textures.size())
            return Fail(error, "material texture beyond the textures");
        if (mat.orientation > 7)
            return Fail(error, "texture orientation above 7");
    }
    const int32_t materialCount = static_cast<int32_t>(m.materials.size());
    for (const ModelSurface& s : m.surfaces) {
        // Both materials must exist, even if no mirror twin is ever built. The steps after this
        // check index materials and textures without testing again.
        if (s.material < 0 || s.material >= materialCount || s.twinMaterial < 0 ||
            s.twinMaterial >= materialCount)
            return Fail(error, "surface material beyond the materials");
        if (s.rotation < -90 || s.rotation > 90)
            return Fail(error, "surface rotation outside -90..90");
        if (s.projection > 6)
            return Fail(error, "surface projection above 6");
    }
    return true;
}

// The wheel rim of an older car definition that names no texture gets the plain spoked rim.
void WheelFix(ObjectModel& m)
{
    // Acts only when the first texture exists and has an empty name. The entries at position 0 of
    // each list are then filled in, so this has to run before sorting moves them.
    if (m.textures.empty() || m.textures[0].name[0] != 0)
        return;
    SetText(m.textures[0].name, sizeof m.textures[0].name, "WHEEL");
    if (!m.materials.empty()) {
        ModelMaterial& mat = m.materials[0];
        SetText(mat.name, sizeof mat.name, "PLAIN SHINY");
        mat.uScale = 2;
        mat.vScale = 2;
        mat.uOffset = 0;
        mat.vOffset = 62;
    }
    if (!m.surfaces.empty()) {
        ModelSurface& s = m.surfaces[0];
        SetText(s.name, sizeof s.name, "RIM");
        s.projection = 3;
        // In 16.16 this is -0.5 to 0.5 m on both axes, a square of one metre centred on the
        // origin.
        s.uStart = s.vStart = -0x8000;
        s.uEnd = s.vEnd = 0x8000;
    }
    if (m.partRows > 0 && m.partColumns > 0)
        SetText(m.parts[0].name, sizeof m.parts[0].name, "M2spoke");
}

// Kind 1 (wheel objects): every material matt, and the brake disc, which the wheel drawing
// makes itself, is taken out of the model.
void FixKind1(ObjectModel& m)
{
    // Follows the references backwards from the "Disc" material to a surface that uses it, then to
    // a part that uses the surface, and drops that part's triangles. If any link is missing the
    // triangles stay. When several entries match, the last one wins.
    int disc = -1;
    for (size_t i = 0; i < m.materials.size(); i++) {
        ModelMaterial& mat = m.materials[i];
        mat.flags |= 1;
        if (EqualNoCase(mat.name, "Disc")) {
            mat.uScale = mat.vScale = 64;
            mat.uOffset = mat.vOffset = 0;
            disc = static_cast<int>(i);
        }
    }
    if (disc < 0)
        return;
    int surface = -1;
    for (size_t i = 0; i < m.surfaces.size(); i++)
        if (m.surfaces[i].material == disc || m.surfaces[i].twinMaterial == disc)
            surface = static_cast<int>(i);
    if (surface < 0 || m.partRows == 0)
        return;
    int part = -1;
    for (int c = 0; c < m.partColumns; c++)
        if ((m.parts[c].surface & 0xFF) == surface)
            part = c;
    if (part < 0)
        return;
    // The last triangle fills the gap and i stays put, because the moved triangle has not been
    // tested yet. This changes the order of the triangles but costs no shifting. Points, parts and
    // surfaces stay, so no index needs renumbering.
    for (size_t i = 0; i < m.triangles.size();) {
        if (m.triangles[i].part == part) {
            m.triangles[i] = m.triangles.back();
            m.triangles.pop_back();
        } else {
            i++;
        }
    }
}

// Makes certain chrome wheel materials matt and darkens the clock centre. It indexes textures,
// surfaces and materials directly, so CheckIndices must have passed first.
void FixKind2(ObjectModel& m)
{
    for (ModelMaterial& mat : m.materials)
        if ((EqualNoCase(mat.name, "cromo") || EqualNoCase(mat.name, "top")) &&
            EqualNoCase(m.textures[mat.texture].name, "Cromowheel2"))
            mat.flags |= 1;
    if (m.partRows == 0 || m.partColumns == 0 || m.surfaces.empty())
        return;
    ModelPart& part = m.parts[0];
    if (!EqualNoCase(part.name, "clock"))
        return;
    const ModelSurface& s = m.surfaces[part.surface & 0xFF];
    const ModelMaterial& mat = m.materials[s.material];
    // The colour is changed only if part, surface, material and texture all carry the expected
    // names; any other clock keeps its stored colour.
    if (EqualNoCase(s.name, "center") && EqualNoCase(mat.name, "clock") &&
        EqualNoCase(m.textures[mat.texture].name, "s_clock_f1"))
        part.colour[0] = part.colour[1] = part.colour[2] = 180;
}

// Fills m field by field in stored order, so every read must stay in step with the record layout,
// including fields whose values are dropped. On false, m may be half filled; ObjectModelRead
// empties it.
bool ReadRecord(ObjectModel& m, DataFile& f, int version, int clearPlacement, int origin,
                int readPartNames, const char* baseCode, int depth, std::string* error)
{
    // The top model has depth 0, so eight levels of sub-objects below it are accepted and a ninth
    // is refused. This bounds the recursion whatever the file holds.
    if (depth > MODEL_MAX_DEPTH)
        return Fail(error, "sub-objects nested too deep");

    ReadText(f, m.name, 16);
    m.flags = static_cast<uint16_t>(ReadWord(f));
    m.kind = static_cast<uint8_t>(ReadByte(f));
    m.side = static_cast<uint8_t>(ReadByte(f));
    // A side of 0 means none was stored, and it is derived from the kind. Kind 4 also turns into
    // kind 3 here, but only in this case: a record of kind 4 with a stored side keeps its kind.
    if (m.side == 0) {
        if (m.kind == 2) {
            m.side = 3;
        } else if (m.kind == 4) {
            m.kind = 3;
            m.side = 2;
        } else if (m.kind == 10) {
            m.side = 2;
        } else {
            m.side = 1;
        }
    }

    m.lodCount = static_cast<uint16_t>(ReadWord(f));
    m.groupCount = static_cast<uint16_t>(ReadWord(f));
    // The LOD count bounds a loop that writes into the fixed array lodFar, so it is checked before
    // that loop runs.
    if (!DataFileOk(f))
        return Fail(error, "truncated");
    if (m.lodCount > MODEL_MAX_LODS)
        return Fail(error, "more than 4 levels of detail");
    // Drops the fraction to leave whole metres: 12.5 m (0x000C8000) becomes 12 m (0x000C0000).
    for (int i = 0; i < m.lodCount; i++)
        m.lodFar[i] = ReadInt(f) & ~0xFFFF;
    const int pointCount = ReadWord(f) & 0xFFFF;
    const int triangleCount = ReadWord(f) & 0xFFFF;
    const int subCount = ReadWord(f) & 0xFFFF;
    ReadWord(f);  // reserved
    m.angleX = static_cast<uint16_t>(ReadWord(f));
    m.angleY = static_cast<uint16_t>(ReadWord(f));
    m.heading = static_cast<uint16_t>(ReadWord(f));
    m.angle4 = static_cast<uint16_t>(ReadWord(f));
    // The angles are still read to keep the file position right, then cleared. angle4 and the
    // position keep their stored values.
    if (clearPlacement)
        m.angleX = m.angleY = m.heading = 0;
    ReadFxVector(f, m.position);
    m.partRows = static_cast<uint16_t>(ReadWord(f));
    m.partColumns = static_cast<uint16_t>(ReadWord(f));
    if (!DataFileOk(f))
        return Fail(error, "truncated");
    if (pointCount > MODEL_MAX_POINTS)
        return Fail(error, "more than 16384 points");

    // Every count is checked against the bytes left before anything is allocated.
    const uint64_t partBytes = uint64_t(m.partRows) * m.partColumns * 16;
    // Adds up the least the rest of the record can take; the 12 is the three 32-bit counts of
    // textures, materials and surfaces. With 4 parts, 10 points, 12 triangles, no groups and no
    // sub-objects it is 64 + 160 + 144 + 12 = 380 bytes. The sums are 64-bit because 65535 x 65535
    // parts of 16 bytes would overflow 32.
    const uint64_t fixedBytes = partBytes + uint64_t(pointCount) * 16 +
                                uint64_t(triangleCount) * 12 +
                                ((m.flags & MODEL_NO_GROUPS) ? 0 : uint64_t(m.groupCount) * 4) +
                                12 + uint64_t(subCount) * MIN_RECORD_BYTES;
    if (fixedBytes > DataFileRemaining(f))
        return Fail(error, "counts larger than the data");

    m.parts.resize(size_t(m.partRows) * m.partColumns);
    for (ModelPart& p : m.parts) {
        for (uint8_t& c : p.colour)
            c = static_cast<uint8_t>(ReadByte(f));
        p.flags = static_cast<uint8_t>(ReadByte(f));
        ReadText(f, p.name, 10);
        p.surface = static_cast<uint16_t>(ReadWord(f));
    }

    // The flag is set even without a base code, so it marks the model as handled rather than as
    // renamed.
    if (version < 252 && !(m.flags & MODEL_LIGHTS_NAMED)) {
        m.flags |= MODEL_LIGHTS_NAMED;
        if (baseCode)
            RenameLightParts(m, baseCode);
    }

    m.points.resize(pointCount);
    for (ModelPoint& p : m.points) {
        p.flags = static_cast<uint8_t>(ReadByte(f));
        p.bone = static_cast<uint8_t>(ReadByte(f));
        ReadWord(f);
        ReadFxVector(f, p.pos);
        p.scratch = 0;
        p.vertex = nullptr;
    }

    m.triangles.resize(triangleCount);
    for (ModelTriangle& t : m.triangles) {
        t.flags = static_cast<uint8_t>(ReadByte(f));
        t.layer = static_cast<uint8_t>(ReadByte(f));
        t.part = static_cast<uint8_t>(ReadByte(f));
        t.weight = static_cast<uint8_t>(ReadByte(f));
        t.lod = static_cast<int8_t>(ReadByte(f));
        t.group = static_cast<uint8_t>(ReadByte(f));
        for (uint16_t& r : t.ref)
            r = static_cast<uint16_t>(ReadWord(f));
    }
    // The group values are not kept, but they must be read past for the texture count to be found.
    if (!(m.flags & MODEL_NO_GROUPS))
        for (int i = 0; i < m.groupCount; i++)
            ReadInt(f);

    int32_t count = ReadInt(f);
    // A count from a failed read means nothing, so the file state is tested first. Each texture
    // takes 20 bytes, so a count of 3 needs at least 60 bytes left.
    if (!DataFileOk(f) || count < 0 || uint64_t(count) * 20 > DataFileRemaining(f))
        return Fail(error, "bad texture count");
    m.textures.resize(count);
    for (ModelTexture& t : m.textures) {
        for (uint8_t& b : t.flags)
            b = static_cast<uint8_t>(ReadByte(f));
        char stored[17];
        ReadText(f, stored, 16);
        if (t.flags[0] & 1) {
            // Three prefix characters, "_", 16 stored characters and the terminator fill the 21
            // bytes of the name exactly.
            std::snprintf(t.name, sizeof t.name, "%.3s_%s", ModelTexturePrefix, stored);
        } else {
            // Copies all 17 bytes, terminator included. Only these names go to the substitution
            // hook; car-own names are left alone.
            std::memcpy(t.name, stored, sizeof stored);
            if (version < 252 && ModelTextureSubstitute)
                ModelTextureSubstitute(t.name);
        }
    }

    count = ReadInt(f);
    if (!DataFileOk(f) || count < 0 || uint64_t(count) * 24 > DataFileRemaining(f))
        return Fail(error, "bad material count");
    m.materials.resize(count);
    for (ModelMaterial& mat : m.materials) {
        ReadText(f, mat.name, 16);
        mat.flags = static_cast<uint8_t>(ReadByte(f));
        mat.orientation = static_cast<uint8_t>(ReadByte(f));
        mat.texture = static_cast<uint8_t>(ReadByte(f));
        mat.environment = static_cast<uint8_t>(ReadByte(f));
        mat.uScale = static_cast<uint8_t>(ReadByte(f));
        mat.vScale = static_cast<uint8_t>(ReadByte(f));
        mat.uOffset = static_cast<uint8_t>(ReadByte(f));
        mat.vOffset = static_cast<uint8_t>(ReadByte(f));
        mat.bound = nullptr;
    }

    count = ReadInt(f);
    if (!DataFileOk(f) || count < 0 || uint64_t(count) * 44 > DataFileRemaining(f))
        return Fail(error, "bad surface count");
    m.surfaces.resize(count);
    for (ModelSurface& s : m.surfaces) {
        ReadText(f, s.name, 16);
        s.projection = static_cast<uint8_t>(ReadByte(f));
        s.reserved = static_cast<uint8_t>(ReadByte(f));
        s.mark = static_cast<uint8_t>(ReadByte(f));
        s.rotation = static_cast<int8_t>(ReadByte(f));
        s.uStart = ReadInt(f);
        s.uEnd = ReadInt(f);
        s.vStart = ReadInt(f);
        s.vEnd = ReadInt(f);
        s.material = ReadInt(f);
        s.twinMaterial = ReadInt(f);
    }
    if (!DataFileOk(f))
        return Fail(error, "truncated");
    // Must come before the fixes and the sort, which follow the indices unchecked.
    if (!CheckIndices(m, error))
        return false;

    if (origin == 2 && version < 252)
        WheelFix(m);
    if (m.kind == 1)
        FixKind1(m);
    else if (m.kind == 2 && version <= 250)
        FixKind2(m);
    else if (m.kind == 10)
        for (ModelMaterial& mat : m.materials)
            mat.flags |= 1;

    // Above version 248 the record holds 32 names of 8 bytes, 256 bytes in all. They lie before
    // the sub-objects, so a wrong readPartNames would misplace everything read after them.
    if (readPartNames) {
        if (version > 248) {
            for (auto& name : m.partNames)
                ReadText(f, name, MODEL_PART_NAME_SIZE);
        } else {
            SetText(m.partNames[0], sizeof m.partNames[0], "main");
        }
    }

    // Sorting comes after the fixes, since WheelFix relies on stored positions and the matt flags
    // set above are part of the material sort key.
    ObjectModelSortLists(&m);

    // Tested again because the lists and part names read since the first test have used up bytes.
    // The resize below allocates whole ObjectModel records, far larger than their stored minimum.
    if (uint64_t(subCount) * MIN_RECORD_BYTES > DataFileRemaining(f))
        return Fail(error, "counts larger than the data");
    m.subObjects.resize(subCount);
    // Sub-objects keep their stored placement and get no part names. The null base code means
    // their light parts are not renamed.
    for (ObjectModel& sub : m.subObjects)
        if (!ReadRecord(sub, f, version, 0, 0, 0, nullptr, depth + 1, error))
            return false;
    if (!DataFileOk(f))
        return Fail(error, "truncated");
    return true;
}

// One slot for the whole program: the stored arrays of the model being revolved.
ObjectModel* revolvedModel = nullptr;
// Hold data only while revolvedModel is set.
std::vector<ModelPoint> storedPoints;
std::vector<ModelTriangle> storedTriangles;

}  // namespace

void ObjectModelInit(ObjectModel* model)
{
    *model = ObjectModel();
}

// Empties the lists but leaves name, flags, angles and position as they are. The part table's size
// goes to zero with its parts, since other code takes a non-zero row count to mean that parts
// exist. builtObject is only forgotten, as the model does not own it.
void ObjectModelFree(ObjectModel* model)
{
    model->parts = {};
    model->points = {};
    model->triangles = {};
    model->textures = {};
    model->materials = {};
    model->surfaces = {};
    model->subObjects = {};  // each frees its own lists
    model->partRows = model->partColumns = 0;
    model->builtObject = nullptr;
}

bool ObjectModelRead(ObjectModel* model, DataFile& f, int version, int clearPlacement, int origin,
                     int readPartNames, const char* baseCode, std::string* error)
{
    if (ReadRecord(*model, f, version, clearPlacement, origin, readPartNames, baseCode, 0, error))
        return true;
    // A refused record may be half filled, so the whole model is reset and no partial lists reach
    // the caller.
    ObjectModelInit(model);
    return false;
}

int ObjectModelLoad(ObjectModel* model, const char* path, int clearPlacement, const char* baseCode,
                    std::string* error)
{
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, nullptr, path, "KDEOBJ", &version, OBJECT_MODEL_VERSION, false)) {
        if (error)
            *error = std::string(f.error ? f.error : "Could not open file :") + " " + path;
        return 0;
    }
    // The detailed reason is not asked for here; the caller gets a general message with the path
    // instead.
    bool ok = ObjectModelRead(model, f, version, clearPlacement, 0, 1, baseCode);
    CloseDataFile(f);
    if (!ok) {
        if (error)
            *error = std::string("Bad object model : ") + path;
        return 0;
    }
    // Only the top model loses its twin flag; sub-objects keep theirs.
    if (clearPlacement)
        model->flags &= static_cast<uint16_t>(~MODEL_TWIN);
    return 1;
}

// Judges by the end of the name in any case: "glassALPHA" gives 2, "s_glassALPHA" gives 3, and a
// name that is just "ALPHA" gives 0 because it is too short to match.
int TextureAlphaMode(const ModelTexture& texture)
{
    const char* name = texture.name;
    if (EndsWithNoCase5(name, "ATEST"))
        return 1;
    if (EndsWithNoCase5(name, "ALPHA") || EndsWithNoCase5(name, "ALP15") ||
        EndsWithNoCase5(name, "ALP24"))
        return StartsWithSUnderscore(name) ? 3 : 2;
    return 0;
}

// Sorting by this key groups materials by texture with the matt ones first: texture 3 gives 6 when
// matt and 7 when not.
int MaterialSortKey(const ModelMaterial& material)
{
    return material.texture * 2 + ((material.flags & 1) ? 0 : 1);
}

void ObjectModelSortLists(ObjectModel* model)
{
    ObjectModel& m = *model;
    for (size_t i = 0; i < m.textures.size(); i++) {
        for (size_t j = i + 1; j < m.textures.size();) {
            // The first flag byte must match too, so a car-own texture is never merged with a
            // shared one of the same name.
            if (m.textures[i].flags[0] == m.textures[j].flags[0] &&
                EqualNoCase(m.textures[i].name, m.textures[j].name)) {
                m.textures.erase(m.textures.begin() + static_cast<long>(j));
                // With textures A, B, a, C the third is erased: materials using 2 now use 0, and
                // those using 3 move down to 2. j stays where it is, as the next texture has slid
                // into its place.
                for (ModelMaterial& mat : m.materials) {
                    if (mat.texture == j)
                        mat.texture = static_cast<uint8_t>(i);
                    else if (mat.texture > j)
                        mat.texture--;
                }
            } else {
                j++;
            }
        }
    }
    // Insertion sorts by adjacent swaps keep equal keys in their stored order.
    for (size_t i = 1; i < m.textures.size(); i++) {
        for (size_t k = i;
             k > 0 && TextureAlphaMode(m.textures[k]) < TextureAlphaMode(m.textures[k - 1]); k--) {
            std::swap(m.textures[k], m.textures[k - 1]);
            // The two references are exchanged in one pass; the else keeps a reference that was
            // just changed from being changed back.
            for (ModelMaterial& mat : m.materials) {
                if (mat.texture == k)
                    mat.texture = static_cast<uint8_t>(k - 1);
                else if (mat.texture == k - 1)
                    mat.texture = static_cast<uint8_t>(k);
            }
        }
    }
    // Materials are sorted after the textures because their key contains the final texture index.
    // Surfaces hold two material references, and both are renumbered at each swap.
    for (size_t i = 1; i < m.materials.size(); i++) {
        for (size_t k = i;
             k > 0 && MaterialSortKey(m.materials[k]) < MaterialSortKey(m.materials[k - 1]); k--) {
            std::swap(m.materials[k], m.materials[k - 1]);
            const int32_t a = static_cast<int32_t>(k), b = static_cast<int32_t>(k - 1);
            for (ModelSurface& s : m.surfaces) {
                for (int32_t* index : {&s.material, &s.twinMaterial}) {
                    if (*index == a)
                        *index = b;
                    else if (*index == b)
                        *index = a;
                }
            }
        }
    }
}

// Any of the six dial names is replaced by the chosen one, so the dial can be changed again later:
// type 4 turns "s_clock_white" into "s_clock_f1". Other textures starting with "s_" are left
// alone.
void ClockTexture(ObjectModel* model, int dialType)
{
    static const char* const DIALS[6] = {"s_clock",    "s_clock_white", "s_clock_formula",
                                         "s_clock_f1", "s_clock_f3",    "s_clock_vma"};
    if (dialType < 1 || dialType > 6)
        return;
    for (ModelTexture& t : model->textures) {
        if (!StartsWithSUnderscore(t.name))
            continue;
        for (const char* dial : DIALS) {
            if (EqualNoCase(t.name, dial)) {
                SetText(t.name, sizeof t.name, DIALS[dialType - 1]);
                break;
            }
        }
    }
    for (ObjectModel& sub : model->subObjects)
        ClockTexture(&sub, dialType);
}

// The mirror image of a 16.16 coordinate across x = 0. The most negative coordinate has no
// mirror in 32 bits (a file can hold it): it becomes the largest positive one.
static int32_t MirrorCoordinate(int32_t x)
{
    return x == INT32_MIN ? INT32_MAX : -x;
}

// Decides whether the image should stay readable, as lettering must, or flip along with the shape.
// A name starting "U_", a car-own texture or one known to the hook makes it readable. The indices
// are tested here since callers can pass any surface and model.
void MirrorSurface(ModelSurface& s, const ObjectModel& model)
{
    bool readable = (s.name[0] == 'U' || s.name[0] == 'u') && s.name[1] == '_';
    if (!readable && s.material >= 0 && static_cast<size_t>(s.material) < model.materials.size()) {
        const ModelMaterial& mat = model.materials[s.material];
        if (mat.texture < model.textures.size()) {
            const ModelTexture& tex = model.textures[mat.texture];
            readable =
                (tex.flags[0] & 1) || (ModelNamedTextureKnown && ModelNamedTextureKnown(tex.name));
        }
    }
    // These four projections take u from x, the axis being mirrored. The others do not depend on
    // x, so their ranges need no change.
    const bool planarU =
        s.projection == 1 || s.projection == 2 || s.projection == 5 || s.projection == 6;
    if (readable) {
        if (planarU) {
            // The ends are negated and also exchanged: 0.5..2 becomes -2..-0.5, so u still runs
            // the same way and the image is not reversed.
            int32_t start = s.uStart;
            s.uStart = MirrorCoordinate(s.uEnd);
            s.uEnd = MirrorCoordinate(start);
        } else {
            // Without u along x the range cannot keep the image readable, so the surface takes the
            // material meant for its mirror twin.
            std::swap(s.material, s.twinMaterial);
        }
    } else if (planarU) {
        // Here the ends are negated but not exchanged: 0.5..2 becomes -0.5..-2, which flips the
        // image together with the shape, and the rotation turns the other way to match.
        s.rotation = static_cast<int8_t>(-s.rotation);
        s.uStart = MirrorCoordinate(s.uStart);
        s.uEnd = MirrorCoordinate(s.uEnd);
    }
}

void ObjectModelMirror(ObjectModel* model)
{
    ObjectModel& m = *model;
    // A mirror across x = 0 reverses turns about y and z but not about x, so angleX stays.
    m.heading = NegateAngle(m.heading);
    m.angleY = NegateAngle(m.angleY);
    m.position.x = MirrorCoordinate(m.position.x);
    for (ModelPoint& p : m.points)
        p.pos.x = MirrorCoordinate(p.pos.x);
    // Mirroring reverses the winding of a triangle; exchanging two corners makes it face outwards
    // again.
    for (ModelTriangle& t : m.triangles)
        std::swap(t.ref[1], t.ref[2]);
    for (ModelSurface& s : m.surfaces)
        MirrorSurface(s, m);
    for (ObjectModel& sub : m.subObjects)
        ObjectModelMirror(&sub);
}

void ObjectModelFinish(ObjectModel* model)
{
    ObjectModel& m = *model;
    for (ModelTriangle& t : m.triangles) {
        // Triangles that are also built as a mirror twin already appear on both sides, so they are
        // not switched.
        if (!(t.flags & TRI_DRIVER_SIDE) || (t.flags & TRI_TWIN))
            continue;
        if (m.partRows > 0 && t.part < m.partColumns) {
            // The surface is only marked here, because many triangles can share it and a second
            // mirroring would undo the first. The loop below handles each marked surface once and
            // clears the mark.
            size_t surface = m.parts[t.part].surface & 0xFF;
            if (surface < m.surfaces.size())
                m.surfaces[surface].mark = 1;
        }
        // Flipping the bit moves a corner between a point and its mirror twin, and a second call
        // flips it back.
        for (uint16_t& r : t.ref)
            r ^= REF_TWIN;
        std::swap(t.ref[1], t.ref[2]);
    }
    for (ModelSurface& s : m.surfaces) {
        if (s.mark) {
            MirrorSurface(s, m);
            s.mark = 0;
        }
    }
    // Side 2 mirrors the whole sub-object, side 3 only moves it across and keeps its shape, and
    // other values leave it alone.
    for (ObjectModel& sub : m.subObjects) {
        if (sub.side == 2)
            ObjectModelMirror(&sub);
        else if (sub.side == 3)
            sub.position.x = MirrorCoordinate(sub.position.x);
    }
}

bool ObjectModelRevolve(ObjectModel* model, int n)
{
    const int pointCount = static_cast<int>(model->points.size());
    const int triangleCount = static_cast<int>(model->triangles.size());
    // The product of n and the points must fit the 14-bit index: 16 copies of 1000 points pass, 17
    // do not. Everything is tested before the arrays are moved out, so a refusal changes nothing.
    if (n < 1 || revolvedModel || int64_t(n) * pointCount > MODEL_MAX_POINTS ||
        int64_t(n) * triangleCount > 65535 * 16)
        return false;
    revolvedModel = model;
    storedPoints = std::move(model->points);
    storedTriangles = std::move(model->triangles);

    std::vector<ModelPoint> points(size_t(n) * pointCount);
    std::vector<ModelTriangle> triangles(size_t(n) * triangleCount);
    for (int i = 0; i < pointCount; i++)
        points[i] = storedPoints[i];
    // Copy 0: points on the axis are shared by every copy; a twin reference means the same
    // point in the next copy.
    for (int i = 0; i < triangleCount; i++) {
        ModelTriangle t = storedTriangles[i];
        for (uint16_t& r : t.ref) {
            // With 5 copies of 10 points, a twin reference to point 3 becomes 13, the same point
            // in copy 1. The modulo closes the ring, and the axis bit tells the later copies not
            // to shift that index.
            const int index = r & REF_INDEX_MASK;
            const FxVector& p = storedPoints[index].pos;
            if (p.y == 0 && p.z == 0)
                r = static_cast<uint16_t>(index | REF_AXIS);
            else if (r & REF_TWIN)
                r = static_cast<uint16_t>((index + pointCount) % (n * pointCount));
        }
        triangles[i] = t;
    }
    const int total = n * pointCount;
    const float step = 6.2831855f / static_cast<float>(n);
    float angle = 0.0f;
    for (int k = 1; k < n; k++) {
        angle += step;
        FxMatrix rot;
        // 10430 is about 65536 / (2 pi) and turns radians into 16-bit angle units; for n = 5 the
        // first step gives 13106.
        FxRotationX(rot, static_cast<int32_t>(angle * 10430.0f));
        for (int i = 0; i < pointCount; i++) {
            ModelPoint& p = points[size_t(k) * pointCount + i];
            // Each copy is turned from copy 0 rather than from the one before, so fixed-point
            // rounding does not build up around the ring.
            p = points[i];
            FxMatrixApply(rot, p.pos, p.pos);
        }
        for (int i = 0; i < triangleCount; i++) {
            ModelTriangle t = triangles[i];
            // Shifts the references of copy 0 by k segments. In the example above, copy 4 turns 13
            // into 53 % 50 = 3, joining the last segment to the first.
            for (uint16_t& r : t.ref)
                if (!(r & REF_AXIS))
                    r = static_cast<uint16_t>((k * pointCount + r) % total);
            triangles[size_t(k) * triangleCount + i] = t;
        }
    }
    model->points = std::move(points);
    model->triangles = std::move(triangles);
    return true;
}

// Puts the parked arrays back and frees the slot for another model. Changes made to the points or
// triangles while revolved are lost. A model that is not in the slot is left untouched, so a call
// after a refused revolve does nothing.
void ObjectModelUnrevolve(ObjectModel* model, int)
{
    if (revolvedModel != model)
        return;
    model->points = std::move(storedPoints);
    model->triangles = std::move(storedTriangles);
    storedPoints = {};
    storedTriangles = {};
    revolvedModel = nullptr;
}
