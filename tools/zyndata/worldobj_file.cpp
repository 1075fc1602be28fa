/*
 * Writes the records that make up the object half of a world, field by field in a fixed order. A
 * record has no overall length: counts and flag or kind fields written early say which lists and
 * optional parts follow, so those fields and the later branches must agree. Larger records are
 * built from smaller ones, as an object definition may contain a round shape and that shape its
 * bands. The body writers expect the caller to have written the entity's header and position
 * already. None of them returns a result; the owner of the DataFile learns of a failure when
 * closing it.
 */
#include "zyndata/worldobj_file.h"

#include "core/datafile.h"
#include "track/flag.h"
#include "track/instance.h"
#include "track/modelobject.h"
#include "track/smallentities.h"
#include "track/tree.h"
#include "zyndata/vob_file.h"

namespace {

// The cells have no count of their own in either form. Without counts the sizes of the palette and
// column edges must already stand earlier in the record.
void WriteGrid(DataFile& f, const WorldMaterial& m, bool withCounts)
{
    if (withCounts)
        WriteInt(f, int32_t(m.Palette.size()));
    for (uint32_t c : m.Palette)
        WriteInt(f, int32_t(c));
    if (withCounts)
        WriteInt(f, int32_t(m.ColumnEdges.size()));
    for (int32_t e : m.ColumnEdges)
        WriteInt(f, e);
    for (uint32_t c : m.Cells)
        WriteInt(f, int32_t(c));
}

// An empty vector still writes its count, 0, so the next array starts where a reader expects it.
void WriteArray(DataFile& f, const std::vector<int32_t>& values)
{
    WriteInt(f, int32_t(values.size()));
    for (int32_t v : values)
        WriteInt(f, v);
}

}  // namespace

// One format applies to the whole table and is stated once in its header; the two layouts cannot
// be mixed between materials.
void WriteMaterialTable(DataFile& f, const MaterialTable& table, int format)
{
    WriteWord(f, int(table.Materials.size()));
    WriteByte(f, format);
    WriteByte(f, 0);
    for (const WorldMaterial& m : table.Materials) {
        // The full layout gives numbers such as Rows, Kind and Flags four bytes each and puts each
        // count directly before its list. The order of fields differs from the compact layout too:
        // Kind and Flags come after the cells here.
        if (format == 0) {
            WriteString(f, m.Name, 16);
            WriteString(f, m.Texture, 16);
            WriteBlock(f, m.Tint, 4);
            WriteInt(f, m.Rows);
            WriteInt(f, m.Spare1);
            WriteBlock(f, m.Extra, 4);
            WriteInt(f, int32_t(m.Palette.size()));
            for (uint32_t c : m.Palette)
                WriteInt(f, int32_t(c));
            WriteInt(f, int32_t(m.ColumnEdges.size()));
            for (int32_t e : m.ColumnEdges)
                WriteInt(f, e);
            for (uint32_t c : m.Cells)
                WriteInt(f, int32_t(c));
            WriteInt(f, m.Kind);
            WriteInt(f, m.Spare2);
            WriteInt(f, m.Flags);
            WriteInt(f, m.Value);
            continue;
        }
        WriteWord(f, m.Flags);
        WriteByte(f, m.Format);
        WriteByte(f, 0);
        WriteString(f, m.Name, 16);
        WriteString(f, m.Texture, 16);
        WriteBlock(f, m.Tint, 4);
        WriteBlock(f, m.Extra, 4);
        // The counts are single bytes in this layout, so a compact material can hold at most 255
        // palette entries and 255 column edges.
        const uint8_t packed[8] = {m.Rows,
                                   m.Spare1,
                                   uint8_t(m.Palette.size()),
                                   uint8_t(m.ColumnEdges.size()),
                                   m.Kind,
                                   m.Spare2,
                                   0,
                                   0};
        WriteBlock(f, packed, 8);
        WriteInt(f, m.Value);
        // This tests the material's own Format, written as a byte above, not the table's format
        // argument. Materials of one compact table can therefore differ in length, by these five
        // values.
        if (m.Format == 1) {
            WriteInt(f, m.ExtraInt[0]);
            WriteInt(f, m.ExtraInt[1]);
            WriteFloat(f, m.ExtraFloat[0]);
            WriteFloat(f, m.ExtraFloat[1]);
            WriteFloat(f, m.ExtraFloat[2]);
        }
        // No counts here, because the packed bytes above already hold them.
        WriteGrid(f, m, false);
    }
}

void WriteRoundBand(DataFile& f, const RoundBand& band)
{
    WriteWord(f, band.Material);
    WriteByte(f, band.Solid);
    WriteByte(f, band.TextureFit);
    WriteWord(f, band.Word);
    // Equal point bytes announce two whole words holding the points.
    if (band.CurveA == band.CurveB) {
        // A band with both points 3 is written as bytes 0, 0 and then the integers 3, 3. The zeros
        // are only the equal pair that announces the long form, not points.
        WriteByte(f, 0);
        WriteByte(f, 0);
        WriteInt(f, band.CurveA);
        WriteInt(f, band.CurveB);
    } else {
        // Points 2 and 5 are written as just the bytes 2, 5. In this short form each point has to
        // fit a byte.
        WriteByte(f, band.CurveA);
        WriteByte(f, band.CurveB);
    }
}

// Both lists are preceded by their count, so an empty profile or a shape without bands is written
// as a 0 and nothing more.
void WriteRoundShape(DataFile& f, const RoundShape& shape)
{
    WriteString(f, shape.ShapeName, 16);
    WriteInt(f, shape.Segments);
    WriteInt(f, 0);
    WriteInt(f, int32_t(shape.Profile.items.size()));
    for (const FloatPair& p : shape.Profile.items) {
        WriteFloat(f, p.a);
        WriteFloat(f, p.b);
    }
    WriteInt(f, int32_t(shape.Bands.size()));
    for (const RoundBand& b : shape.Bands)
        WriteRoundBand(f, b);
}

// The record is a common part followed by a body chosen by ObjKind, which goes out first so that a
// reader knows what to expect. The version matters only to the model writer.
void WriteObjectDef(DataFile& f, const ObjectDef& def, int version)
{
    WriteByte(f, def.ObjKind);
    WriteByte(f, def.ObjByte1);
    WriteByte(f, def.ObjFlags);
    WriteByte(f, def.ObjByte3);
    WriteFloat(f, def.Scale);
    WriteFloat(f, def.ObjStiffness);
    WriteFloat(f, def.ObjFriction);
    WriteFloat(f, def.ObjDamping);
    WriteFloat(f, def.ObjDensity);
    // ObjFlags has already been written with this bit in it, so the two floats must be present
    // whenever it is set. Their values are not held in ObjectDef and go out as zero.
    if (def.ObjFlags & OBJ_TWO_FLOATS) {
        WriteFloat(f, 0.0f);
        WriteFloat(f, 0.0f);
    }
    WriteByte(f, def.ObjByte24);
    WriteByte(f, def.PhysicsKind);
    WriteByte(f, def.ObjByte26);
    WriteByte(f, def.ObjByte27);
    // A definition of the model or round kind has to hold its Model or Shape, since the body is
    // written from it. Other kinds end with the common part.
    if (def.ObjKind == OBJ_KIND_MODEL && def.Model)
        ObjectModelWrite(*def.Model, f, version, true);
    else if (def.ObjKind == OBJ_KIND_ROUND && def.Shape)
        WriteRoundShape(f, *def.Shape);
}

// Height belongs to this body, while x and y go out before it with the entity's position.
void WriteModelObjectBody(DataFile& f, const ModelObject& obj)
{
    WriteFloat(f, obj.Heading);
    WriteFloat(f, obj.Pitch);
    WriteFloat(f, obj.Roll);
    WriteFloat(f, obj.Height);
    WriteInt(f, obj.ModelFlags);
    WriteWord(f, obj.DefIndex);
    WriteByte(f, obj.PositionNumber);
    WriteByte(f, obj.ModelByte2);
}

// The definition index takes a whole integer here, unlike the word used for a placed object, so
// the two bodies are not interchangeable.
void WriteObjectInstanceBody(DataFile& f, const ObjectInstance& inst)
{
    WriteFloat(f, inst.InstHeight);
    WriteInt(f, inst.InstWord);
    WriteInt(f, inst.InstDefIndex);
}

// Only the tree's parameters are written, among them the seed and tip count; the record holds no
// geometry.
void WriteTreeBody(DataFile& f, const TreeEntity& tree)
{
    WriteInt(f, tree.LeafTexture);
    WriteInt(f, tree.ClusterRing);
    WriteFloat(f, tree.TrunkLength);
    WriteFloat(f, tree.TrunkRadius);
    WriteFloat(f, tree.LengthFactor);
    WriteInt(f, tree.Spread);
    WriteInt(f, tree.Seed);
    WriteInt(f, tree.TipCount);
    WriteFloat(f, tree.LeafWidth);
    WriteFloat(f, tree.LeafHeight);
    WriteFloat(f, tree.BaseHeight);
    WriteInt(f, 0);
    WriteInt(f, tree.TreeFlags);
    WriteBlock(f, tree.TrunkColour, 4);
    WriteBlock(f, tree.LeafColour, 4);
}

void WriteClothFlagBody(DataFile& f, const ClothFlag& flag)
{
    WriteInt(f, flag.ClothFlags);
    WriteFloat(f, flag.TopHeight);
    WriteFloat(f, flag.ClothLength);
    WriteFloat(f, flag.ClothDrop);
    WriteWord(f, flag.MaterialIndex);
    WriteWord(f, 0);
}

// Takes one of three forms: flags and value alone, the levels as held, or empty levels when the
// flag is set but no level data is held.
void WriteMeshLight(DataFile& f, const MeshLightRecord& record)
{
    // Only this one flag reaches the file, as the other bits are masked off: LightFlags 5 is
    // written as 1.
    WriteInt(f, record.LightFlags & LIGHT_FILE_HAD_LEVELS);
    if ((record.LightFlags & LIGHT_FILE_HAD_LEVELS) && record.LightLevels) {
        for (int level = 0; level < LIGHT_LEVELS; ++level) {
            const MeshLightLevel& l = record.LightLevels[level];
            WriteArray(f, l.First);
            WriteArray(f, l.Second);
            WriteInt(f, int32_t(l.Third.size()));
            // ThirdValue exists in the file only when the third list has entries; for an empty
            // list the count 0 ends the level.
            if (!l.Third.empty()) {
                WriteInt(f, l.ThirdValue);
                for (int32_t v : l.Third)
                    WriteInt(f, v);
            }
        }
    } else if (record.LightFlags & LIGHT_FILE_HAD_LEVELS) {
        // The flag just written promises level data, so each level gets three zero counts, the
        // same as an empty level writes above. Without them the light value would be taken for a
        // count.
        for (int level = 0; level < LIGHT_LEVELS; ++level) {
            WriteInt(f, 0);
            WriteInt(f, 0);
            WriteInt(f, 0);
        }
    }
    WriteFloat(f, record.LightValue);
}

void WritePersonFigureBody(DataFile& f, const PersonFigure& figure)
{
    WriteInt(f, figure.FigureWord);
    WriteFloat(f, figure.Heading);
    WriteFloat(f, figure.FigureHeight);
}

// The flags come first because they alone tell whether the camera part follows the fixed 24 bytes.
void WriteZoneBody(DataFile& f, const ZoneEntity& zone)
{
    WriteInt(f, zone.ZoneFlags);
    WriteByte(f, zone.PitSpeed);
    WriteByte(f, zone.ZoneByte1);
    WriteByte(f, zone.ZoneByte2);
    WriteByte(f, zone.ZoneByte3);
    WriteFloat(f, zone.Heading);
    WriteFloat(f, zone.ZoneFloat);
    WriteFloat(f, zone.HalfLength);
    WriteFloat(f, zone.HalfWidth);
    if (zone.ZoneFlags & ZONE_CAMERA) {
        WriteFxVector(zone.CameraPoint, f);
        WriteFloat(f, zone.CameraFov);
    }
}

// Has no optional part: eight four-byte values, 32 bytes for any line.
void WriteCrowdLineBody(DataFile& f, const CrowdLine& line)
{
    WriteInt(f, line.CrowdWord);
    WriteInt(f, line.CrowdKind);
    WriteFloat(f, line.Heading);
    WriteFloat(f, line.LineLength);
    WriteFloat(f, line.StartHeight);
    WriteFloat(f, line.EndHeight);
    WriteFloat(f, line.StartPose);
    WriteFloat(f, line.EndPose);
}

// A straight grid takes 28 bytes; a curved one adds its far end, three more values, for 40. The
// end coordinates are written as the integers held, without conversion to metres.
void WriteStartGridBody(DataFile& f, const StartGridEntity& grid)
{
    WriteInt(f, grid.GridFlags);
    WriteByte(f, grid.Columns);
    WriteByte(f, grid.Rows);
    WriteByte(f, grid.BendRow);
    WriteByte(f, grid.GridByte);
    WriteFloat(f, grid.Heading);
    WriteFloat(f, grid.GridHeight);
    WriteFloat(f, grid.GridWidth);
    WriteFloat(f, grid.RowSpacing);
    WriteFloat(f, grid.Stagger);
    if (grid.GridFlags & GRID_CURVED) {
        WriteInt(f, grid.EndX);
        WriteInt(f, grid.EndY);
        WriteFloat(f, grid.EndHeading);
    }
}
