/*
 * Loads a car definition file into a CarDefinition and refuses it with a reason as soon as a value
 * is unusable. LoadCarDefinitionFile checks the header and version, then hands the open stream to
 * ReadCarDefinitionRecord, which reads the blocks strictly in stored order and checks counts
 * before sizing lists by them. Range helpers built on InRanges vet the physical values after each
 * block. Errors travel up as text: the record reader gives a short reason and the loader adds the
 * path. Reading also sets the global ModelTexturePrefix, which must be in place before the rim
 * model is read.
 */
#include "physics/carfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/cartable.h"
#include "core/datafile.h"
#include "physics/carclass.h"

namespace {

// The result is false in every case, so a reader can set the reason and leave in one return
// statement.
bool Fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

bool Finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vec3 ReadVec3(DataFile& f)
{
    Vec3 v;
    v.x = ReadFloat(f);
    v.y = ReadFloat(f);
    v.z = ReadFloat(f);
    return v;
}

// Smallest stored named setup: its name and the setup body of the current layout.
constexpr size_t MIN_SETUP_BYTES = 16 + 64;

// A physical value of the file with the range every real car lies well within. Values
// outside it (NaN and infinities among them) would overflow the mass and engine models or
// drop the car through the ground, so the definition is refused with the value's name.
struct Ranged {
    const char* name;
    float value;
    float lo, hi;
};

// Stops at the first value that fails, so the order of the list decides which name is reported.
// Both limits are allowed values.
bool InRanges(std::initializer_list<Ranged> values, std::string* error)
{
    for (const Ranged& r : values) {
        // Written as a test for being inside: NaN compares false with both limits and so falls
        // through to the refusal.
        if (r.value >= r.lo && r.value <= r.hi)
            continue;
        if (error) {
            char line[128];
            // A camber of 2 gives "camber 2 outside -1.6..1.6". A longer text is cut to fit the
            // buffer.
            std::snprintf(line, sizeof line, "%s %g outside %g..%g", r.name,
                          static_cast<double>(r.value), static_cast<double>(r.lo),
                          static_cast<double>(r.hi));
            *error = line;
        }
        return false;
    }
    return true;
}

// Body-frame positions, m.
constexpr float MAX_POSITION = 50.0f;

bool PositionInRange(const char* name, const Vec3& v, std::string* error)
{
    // The three components share one name, so the message shows the offending number but not its
    // axis.
    return InRanges({{name, v.x, -MAX_POSITION, MAX_POSITION},
                     {name, v.y, -MAX_POSITION, MAX_POSITION},
                     {name, v.z, -MAX_POSITION, MAX_POSITION}},
                    error);
}

// The engine block: displacement (cc), boost (bar), the torque and curve factors, the torque
// limit (N m, 0 none) and the rev limit (rad/s, about 95 to 28600 rpm).
bool EngineInRange(const EngineRecord& e, std::string* error)
{
    // Boost, turbo lag and torque limit may be 0; the other entries need a positive value. The
    // cylinder count is converted to float to fit the same list.
    return InRanges({{"displacement", e.Displacement, 1.0f, 20000.0f},
                     {"cylinders", static_cast<float>(e.Cylinders), 1.0f, 16.0f},
                     {"boost", e.MaxBoost, 0.0f, 5.0f},
                     {"turbo lag", e.TurboLag, 0.0f, 100.0f},
                     {"torque factor", e.TorqueFactor, 0.01f, 10.0f},
                     {"torque curve width", e.WidthFactor, 0.01f, 10.0f},
                     {"torque limit", e.TorqueLimit, 0.0f, 100000.0f},
                     {"rev limit", e.RevLimit, 10.0f, 3000.0f},
                     {"peak speed factor", e.PeakSpeedFactor, 0.01f, 10.0f}},
                    error);
}

// Tyre and rim sizes and suspension lengths of an axle, m.
bool AxleInRange(const WheelDef& d, std::string* error)
{
    // Tyre width, aspect ratio and rim radius must be positive, while rim width, track and the arm
    // lengths may be 0. Travel, hub width and the angles may have either sign.
    return InRanges({{"tyre width", d.TyreWidth, 0.01f, 2.0f},
                     {"tyre aspect ratio", d.AspectRatio, 0.01f, 5.0f},
                     {"rim radius", d.RimRadius, 0.01f, 2.0f},
                     {"rim width", d.RimWidth, 0.0f, 2.0f},
                     {"suspension travel", d.TravelTop, -5.0f, 5.0f},
                     {"hub width", d.HubWidth, -5.0f, 5.0f},
                     {"track width", d.TrackWidth, 0.0f, 10.0f},
                     {"arm length", d.ArmLength1, 0.0f, 5.0f},
                     {"upper arm length", d.ArmLength2, 0.0f, 5.0f},
                     {"upright length", d.UprightLength, 0.0f, 5.0f},
                     {"caster", d.CasterAngle, -1.6f, 1.6f},
                     {"kingpin angle", d.KingpinAngle, -1.6f, 1.6f},
                     {"camber", d.CamberBase, -1.6f, 1.6f}},
                    error);
}

}  // namespace

// The name is cut to 15 characters by the forced terminator, whatever the stream holds in the last
// byte.
void ReadCarColourRecord(CarColourRecord& c, DataFile& f)
{
    ReadBytes(f, c.skin, 16);
    c.skin[15] = 0;
    for (auto& colour : c.colours) {
        for (int k = 0; k < 4; k++) {
            int v = ReadByte(f) & 0xFF;
            // The first three bytes of a colour are held to 10..160, so 0 becomes 10 and 255
            // becomes 160; the fourth is kept as stored.
            if (k < 3)
                v = v < 10 ? 10 : (v > 160 ? 160 : v);
            colour[k] = static_cast<uint8_t>(v);
        }
    }
}

// The stream has no field markers, so each read must happen in this order, including those whose
// result is dropped; skipping one would shift everything after it. With reload set, only the part
// up to defBytes is read. On false, def may already hold some of the new values.
bool ReadCarDefinitionRecord(CarDefinition& def, DataFile& f, int version, bool reload,
                             std::string* error)
{
    def.carFlags = static_cast<uint32_t>(ReadInt(f));
    // The second flag word is stored only when the top bit of the first is set; otherwise nothing
    // is consumed and it becomes 0.
    def.carFlags2 = (def.carFlags & 0x80000000u) ? static_cast<uint32_t>(ReadInt(f)) : 0;
    def.classIndex = ReadInt(f);
    if (!DataFileOk(f))
        return Fail(error, "truncated");
    // Checked before use because the index later selects a row of CarClassTable.
    if (def.classIndex < 0 || def.classIndex >= CAR_CLASS_COUNT)
        return Fail(error, "car class outside 0..11");
    def.gearboxKind = ReadInt(f);
    if (def.gearboxKind < 1 || def.gearboxKind > 5)
        return Fail(error, "gearbox kind outside 1..5");
    def.driveLayout = static_cast<uint8_t>(ReadByte(f));
    ReadByte(f);
    ReadByte(f);
    ReadByte(f);
    ReadInt(f);

    // Fields the block does not carry keep the engine defaults (inertia factor 1).
    EngineRecordInit(def.engine);
    // The defaults must be in place before the body is read, since setting them afterwards would
    // overwrite values from the file.
    CarPhysDefaults(def.engine);
    std::string why;
    // The detail in why is dropped here and for the other nested readers; the caller gets only the
    // short reason.
    if (!EngineReadBody(def.engine, f, version, nullptr, true, &why))
        return Fail(error, "bad engine block");
    // A stored lag of 0 means "use the class value". The replacement comes before the range check,
    // so the table's value is checked too.
    if (def.engine.TurboLag == 0.0f)
        def.engine.TurboLag = CarClassTable[def.classIndex].turboLag;
    if (!EngineInRange(def.engine, error))
        return false;

    // At least one setup is required. The count is also held against the data left at 80 bytes
    // each, so 800 remaining bytes allow at most 10. The product is taken in 64 bits and cannot
    // wrap.
    int32_t count = ReadInt(f);
    if (!DataFileOk(f) || count < 1 || count > CAR_FILE_MAX_SETUPS ||
        uint64_t(count) * MIN_SETUP_BYTES > DataFileRemaining(f))
        return Fail(error, "bad setup count");
    def.setups.assign(size_t(count), NamedSetup{});
    for (NamedSetup& s : def.setups)
        if (!SetupReadNamed(s, f, version))
            return Fail(error, "bad setup");

    // Unlike setups, colours may be absent. Each one accounts for 48 bytes in the size check.
    count = ReadInt(f);
    if (!DataFileOk(f) || count < 0 || count > CAR_FILE_MAX_COLOURS ||
        uint64_t(count) * 48 > DataFileRemaining(f))
        return Fail(error, "bad colour count");
    def.colours.assign(size_t(count), CarColourRecord{});
    for (CarColourRecord& c : def.colours)
        ReadCarColourRecord(c, f);

    ReadInt(f);
    count = ReadInt(f);
    // Only the fixed maximum limits this count; each entry then takes 16 bytes, twelve for the
    // name and four for the value.
    if (!DataFileOk(f) || count < 0 || count > CAR_FILE_MAX_NAMED_VALUES)
        return Fail(error, "bad named value count");
    def.namedValues.assign(size_t(count), CarNamedValue{});
    for (CarNamedValue& v : def.namedValues) {
        ReadBytes(f, v.name, 12);
        v.name[11] = 0;
        v.value = ReadInt(f);
    }

    def.driverPos = ReadVec3(f);
    def.seatPos = ReadVec3(f);
    // The optional fields here are governed by carFlags: 0x400 for the second seat, 0x4000 for the
    // wheelbase extension and 0x80000 for the fuel capacity. An absent field consumes no bytes and
    // is stored as zero, which passes the checks below.
    def.secondSeatPos = (def.carFlags & 0x400) ? ReadVec3(f) : Vec3{0.0f, 0.0f, 0.0f};
    def.enginePos = ReadVec3(f);
    def.tankPos = ReadVec3(f);
    def.bodyHeight = ReadFloat(f);
    def.spareWheelPos = ReadVec3(f);
    def.extraMassPos = ReadVec3(f);
    def.extraMass = ReadFloat(f);
    def.steerWheelAngle = ReadFloat(f);
    def.wheelbaseExt = (def.carFlags & 0x4000) ? ReadFloat(f) : 0.0f;
    def.fuelCapacity = (def.carFlags & 0x80000) ? ReadFloat(f) : 0.0f;
    def.clutchHoldTime = ReadFloat(f);
    def.upShiftTime = ReadFloat(f);
    def.blipTime = ReadFloat(f);
    // The finite and sign checks come before the ranges only to give their own reasons; the ranges
    // would refuse NaN, infinities and negative masses as well.
    const float scalars[] = {def.bodyHeight,   def.extraMass,    def.steerWheelAngle,
                             def.wheelbaseExt, def.fuelCapacity, def.clutchHoldTime,
                             def.upShiftTime,  def.blipTime};
    for (float v : scalars)
        if (!std::isfinite(v))
            return Fail(error, "value not finite");
    for (const Vec3* v : {&def.driverPos, &def.seatPos, &def.secondSeatPos, &def.enginePos,
                          &def.tankPos, &def.spareWheelPos, &def.extraMassPos})
        if (!Finite(*v))
            return Fail(error, "position not finite");
    if (def.extraMass < 0.0f || def.fuelCapacity < 0.0f)
        return Fail(error, "negative mass or capacity");
    if (!InRanges({{"extra mass", def.extraMass, 0.0f, 100000.0f},
                   {"fuel capacity", def.fuelCapacity, 0.0f, 10000.0f},
                   {"body height", def.bodyHeight, -MAX_POSITION, MAX_POSITION},
                   {"wheelbase extension", def.wheelbaseExt, -MAX_POSITION, MAX_POSITION},
                   {"steering wheel angle", def.steerWheelAngle, -100.0f, 100.0f},
                   {"clutch hold time", def.clutchHoldTime, 0.0f, 60.0f},
                   {"up-shift time", def.upShiftTime, 0.0f, 60.0f},
                   {"blip time", def.blipTime, 0.0f, 60.0f}},
                  error))
        return false;
    if (!PositionInRange("driver position", def.driverPos, error) ||
        !PositionInRange("seat position", def.seatPos, error) ||
        !PositionInRange("second seat position", def.secondSeatPos, error) ||
        !PositionInRange("engine position", def.enginePos, error) ||
        !PositionInRange("tank position", def.tankPos, error) ||
        !PositionInRange("spare wheel position", def.spareWheelPos, error) ||
        !PositionInRange("extra mass position", def.extraMassPos, error))
        return false;

    def.assistFlags = static_cast<uint32_t>(ReadInt(f));
    // Two further words follow only when some assist flag is set; they are consumed to keep the
    // stream in step.
    if (def.assistFlags) {
        ReadInt(f);
        ReadInt(f);
    }

    def.dashKind = static_cast<uint8_t>(ReadByte(f));
    const int dashLength = ReadByte(f);
    def.dashBytes[0] = static_cast<uint8_t>(ReadByte(f));
    def.dashBytes[1] = static_cast<uint8_t>(ReadByte(f));
    // The length byte comes before two unrelated bytes, so it is checked after them but before the
    // block is sized. A length of 0 leaves the block empty and reads nothing.
    if (!DataFileOk(f) || dashLength > CAR_DASH_BLOCK)
        return Fail(error, "dashboard block over 144 bytes");
    def.dashBlock.assign(size_t(dashLength), 0);
    if (dashLength > 0)
        ReadBytes(f, def.dashBlock.data(), dashLength);
    ReadInt(f);
    ReadInt(f);

    ReadBytes(f, def.shortName, 4);
    def.shortName[3] = 0;
    ReadBytes(f, def.defBytes, 8);
    if (!DataFileOk(f))
        return Fail(error, "truncated");
    // A reload ends here and leaves gears, parts, wheels, axles, rim model, items and aerodynamic
    // factors as they were, so def should come from an earlier full read.
    if (reload)
        return true;

    def.gearCount = ReadInt(f);
    def.reverseRatio = ReadFloat(f);
    if (!DataFileOk(f) || def.gearCount < 0 || def.gearCount > CAR_GEAR_POSITIONS_MAX)
        return Fail(error, "bad gear count");
    if (!std::isfinite(def.reverseRatio))
        return Fail(error, "value not finite");
    ReadBytes(f, def.animSet, 8);
    def.animSet[7] = 0;
    for (auto& c : def.drawColours)
        ReadBytes(f, c, 32);

    ReadBytes(f, def.vehicleCode, 4);
    def.vehicleCode[3] = 0;
    bool knownCode = false;
    // The code has to match a table entry exactly, case included. The terminator set above makes
    // it at most three characters and gives strcmp an end to stop at.
    for (const VehicleObject& v : VehicleObjectTable)
        knownCode |= std::strcmp(v.code, def.vehicleCode) == 0;
    if (!knownCode)
        return Fail(error, "unknown vehicle object");

    // On success the indices in partLinks are known to fit partPoints.
    if (!CarPartsRead(def.partPoints, def.partLinks, f, &why))
        return Fail(error, "bad part lists");
    // The frame members' masses grow with the distance between their points (16.16 m).
    const int32_t maxFx = static_cast<int32_t>(MAX_POSITION) * 65536;
    for (const CarPartPoint& p : def.partPoints)
        for (int32_t v : {p.Pos.x, p.Pos.y, p.Pos.z})
            if (v < -maxFx || v > maxFx)
                return Fail(error, "part point beyond 50 m");

    // A car stands on two wheels at least.
    count = ReadInt(f);
    if (!DataFileOk(f) || count < 2 || count > CAR_FILE_MAX_WHEELS)
        return Fail(error, "wheel count outside 2..5");
    def.wheelPos.assign(size_t(count), Vec3{0.0f, 0.0f, 0.0f});
    for (Vec3& p : def.wheelPos) {
        p = ReadVec3(f);
        // Checked one position at a time, so the first bad wheel ends the read.
        if (!Finite(p))
            return Fail(error, "wheel position not finite");
        if (!PositionInRange("wheel position", p, error))
            return false;
    }

    for (WheelDef& d : def.axleDefs) {
        // Each axle is put into its constructed state before the stream fills it, and its sizes
        // are checked before the next axle is read.
        WheelDefConstruct(d);
        if (!ReadWheelDef(d, f, version))
            return Fail(error, "bad axle definition");
        if (!AxleInRange(d, error))
            return false;
    }

    ReadBytes(f, def.wheelDrawBytes, 4);
    // The rim model's car-own textures are named after the car.
    std::memcpy(ModelTexturePrefix, def.shortName, 4);
    ObjectModelInit(&def.rimModel);
    if (!ObjectModelRead(&def.rimModel, f, version, 1, 2, 0, nullptr, &why))
        return Fail(error, "bad rim model");

    // Needed before the read, which starts by freeing the table and so must not meet an unset pair
    // list.
    CarItemTableInit(def.items);
    if (!CarItemTableRead(def.items, f, version, &why))
        return Fail(error, "bad item table");

    // Lift and drag factors, kg/m.
    for (auto& element : def.aero) {
        for (float& v : element) {
            // The finite test comes first so that NaN and infinities get their own reason instead
            // of the range text.
            v = ReadFloat(f);
            if (!std::isfinite(v))
                return Fail(error, "value not finite");
            if (!InRanges({{"aerodynamic factor", v, -1000.0f, 1000.0f}}, error))
                return false;
        }
    }
    // Catches data that ended after the item table, where the values alone may not have shown it.
    if (!DataFileOk(f))
        return Fail(error, "truncated");
    return true;
}

// Returns true only for a full read of the current version. The error text is optional and is left
// untouched on success.
bool LoadCarDefinitionFile(CarDefinition& def, const char* path, std::string* error)
{
    DataFile f;
    int version = 0;
    // A non-null result is the reason the header was refused; the path is added to it and no
    // record is read.
    if (const char* headerError =
            CheckDataFileHeader(f, path, CAR_FILE_MAGIC, &version, CAR_FILE_VERSION)) {
        if (error)
            *error = std::string(headerError) + " " + path;
        return false;
    }
    std::string why;
    // Even when the header passes, any version other than the current one is refused, so the
    // record reader is called here with CAR_FILE_VERSION only.
    bool ok = version == CAR_FILE_VERSION;
    if (!ok)
        why = "unknown version";
    else
        ok = ReadCarDefinitionRecord(def, f, version, false, &why);
    // Closed before the result is examined, so a refused record releases the file just like a good
    // one.
    CloseDataFile(f);
    // The reason is wrapped with the path, for example "Car definition refused (bad setup) : "
    // followed by it.
    if (!ok && error)
        *error = "Car definition refused (" + why + ") : " + path;
    return ok;
}
