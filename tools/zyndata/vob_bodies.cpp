#include "zyndata/vob_bodies.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "model/objectmodel.h"
#include "platform/os/folders.h"
#include "zyndata/vob_file.h"

// Proportions from road cars of each kind: a city car is short and tall, a sports coupe
// long and low, single-seaters narrow between wheels that stand outside the body, and the
// micro racer a kart-like frame a hand's breadth off the ground.
const VehicleBody VehicleBodies[VEHICLE_BODY_COUNT] = {
    // code char.            wb    fo    ro    hw    h     clr   r     ht    cf    cr    roof w  u
    {"AR", "city car", 2.40f, 0.65f, 0.55f, 0.80f, 1.46f, 0.14f, 0.28f, 0.70f, 0.30f, 0.85f, 0.82f,
     0, 0},
    {"BR", "hatchback", 2.50f, 0.85f, 0.65f, 0.85f, 1.42f, 0.13f, 0.30f, 0.73f, 0.33f, 0.85f, 0.80f,
     0, 0},
    {"CA", "roadster", 2.30f, 0.80f, 0.75f, 0.84f, 1.20f, 0.12f, 0.29f, 0.72f, 0.40f, 0.62f, 0.80f,
     0, 0},
    {"DU", "sports coupe", 2.55f, 0.95f, 0.80f, 0.90f, 1.25f, 0.11f, 0.31f, 0.77f, 0.38f, 0.72f,
     0.72f, 0, 0},
    {"ES", "hatchback", 2.55f, 0.85f, 0.65f, 0.86f, 1.40f, 0.13f, 0.30f, 0.74f, 0.33f, 0.86f, 0.80f,
     0, 0},
    {"FI", "lightweight", 2.30f, 0.55f, 0.55f, 0.80f, 1.05f, 0.10f, 0.28f, 0.72f, 0.40f, 0.60f,
     0.70f, 0, 0},
    {"GA", "rear-drive coupe", 2.70f, 0.95f, 0.85f, 0.90f, 1.33f, 0.13f, 0.32f, 0.77f, 0.38f, 0.74f,
     0.76f, 0, 0},
    {"HO", "micro racer", 1.05f, 0.35f, 0.30f, 0.50f, 0.60f, 0.04f, 0.13f, 0.56f, 0.45f, 0.70f,
     0.60f, 0, 0},
    {"IV", "grand tourer", 2.70f, 1.00f, 0.90f, 0.95f, 1.25f, 0.12f, 0.33f, 0.80f, 0.40f, 0.72f,
     0.72f, 0, 0},
    {"JA", "single-seater", 2.50f, 0.75f, 0.55f, 0.38f, 0.95f, 0.07f, 0.275f, 0.74f, 0.45f, 0.70f,
     0.55f, 2, 0},
    {"KE", "GT racer", 2.70f, 1.00f, 0.85f, 1.00f, 1.15f, 0.08f, 0.33f, 0.83f, 0.40f, 0.72f, 0.70f,
     1, 1},
    {"LY", "winged single-seater", 2.85f, 0.95f, 0.75f, 0.42f, 0.95f, 0.05f, 0.33f, 0.80f, 0.45f,
     0.70f, 0.55f, 2, 1},
    {"MA", "touring car", 2.60f, 0.85f, 0.85f, 0.87f, 1.40f, 0.14f, 0.316f, 0.74f, 0.33f, 0.82f,
     0.80f, 0, 0},
};

const VehicleBody* VehicleBodyByCode(const char* code)
{
    if (!code)
        return nullptr;
    for (const VehicleBody& b : VehicleBodies)
        if (std::strcmp(b.code, code) == 0)
            return &b;
    return nullptr;
}

namespace {

enum Column { PART_BODY, PART_HEAD, PART_TAIL, PART_BRAKE, PART_TRIM };

// One cross-section of the body: three points on the right side, bottom to top (half width
// and height), each with a mirror twin on the left.
struct Section {
    float y;
    float w[3];
    float z[3];
};

// The body as a run of sections from the nose to the tail: sides as twin strips, the top as
// quads across the centre line, one flat quad underneath and a fan over each end.
void AddShell(ObjectModel& m, const std::vector<Section>& sections, int lod, const float centre[3])
{
    std::vector<uint16_t> first;
    for (const Section& s : sections) {
        first.push_back(static_cast<uint16_t>(m.points.size()));
        for (int k = 0; k < 3; k++)
            VobAddPoint(m, s.w[k], s.y, s.z[k], true);
    }
    const uint16_t T = REF_TWIN;
    const size_t n = sections.size();
    for (size_t i = 0; i + 1 < n; i++) {
        const uint16_t a = first[i], b = first[i + 1];
        for (int k = 0; k < 2; k++) {
            VobAddOutwardTriangle(m, uint16_t(a + k), uint16_t(b + k), uint16_t(b + k + 1), centre,
                                  PART_BODY, lod, TRI_TWIN);
            VobAddOutwardTriangle(m, uint16_t(a + k), uint16_t(b + k + 1), uint16_t(a + k + 1),
                                  centre, PART_BODY, lod, TRI_TWIN);
        }
        VobAddOutwardTriangle(m, uint16_t(a + 2), uint16_t(b + 2), uint16_t((b + 2) | T), centre,
                              PART_BODY, lod);
        VobAddOutwardTriangle(m, uint16_t(a + 2), uint16_t((b + 2) | T), uint16_t((a + 2) | T),
                              centre, PART_BODY, lod);
    }
    const uint16_t nb = first[0], tb = first[n - 1];
    VobAddOutwardTriangle(m, nb, tb, uint16_t(tb | T), centre, PART_BODY, lod);
    VobAddOutwardTriangle(m, nb, uint16_t(tb | T), uint16_t(nb | T), centre, PART_BODY, lod);
    for (uint16_t e : {nb, tb}) {
        const uint16_t ring[6] = {e,
                                  uint16_t(e + 1),
                                  uint16_t(e + 2),
                                  uint16_t((e + 2) | T),
                                  uint16_t((e + 1) | T),
                                  uint16_t(e | T)};
        for (int k = 1; k < 5; k++)
            VobAddOutwardTriangle(m, ring[0], ring[k], ring[k + 1], centre, PART_BODY, lod);
    }
}

// A flat box of half sizes (hx, hy, hz) about (0, y, z), symmetric about x = 0.
void AddPlate(ObjectModel& m, float hx, float y, float z, float hy, float hz, int part, int lod)
{
    const float c[3] = {0.0f, y, z};
    const uint16_t p0 = uint16_t(VobAddPoint(m, hx, y - hy, z - hz, true));
    const uint16_t p1 = uint16_t(VobAddPoint(m, hx, y + hy, z - hz, true));
    const uint16_t p2 = uint16_t(VobAddPoint(m, hx, y + hy, z + hz, true));
    const uint16_t p3 = uint16_t(VobAddPoint(m, hx, y - hy, z + hz, true));
    const uint16_t T = REF_TWIN;
    VobAddOutwardTriangle(m, p0, p1, p2, c, part, lod, TRI_TWIN);
    VobAddOutwardTriangle(m, p0, p2, p3, c, part, lod, TRI_TWIN);
    const uint16_t faces[4][4] = {{p3, p2, uint16_t(p2 | T), uint16_t(p3 | T)},
                                  {p0, p1, uint16_t(p1 | T), uint16_t(p0 | T)},
                                  {p1, p2, uint16_t(p2 | T), uint16_t(p1 | T)},
                                  {p0, p3, uint16_t(p3 | T), uint16_t(p0 | T)}};
    for (const auto& q : faces) {
        VobAddOutwardTriangle(m, q[0], q[1], q[2], c, part, lod);
        VobAddOutwardTriangle(m, q[0], q[2], q[3], c, part, lod);
    }
}

// A lamp: a thin quad on an end of the body, a pair of them through the twin.
void AddLamp(ObjectModel& m, float x, float y, float z, float hw, float hh, int part, bool front)
{
    const float c[3] = {x, front ? y - 1.0f : y + 1.0f, z};
    const uint16_t a = uint16_t(VobAddPoint(m, x - hw, y, z - hh, true));
    const uint16_t b = uint16_t(VobAddPoint(m, x + hw, y, z - hh, true));
    const uint16_t d = uint16_t(VobAddPoint(m, x + hw, y, z + hh, true));
    const uint16_t e = uint16_t(VobAddPoint(m, x - hw, y, z + hh, true));
    VobAddOutwardTriangle(m, a, b, d, c, part, 0, TRI_TWIN);
    VobAddOutwardTriangle(m, a, d, e, c, part, 0, TRI_TWIN);
}

void AddMarker(ObjectModel& m, const char* name, int kind, float x, float y, float z)
{
    ObjectModel marker;
    ObjectModelInit(&marker);
    std::snprintf(marker.name, sizeof marker.name, "%s", name);
    marker.kind = static_cast<uint8_t>(kind);
    marker.flags |= MODEL_NO_GROUPS;
    marker.position = {FxFromFloat(x), FxFromFloat(y), FxFromFloat(z)};
    m.subObjects.push_back(marker);
}

// Sections of the body, nose to tail; detail adds the windscreen base and the boot line.
std::vector<Section> BodySections(const VehicleBody& b, bool detail)
{
    const float r = b.wheelRadius;
    const float nose = b.wheelbase / 2 + b.frontOverhang;
    const float tail = -(b.wheelbase / 2 + b.rearOverhang);
    const float length = nose - tail;
    const float bottom = b.clearance - r;
    const float roof = b.height - r;
    const float hw = b.halfWidth;
    const bool open = b.wings > 0 || b.height < 1.0f;  // single-seaters and the micro racer
    // Bonnet and boot heights: a saloon's shoulder sits about 60 % up its height; an open
    // car's body is one low tub under the driver's head.
    const float shoulder = bottom + (roof - bottom) * (open ? 0.55f : 0.58f);
    const float bonnet = bottom + (roof - bottom) * (open ? 0.35f : 0.50f);
    const float cabinFront = nose - b.cabinFront * length;
    const float cabinRear = nose - b.cabinRear * length;
    const float rw = hw * b.roofShare;
    auto section = [&](float y, float bottomW, float beltW, float topW, float topZ, float beltZ) {
        return Section{y, {bottomW, beltW, topW}, {bottom + 0.05f, beltZ, topZ}};
    };
    std::vector<Section> s;
    s.push_back(
        section(nose, hw * 0.80f, hw * 0.90f, hw * 0.70f, bonnet - 0.05f, (bottom + bonnet) / 2));
    if (detail)
        s.push_back(section(cabinFront + 0.45f * (nose - cabinFront), hw * 0.95f, hw, hw * 0.85f,
                            bonnet + 0.03f, shoulder - 0.05f));
    s.push_back(section(cabinFront, hw * 0.95f, hw, rw, roof, shoulder));
    s.push_back(section(cabinRear, hw * 0.95f, hw, rw, roof - 0.03f, shoulder));
    if (detail)
        s.push_back(section(cabinRear - 0.4f * (cabinRear - tail), hw * 0.95f, hw, hw * 0.85f,
                            shoulder + 0.03f, shoulder - 0.05f));
    s.push_back(section(tail, hw * 0.85f, hw * 0.92f, hw * 0.75f, shoulder - 0.02f,
                        (bottom + shoulder) / 2));
    return s;
}

}  // namespace

void BuildVehicleObject(const VehicleBody& b, ObjectModel& m)
{
    ObjectModelInit(&m);
    std::snprintf(m.name, sizeof m.name, "%s", b.code);
    m.flags = MODEL_FRESH_FLAGS | MODEL_NO_GROUPS | MODEL_LIGHTS_NAMED;
    m.lodCount = 2;
    m.groupCount = 1;
    m.lodFar[0] = 80 * 65536;
    m.lodFar[1] = 2000 * 65536;
    std::snprintf(m.partNames[0], sizeof m.partNames[0], "main");

    const float nose = b.wheelbase / 2 + b.frontOverhang;
    const float tail = -(b.wheelbase / 2 + b.rearOverhang);
    const float bottom = b.clearance - b.wheelRadius;
    const float roof = b.height - b.wheelRadius;

    const int paint = VobAddTexture(m, "body", true);
    const int lamps = VobAddTexture(m, "s_lamps", false);
    const int trim = VobAddTexture(m, "trim", false);
    const int mBody = VobAddMaterial(m, "sM1body", paint, false);
    // Light materials carry a one-letter prefix before the light name they are found by.
    const int mHead = VobAddMaterial(m, "sl_head", lamps, false);
    const int mTail = VobAddMaterial(m, "sl_tail", lamps, false);
    const int mBrake = VobAddMaterial(m, "sl_brk", lamps, false);
    const int mTrim = VobAddMaterial(m, "sD2trim", trim, true);
    const int sBody = VobAddSurface(m, "body", 3, tail, nose, bottom, roof, mBody, mBody);
    const int sHead =
        VobAddSurface(m, "head", 2, -b.halfWidth, b.halfWidth, bottom, roof, mHead, mHead);
    const int sTail =
        VobAddSurface(m, "tail", 2, -b.halfWidth, b.halfWidth, bottom, roof, mTail, mTail);
    const int sBrake =
        VobAddSurface(m, "brake", 2, -b.halfWidth, b.halfWidth, bottom, roof, mBrake, mBrake);
    const int sTrim =
        VobAddSurface(m, "trim", 5, -b.halfWidth, b.halfWidth, tail, nose, mTrim, mTrim);
    VobAddPart(m, "body", sBody, 255, 255, 255);
    VobAddPart(m, "l_head", sHead, 255, 255, 230, 1);
    VobAddPart(m, "l_tail", sTail, 200, 20, 20, 1);
    VobAddPart(m, "l_brk", sBrake, 255, 30, 30, 1);
    VobAddPart(m, "wing", sTrim, 60, 60, 60);

    const float centre[3] = {0.0f, 0.0f, (bottom + roof) / 2};
    const std::vector<Section> near = BodySections(b, true);
    const std::vector<Section> far = BodySections(b, false);
    AddShell(m, near, 0, centre);
    AddShell(m, far, 1, centre);

    // Lamps on the ends of the near body, between the centre line and the side.
    const Section& front = near.front();
    const Section& back = near.back();
    const float lampX = front.w[1] * 0.6f;
    AddLamp(m, lampX, nose + 0.005f, front.z[1], front.w[1] * 0.18f, 0.05f, PART_HEAD, true);
    AddLamp(m, back.w[1] * 0.65f, tail - 0.005f, back.z[1] + 0.06f, back.w[1] * 0.15f, 0.04f,
            PART_TAIL, false);
    AddLamp(m, back.w[1] * 0.65f, tail - 0.005f, back.z[1] - 0.04f, back.w[1] * 0.15f, 0.04f,
            PART_BRAKE, false);

    // Aerodynamic markers: the body's centre of pressure a little ahead of the middle and
    // half way up; wings where the drawn plates are.
    AddMarker(m, "aero_body", 9, 0.0f, 0.05f * b.wheelbase, bottom + 0.45f * (roof - bottom));
    if (b.undertray)
        AddMarker(m, "aero_floor", 8, 0.0f, 0.0f, bottom);
    if (b.wings >= 1) {
        const float wy = tail + 0.10f;
        const float wz = b.wings == 2 ? roof - 0.05f : roof - 0.10f;
        AddPlate(m, b.halfWidth * (b.wings == 2 ? 1.6f : 0.9f), wy, wz, 0.18f, 0.02f, PART_TRIM, 0);
        AddMarker(m, "aero_rwing", 6, 0.0f, wy, wz);
    }
    if (b.wings >= 2) {
        const float wy = nose - 0.12f;
        const float wz = bottom + 0.08f;
        AddPlate(m, b.halfTrack + 0.05f, wy, wz, 0.15f, 0.02f, PART_TRIM, 0);
        AddMarker(m, "aero_fwing", 7, 0.0f, wy, wz);
    }
}

bool WriteDefaultVehicleObjects(const char* dataFolder, std::string* error)
{
    const std::string folder = std::string(dataFolder) + "/veh";
    if (!MakeFolder(folder.c_str(), error))
        return false;
    for (const VehicleBody& b : VehicleBodies) {
        ObjectModel m;
        BuildVehicleObject(b, m);
        const std::string path = folder + "/" + b.code + ".vob";
        if (!WriteVobFile(path.c_str(), m, OBJECT_MODEL_VERSION, error))
            return false;
    }
    return true;
}
