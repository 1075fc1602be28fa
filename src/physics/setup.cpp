/*
 * Converts the car setup between the record in memory, the fixed 120-byte image and the body of a
 * setup file, whose fields come in another order. Shared lookups from offset to field serve these
 * conversions, so an offset means the same field in each. Reading a file body converts older
 * layouts and then validates the result, whereas decoding the 120-byte image does no validation.
 * Loading a whole file works on a copy and hands it over only when the read succeeded.
 */
#include "physics/setup.h"

#include <cmath>
#include <cstring>

#include "core/byteorder.h"
#include "core/datafile.h"
#include "core/strings.h"
#include "physics/fileerror.h"

namespace {

const char* const MSG_LOAD_FAILED = "Could not load file";

constexpr float PI_F = 3.14159265f;

// The byte fields in record order, so the wire form, the file form and the validation walk
// the same list.
uint8_t* HeadBytes(CarSetup& s, int offset)
{
    // Offsets 4-7 (brake torque) and 20-35 (gears and final drive) hold wider fields and give
    // null. A loop over 0..39 has to test for that; loops kept within 0-3, 8-19 or 36-39 need not.
    switch (offset) {
    case 0: return &s.flags;
    case 1: return &s.setting1;
    case 2: return &s.ballastPos;
    case 3: return &s.setting3;
    case 8: return &s.rearWing;
    case 9: return &s.frontWing;
    case 10: return &s.addedMass;
    case 11: return &s.intakeRestriction;
    case 12: return &s.steerLock;
    case 13: return &s.parallelSteer;
    case 14: return &s.brakeBalance;
    case 15: return &s.engineBrakeReduction;
    case 16: return &s.centreDiffType;
    case 17: return &s.centreViscous;
    case 18: return &s.reserved18;
    case 19: return &s.frontSplit;
    case 36: return &s.passengers;
    case 37: return &s.optionIndex;
    case 38: return &s.tcSlip;
    case 39: return &s.tcMinSpeed;
    default: return nullptr;
    }
}

// The offset counts from the start of the 40-byte axle block. Each value from 24 to 35 has a
// field, so callers that stay in that range dereference the result untested.
uint8_t* AxleBytes(AxleSetup& a, int offset)
{
    switch (offset) {
    case 24: return &a.toe;
    case 25: return &a.caster;
    case 26: return &a.tyreType;
    case 27: return &a.reserved27;
    case 28: return &a.camberLeft;
    case 29: return &a.camberRight;
    case 30: return &a.reserved30;
    case 31: return &a.diffPreload;
    case 32: return &a.diffType;
    case 33: return &a.viscous;
    case 34: return &a.powerLock;
    case 35: return &a.coastLock;
    default: return nullptr;
    }
}

// Takes an index, not a byte offset: float i sits at byte 4 * i of the axle block. There is no
// range check, so i must be 0..5.
float* AxleFloat(AxleSetup& a, int i)
{
    float* f[6] = {&a.rideHeight, &a.spring, &a.bump, &a.rebound, &a.antiRoll, &a.sixth};
    return f[i];
}

uint8_t Clamp8(uint8_t v, uint8_t lo, uint8_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// A rounded float from an old file as a byte. NaN and out-of-range values would make the
// conversion undefined, so they are brought to 0..255 first; validation narrows them later.
uint8_t ByteFromFloat(float x)
{
    if (!(x == x))
        return 0;
    // In the default rounding mode halves go to the even neighbour: 24.5 becomes 24 and 25.5
    // becomes 26.
    float r = std::nearbyint(x);
    if (r <= 0.0f)
        return 0;
    return r >= 255.0f ? 255 : uint8_t(r);
}

// The 16-bit counterpart of ByteFromFloat, with the same treatment of NaN and a ceiling of 65535;
// used for tyre pressures.
uint16_t WordFromFloat(float x)
{
    if (!(x == x))
        return 0;
    float r = std::nearbyint(x);
    if (r <= 0.0f)
        return 0;
    return r >= 65535.0f ? 65535 : uint16_t(r);
}

// The offset must be one that HeadBytes knows. A failed read is not noticed here; SetupReadBody
// asks DataFileOk at its end.
void ReadHeadByte(CarSetup& s, DataFile& f, int offset)
{
    *HeadBytes(s, offset) = uint8_t(ReadByte(f));
}

void Report(std::string* error, const char* a, const char* b)
{
    if (error)
        *error = std::string(a) + " " + b;
}

}  // namespace

void SetupToBytes(const CarSetup& s, uint8_t out[SETUP_BYTES])
{
    CarSetup& m = const_cast<CarSetup&>(s);  // the accessors are shared with the writers
    std::memset(out, 0, SETUP_BYTES);
    for (int i = 0; i < 40; i++)
        if (uint8_t* b = HeadBytes(m, i))
            out[i] = *b;
    PutLeF32(out + 4, s.brakeTorque);
    // The seven ratios take bytes 20 to 33, directly before the final drive at 34.
    for (int g = 0; g < 7; g++)
        PutLe16(out + 20 + 2 * g, s.gears[g]);
    PutLe16(out + 34, s.finalDrive);
    for (int a = 0; a < 2; a++) {
        // The blocks start at 40 and 80. In each, the floats take bytes 0-23, the single bytes
        // 24-35 and the pressures 36-39, so the front block ends at byte 119.
        uint8_t* base = out + 40 + 40 * a;
        AxleSetup& ax = m.axles[a];
        for (int i = 0; i < 6; i++)
            PutLeF32(base + 4 * i, *AxleFloat(ax, i));
        for (int i = 24; i < 36; i++)
            base[i] = *AxleBytes(ax, i);
        PutLe16(base + 36, ax.pressureLeft);
        PutLe16(base + 38, ax.pressureRight);
    }
}

// Stores the values as they come, without clamping, so bytes from a file or a peer still need
// SetupValidate, or at least SetupValidateIndices, before they index a table.
void SetupFromBytes(CarSetup& s, const uint8_t in[SETUP_BYTES])
{
    s = CarSetup{};
    for (int i = 0; i < 40; i++)
        if (uint8_t* b = HeadBytes(s, i))
            *b = in[i];
    s.brakeTorque = GetLeF32(in + 4);
    for (int g = 0; g < 7; g++)
        s.gears[g] = GetLe16(in + 20 + 2 * g);
    s.finalDrive = GetLe16(in + 34);
    for (int a = 0; a < 2; a++) {
        const uint8_t* base = in + 40 + 40 * a;
        AxleSetup& ax = s.axles[a];
        for (int i = 0; i < 6; i++)
            *AxleFloat(ax, i) = GetLeF32(base + 4 * i);
        for (int i = 24; i < 36; i++)
            *AxleBytes(ax, i) = base[i];
        ax.pressureLeft = GetLe16(base + 36);
        ax.pressureRight = GetLe16(base + 38);
    }
}

void SetupCopyAxleSides(CarSetup& s)
{
    for (AxleSetup& a : s.axles) {
        a.camberRight = a.camberLeft;
        a.pressureRight = a.pressureLeft;
    }
}

int SetupTyreType(const AxleSetup& a)
{
    return a.tyreType > 7 ? 7 : a.tyreType;
}

void SetupValidateIndices(CarSetup& s)
{
    for (AxleSetup& a : s.axles)
        a.tyreType = uint8_t(SetupTyreType(a));
    // An option index out of range falls back to entry 0, unlike the tyre type, which is clamped
    // to the nearest legal row.
    if (s.optionIndex > 16)
        s.optionIndex = 0;
}

void SetupValidate(CarSetup& s)
{
    s.ballastPos = Clamp8(s.ballastPos, 0, 100);
    s.setting3 = Clamp8(s.setting3, 0, 6);
    // NaN compares false with everything, so the sign test alone would let it through; the same
    // holds for the axle floats below.
    if (!std::isfinite(s.brakeTorque) || s.brakeTorque < 0.0f)
        s.brakeTorque = 0.0f;
    s.rearWing = Clamp8(s.rearWing, 0, 30);
    s.frontWing = Clamp8(s.frontWing, 0, 30);
    s.addedMass = Clamp8(s.addedMass, 0, 200);
    s.intakeRestriction = Clamp8(s.intakeRestriction, 0, 50);
    s.steerLock = Clamp8(s.steerLock, 9, 45);
    s.parallelSteer = Clamp8(s.parallelSteer, 0, 100);
    s.brakeBalance = Clamp8(s.brakeBalance, 5, 95);
    s.engineBrakeReduction = Clamp8(s.engineBrakeReduction, 0, 100);
    s.centreDiffType = Clamp8(s.centreDiffType, 0, 1);
    s.centreViscous = Clamp8(s.centreViscous, 1, 20);
    s.reserved18 = 0;
    s.frontSplit = Clamp8(s.frontSplit, 5, 95);
    for (int g = 0; g < 6; g++)
        if (s.gears[g] == 0xFFFF)
            s.gears[g] = 0xFFFE;
    if (s.finalDrive == 0xFFFF)
        s.finalDrive = 0xFFFE;
    s.tcSlip = Clamp8(s.tcSlip, 20, 100);
    s.tcMinSpeed = Clamp8(s.tcMinSpeed, 5, 20);
    for (AxleSetup& a : s.axles) {
        // Ride height may be negative, so only non-finite values are replaced. The loop after it
        // starts at 1 to leave this field out of its sign test.
        if (!std::isfinite(a.rideHeight))
            a.rideHeight = 0.0f;
        for (int i = 1; i < 6; i++) {
            float* v = AxleFloat(a, i);
            if (!std::isfinite(*v) || *v < 0.0f)
                *v = 0.0f;
        }
        a.toe = Clamp8(a.toe, 0, 18);
        a.caster = Clamp8(a.caster, 0, 240);
        a.reserved27 = 0;
        a.camberLeft = Clamp8(a.camberLeft, 0, 90);
        a.camberRight = Clamp8(a.camberRight, 0, 90);
        a.reserved30 = 0;
        a.diffPreload = Clamp8(a.diffPreload, 0, 80);
        a.diffType = Clamp8(a.diffType, 0, 3);
        a.viscous = Clamp8(a.viscous, 1, 20);
        a.powerLock = Clamp8(a.powerLock, 10, 80);
        a.coastLock = Clamp8(a.coastLock, 10, 80);
    }
    SetupValidateIndices(s);
    // Comes after the clamps so that the copied values are already in range: a left camber of 200
    // becomes 90 first, and then the right one becomes 90 too.
    if (s.flags & SETUP_SYMMETRIC)
        SetupCopyAxleSides(s);
}

bool SetupDiffers(const CarSetup& a, const CarSetup& b)
{
    // Compares the encoded forms, so every field counts, including the reserved bytes and the
    // sixth float, and 0.0 differs from -0.0.
    uint8_t x[SETUP_BYTES], y[SETUP_BYTES];
    SetupToBytes(a, x);
    SetupToBytes(b, y);
    return std::memcmp(x, y, SETUP_BYTES) != 0;
}

// Counts axles, not wheels, so the result is 0, 1 or 2.
int SetupCountTyreType67(const CarSetup& s)
{
    int n = 0;
    for (const AxleSetup& a : s.axles)
        if (a.tyreType == 6 || a.tyreType == 7)
            n++;
    return n;
}

// The order here must match what SetupReadBody expects for inner version 2; a change to one needs
// the same change in the other.
void SetupWriteBody(const CarSetup& src, DataFile& f)
{
    CarSetup& s = const_cast<CarSetup&>(src);
    WriteByte(f, SETUP_INNER_VERSION);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, 0);
    for (int i = 0; i < 4; i++)
        WriteByte(f, *HeadBytes(s, i));
    WriteFloat(f, s.brakeTorque);
    for (int i = 8; i < 20; i++)
        WriteByte(f, *HeadBytes(s, i));
    // Seventh gear goes ahead of the final drive and the other six ratios, unlike in the 120-byte
    // form.
    WriteWord(f, s.gears[6]);
    WriteWord(f, s.finalDrive);
    for (int g = 0; g < 6; g++)
        WriteWord(f, s.gears[g]);
    for (int i = 36; i < 40; i++)
        WriteByte(f, *HeadBytes(s, i));
    for (AxleSetup& a : s.axles) {
        for (int i = 0; i < 5; i++)
            WriteFloat(f, *AxleFloat(a, i));
        // Holds the place of the sixth float, since the reader takes six per axle. Its value does
        // not survive a save and load.
        WriteFloat(f, 0.0f);
        for (int i = 24; i < 36; i++)
            WriteByte(f, *AxleBytes(a, i));
        WriteWord(f, a.pressureLeft);
        WriteWord(f, a.pressureRight);
    }
}

// The file version and the inner version n together choose the layout; below 250 there is no inner
// version byte and n stays 0. Fields that a layout lacks keep what s held before, such as
// addedMass when n is 0 or 1. Once past the inner version check, a false result can leave s partly
// overwritten.
bool SetupReadBody(CarSetup& s, DataFile& f, int version)
{
    int n = 0;
    if (version >= 250) {
        n = ReadByte(f);
        // Refuses a failed read or an inner version newer than the one written here, before s is
        // touched.
        if (n < 0 || n > SETUP_INNER_VERSION)
            return false;
        ReadByte(f);
        ReadByte(f);
        ReadByte(f);
        for (int i = 0; i < 4; i++)
            ReadHeadByte(s, f, i);
    } else {
        // Clearing the flags also clears SETUP_CURRENT, so the conversion steps further down run
        // for these files.
        s.flags = s.setting1 = s.ballastPos = s.setting3 = 0;
    }
    s.brakeTorque = ReadFloat(f);

    if (n > 1) {
        for (int i = 8; i < 12; i++)
            ReadHeadByte(s, f, i);
    } else {
        // Older layout: wing angles and brake balance as 16-bit fractions.
        ReadFloat(f);
        // Dividing by 655 turns the 16-bit fraction into a percentage: 65535 gives 100 and 32768
        // gives 50.
        s.brakeBalance = uint8_t(uint16_t(ReadWord(f)) / 655);
        // Read and dropped, to keep the file position in step with the old layout.
        ReadWord(f);
        s.rearWing = uint8_t(uint16_t(ReadWord(f)) / 655);
        s.frontWing = uint8_t(uint16_t(ReadWord(f)) / 655);
    }

    if (version >= 250) {
        ReadHeadByte(s, f, 12);
        ReadHeadByte(s, f, 13);
        // With n of 0 or 1 the byte is still consumed but dropped, because the brake balance was
        // already taken from the word above.
        if (n > 1)
            ReadHeadByte(s, f, 14);
        else
            ReadByte(f);
        for (int i = 15; i < 20; i++)
            ReadHeadByte(s, f, i);
        s.gears[6] = uint16_t(ReadWord(f));
    } else {
        // Radians to whole degrees: 0.5236 becomes 30.
        s.steerLock = ByteFromFloat(ReadFloat(f) * 180.0f / PI_F);
        s.parallelSteer = ByteFromFloat(ReadFloat(f) * 100.0f);
        s.centreViscous = ByteFromFloat(ReadFloat(f));
        s.centreDiffType = 1;
        s.reserved18 = 0;
        // The factor is 100 / 65535, so a full word becomes 100 percent.
        s.frontSplit = ByteFromFloat(float(uint16_t(ReadWord(f))) * 0.0015259255f);
    }

    s.finalDrive = uint16_t(ReadWord(f));
    for (int g = 0; g < 6; g++)
        s.gears[g] = uint16_t(ReadWord(f));
    for (int i = 36; i < 40; i++)
        ReadHeadByte(s, f, i);

    for (AxleSetup& a : s.axles) {
        for (int i = 0; i < 6; i++)
            *AxleFloat(a, i) = ReadFloat(f);
        if (n >= 1) {
            for (int i = 24; i < 28; i++)
                *AxleBytes(a, i) = uint8_t(ReadByte(f));
        } else {
            // Toe in radians, 9 steps of pi/1800 either side of straight.
            float x = ReadFloat(f);
            // An angle of 0 gives 9, +pi/200 gives 18 and -pi/200 gives 0.
            a.toe = ByteFromFloat((x + PI_F / 200.0f) * 9.0f / (PI_F / 200.0f));
            a.caster = 0;
            a.reserved27 = 0;
        }
        if (n > 1) {
            for (int i = 28; i < 32; i++)
                *AxleBytes(a, i) = uint8_t(ReadByte(f));
        } else {
            float x = ReadFloat(f);
            // The same scheme with 45 steps to either side: 0 gives 45 and pi/40 gives 90. The
            // single angle serves both wheels.
            a.camberLeft = a.camberRight =
                ByteFromFloat((x + PI_F / 40.0f) * 45.0f / (PI_F / 40.0f));
        }
        if (version >= 250) {
            for (int i = 32; i < 36; i++)
                *AxleBytes(a, i) = uint8_t(ReadByte(f));
        } else {
            a.viscous = ByteFromFloat(ReadFloat(f));
            // This layout supplies only a viscous coefficient, so the differential becomes the
            // viscous type and both locks get a fixed value inside their 10..80 range.
            a.diffType = 2;
            a.powerLock = a.coastLock = 25;
        }
        if (n == 0) {
            // Limited to a byte before narrowing, since a plain cast would wrap 256 to 0;
            // SetupValidate then brings anything above 7 down to 7.
            int32_t t = ReadInt(f);
            a.tyreType = t < 0 ? 0 : t > 255 ? 255 : uint8_t(t);
        }
        if (n > 1) {
            a.pressureLeft = uint16_t(ReadWord(f));
            a.pressureRight = uint16_t(ReadWord(f));
        } else {
            // One pressure for both wheels, scaled by a thousandth: 180000 becomes 180 kPa.
            a.pressureLeft = a.pressureRight = WordFromFloat(ReadFloat(f) * 0.001f);
        }
        // Needs both locks, so it follows their reads, and it replaces any preload read above.
        // Locks of 25 and 25 give 50 >> 3 = 6, which is 30 N m.
        if (!(s.flags & SETUP_CURRENT))
            a.diffPreload = uint8_t((a.powerLock + a.coastLock) >> 3);
    }

    // Must stay after the axle loop, which tests the same flag. Only the symmetric and traction
    // control bits survive, so flags of 0x07 become 0x83; with SETUP_CURRENT set, a saved copy is
    // not converted again.
    if (!(s.flags & SETUP_CURRENT)) {
        s.ballastPos = 50;
        s.flags = uint8_t((s.flags & 3) | SETUP_CURRENT);
    }
    // Runs even when the data ended early; the return value then tells the caller to discard the
    // result.
    SetupValidate(s);
    return DataFileOk(f);
}

bool SetupReadNamed(NamedSetup& entry, DataFile& f, int version)
{
    ReadBytes(f, entry.name, 16);
    // Ends the name even if the file filled all 16 bytes.
    entry.name[15] = 0;
    return SetupReadBody(entry.setup, f, version) && DataFileOk(f);
}

bool SetupSave(const CarSetup& s, const char* path, std::string* error)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, "KDSETT", SETUP_FILE_VERSION))
        return DataFileFailure(f, path, error);
    SetupWriteBody(s, f);
    // The save succeeds only if closing the file does too.
    return CloseDataFile(f) || DataFileFailure(f, path, error);
}

bool SetupLoad(CarSetup& s, const char* path, std::string* error)
{
    DataFile f;
    int version = 0;
    if (const char* headerError =
            CheckDataFileHeader(f, path, "KDSETT", &version, SETUP_FILE_VERSION)) {
        Report(error, headerError, path);
        return false;
    }
    // Versions 248 and 249 pass this test and take the branches for files below 250.
    if (version <= 247) {
        CloseDataFile(f);
        std::string where = std::string("^L") + path;
        Report(error, (std::string(MSG_LOAD_FAILED) + " :").c_str(), where.c_str());
        return false;
    }
    // Read into a copy so a damaged file leaves the caller's setup as it was.
    CarSetup read = s;
    // The copy also supplies the fields an old layout lacks: below version 250 the seventh gear
    // ratio stays the caller's.
    bool ok = SetupReadBody(read, f, version);
    CloseDataFile(f);
    if (!ok) {
        Report(error, "File is corrupted :", path);
        return false;
    }
    s = read;
    return true;
}

bool SetupFilePath(const char* shortName, const char* setupName, std::string& path)
{
    // Both names are checked before the path is touched. The names "gt" and "wet" give
    // data\setups\gt_wet.set.
    if (!IsPlainFileName(shortName) || !IsPlainFileName(setupName))
        return false;
    path = std::string("data\\setups\\") + shortName + "_" + setupName + ".set";
    return true;
}
