#include "physics/remote.h"

#include <cmath>
#include <cstring>

namespace {

void Put16(uint8_t*& p, uint32_t v)
{
    *p++ = uint8_t(v);
    *p++ = uint8_t(v >> 8);
}
void Put32(uint8_t*& p, uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p, v >> 16);
}
uint32_t FloatBits(float f)
{
    uint32_t u;
    static_assert(sizeof u == sizeof f);
    std::memcpy(&u, &f, 4);
    return u;
}
float BitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
uint32_t Get16(const uint8_t*& p)
{
    uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    p += 2;
    return v;
}
uint32_t Get32(const uint8_t*& p)
{
    uint32_t lo = Get16(p);
    return lo | (Get16(p) << 16);
}

// Rounds and clamps a non-negative scaled value into 0..max; NaN gives 0.
uint32_t Scaled(float v, float scale, uint32_t max)
{
    float s = v * scale;
    if (!(s > 0.0f))
        return 0;
    if (s >= float(max))
        return max;
    return uint32_t(RoundToInt(s));
}

}  // namespace

void CarStatePack(const CarStateRecord& r, uint8_t out[CAR_STATE_BYTES])
{
    uint8_t* p = out;
    Put16(p, r.tick);
    *p++ = r.playerId;
    *p++ = 0;
    Put16(p, r.steer);
    *p++ = r.throttle;
    *p++ = r.brake;
    *p++ = r.gearBits;
    *p++ = r.lookBits;
    *p++ = r.controlBits;
    *p++ = 0;
    for (int32_t v : r.pos)
        Put32(p, uint32_t(v));
    for (int16_t v : r.axisX)
        Put16(p, uint16_t(v));
    for (int16_t v : r.axisY)
        Put16(p, uint16_t(v));
    Put32(p, FloatBits(r.speed));
    Put32(p, r.velDir);
    Put32(p, FloatBits(r.angMom));
    Put32(p, r.angMomDir);
    Put16(p, r.engineSpeed);
    Put16(p, r.turboSpeed);
    for (int16_t v : r.wheelSpeed)
        Put16(p, uint16_t(v));
    for (uint8_t v : r.suspension)
        *p++ = v;
}

void CarStateUnpack(CarStateRecord& r, const uint8_t in[CAR_STATE_BYTES])
{
    const uint8_t* p = in;
    r.tick = uint16_t(Get16(p));
    r.playerId = *p++;
    r.zero3 = *p++;
    r.steer = uint16_t(Get16(p));
    r.throttle = *p++;
    r.brake = *p++;
    r.gearBits = *p++;
    r.lookBits = *p++;
    r.controlBits = *p++;
    r.zero11 = *p++;
    for (int32_t& v : r.pos)
        v = int32_t(Get32(p));
    for (int16_t& v : r.axisX)
        v = int16_t(Get16(p));
    for (int16_t& v : r.axisY)
        v = int16_t(Get16(p));
    r.speed = BitsFloat(Get32(p));
    r.velDir = Get32(p);
    r.angMom = BitsFloat(Get32(p));
    r.angMomDir = Get32(p);
    r.engineSpeed = uint16_t(Get16(p));
    r.turboSpeed = uint16_t(Get16(p));
    for (int16_t& v : r.wheelSpeed)
        v = int16_t(Get16(p));
    for (uint8_t& v : r.suspension)
        v = *p++;
}

uint32_t PackDirection(const Vec3& unit)
{
    const float c[3] = {unit.x, unit.y, unit.z};
    uint32_t out = 0;
    for (int k = 0; k < 3; k++) {
        int v = std::isfinite(c[k]) ? RoundToInt(c[k] * 511.0f) : 0;
        v = v < -511 ? -511 : (v > 511 ? 511 : v);
        out |= (uint32_t(v) & 0x3FF) << (22 - 10 * k);
    }
    return out;
}

void UnpackDirection(uint32_t packed, int v[3])
{
    for (int k = 0; k < 3; k++) {
        // Sign-extend the 10-bit field by moving it to the top of the word.
        int32_t field = int32_t(packed << (10 * k));
        v[k] = field >> 22;
    }
}

uint16_t PackEngineSpeed(float w) { return uint16_t(Scaled(w, 65535.0f / 3141.59f, 65535)); }
uint16_t PackTurboSpeed(float w) { return uint16_t(Scaled(w, 65535.0f / 15707.96f, 65535)); }
int16_t PackWheelSpeed(float w)
{
    if (!std::isfinite(w))
        return 0;
    float s = w * (32767.0f / 3141.59f);
    s = s < -32767.0f ? -32767.0f : (s > 32767.0f ? 32767.0f : s);
    return int16_t(RoundToInt(s));
}
float UnpackEngineSpeed(uint16_t v) { return float(v) * (3141.59f / 65535.0f); }
float UnpackTurboSpeed(uint16_t v) { return float(v) * (15707.96f / 65535.0f); }
float UnpackWheelSpeed(int16_t v) { return float(v) * (3141.59f / 32767.0f); }

uint8_t PackSuspension(float position, float maxTravel)
{
    if (!(maxTravel > 0.0f))
        return 0;
    return uint8_t(Scaled(position, 255.0f / maxTravel, 255));
}
float UnpackSuspension(uint8_t v, float maxTravel)
{
    return maxTravel > 0.0f ? float(v) * maxTravel / 255.0f : 0.0f;
}

bool CarStateValuesValid(const CarStateRecord& r, std::string* why)
{
    auto fail = [why](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    for (int32_t c : r.pos)
        if (c > CAR_STATE_MAX_COORD || c < -CAR_STATE_MAX_COORD)
            return fail("position outside the world");
    if (!std::isfinite(r.speed) || r.speed < 0.0f || r.speed > CAR_STATE_MAX_SPEED)
        return fail("speed not believable");
    if (!std::isfinite(r.angMom) || r.angMom < 0.0f)
        return fail("angular momentum not believable");
    // Both axes about unit length (32767) and at right angles, within the 16-bit rounding.
    int64_t xx = 0, yy = 0, xy = 0;
    for (int k = 0; k < 3; k++) {
        xx += int64_t(r.axisX[k]) * r.axisX[k];
        yy += int64_t(r.axisY[k]) * r.axisY[k];
        xy += int64_t(r.axisX[k]) * r.axisY[k];
    }
    const int64_t unit = int64_t(32767) * 32767;
    if (xx < unit / 2 || yy < unit / 2 || xx > unit * 2 || yy > unit * 2 ||
        xy * xy > xx * yy / 16)
        return fail("orientation axes not a rotation");
    return true;
}

bool CarStateAcceptable(const CarStateRecord& r, int senderConnection, int ownerConnection,
                        std::string* why)
{
    if (ownerConnection < 0 || senderConnection != ownerConnection) {
        if (why)
            *why = "sender does not own the player";
        return false;
    }
    return CarStateValuesValid(r, why);
}
