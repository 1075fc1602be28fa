/*
 * Serialises a CarDefinition field by field into a data file. WriteCarDefinitionFile creates the
 * file, passes it to WriteCarDefinitionBody and closes it; the body hands the engine, setups and
 * rim model to their own writers and the wheels and item table to the local helpers. Nothing in
 * the stream names a field, so the order of calls is the format, and lists carry a count in front
 * except where their length is fixed.
 */
#include "zyndata/car_file.h"

#include <cstring>

#include "core/datafile.h"
#include "zyndata/vob_file.h"

namespace {

void WriteVec3(DataFile& f, const Vec3& v)
{
    WriteFloat(f, v.x);
    WriteFloat(f, v.y);
    WriteFloat(f, v.z);
}

void WriteBytesField(DataFile& f, const void* data, int n)
{
    WriteBlock(f, data, n);
}

// The suspension byte and the three draw bytes after it fill one four-byte slot, so the floats
// that follow stay on four-byte boundaries within the record.
void WriteWheelDef(DataFile& f, const WheelDef& d)
{
    WriteFloat(f, d.TyreWidth);
    WriteFloat(f, d.AspectRatio);
    WriteFloat(f, d.RimRadius);
    WriteFloat(f, d.RimWidth);
    WriteByte(f, d.SuspensionType);
    WriteBytesField(f, d.DrawBytes, 3);
    WriteFloat(f, d.TravelTop);
    WriteFloat(f, d.CasterAngle);
    WriteBytesField(f, d.DrawBytes2, 4);
    WriteFloat(f, d.KingpinAngle);
    WriteFloat(f, d.CamberBase);
    WriteFloat(f, d.HubWidth);
    WriteFloat(f, d.TrackWidth);
    WriteFloat(f, 0.0f);  // reserved
    WriteFloat(f, d.ArmLength1);
    WriteFloat(f, d.ArmLength2);
    WriteFloat(f, d.UprightLength);
}

// The three lists use different count widths: an int for the pairs, a word for the materials and a
// byte for the items. MaterialCount1 is stored as given, apart from the real length of Materials
// that follows it.
void WriteItemTable(DataFile& f, const CarItemTable& t)
{
    WriteInt(f, static_cast<int32_t>(t.Pairs.items.size()));
    for (const FloatPair& p : t.Pairs.items) {
        WriteFloat(f, p.a);
        WriteFloat(f, p.b);
    }
    WriteWord(f, t.MaterialCount1);
    WriteWord(f, static_cast<int>(t.Materials.size()));
    for (const CarMaterial& m : t.Materials) {
        WriteBytesField(f, m.Colour, 4);
        WriteBytesField(f, m.Name, 12);
    }
    WriteByte(f, static_cast<int>(t.Items.size()));
    WriteBytesField(f, t.Bytes, 3);
    for (const CarItem& it : t.Items)
        for (int32_t v : it.Values)
            WriteWord(f, v);
}

}  // namespace

void WriteCarDefinitionBody(const CarDefinition& def, DataFile& f)
{
    WriteInt(f, static_cast<int32_t>(def.carFlags));
    // The top bit of carFlags announces a second flag word; without it classIndex follows
    // directly.
    if (def.carFlags & 0x80000000u)
        WriteInt(f, static_cast<int32_t>(def.carFlags2));
    WriteInt(f, def.classIndex);
    WriteInt(f, def.gearboxKind);
    WriteByte(f, def.driveLayout);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteInt(f, 0);
    EngineWritePhysics(def.engine, f);

    WriteInt(f, static_cast<int32_t>(def.setups.size()));
    for (const NamedSetup& s : def.setups) {
        char name[16] = {};
        // Copies 15 bytes into a zeroed 16-byte buffer, so the stored name always ends in a zero.
        // All 15 are read whatever the name's length, so the source must be at least that long.
        std::memcpy(name, s.name, 15);
        WriteBytesField(f, name, 16);
        SetupWriteBody(s.setup, f);
    }
    WriteInt(f, static_cast<int32_t>(def.colours.size()));
    for (const CarColourRecord& c : def.colours) {
        WriteBytesField(f, c.skin, 16);
        WriteBytesField(f, c.colours, 32);
    }
    WriteInt(f, 0);
    WriteInt(f, static_cast<int32_t>(def.namedValues.size()));
    for (const CarNamedValue& v : def.namedValues) {
        WriteBytesField(f, v.name, 12);
        WriteInt(f, v.value);
    }

    WriteVec3(f, def.driverPos);
    WriteVec3(f, def.seatPos);
    // Optional fields leave no gap when absent; the carFlags written at the start are the only
    // sign of them, so bit and field must change together.
    if (def.carFlags & 0x400)
        WriteVec3(f, def.secondSeatPos);
    WriteVec3(f, def.enginePos);
    WriteVec3(f, def.tankPos);
    WriteFloat(f, def.bodyHeight);
    WriteVec3(f, def.spareWheelPos);
    WriteVec3(f, def.extraMassPos);
    WriteFloat(f, def.extraMass);
    WriteFloat(f, def.steerWheelAngle);
    // The two bits are tested separately: carFlags 0x84000 writes both floats, wheelbaseExt first,
    // while 0x80000 writes fuelCapacity alone.
    if (def.carFlags & 0x4000)
        WriteFloat(f, def.wheelbaseExt);
    if (def.carFlags & 0x80000)
        WriteFloat(f, def.fuelCapacity);
    WriteFloat(f, def.clutchHoldTime);
    WriteFloat(f, def.upShiftTime);
    WriteFloat(f, def.blipTime);

    WriteInt(f, static_cast<int32_t>(def.assistFlags));
    // Any nonzero assistFlags adds two zero ints, so the block takes one int or three.
    if (def.assistFlags) {
        WriteInt(f, 0);
        WriteInt(f, 0);
    }
    WriteByte(f, def.dashKind);
    // The length byte comes before the two dashBytes, and the block itself after them. An empty
    // block leaves a zero length and no data.
    WriteByte(f, static_cast<int>(def.dashBlock.size()));
    WriteBytesField(f, def.dashBytes, 2);
    if (!def.dashBlock.empty())
        WriteBytesField(f, def.dashBlock.data(), static_cast<int>(def.dashBlock.size()));
    WriteInt(f, 0);
    WriteInt(f, 0);
    WriteBytesField(f, def.shortName, 4);
    WriteBytesField(f, def.defBytes, 8);

    WriteInt(f, def.gearCount);
    WriteFloat(f, def.reverseRatio);
    WriteBytesField(f, def.animSet, 8);
    WriteBytesField(f, def.drawColours, sizeof def.drawColours);
    WriteBytesField(f, def.vehicleCode, 4);

    WriteInt(f, static_cast<int32_t>(def.partPoints.size()));
    for (const CarPartPoint& p : def.partPoints) {
        WriteInt(f, p.Pos.x);
        WriteInt(f, p.Pos.y);
        WriteInt(f, p.Pos.z);
        WriteFloat(f, p.Strength);
        WriteWord(f, p.Flags);
        WriteByte(f, p.Kind);
        WriteByte(f, p.Spare);
    }
    WriteInt(f, static_cast<int32_t>(def.partLinks.size()));
    for (const CarPartLink& l : def.partLinks) {
        WriteWord(f, l.First);
        WriteWord(f, l.Second);
        // Bit 2 of Flags selects which value fills the single float: Flags 3 stores Derived, Flags
        // 1 stores Strength. Flags is written after it, so a reader learns which one it was only
        // afterwards.
        WriteFloat(f, (l.Flags & 2) ? l.Derived : l.Strength);
        WriteInt(f, l.Flags);
    }

    WriteInt(f, static_cast<int32_t>(def.wheelPos.size()));
    for (const Vec3& p : def.wheelPos)
        WriteVec3(f, p);
    // Unlike wheelPos, the axle definitions go out without a count.
    for (const WheelDef& d : def.axleDefs)
        WriteWheelDef(f, d);
    WriteBytesField(f, def.wheelDrawBytes, 4);
    ObjectModelWrite(def.rimModel, f, CAR_FILE_VERSION, false);
    WriteItemTable(f, def.items);
    for (const auto& element : def.aero)
        for (float v : element)
            WriteFloat(f, v);
}

bool WriteCarDefinitionFile(const char* path, const CarDefinition& def, std::string* error)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, CAR_FILE_MAGIC, CAR_FILE_VERSION)) {
        if (error)
            *error = std::string("Could not create file : ") + path;
        return false;
    }
    WriteCarDefinitionBody(def, f);
    // The body writer returns nothing, so a failed write can be reported only through the result
    // of closing.
    if (!CloseDataFile(f)) {
        if (error)
            *error = std::string("Could not write file : ") + path;
        return false;
    }
    return true;
}
