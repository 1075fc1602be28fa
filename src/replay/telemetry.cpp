// Telemetry and car information files (layouts in tools/zyndata/REPLAYFILE.md). These run
// beside the simulation and only read the car, so plain libm is used here.
#include "replay/telemetry.h"
#include "race/carrace.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/datafile.h"
#include "core/fixed.h"
#include "core/strings.h"
#include "physics/car.h"
#include "physics/vec3.h"
#include "platform/os/folders.h"
#include "race/racerecord.h"

namespace {

constexpr char RAF_FOLDER[] = "data\\raf";
constexpr float KELVIN = 273.15f;
constexpr float GRAVITY = 9.81f;
// Turns radians per second into revolutions per minute, a factor of about 9.549, so 100 rad/s
// becomes about 955 rpm.
constexpr float RPM_PER_RAD_S = 60.0f / (2.0f * 3.14159265f);

// One slot per lap being written. A null Owner marks the slot free, and assigning a fresh
// RafWriter is how a slot is released.
struct RafWriter {
    const Car* Owner = nullptr;
    DataFile File;
    // Samples written so far; the header is written before the total is known, so RafClose patches
    // it in.
    int Records = 0;
    // Counts calls of RafWriteStep, but only in the check mode; otherwise it stays 0.
    int Calls = 0;
    bool CheckMode = false;
};
RafWriter Writers[MAX_PLAYERS];

// Finds the lap by the car's address alone. A new car placed in the memory of an old one would
// therefore match the old lap, which is why RafOpen and RafDropStale clear such leftovers.
RafWriter* WriterOf(const Car& car)
{
    for (RafWriter& w : Writers)
        if (w.Owner == &car)
            return &w;
    return nullptr;
}

// Clamped first: NaN and out-of-range values from a broken car never reach the conversion.
int ClampInt(float v, int lo, int hi)
{
    // The negated comparison matters: NaN fails every comparison, so it lands here and becomes lo.
    // Written as v <= lo it would fall through to the conversion.
    if (!(v > float(lo)))
        return lo;
    if (v >= float(hi))
        return hi;
    // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int(std::lround(v));
}

void PutVec(uint8_t* p, const Vec3& v)
{
    PutLeF32(p, v.x);
    PutLeF32(p + 4, v.y);
    PutLeF32(p + 8, v.z);
}

// Fills a fixed field of n bytes. At most n - 1 characters are copied, so the last byte stays zero
// and a 16-byte field holds 15 characters; the clearing leaves no old bytes behind a short text.
void PutText(uint8_t* p, int n, const char* text)
{
    std::memset(p, 0, size_t(n));
    for (int i = 0; i < n - 1 && text[i]; ++i)
        p[i] = uint8_t(text[i]);
}

float TyreTempC(const WheelState& w)
{
    return WheelAirTemp(w) - KELVIN;
}

// Body points are kept relative to the body's origin, while the files give them relative to the
// centre of mass.
Vec3 FromCentre(const Car& car, const Vec3& bodyPoint)
{
    return Vec3Sub(bodyPoint, car.CentreOfMass);
}

// World position of the centre of mass. The offset is turned into world axes as floats, but the
// addition to the position is done in fixed point, so a large coordinate loses no precision
// through a float.
FxVector CentreWorld(const Car& car)
{
    const Vec3 off = MatrixApply(car.Orient, car.CentreOfMass);
    return {FxWrapAdd(car.Pos.x, FxFromFloat(off.x)), FxWrapAdd(car.Pos.y, FxFromFloat(off.y)),
            FxWrapAdd(car.Pos.z, FxFromFloat(off.z))};
}

// GearCount includes reverse and neutral, so a count of 8 means 6 forward gears. The upper clamp
// keeps GearRatios[2 + g] inside its slots for callers that loop over the result.
int ForwardGears(const Car& car)
{
    const int n = car.GearCount - 2;
    return n < 0 ? 0 : n > GEAR_RATIO_SLOTS - 2 ? GEAR_RATIO_SLOTS - 2 : n;
}

// Gives 0 for a car without a wheel array, so loops bounded by it never touch the null pointer.
// The cap of four matches the room in a record: 64 + 4 * 32 = 192 bytes.
int WheelsShown(const Car& car)
{
    const int n = car.Wheels ? car.WheelCount : 0;
    return n < 0 ? 0 : n > RAF_WHEELS ? RAF_WHEELS : n;
}

// Builds what is known when the lap starts. The record count at 20, the laps at 170 and the four
// times at 172 stay zero here and are filled by RafClose.
void RafHeader(const Car& car, const PlayerSlot& slot, const RafTrackInfo& track,
               uint8_t h[RAF_HEADER_BYTES])
{
    std::memset(h, 0, RAF_HEADER_BYTES);
    std::memcpy(h, RAF_MAGIC, 6);
    // The version goes high byte first, unlike the little-endian numbers after it: 246 is stored
    // as 0, 246.
    h[6] = uint8_t(RAF_VERSION >> 8);
    h[7] = uint8_t(RAF_VERSION);
    h[8] = 2;
    // Ten times larger in the check mode, in step with RafWriteStep, which then keeps one call in
    // ten.
    h[9] = track.CheckMode ? 100 : 10;
    PutLe16(h + 12, RAF_HEADER_BYTES);
    PutLe16(h + 14, RAF_RECORD_BYTES);
    PutLe16(h + 16, RAF_WHEEL_BYTES);
    PutLe16(h + 18, RAF_CAR_BYTES);
    std::memcpy(h + 24, track.TrackCode, 4);
    std::memcpy(h + 28, track.FinishDistance, 4);
    char name[32];
    StripColourCodes(name, slot.Join.Name, 31, 0);
    // Terminates the name whatever its length, since PutText reads up to a zero byte.
    name[31] = 0;
    PutText(h + 32, 32, name);
    PutText(h + 64, 32, slot.Look.CarName);
    PutText(h + 96, 32, track.TrackName.c_str());
    char config[16];
    if (track.Reversed)
        std::snprintf(config, sizeof config, "%.11s_REV", track.ConfigName.c_str());
    else
        std::snprintf(config, sizeof config, "%s", track.ConfigName.c_str());
    // A reversed name keeps 11 characters of the configuration, because 11 plus "_REV" plus the
    // terminator fill the 16 bytes exactly; the suffix is thus not cut off.
    PutText(h + 128, 16, config);
    PutText(h + 144, 16, track.LightSchemeName.c_str());
    // Up to 8 bytes without a terminator; a shorter version is padded by the zeros already there.
    std::memcpy(h + 160, track.ProgramVersion.c_str(),
                track.ProgramVersion.size() < 8 ? track.ProgramVersion.size() : 8);
    h[168] = uint8_t(slot.Join.Flags);
    h[169] = uint8_t(WheelsShown(car));
    h[171] = uint8_t(track.Checkpoints);
    // Summed so that the second mass below is the body without its wheels: 1000 kg with four
    // wheels of 25 kg gives 900.
    float unsprung = 0.0f;
    for (int i = 0; i < WheelsShown(car); ++i)
        unsprung += car.Wheels[i].UnsprungMass;
    PutLeF32(h + 188, car.Mass);
    PutLeF32(h + 192, car.Mass - unsprung);
    PutLeF32(h + 196, car.Engine.RevLimit);
    PutLeF32(h + 200, car.Engine.MaxPower);
    PutLeF32(h + 204, car.FuelCapacity);
    const int gears = ForwardGears(car);
    h[208] = uint8_t(gears);
    for (int g = 0; g < gears; ++g)
        PutLeF32(h + 212 + 4 * g, car.GearRatios[2 + g]);
    for (int i = 0; i < WheelsShown(car); ++i) {
        const WheelState& w = car.Wheels[i];
        const WheelDef& d = CarWheelDef(car, w);
        // Four blocks of 128 bytes from 512 end exactly at 1024, the header's size.
        uint8_t* b = h + 512 + RAF_WHEEL_BLOCK_BYTES * i;
        PutVec(b, FromCentre(car, w.BasePos));
        PutLeF32(b + 12, d.TyreRadius);
        PutLeF32(b + 16, d.TyreWidth);
        PutLeF32(b + 20, w.UnsprungMass);
        b[29] = uint8_t(d.TyreType);
        PutLeF32(b + 32, w.SpringRate);
        PutLeF32(b + 36, w.BumpDamping);
        PutLeF32(b + 40, w.ReboundDamping);
        PutLeF32(b + 44, w.WheelInertia);
    }
}

}  // namespace

bool RafPath(const char* name, std::string* path)
{
    // Cleared first, so a refused name leaves an empty path and not the caller's old one.
    path->clear();
    if (!IsPlainFileName(name, FILE_NAME_NO_RESERVED) || std::strlen(name) >= 64)
        return false;
    *path = std::string(RAF_FOLDER) + "\\" + name;
    return true;
}

// Fills the car part in bytes 0 to 63 and then one 32-byte block per wheel. Blocks of wheels the
// car lacks stay zero.
void RafSample(const Car& car, uint8_t r[RAF_RECORD_BYTES])
{
    std::memset(r, 0, RAF_RECORD_BYTES);
    PutLeF32(r, car.CarInputs[CAR_INPUT_THROTTLE] / 65535.0f);
    PutLeF32(r + 4, car.CarInputs[CAR_INPUT_BRAKE] / 65535.0f);
    // Steering is centred on 32768: 0 gives -1, 32768 gives 0 and 65535 gives just under 1.
    PutLeF32(r + 8, (int(car.CarInputs[CAR_INPUT_STEER]) - 32768) / 32768.0f);
    PutLeF32(r + 12, car.Engine.ClutchPedal);
    PutLeF32(r + 16, car.CarInputs[CAR_INPUT_HANDBRAKE] / 65535.0f);
    r[20] = car.Gear;
    // Steps of 1/20 in a signed byte: 1.5 is stored as 30. The clamp limits the range to plus or
    // minus 6, so a crash saturates and does not wrap to the other sign.
    r[21] = uint8_t(int8_t(ClampInt(car.AccelG.x * 20.0f, -120, 120)));
    r[22] = uint8_t(int8_t(ClampInt(car.AccelG.y * 20.0f, -120, 120)));
    r[23] = uint8_t(int8_t(ClampInt(car.AccelG.z * 20.0f, -120, 120)));
    PutLeF32(r + 24, car.Speed);
    PutLeF32(r + 28, car.LapDistance);
    const FxVector centre = CentreWorld(car);
    PutLe32(r + 32, uint32_t(centre.x));
    PutLe32(r + 36, uint32_t(centre.y));
    PutLe32(r + 40, uint32_t(centre.z));
    PutLeF32(r + 44, car.Engine.EngineSpeed);
    PutLeF32(r + 48, car.SteerAngle);
    // Only the first two columns of the orientation are stored, column by column. For a rotation
    // matrix the third follows from them as a cross product. The clamp keeps an entry slightly
    // above 1 from overflowing 16 bits.
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 3; ++row)
            PutLe16(r + 52 + 6 * col + 2 * row,
                    uint16_t(int16_t(ClampInt(car.Orient.m[row][col] * 32767.0f, -32767, 32767))));
    for (int i = 0; i < WheelsShown(car); ++i) {
        const WheelState& w = car.Wheels[i];
        uint8_t* b = r + RAF_CAR_BYTES + RAF_WHEEL_BYTES * i;
        PutLeF32(b, w.Compression);
        PutLeF32(b + 4, w.AngVel);
        // For a rotation the transpose is the inverse, so this turns the force from world axes
        // into the car's own.
        PutVec(b + 8, MatrixApplyTransposed(car.Orient, w.WheelForce));
        PutLeF32(b + 20, w.SteerAngle);
        // Rounding can push a cosine just past 1, where acos returns NaN, so it is limited first.
        // The stored angle has no sign, because acos gives 0 to pi.
        const float cosCamber = w.CamberCos > 1.0f    ? 1.0f
                                : w.CamberCos < -1.0f ? -1.0f
                                                      : w.CamberCos;
        PutLeF32(b + 24, std::acos(cosCamber));
        b[28] = uint8_t(ClampInt(TyreTempC(w), 0, 255));
        const float weight = car.Mass * GRAVITY;
        // Load as a share of the whole car's weight, with 255 for all of it: a 1000 kg car weighs
        // 9810 N, so 2452.5 N on a wheel is stored as 64. Without a positive mass it is 0, which
        // avoids the division.
        b[29] = uint8_t(ClampInt(weight > 0.0f ? w.TyreLoad / weight * 255.0f : 0.0f, 0, 255));
    }
}

// The writer, the name and the driver are checked before any file is created, and Owner is set
// last, so a refused start does not leave the slot taken.
bool RafOpen(Car& car, const RaceRecord& record, const RafTrackInfo& track, std::string* message)
{
    auto say = [&](const char* text) {
        if (message)
            *message = text;
    };
    // A lap still open for this car never reached its closing line (the session restarted,
    // or another car took this one's place in memory): it is thrown away, never kept.
    if (RafWriter* stale = WriterOf(car))
        *stale = RafWriter{};
    // Searched after the stale lap was released, so that slot can be used again at once.
    RafWriter* writer = nullptr;
    for (RafWriter& w : Writers)
        if (!w.Owner) {
            writer = &w;
            break;
        }
    std::string path;
    // The extra zero byte terminates a TelemetryName that fills its whole array.
    char name[sizeof(CarRaceState::TelemetryName) + 1] = {};
    std::memcpy(name, RaceOf(car).TelemetryName, sizeof(CarRaceState::TelemetryName));
    if (!writer || !name[0] || !RafPath((std::string(name) + ".raf").c_str(), &path)) {
        say("Output : Could not open file");
        return false;
    }
    const PlayerSlot* slot = nullptr;
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i)
        if (record.Slots[i].Car == &car)
            slot = &record.Slots[i];
    if (!slot) {
        say("Output : Could not find car's driver");
        return false;
    }
    MakeFolder("data");
    MakeFolder(RAF_FOLDER);
    RafWriter& w = *writer;
    if (!CreateDataFile(w.File, nullptr, path.c_str(), RAF_MAGIC, RAF_VERSION)) {
        say("Output : Could not open file");
        return false;
    }
    uint8_t header[RAF_HEADER_BYTES];
    RafHeader(car, *slot, track, header);
    // The first 8 bytes, magic and version, are left out because CreateDataFile was given both.
    WriteBlock(w.File, header + 8, RAF_HEADER_BYTES - 8);
    w.Owner = &car;
    w.Records = 0;
    w.Calls = 0;
    w.CheckMode = track.CheckMode;
    say("Output : Started lap");
    return true;
}

// Does nothing for a car without an open lap, so it can be called on every step.
void RafWriteStep(Car& car)
{
    RafWriter* w = WriterOf(car);
    if (!w)
        return;
    // Calls 0, 10, 20 and so on are written, so 25 calls leave 3 records.
    if (w->CheckMode && w->Calls++ % 10 != 0)
        return;
    uint8_t r[RAF_RECORD_BYTES];
    RafSample(car, r);
    WriteBlock(w->File, r, RAF_RECORD_BYTES);
    ++w->Records;
}

// Goes back into the header to fill the lap's fields, then closes the file. The writer is released
// whether or not this worked, so a failed lap cannot be closed again.
bool RafClose(Car& car, std::string* message)
{
    RafWriter* w = WriterOf(car);
    if (!w)
        return false;
    FILE* fp = w->File.file;
    uint8_t times[16];
    for (int i = 0; i < 4; ++i)
        PutLe32(times + 4 * i, uint32_t(RaceOf(car).SplitTimes[i]) * 10u);
    // Offset 20 is the record count. If the seek fails, the file is marked as failed and the count
    // is not written after the last sample.
    if (!fp || std::fseek(fp, 20, SEEK_SET) != 0) {
        w->File.writeFailed = true;
    } else {
        WriteInt(w->File, w->Records);
        if (std::fseek(fp, 170, SEEK_SET) != 0)
            w->File.writeFailed = true;
        WriteByte(w->File, RaceOf(car).LapsDone);
        // The byte at 171 already holds the number of checkpoints, so it is stepped over. The 16
        // bytes of times end at 187, just before the mass at 188.
        std::fseek(fp, 172, SEEK_SET);
        WriteBlock(w->File, times, sizeof times);
    }
    // Has to come before the writer is reset, which would throw the lap away.
    const bool ok = CloseDataFile(w->File);
    *w = RafWriter{};
    if (message)
        *message = ok ? "Output : Finished" : "Output : Could not open file";
    return ok;
}

int RafDropStale(const RaceRecord& record)
{
    int dropped = 0;
    for (RafWriter& w : Writers) {
        if (!w.Owner)
            continue;
        bool live = false;
        for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS && !live; ++i) {
            const Car* car = record.Slots[i].Car;
            // The addresses are compared first, so RaceOf is reached only for a car that is in the
            // record and owns this lap; an empty slot's null never matches.
            live = car == w.Owner && RaceOf(car).TelemetryState == 2;
        }
        if (!live) {
            w = RafWriter{};  // the temporary file goes, the lap's file is never written
            ++dropped;
        }
    }
    return dropped;
}

bool RafRecording(const Car& car)
{
    return WriterOf(car) != nullptr;
}

int RafRecordCount(const Car& car)
{
    const RafWriter* w = WriterOf(car);
    return w ? w->Records : 0;
}

// --- Car information ---

void CarInfoBytes(const Car& car, uint8_t out[CARINFO_BYTES])
{
    uint8_t* o = out;
    std::memset(o, 0, CARINFO_BYTES);
    std::memcpy(o, CARINFO_MAGIC, 6);
    o[6] = uint8_t(CARINFO_VERSION >> 8);
    o[7] = uint8_t(CARINFO_VERSION);
    std::memcpy(o + 8, car.ShortName, 3);
    // Bit 0 is set for every car; with traction control and engine braking the byte becomes 1 + 2
    // + 4 = 7.
    uint8_t aids = 1;
    if (car.AssistFlags & ASSIST_TC)
        aids |= 2;
    if (car.AssistFlags & ASSIST_ENGINE_BRAKE)
        aids |= 4;
    if (car.HasAbs)
        aids |= 8;
    if (car.CarFlags & CARF_PIT_LIMITER)
        aids |= 0x10;
    o[12] = aids;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            PutLeF32(o + 16 + 12 * row + 4 * col, car.Orient.m[row][col]);
    const FxVector centre = CentreWorld(car);
    PutLe32(o + 52, uint32_t(centre.x));
    PutLe32(o + 56, uint32_t(centre.y));
    PutLe32(o + 60, uint32_t(centre.z));
    PutLe32(o + 64, uint32_t(car.Pos.x));
    PutLe32(o + 68, uint32_t(car.Pos.y));
    PutLe32(o + 72, uint32_t(car.Pos.z));
    // The body's origin seen from the centre of mass, which is the centre's offset negated.
    PutVec(o + 76, FromCentre(car, Vec3{0.0f, 0.0f, 0.0f}));
    PutVec(o + 88, FromCentre(car, car.DriverPos));
    for (int i = 0; i < 4; ++i) {
        const AeroElement& a = car.Aero[i];
        if (!(a.Flags & AERO_PRESENT))
            continue;
        // Each element keeps its own place by index, so an absent one leaves 20 zero bytes and the
        // others do not move up.
        uint8_t* b = o + 128 + 20 * i;
        PutVec(b, FromCentre(car, a.Position));
        PutLeF32(b + 12, a.LiftFactor);
        PutLeF32(b + 16, a.DragFactor);
    }
    PutLeF32(o + 208, car.Wheelbase);
    PutLeF32(o + 212, car.RearAxleY);
    PutLeF32(o + 216, car.FrontAxleY);
    PutLeF32(o + 220, car.CentreHeight);
    PutLeF32(o + 224, car.LowestPoint);
    PutLeF32(o + 240, car.Engine.MaxPower);
    PutLeF32(o + 244, car.Engine.MaxPowerSpeed * RPM_PER_RAD_S);
    PutLeF32(o + 248, car.Engine.MaxTorque);
    PutLeF32(o + 252, car.Engine.MaxTorqueSpeed * RPM_PER_RAD_S);
    PutLeF32(o + 256, car.Fuel);
    PutLeF32(o + 260, car.Mass);
    // The front's share of the weight is the centre's distance from the rear axle over the axle
    // distance: rear at -1.0, front at 1.5 and centre at 0 give 1.0 / 2.5 = 0.4. Axles at the same
    // place count as half each.
    const float span = car.FrontAxleY - car.RearAxleY;
    float front = span != 0.0f ? (car.CentreOfMass.y - car.RearAxleY) / span : 0.5f;
    // The negated test also turns NaN into 0.
    front = !(front > 0.0f) ? 0.0f : front > 1.0f ? 1.0f : front;
    PutLeF32(o + 264, front);
    PutLeF32(o + 268, 1.0f - front);
    const int gears = ForwardGears(car);
    o[272] = uint8_t(gears);
    o[273] = car.DriveLayout;
    // DriveLayout has bit 0 for the rear axle and bit 1 for the front, so 3 means both are driven
    // and a split exists.
    if (car.DriveLayout == 3)
        PutLeF32(o + 276, car.AxleSplit[1]);
    PutLeF32(o + 280, car.DriveEfficiency);
    PutLeF32(o + 288, car.GearRatios[GEAR_REVERSE]);
    // Seven ratios fill the space from 292 up to the final drive at 320.
    for (int g = 0; g < gears; ++g)
        PutLeF32(o + 292 + 4 * g, car.GearRatios[2 + g]);
    PutLeF32(o + 320, car.FinalDrive);
    PutLeF32(o + 336, car.WheelBrakeAdd[0] / 100.0f);
    PutLeF32(o + 340, car.SteerWheelAngle);
    PutLeF32(o + 344, car.AbsLevel[0] / 100.0f);
    // Front axle first (wheel slots 2 and 3), then the rear (0 and 1); left before right.
    const int order[4] = {2, 3, 0, 1};
    for (int k = 0; k < 4; ++k) {
        const WheelState* found = nullptr;
        // Wheels are looked up by their Slot and not by array position. A slot that no wheel has
        // leaves its block zero, so readers can rely on the fixed order.
        for (int i = 0; car.Wheels && i < car.WheelCount; ++i)
            if (car.Wheels[i].Slot == order[k])
                found = &car.Wheels[i];
        if (!found)
            continue;
        const WheelState& w = *found;
        const WheelDef& d = CarWheelDef(car, w);
        uint8_t* b = o + 368 + RAF_WHEEL_BLOCK_BYTES * k;
        b[0] = d.SuspensionType;
        PutLeF32(b + 4, w.WheelRadius);
        PutLeF32(b + 8, TyreTempC(w));
        PutLeF32(b + 12, w.ColdPressure);
        PutVec(b + 16, FromCentre(car, w.BasePos));
        PutLeF32(b + 28, w.UnsprungMass);
        PutLeF32(b + 32, d.TyreWidth);
        PutLeF32(b + 36, d.AspectRatio);
        PutLeF32(b + 40, d.RimRadius);
        PutLeF32(b + 44, d.RimWidth);
        PutLeF32(b + 48, w.SpringRate);
        PutLeF32(b + 52, w.BumpDamping);
        PutLeF32(b + 56, w.ReboundDamping);
        PutLeF32(b + 60, d.TravelTop);
        PutLeF32(b + 64, d.CasterAngle);
        PutLeF32(b + 68, d.KingpinAngle);
        PutLeF32(b + 72, d.CamberBase);
        PutLeF32(b + 76, d.HubWidth);
        PutLeF32(b + 80, w.MaxCompression);
        PutLeF32(b + 84, w.WheelInertia);
        PutLeF32(b + 88, w.MaxBrakeTorque);
        PutLeF32(b + 96, d.StiffnessPerPa * w.ColdPressure);
        PutLeF32(b + 100, w.ToeBend);
    }
}

bool WriteCarInfo(const Car& car, std::string* message)
{
    // ShortName supplies three characters; the fourth byte stays zero and terminates the code.
    char code[4] = {};
    std::memcpy(code, car.ShortName, 3);
    std::string path;
    DataFile f;
    MakeFolder("data");
    MakeFolder(RAF_FOLDER);
    // The path is checked first, so CreateDataFile is not tried with a refused name.
    bool ok = RafPath((std::string(code) + "_info.bin").c_str(), &path) &&
              CreateDataFile(f, nullptr, path.c_str(), CARINFO_MAGIC, CARINFO_VERSION);
    if (ok) {
        uint8_t bytes[CARINFO_BYTES];
        CarInfoBytes(car, bytes);
        WriteBlock(f, bytes + 8, CARINFO_BYTES - 8);
        ok = CloseDataFile(f);
    }
    if (message)
        *message = ok ? "Car info output to RAF folder" : "Output : Could not open file";
    return ok;
}
